// One open input: standard input, an included file, the output of a
// decompressor, or a text in memory.  Reads characters through a fixed
// buffer, so lines of any length pass without allocation; counts lines for
// the reader's diagnostics.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/decompress.h"

namespace qv {

// Lines of plain numbers converted ahead of reading, on several threads (or
// a window at a time on the reading thread alone):
// a line whose items are all numbers that the free-format reader takes as
// they stand (no repeat counts, null values, separators other than blanks
// and tabs, or text) holds their values, converted by the reader's own
// routines, so that a read that finds its values there takes exactly what
// it would have read.  Any other line is left to the reader.
constexpr int MAXPREP = 17;  // values kept of one line: the longest record

struct PreparedLine {
    size_t off;       // where it starts in the input's data
    uint32_t len;     // its bytes, line feed included
    int16_t nvals;    // numbers in it (at most MAXPREP kept); -1: not plain
    bool ends_nl;     // it ends with a line feed (not at the end of the data)
    bool cr;          // a carriage return before its end, no part of its text
    bool has_int;     // its first item reads as a 32-bit integer: ival
    int32_t ival;
    uint32_t first;   // its first value in the part's values
    uint8_t nwork;    // values worked out from them, after them (LineWork)
};

// What the reader of a line of plain numbers would work out from its
// values, worked out ahead on the converting threads: read-only there, and
// named by a version that the reader compares with its own before it takes
// the results.
class LineWork {
public:
    static constexpr int MAXWORK = 32;  // values worked out of one line
    explicit LineWork(uint64_t version) : version_(version) {}
    virtual ~LineWork() = default;
    uint64_t version() const { return version_; }
    // From the n kept values of a line, up to MAXWORK values into out; how many.
    virtual int work(const float* v, int n, float* out) const = 0;

private:
    uint64_t version_;
};

// The results of LineWork for the line a read took; none when n is 0.
struct Worked {
    const float* v = nullptr;
    int n = 0;
    uint64_t version = 0;
};

struct PreparedPart {
    std::vector<PreparedLine> lines;
    std::vector<float> values;
    uint64_t work_version = 0;  // of the work done on its lines; 0: none
};

// The parts of a block's lines that are converted, so that a reader may
// take each part as soon as it is done while the others are converted, and
// read the lines of a part not yet done as text.  Until parts are planned,
// every part counts as done (the reader converted them itself).
class PartsDone {
public:
    // Nothing planned: every part done.
    void clear() {
        std::lock_guard<std::mutex> g(m_);
        planned_ = false;
        n_ = 0;
    }
    // The parts beginning at cut[0..n-1], the last ending at cut[n], to
    // come, none done yet (bad_alloc, nothing planned, when the marks
    // cannot be had).
    void plan(const std::vector<size_t>& cut);
    // No part to come: the block holds no converted lines.
    void plan_none() {
        std::lock_guard<std::mutex> g(m_);
        planned_ = true;
        n_ = 0;
        cv_.notify_all();
    }
    bool planned() {
        std::lock_guard<std::mutex> g(m_);
        return planned_;
    }
    // Waits until parts are planned; what is read of them after this holds
    // until the next clear.
    void wait_planned() {
        std::unique_lock<std::mutex> g(m_);
        cv_.wait(g, [&] { return planned_; });
    }
    void done(size_t p) { done_[p].store(1, std::memory_order_release); }
    // Every part not done marked done, without lines (no thread converts
    // any more).
    void close_undone(std::vector<PreparedPart>& parts);
    // On the reader's side, after wait_planned (or for a set it converted):
    // part p is done; and the end of part p in the data.
    bool is_done(size_t p) const { return !planned_ || p >= n_ || done_[p].load(std::memory_order_acquire) != 0; }
    size_t end_of(size_t p) const { return ends_[p]; }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool planned_ = false;
    size_t n_ = 0;
    std::unique_ptr<std::atomic<unsigned char>[]> done_;
    std::vector<size_t> ends_;
};

// The converted lines of one block with what is done of them.
struct PreparedSet {
    std::vector<PreparedPart> parts;
    PartsDone done;
};

// Prepares the lines of data[from, to): from is a line start, to just after
// a line feed or the end of the data.  Splits the work into parts at line
// starts, several a thread.  With work, each line of plain numbers gets its
// results too.  With progress, the parts are planned there once they are
// laid out, and each is marked done as it is (a part that fails is left
// without lines).
void prepare_lines(const char* data, size_t from, size_t to, int threads, std::vector<PreparedPart>& parts,
                   const LineWork* work = nullptr, PartsDone* progress = nullptr);

class InputFile {
public:
    static constexpr int END = -1;

