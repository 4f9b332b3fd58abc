// Buffered character input over a descriptor, a decompressor's pipe or a
// memory block.
#include "input/input_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

// Presents a descriptor, a decompressor's output or a memory block as one window of bytes, from
// data_[pos_] up to data_[len_], which fill() renews once pos_ reaches len_. A successful open or
// attach closes the previous input first, then sets the kind, the window and the line count.
// Descriptors and decompressors share the heap buffer buf_, which lives from attach_fd() to
// close(); a memory block is read in place and has nothing to refill.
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
    // Set after attach_fd(), which clears it; otherwise close() would leave this descriptor open.
    owns_fd_ = true;
    return true;
}

bool InputFile::open_compressed(const std::string& name, Unzip& budget) {
    close();
    std::unique_ptr<Unzipper> u(new Unzipper());
    if (!u->start(name, budget)) return false;
    // Prepares only the buffer, name and counters: the kind changes next, so -1 is not read. unz_
    // has to be filled afterwards, because attach_fd() calls close(), which resets it.
    attach_fd(-1, name);
    kind_ = Kind::unzip;
    unz_ = std::move(u);
    return true;
}

void InputFile::attach_fd(int fd, const std::string& name) {
    close();
    if (!buf_) buf_ = static_cast<char*>(std::malloc(BUFSZ));
    kind_ = Kind::fd;
    fd_ = fd;
    owns_fd_ = false;
    eof_ = false;
    data_ = buf_;
    pos_ = len_ = 0;
    line_ = 1;
    name_ = name;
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
    data_ = data;
    pos_ = 0;
    len_ = n;
    eof_ = true;
    line_ = 1;
    name_ = name;
}

void InputFile::close() {
    if (kind_ == Kind::fd && owns_fd_) ::close(fd_);
    unz_.reset();
    kind_ = Kind::none;
    fd_ = -1;
    owns_fd_ = false;
    data_ = nullptr;
    pos_ = len_ = 0;
    if (buf_) {
        std::free(buf_);
        buf_ = nullptr;
    }
}

// Overwrites the used-up window, so pos_ must equal len_ on entry. eof_ sticks: after an end or a
// read error the source is not asked again.
bool InputFile::fill() {
    if ((kind_ != Kind::fd && kind_ != Kind::unzip) || eof_ || !buf_) return false;
    if (kind_ == Kind::unzip) {
        const size_t k = unz_->read(buf_, BUFSZ);
        if (k == 0) {
            eof_ = true;
            return false;
        }
        data_ = buf_;
        pos_ = 0;
        len_ = k;
        return true;
    }
    for (;;) {
        ssize_t k = ::read(fd_, buf_, BUFSZ);
        if (k > 0) {
            data_ = buf_;
            pos_ = 0;
            len_ = static_cast<size_t>(k);
            return true;
        }
        if (k < 0 && errno == EINTR) continue;
        eof_ = true;  // end of file, or an error that ends the input alike
        return false;
    }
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
        // A last line without a line feed leaves line_ unchanged.
        pos_ = len_;
    }
}

}  // namespace qv
