// Streams and line layouts of the run's diagnostics.
#include "core/diagnostics.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qv {

namespace {

// Loops because write may take only part of the data. A call interrupted by a signal is repeated;
// another error gives up with the rest unwritten.
bool write_all(int fd, const char* data, size_t n) {
    while (n > 0) {
        ssize_t k = ::write(fd, data, n);
        if (k < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

}  // namespace

void FdSink::write(const char* data, size_t n) {
    // A failure sticks: ok_ is not set back, so flush() reports it even when later writes succeed.
    if (!write_all(fd_, data, n)) ok_ = false;
}

bool FdSink::is_terminal() const { return isatty(fd_) == 1; }

bool BufferedFdSink::is_terminal() const { return isatty(fd_) == 1; }

namespace {

bool fd_identity(int fd, dev_t& dev, ino_t& ino) {
    struct stat sb;
    if (fstat(fd, &sb) != 0) return false;
    dev = sb.st_dev;
    ino = sb.st_ino;
    return true;
}

}  // namespace

bool FdSink::identity(dev_t& dev, ino_t& ino) const { return fd_identity(fd_, dev, ino); }
bool BufferedFdSink::identity(dev_t& dev, ino_t& ino) const { return fd_identity(fd_, dev, ino); }

void BufferedFdSink::write(const char* data, size_t n) {
    // With 65000 bytes held, 1000 more would pass 65536: the held bytes go out first, which keeps
    // the order.
    if (used_ + n > sizeof buf_) {
        flush();
        if (n >= sizeof buf_) {
            if (!write_all(fd_, data, n)) ok_ = false;
            return;
        }
    }
    std::memcpy(buf_ + used_, data, n);
    used_ += n;
}

bool BufferedFdSink::flush() {
    if (used_ > 0) {
        if (!write_all(fd_, buf_, used_)) ok_ = false;
        // Emptied even after a failed write, so those bytes are dropped, not tried again.
        used_ = 0;
    }
    return ok_;
}

std::string real_item(float v) {
    if (std::isnan(v)) return " NaN";
    if (std::isinf(v)) return v < 0 ? "-Infinity" : " Infinity";
    char body[40];
    // Nine significant digits tell any two floats apart. Only the magnitude is formatted; the sign
    // column is filled at the end, with a blank for negative zero.
    std::snprintf(body, sizeof body, "%.9G", std::fabs(static_cast<double>(v)));
    std::string s(body);
    if (s.find('.') == std::string::npos) {
        size_t e = s.find('E');
        // 100 becomes "100."; 1E+10 takes its point before the exponent, "1.E+10".
        if (e == std::string::npos)
            s += '.';
        else
            s.insert(e, ".");
    }
    return (v < 0 ? "-" : " ") + s;
}

// Adds no separating blank, unlike the numbers and logicals, so two texts in a row run together.
FreeLine& FreeLine::text(std::string_view t) {
    item(std::string(t));
    return *this;
}

FreeLine& FreeLine::integer(long v) {
    item(" " + std::to_string(v));
    return *this;
}

FreeLine& FreeLine::real(float v) {
    item(" " + real_item(v));
    return *this;
}

FreeLine& FreeLine::logical(bool v) {
    item(v ? " T" : " F");
    return *this;
}

void FreeLine::item(const std::string& s) {
    // A line reaches at most 79 characters unless one item alone is longer: items are not split,
    // and an overlong first item leaves no blank line before it.
    if (has_item_ && line_.size() + s.size() >= 80) {
        line_ += '\n';
        sink_.put(line_);
        line_ = " ";
    }
    line_ += s;
    has_item_ = true;
}

void FreeLine::end() {
    // The destructor calls this too; the line must go out once.
    if (done_) return;
    done_ = true;
    line_ += '\n';
    sink_.put(line_);
}

std::string fmt_i(long v, int w) {
    char b[32];
    int n = std::snprintf(b, sizeof b, "%*ld", w, v);
    // 1234 in width 3 gives "***".
    if (n > w) return std::string(static_cast<size_t>(w), '*');
    return b;
}

std::string fmt_f(double v, int w, int d) {
    if (!std::isfinite(v)) return std::string(static_cast<size_t>(w), '*');
    char b[400];
    int n = std::snprintf(b, sizeof b, "%.*f", d, v);
    std::string s(b, static_cast<size_t>(n));
    // 0.50 in width 3 becomes ".50"; -0.25 in width 4 becomes "-.25".
    if (static_cast<int>(s.size()) > w) {
        // An optional leading zero is the first thing to go.
        if (s.compare(0, 2, "0.") == 0)
            s.erase(0, 1);
        else if (s.compare(0, 3, "-0.") == 0)
            s.erase(1, 1);
    }
    if (static_cast<int>(s.size()) > w) return std::string(static_cast<size_t>(w), '*');
    return std::string(static_cast<size_t>(w) - s.size(), ' ') + s;
}

void fixed_line(Sink& s, std::string_view text) {
    std::string line(text);
    line += '\n';
    // Text and line feed reach the sink in one write.
    s.put(line);
}

}  // namespace qv