    InputFile() = default;
    ~InputFile() { close(); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens a regular file for reading; false (and nothing open) otherwise.
    bool open_path(const std::string& path);
    // Reads the output of the decompressor started on name, within the
    // run's budget; false (and nothing open, the errno in cause) when it
    // cannot be started.
    bool open_compressed(const std::string& name, Unzip& budget, int& cause);
    // Reads from a descriptor that this object does not own (standard input).
    void attach_fd(int fd, const std::string& name);
    // Reads from memory that outlives this object.
    void attach_memory(const char* data, size_t n, const std::string& name);
    void close();

    bool is_open() const { return kind_ != Kind::none; }
    // The decompressor being read, null for any other input.
    Unzipper* decompressor() {
        settle();
        return unz_.get();
    }
    // Waits for the reading ahead of this input and the converting of its
    // lines, so that another input may be read (they may share the
    // decompression budget).  The block read ahead stays this input's,
    // taken when its reading goes on.
    void settle();
    // The device and inode of the file read; false for memory and when
    // nothing is open.
    bool identity(dev_t& dev, ino_t& ino) const;
    // File name for diagnostics, "(unnamed)" for standard input.
    const std::string& name() const { return name_; }
    // Number of the line that the next character belongs to (1-based).
    long line_number() const { return line_; }
    // Number of the line last taken whole by the line reader.
    long text_line() const { return text_line_; }
    void mark_text_line() { text_line_ = line_; }

    // A carriage return before a line's end (a line feed or the end of the
    // input) is no part of the line: CR LF reads as LF.
    int get() {
        if (pos_ == len_ && !fill()) return END;
        unsigned char c = static_cast<unsigned char>(data_[pos_++]);
        if (c == '\n') ++line_;
        else if (c == '\r') return after_cr();
        return c;
    }
    int peek() {
        if (pos_ == len_ && !fill()) return END;
        unsigned char c = static_cast<unsigned char>(data_[pos_]);
        return c == '\r' ? peek_cr() : c;
    }
    // Skips through the next line feed (or to the end of input).
    void skip_line();

    // Threads that convert lines ahead of reading (1: none converted ahead,
    // unless the reading thread converts them itself).
    void set_threads(int n) {
        threads_ = n < 1 ? 1 : n;
        drop_cursor();
    }
    // On one thread, the reading thread converts the lines of plain numbers
    // itself, a window at a time as it reaches them, without the work.
    void set_converting(bool on) {
        converting_ = on;
        drop_cursor();
    }
    // The work done ahead on the lines converted from now on: what source
    // gives at that time (called on the reading thread; null: none).
    void set_work(std::function<std::shared_ptr<const LineWork>()> source) { work_source_ = std::move(source); }
    // The next line, when it holds at least n plain numbers (n at most
    // MAXPREP): their first n values into out, the line taken whole, and with worked, the results
    // of the work done on it.  False, nothing taken, else.
    bool take_values(float* out, int n, Worked* worked = nullptr) {
        const float* v = nullptr;
        const PreparedLine* l = prepared(v);
        if (!l || l->nvals < n || n < 1 || n > MAXPREP) return false;
        for (int k = 0; k < n; ++k) out[k] = v[k];
        if (worked && l->nwork > 0) {
            worked->v = v + (l->nvals < MAXPREP ? l->nvals : MAXPREP);
            worked->n = l->nwork;
            worked->version = here_version_;
        }
        take_line(*l);
        return true;
    }
    // The next line, when its first item is a plain integer from lo to hi
    // and the line is at most width characters: the integer, the line taken
    // whole as the line reader takes it.  False, nothing taken, else.
    bool take_integer_line(int32_t& v, int width, int32_t lo, int32_t hi) {
        const float* unused = nullptr;
        const PreparedLine* l = prepared(unused);
        if (!l || !l->has_int || l->ival < lo || l->ival > hi) return false;
        if (static_cast<int64_t>(l->len) - (l->ends_nl ? 1 : 0) - (l->cr ? 1 : 0) > width) return false;
        mark_text_line();
        v = l->ival;
        take_line(*l);
        return true;
    }
    // A line buffer that the fixed-field reader reuses for this input.
    std::string& scratch() { return scratch_; }

private:
    enum class Kind { none, fd, unzip, memory };
    bool fill();
    int after_cr();
    int peek_cr();
    // Reading begins at the first line of data[0..n).
    void start(const char* data, size_t n, const std::string& name);
    size_t read_block(char* into, size_t n, bool& eof);
    size_t read_block_at(char* into, size_t n, bool& eof);
    size_t block_size();
    void start_ahead();
    // The converted line at pos_, if any; at the cursor without a call.
    const PreparedLine* prepared(const float*& values) {
        if (here_ != here_end_ && here_->off == pos_ && !held_) {
            values = here_values_ + here_->first;
            return here_;
        }
        return prepared_here(values);
    }
    const PreparedLine* prepared_here(const float*& values);
    void take_line(const PreparedLine& l) {
        pos_ = l.off + l.len;
        if (l.ends_nl) ++line_;
        if (&l == here_) {
            ++here_;
            ++prep_line_;
        }
    }
    // The cursor forgotten: the lines it points into change.
    void drop_cursor() { here_ = here_end_ = nullptr; }

    Kind kind_ = Kind::none;
    int fd_ = -1;
    bool owns_fd_ = false;
    bool eof_ = false;
    const char* data_ = nullptr;
    size_t pos_ = 0, len_ = 0;
    long line_ = 1;
    long text_line_ = 0;
    std::string name_;
    std::string scratch_;
    std::unique_ptr<Unzipper> unz_;
    char* buf_ = nullptr;
    size_t bufsz_ = 0;
    size_t next_block_ = 0;
    size_t read_ahead_ = 0;  // bytes asked for in blocks so far
    bool at_line_start_ = true;  // data_[0] begins a line
    int threads_ = 1;
    bool converting_ = false;
    // Lines converted ahead: those of data_[prep_from_, prep_to_).
    std::unique_ptr<PreparedSet> prep_{new PreparedSet};
    size_t prep_from_ = 0, prep_to_ = 0;
    size_t prep_part_ = 0, prep_line_ = 0;  // the cursor
    // The cursor's line and the end of its part's lines, with the part's
    // values and work version; here_ == here_end_: none.
    const PreparedLine* here_ = nullptr;
    const PreparedLine* here_end_ = nullptr;
    const float* here_values_ = nullptr;
    uint64_t here_version_ = 0;
    // A carriage return that ended a block and is followed by more of its
    // line is read from a buffer of its own; the block waits here.
    const char* held_ = nullptr;
    size_t held_len_ = 0;
    std::shared_ptr<const LineWork> current_work() const { return work_source_ ? work_source_() : nullptr; }
    std::function<std::shared_ptr<const LineWork>()> work_source_;
    // The next block, read and converted on a thread of its own while this
    // one is read.  Its lines may still be converted when it is taken: its
    // thread goes on as converting_, and the reader waits for each part.
    struct Ahead {
        std::thread job;
        bool running = false;  // job not yet joined
        bool pending = false;  // a block read ahead, not yet taken
        char* buf = nullptr;
        size_t len = 0;
        bool eof = false;
        std::unique_ptr<PreparedSet> prep{new PreparedSet};
        size_t prep_from = 0, prep_to = 0;
    };
    Ahead ahead_;
    std::thread converting_job_;  // converting the lines of the block taken
    bool converting_running_ = false;
    // Waits for the lines of the block taken to be converted.
    void finish_converting() {
        if (!converting_running_) return;
        converting_job_.join();
        converting_running_ = false;
    }
    static constexpr size_t BUFSZ = size_t{4} << 20;
    static constexpr size_t FIRST_BLOCK = size_t{256} << 10;
    static constexpr size_t EARLY_BLOCK = size_t{2} << 20;
    static constexpr size_t EARLY_BYTES = size_t{32} << 20;
    static constexpr size_t WINDOW = size_t{4} << 20;  // bytes converted at a time
};

}  // namespace qv
