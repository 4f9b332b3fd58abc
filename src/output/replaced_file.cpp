// Output files replaced whole: a temporary ".qvdraw-XXXXXXXX" beside the
// target, made with O_EXCL, renamed over the target when complete and
// unlinked otherwise, also when a terminating signal ends the process
// while it exists.
#include "output/replaced_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace qv {

namespace {

// Temporaries that a terminating signal removes before the process ends.
// Plain arrays and lock-free flags: the handler may only touch these.
constexpr int NPENDING = 8;
enum : int { FREE = 0, FILLING = 1, READY = 2 };
std::atomic<int> pending_state[NPENDING];
char pending_name[NPENDING][PATH_MAX];

const int fatal_signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXCPU, SIGXFSZ};

void on_fatal_signal(int sig) {
    const int saved = errno;
    for (int k = 0; k < NPENDING; ++k)
        if (pending_state[k].load() == READY) ::unlink(pending_name[k]);
    // The process then ends by the signal itself, as it would have.
    signal(sig, SIG_DFL);
    raise(sig);
    errno = saved;
}

// Only signals left at their default take the handler: an ignored SIGPIPE
// stays ignored, and a host program's own handlers stay in place.
void install_handlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int sig : fatal_signals) {
            struct sigaction old;
            if (sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL)
                continue;
            struct sigaction sa;
            std::memset(&sa, 0, sizeof sa);
            sa.sa_handler = on_fatal_signal;
            sigemptyset(&sa.sa_mask);
            sigaction(sig, &sa, nullptr);
        }
    });
}

int remember(const std::string& name) {
    if (name.size() >= PATH_MAX) return -1;
    install_handlers();
    for (int k = 0; k < NPENDING; ++k) {
        int expect = FREE;
        if (!pending_state[k].compare_exchange_strong(expect, FILLING)) continue;
        std::memcpy(pending_name[k], name.c_str(), name.size() + 1);
        pending_state[k].store(READY);
        return k;
    }
    return -1;
}

void forget(int& slot) {
    if (slot >= 0) pending_state[slot].store(FREE);
    slot = -1;
}

// Eight letters or digits, unpredictable where the system can say so; the
// O_EXCL open is what makes the name safe, not its randomness.
std::string random_tail() {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::atomic<uint64_t> counter{0};
    uint64_t v = 0;
    if (getrandom(&v, sizeof v, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof v)) {
        timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        v = static_cast<uint64_t>(ts.tv_nsec) ^ (static_cast<uint64_t>(ts.tv_sec) << 30) ^
            (static_cast<uint64_t>(getpid()) << 17) ^ (++counter * 0x9E3779B97F4A7C15ull);
    }
    std::string s(8, 'a');
    for (char& c : s) {
        c = alphabet[v % 62];
        v /= 62;
        v ^= v << 13;  // stays varied once the quotient runs low
    }
    return s;
}

// A descriptor clear of the standard streams, so that a run with one of
// them closed never writes its picture or labels through it.
int above_stdio(int fd) {
    if (fd < 0 || fd > 2) return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

bool write_all(int fd, const char* p, size_t n, int& err) {
    while (n > 0) {
        const ssize_t k = ::write(fd, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) {
            err = k < 0 ? errno : ENOSPC;
            return false;
        }
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

}  // namespace

ReplacedFile::~ReplacedFile() { abandon(); }

void ReplacedFile::fail(int err) {
    if (ok_) error_ = std::strerror(err);
    ok_ = false;
}

bool ReplacedFile::create(const std::string& target) {
    abandon();
    target_ = target;
    error_.clear();
    ok_ = true;
    used_ = 0;
    had_target_ = false;
    struct stat sb;
    if (::stat(target.c_str(), &sb) == 0) {
        // A device, FIFO or directory is never replaced by a plain file.
        if (!S_ISREG(sb.st_mode)) {
            error_ = "not a regular file";
            return false;
        }
        had_target_ = true;
        dev_ = sb.st_dev;
        ino_ = sb.st_ino;
    }
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    for (int tries = 0; tries < 100; ++tries) {
        const std::string name = dir + ".qvdraw-" + random_tail();
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            error_ = std::strerror(errno);
            return false;
        }
        temp_ = name;
        slot_ = remember(temp_);
        fd_ = above_stdio(fd);
        if (fd_ < 0) {
            error_ = std::strerror(errno);
            abandon();
            return false;
        }
        return true;
    }
    error_ = std::strerror(EEXIST);
    return false;
}

void ReplacedFile::write(const char* data, size_t n) {
    if (fd_ < 0) return;
    if (used_ + n > sizeof buf_) {
        flush();
        if (n >= sizeof buf_) {
            int err = 0;
            if (ok_ && !write_all(fd_, data, n, err)) fail(err);
            return;
        }
    }
    std::memcpy(buf_ + used_, data, n);
    used_ += n;
}

bool ReplacedFile::flush() {
    if (fd_ >= 0 && used_ > 0) {
        int err = 0;
        if (ok_ && !write_all(fd_, buf_, used_, err)) fail(err);
        used_ = 0;
    }
    return ok_;
}

bool ReplacedFile::commit() {
    if (fd_ < 0) return false;
    flush();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && ok_) fail(errno);
    if (ok_ && ::rename(temp_.c_str(), target_.c_str()) != 0) fail(errno);
    if (!ok_) {
        abandon();
        return false;
    }
    forget(slot_);
    temp_.clear();
    return true;
}

void ReplacedFile::abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    used_ = 0;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    forget(slot_);
    temp_.clear();
}

}  // namespace qv
