// Output files replaced whole: a temporary ".qvdraw-XXXXXXXX" beside the
// target, made with O_EXCL, renamed over the target when complete and
// unlinked otherwise, also when a terminating signal ends the process
// while it exists.  Names of open descriptors are written through instead:
// the system's own links in /dev and /proc are never replaced.
#include "core/replaced_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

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

// The descriptor number that ends a name such as "/dev/fd/7", -1 when the
// tail is not all digits.
int number_after(const std::string& path, const std::string& head) {
    if (path.size() <= head.size() || path.compare(0, head.size(), head) != 0) return -1;
    long n = 0;
    for (size_t k = head.size(); k < path.size(); ++k) {
        if (path[k] < '0' || path[k] > '9' || n > 1000000) return -1;
        n = n * 10 + (path[k] - '0');
    }
    return static_cast<int>(n);
}

// The descriptor that a path free of "." and ".." names by itself.
int descriptor_name(const std::string& path) {
    if (path == "/dev/stdin") return 0;
    if (path == "/dev/stdout") return 1;
    if (path == "/dev/stderr") return 2;
    const std::string own = "/proc/" + std::to_string(getpid()) + "/fd/";
    for (const std::string& head : {std::string("/dev/fd/"), std::string("/proc/self/fd/"),
                                    std::string("/proc/thread-self/fd/"), own}) {
        const int n = number_after(path, head);
        if (n >= 0) return n;
    }
    return -1;
}

std::vector<std::string> parts_of(const std::string& path) {
    std::vector<std::string> v;
    size_t k = 0;
    while (k < path.size()) {
        size_t e = path.find('/', k);
        if (e == std::string::npos) e = path.size();
        if (e > k) v.push_back(path.substr(k, e - k));
        k = e + 1;
    }
    return v;
}

// The descriptor a name stands for: the name itself, or where the links
// along it lead, is one of the names above.  -1 for any other name.
int stream_descriptor(const std::string& name) {
    std::string start = name;
    if (start.empty()) return -1;
    if (start[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) return -1;
        start = std::string(cwd) + "/" + start;
    }
    std::vector<std::string> rest = parts_of(start);  // what is left, last part first
    std::reverse(rest.begin(), rest.end());
    std::string done;  // resolved so far: free of links, "." and ".."
    for (int links = 0; !rest.empty();) {
        const std::string part = rest.back();
        rest.pop_back();
        if (part == ".") continue;
        if (part == "..") {
            const size_t up = done.rfind('/');
            done.erase(up == std::string::npos ? 0 : up);
            continue;
        }
        const std::string here = done + "/" + part;
        std::string whole = here;
        for (auto it = rest.rbegin(); it != rest.rend(); ++it) whole += "/" + *it;
        const int fd = descriptor_name(whole);
        if (fd >= 0) return fd;
        struct stat sb;
        if (lstat(here.c_str(), &sb) != 0) return -1;
        if (!S_ISLNK(sb.st_mode)) {
            done = here;
            continue;
        }
        if (++links > 40) return -1;
        char to[PATH_MAX];
        const ssize_t n = readlink(here.c_str(), to, sizeof to - 1);
        if (n <= 0) return -1;
        to[n] = 0;
        std::vector<std::string> more = parts_of(to);
        for (auto it = more.rbegin(); it != more.rend(); ++it) rest.push_back(*it);
        if (to[0] == '/') done.clear();
    }
    return -1;
}

// A directory of devices or of the kernel's own files: nothing is made in it.
bool system_directory(const std::string& dir) {
    struct statfs fs;
    if (statfs(dir.empty() ? "." : dir.c_str(), &fs) == 0 &&
        (fs.f_type == 0x9fa0 /* proc */ || fs.f_type == 0x62656572 /* sysfs */ || fs.f_type == 0x1cd1 /* devpts */))
        return true;
    char real[PATH_MAX];
    if (!realpath(dir.empty() ? "." : dir.c_str(), real)) return false;
    const auto within = [&real](const char* top) {
        const size_t n = std::strlen(top);
        return std::strncmp(real, top, n) == 0 && (real[n] == 0 || real[n] == '/');
    };
    // /dev/shm is the users' own memory-backed directory.
    return (within("/dev") && !within("/dev/shm")) || within("/proc") || within("/sys");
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
    had_target_ = stream_ = false;
    base_.clear();
    const int stream = stream_descriptor(target);
    if (stream >= 0) return write_through(stream);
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
    if (system_directory(dir)) {
        error_ = "a directory of the system";
        return false;
    }
    if (::stat(dir.empty() ? "." : dir.c_str(), &sb) == 0) {
        ddev_ = sb.st_dev;
        dino_ = sb.st_ino;
        base_ = target.substr(slash == std::string::npos ? 0 : slash + 1);
    }
    return open_temporary(dir);
}

bool ReplacedFile::write_through(int stream) {
    // The descriptor's own copy is closed at the end, the stream itself
    // stays open.
    struct stat sb;
    const int fd = fcntl(stream, F_DUPFD_CLOEXEC, 3);
    if (fd < 0 || fstat(fd, &sb) != 0) {
        error_ = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    fd_ = fd;
    stream_ = had_target_ = true;
    dev_ = sb.st_dev;
    ino_ = sb.st_ino;
    return true;
}

bool ReplacedFile::open_temporary(const std::string& dir) {
    struct stat sb;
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
        if (fd_ < 0 || fstat(fd_, &sb) != 0) {
            error_ = std::strerror(errno);
            abandon();
            return false;
        }
        tdev_ = sb.st_dev;
        tino_ = sb.st_ino;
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
    if (stream_) return ok_;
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

bool ReplacedFile::same_file(const ReplacedFile& o) const {
    const auto onto_temp = [](const ReplacedFile& s, const ReplacedFile& t) {
        return s.stream_ && !t.temp_.empty() && s.dev_ == t.tdev_ && s.ino_ == t.tino_;
    };
    if (onto_temp(*this, o) || onto_temp(o, *this)) return true;
    if (had_target_ || o.had_target_) return had_target_ && o.had_target_ && dev_ == o.dev_ && ino_ == o.ino_;
    return !base_.empty() && base_ == o.base_ && ddev_ == o.ddev_ && dino_ == o.dino_;
}

}  // namespace qv
