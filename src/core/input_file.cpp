// Buffered character input over a descriptor, a decompressor's pipe or a
// memory block.
#include "core/input_file.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/parallel.h"

namespace qv {

void PartsDone::plan(const std::vector<size_t>& cut) {
    const size_t n = cut.size() - 1;
    std::unique_ptr<std::atomic<unsigned char>[]> marks(new std::atomic<unsigned char>[n]);
    for (size_t p = 0; p < n; ++p) marks[p].store(0, std::memory_order_relaxed);
    std::vector<size_t> ends(cut.begin() + 1, cut.end());
    std::lock_guard<std::mutex> g(m_);
    done_ = std::move(marks);
    ends_ = std::move(ends);
    n_ = n;
    planned_ = true;
    cv_.notify_all();
}

void PartsDone::close_undone(std::vector<PreparedPart>& parts) {
    for (size_t p = 0; p < n_; ++p)
        if (!done_[p].load(std::memory_order_acquire)) {
            if (p < parts.size()) parts[p].lines.clear();
            done(p);
        }
}

bool InputFile::open_path(const std::string& path) {
    close();
    // O_NONBLOCK keeps a FIFO from blocking the open; only regular files
    // are read as scene files.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    int fl = fcntl(fd, F_GETFL);
    if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    attach_fd(fd, path);
    owns_fd_ = true;
    return true;
}

bool InputFile::open_compressed(const std::string& name, Unzip& budget, int& cause) {
    close();
    std::unique_ptr<Unzipper> u(new Unzipper());
    if (!u->start(name, budget)) {
        cause = u->start_failure();
        return false;
    }
    attach_fd(-1, name);
    kind_ = Kind::unzip;
    unz_ = std::move(u);
    return true;
}

void InputFile::attach_fd(int fd, const std::string& name) {
    close();
    // A large buffer lets lines be converted ahead in large windows; a
    // small one still reads every scene.
    bufsz_ = BUFSZ;
    buf_ = static_cast<char*>(std::malloc(bufsz_));
    if (!buf_) {
        bufsz_ = 65536;
        buf_ = static_cast<char*>(std::malloc(bufsz_));
    }
    if (!buf_) throw std::bad_alloc();
    kind_ = Kind::fd;
    fd_ = fd;
    owns_fd_ = false;
    eof_ = false;
    next_block_ = FIRST_BLOCK;
    read_ahead_ = 0;
    start(buf_, 0, name);
}

void InputFile::start(const char* data, size_t n, const std::string& name) {
    data_ = data;
    pos_ = 0;
    len_ = n;
    line_ = 1;
    text_line_ = 0;
    name_ = name;
    held_ = nullptr;
    at_line_start_ = true;
    finish_converting();
    prep_from_ = prep_to_ = 0;
    prep_->parts.clear();
    prep_->done.clear();
    drop_cursor();
}

bool InputFile::identity(dev_t& dev, ino_t& ino) const {
    struct stat sb;
    if (kind_ != Kind::fd || fstat(fd_, &sb) != 0) return false;
    dev = sb.st_dev;
    ino = sb.st_ino;
    return true;
}

void InputFile::attach_memory(const char* data, size_t n, const std::string& name) {
    close();
    kind_ = Kind::memory;
    eof_ = true;
    start(data, n, name);
}

void InputFile::close() {
    settle();
    ahead_.pending = false;
    if (ahead_.buf) {
        std::free(ahead_.buf);
        ahead_.buf = nullptr;
    }
    ahead_.prep->parts.clear();
    if (kind_ == Kind::fd && owns_fd_) ::close(fd_);
    unz_.reset();
    kind_ = Kind::none;
    fd_ = -1;
    owns_fd_ = false;
    data_ = nullptr;
    held_ = nullptr;
    pos_ = len_ = 0;
    drop_cursor();
    if (buf_) {
        std::free(buf_);
        buf_ = nullptr;
    }
}

size_t InputFile::read_block(char* into, size_t n, bool& eof) {
    size_t got = 0;
    if (kind_ == Kind::unzip) {
        while (got < n) {
            const size_t k = unz_->read(into + got, n - got);
            if (k == 0) {
                eof = true;
                break;
            }
            got += k;
        }
        return got;
    }
    while (got < n) {
        const ssize_t k = ::read(fd_, into + got, n - got);
        if (k > 0) {
            got += static_cast<size_t>(k);
            // One block a read when not reading ahead: the line reader may
            // be reading a terminal or a pipe that a program is writing.
            if (threads_ <= 1) break;
            continue;
        }
        if (k < 0 && errno == EINTR) continue;
        eof = true;  // end of file, or an error that ends the input alike
        break;
    }
    return got;
}

// A block of a regular file, read on several threads at its place in the
// file, then the offset moved past it: what one read after another gives,
// in a fraction of the time, since copying the data is what reading costs.
// A piece that comes short (the file shrank) ends the block there; at the
// end of what the file held, the plain reads go on and meet its end.
size_t InputFile::read_block_at(char* into, size_t n, bool& eof) {
    struct stat sb;
    const off_t at = kind_ == Kind::fd ? ::lseek(fd_, 0, SEEK_CUR) : -1;
    if (at < 0 || fstat(fd_, &sb) != 0 || !S_ISREG(sb.st_mode) || sb.st_size <= at) return read_block(into, n, eof);
    const size_t have = std::min(n, static_cast<size_t>(sb.st_size - at));
    constexpr size_t PIECE = size_t{256} << 10;
    const int pieces = static_cast<int>(std::min<size_t>(static_cast<size_t>(threads_), (have + PIECE - 1) / PIECE));
    auto piece_start = [have, pieces](int64_t p) { return have * static_cast<size_t>(p) / static_cast<size_t>(pieces); };
    std::vector<size_t> got;
    try {
        got.assign(static_cast<size_t>(pieces), 0);
        parallel_for(pieces, pieces, [&](int64_t lo, int64_t hi, int) {
            for (int64_t p = lo; p < hi; ++p) {
                const size_t from = piece_start(p), to = piece_start(p + 1);
                size_t k = from;
                while (k < to) {
                    const ssize_t r = ::pread(fd_, into + k, to - k, at + static_cast<off_t>(k));
                    if (r > 0) k += static_cast<size_t>(r);
                    else if (r < 0 && errno == EINTR) continue;
                    else break;
                }
                got[static_cast<size_t>(p)] = k - from;
            }
        });
    } catch (...) {
        return read_block(into, n, eof);  // the offset has not moved
    }
    size_t len = 0;
    for (int p = 0; p < pieces; ++p) {
        len = piece_start(p) + got[static_cast<size_t>(p)];
        if (len < piece_start(p + 1)) break;
    }
    if (::lseek(fd_, at + static_cast<off_t>(len), SEEK_SET) < 0 || len < have) {
        eof = true;
        return len;
    }
    if (len < n) len += read_block(into + len, n - len, eof);
    return len;
}

// Reading ahead, the first blocks are small and each is twice the one
// before: the first lines are read and converted at once, and each block
// is ready before the records of the one before are through.  The blocks
// stay at EARLY_BLOCK for the first EARLY_BYTES: the lines of a larger
// one, converted into memory touched for the first time, cost a scene of
// some megabytes more than its fewer blocks save.
size_t InputFile::block_size() {
    if (threads_ <= 1) return bufsz_;
    const size_t cap = read_ahead_ < EARLY_BYTES ? std::min(bufsz_, EARLY_BLOCK) : bufsz_;
    const size_t n = std::min(next_block_, cap);
    next_block_ = std::min(bufsz_, 2 * n);
    read_ahead_ += n;
    return n;
}

// Reads the next block into the spare buffer and converts its whole lines,
// beginning after the line that the current block leaves unfinished.
void InputFile::start_ahead() {
    if (threads_ <= 1 || eof_ || (kind_ != Kind::fd && kind_ != Kind::unzip)) return;
    if (!ahead_.buf) {
        ahead_.buf = static_cast<char*>(std::malloc(bufsz_));
        if (!ahead_.buf) return;
    }
    const bool line_start = len_ == 0 ? at_line_start_ : data_[len_ - 1] == '\n';
    const size_t want = block_size();
    // The set is free: the block whose lines it held has been left, and
    // their converting was waited for.
    PreparedSet* set = ahead_.prep.get();
    set->done.clear();
    auto job = [this, line_start, want, set, work = current_work()] {
        Ahead& a = ahead_;
        // Until the parts are planned the reader waits and a is this
        // thread's; after, only the buffer's text and the set are used.
        struct Planned {
            Ahead& a;
            PartsDone& done;
            ~Planned() {
                if (done.planned()) return;
                a.prep_from = a.prep_to = 0;  // read one by one instead
                done.plan_none();
            }
        } planned{a, set->done};
        a.eof = false;
        a.prep_from = a.prep_to = 0;
        a.len = read_block_at(a.buf, want, a.eof);
        const char* buf = a.buf;
        size_t from = 0;
        if (!line_start) {
            const void* nl = std::memchr(buf, '\n', a.len);
            from = nl ? static_cast<size_t>(static_cast<const char*>(nl) - buf) + 1 : a.len;
        }
        size_t to = a.len;
        if (!a.eof)
            while (to > from && buf[to - 1] != '\n') --to;  // the last line may go on
        if (to <= from) return;
        a.prep_from = from;
        a.prep_to = to;
        try {
            prepare_lines(buf, from, to, threads_, set->parts, work.get(), &set->done);
        } catch (...) {
            // Before the plan: no lines; after it: the failed parts have none.
        }
    };
    try {
        ahead_.job = std::thread(job);
        ahead_.running = ahead_.pending = true;
    } catch (...) {
        // No thread to spare: the next block is read when it is needed.
    }
}

void InputFile::settle() {
    finish_converting();
    if (!ahead_.running) return;
    ahead_.job.join();
    ahead_.running = false;
}

bool InputFile::fill() {
    drop_cursor();
    if (held_) {
        data_ = held_;
        len_ = held_len_;
        pos_ = 0;
        held_ = nullptr;
        return true;
    }
    if ((kind_ != Kind::fd && kind_ != Kind::unzip) || eof_ || !buf_) return false;
    // The data about to be dropped ends a line or not: the next block
    // begins with one or in the middle of one.
    at_line_start_ = len_ == 0 ? at_line_start_ : data_[len_ - 1] == '\n';
    // The parts keep their storage from block to block; what they hold
    // counts only within [prep_from_, prep_to_).
    prep_from_ = prep_to_ = 0;
    bool eof = false;
    // A block read ahead comes next even when its thread was waited for
    // already (an inclusion waits for the file it interrupts).
    if (ahead_.pending) {
        // The block is taken once it is read and its parts are laid out;
        // its thread goes on converting them.  The block before was left,
        // and its converting is waited for, so that its buffer and set are
        // free for the next block.
        ahead_.prep->done.wait_planned();
        finish_converting();
        if (ahead_.running) {
            converting_job_ = std::move(ahead_.job);
            converting_running_ = true;
            ahead_.running = false;
        }
        ahead_.pending = false;
        std::swap(buf_, ahead_.buf);
        len_ = ahead_.len;
        eof = ahead_.eof;
        std::swap(prep_, ahead_.prep);
        prep_from_ = ahead_.prep_from;
        prep_to_ = ahead_.prep_to;
        prep_part_ = prep_line_ = 0;
    } else {
        finish_converting();
        prep_->done.clear();
        len_ = read_block(buf_, block_size(), eof);
    }
    data_ = buf_;
    pos_ = 0;
    if (len_ == 0) {
        eof_ = true;
        return false;
    }
    if (eof) eof_ = true;  // this block is the last one
    else start_ahead();
    return true;
}

// The CR just taken: with a line feed after it the two are one line end;
// at the end of the input it is dropped.
int InputFile::after_cr() {
    if (pos_ == len_ && !fill()) return END;
    if (data_[pos_] != '\n') return '\r';
    ++pos_;
    ++line_;
    return '\n';
}

// The CR at pos_, not taken: what get() will give for it.
int InputFile::peek_cr() {
    if (pos_ + 1 < len_) return data_[pos_ + 1] == '\n' ? '\n' : '\r';
    // It ends the block: what follows is in the next one.  Past it, the
    // next block shows whether it is part of the line; if so, it is read
    // again from a buffer of its own before that block.
    ++pos_;
    if (!fill()) return END;
    if (data_[pos_] == '\n') return '\n';
    static const char cr = '\r';
    held_ = data_;
    held_len_ = len_;
    data_ = &cr;
    pos_ = 0;
    len_ = 1;
    return '\r';
}

const PreparedLine* InputFile::prepared_here(const float*& values) {
    if (!data_ || (threads_ <= 1 && !converting_)) return nullptr;
    if (pos_ == len_ && !fill()) return nullptr;
    if (held_) return nullptr;  // in the middle of a line
    if (pos_ < prep_from_ || pos_ >= prep_to_) {
        // Convert the window of complete lines from here on.
        if (pos_ == 0 ? !at_line_start_ : data_[pos_ - 1] != '\n') return nullptr;
        size_t to = std::min(len_, pos_ + WINDOW);
        if (to < len_ || kind_ != Kind::memory) {
            // Only whole lines: the last one may go on in data not read yet.
            const char* d = data_;
            size_t k = to;
            while (k > pos_ && d[k - 1] != '\n') --k;
            if (k == pos_) return nullptr;
            to = k;
        }
        // On one thread the handlers work out the points themselves, in no
        // more time.
        const std::shared_ptr<const LineWork> work = threads_ > 1 ? current_work() : nullptr;
        drop_cursor();
        finish_converting();
        prep_->done.clear();
        prepare_lines(data_, pos_, to, threads_, prep_->parts, work.get());
        prep_from_ = pos_;
        prep_to_ = to;
        prep_part_ = prep_line_ = 0;
    }
    // The cursor only moves on: lines before pos_ were read otherwise.
    while (prep_part_ < prep_->parts.size()) {
        // A part still being converted is read as text meanwhile.
        if (!prep_->done.is_done(prep_part_)) {
            if (pos_ < prep_->done.end_of(prep_part_)) return nullptr;
            ++prep_part_;
            prep_line_ = 0;
            continue;
        }
        const PreparedPart& p = prep_->parts[prep_part_];
        while (prep_line_ < p.lines.size() && p.lines[prep_line_].off < pos_) ++prep_line_;
        if (prep_line_ < p.lines.size()) {
            const PreparedLine& l = p.lines[prep_line_];
            if (l.off != pos_) return nullptr;
            here_ = &l;
            here_end_ = p.lines.data() + p.lines.size();
            here_values_ = p.values.data();
            here_version_ = p.work_version;
            values = here_values_ + l.first;
            return &l;
        }
        ++prep_part_;
        prep_line_ = 0;
    }
    return nullptr;
}

void InputFile::skip_line() {
    for (;;) {
        if (pos_ == len_ && !fill()) return;
        const char* nl = static_cast<const char*>(std::memchr(data_ + pos_, '\n', len_ - pos_));
        if (nl) {
            pos_ = static_cast<size_t>(nl - data_) + 1;
            ++line_;
            return;
        }
        pos_ = len_;
    }
}

}  // namespace qv
