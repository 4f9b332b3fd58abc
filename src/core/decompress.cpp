// Runs gzip on a compressed inclusion, straight from the program (never
// through a shell, the name as an argument of its own), and reads its
// output from a pipe up to the run's byte budget.  Its messages come on a
// second pipe and are handed on once its output has ended, so that they
// stand at the same place on standard error in every run.
#include "core/decompress.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "core/parallel.h"

extern char** environ;

namespace qv {

namespace {

// Messages of the decompressor kept for standard error; the rest is dropped.
constexpr size_t MAXMESSAGES = 4096;

// A descriptor clear of the standard ones that the child gets.
int above_stdio(int fd) {
    if (fd < 0 || fd > 2) return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

std::atomic<int> failing_cause{0}, failing_starts{0};

// A start made to fail on demand takes its cause here.
int failed_for_test() {
    int left = failing_starts.load();
    while (left > 0)
        if (failing_starts.compare_exchange_weak(left, left - 1)) return failing_cause.load();
    return 0;
}

bool make_pipe(int p[2]) {
    p[0] = p[1] = -1;
    if (pipe2(p, O_CLOEXEC) != 0) return false;
    p[0] = above_stdio(p[0]);
    p[1] = above_stdio(p[1]);
    if (p[0] >= 0 && p[1] >= 0) return true;
    close_fd(p[0]);
    close_fd(p[1]);
    return false;
}

// gzip started on the file name, reading nothing, its output into out_w
// and its messages into msg_w: 0 (pid is then set) or the cause of the
// failure.
int spawn_gzip(const std::string& name, int out_w, int msg_w, pid_t& pid) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, out_w, 1);
    posix_spawn_file_actions_adddup2(&fa, msg_w, 2);
    std::string prog = "gzip", opt = "-dc", end = "--", file = name;
    char* argv[] = {&prog[0], &opt[0], &end[0], &file[0], nullptr};
    // The child starts with default signal handling and nothing blocked,
    // whatever this process has set: it ends by SIGPIPE when its output is
    // no longer read.
    posix_spawnattr_t at;
    posix_spawnattr_init(&at);
    sigset_t none, pipe_default;
    sigemptyset(&none);
    sigemptyset(&pipe_default);
    sigaddset(&pipe_default, SIGPIPE);
    posix_spawnattr_setsigmask(&at, &none);
    posix_spawnattr_setsigdefault(&at, &pipe_default);
    posix_spawnattr_setflags(&at, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    int rc = 0;
    for (int attempt = 0;; ++attempt) {
        rc = failed_for_test();
        if (rc == 0) rc = posix_spawnp(&pid, "gzip", &fa, &at, argv, environ);
        if (rc != EAGAIN || attempt == 8) break;
        // A limit on processes, which the run's own threads may be holding:
        // those waiting for work go, and the start is tried again as the
        // system takes note of them (at most half a second in all).
        release_idle_threads();
        usleep(1000u << attempt);
    }
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&at);
    return rc;
}

}  // namespace

Unzipper::~Unzipper() { finish(); }

void Unzipper::fail_starts_for_test(int cause, int times) {
    failing_cause.store(cause);
    failing_starts.store(times);
}

bool Unzipper::start(const std::string& name, Unzip& budget) {
    finish();
    ended_ = cut_ = false;
    failure_ = start_failure_ = 0;
    messages_.clear();
    budget_ = &budget;
    int out[2], msg[2];
    if (!make_pipe(out)) {
        start_failure_ = errno;
        return false;
    }
    if (!make_pipe(msg)) {
        start_failure_ = errno;
        close_fd(out[0]);
        close_fd(out[1]);
        return false;
    }

    pid_t pid = -1;
    const int rc = spawn_gzip(name, out[1], msg[1], pid);
    close_fd(out[1]);
    close_fd(msg[1]);
    if (rc != 0) {
        start_failure_ = rc;
        close_fd(out[0]);
        close_fd(msg[0]);
        return false;
    }
    pid_ = pid;
    out_ = out[0];
    msg_ = msg[0];
    const int fl = fcntl(msg_, F_GETFL);
    if (fl >= 0) fcntl(msg_, F_SETFL, fl | O_NONBLOCK);
    return true;
}

std::string Unzipper::cut_line(const std::string& name) const {
    const int64_t limit = budget_ ? budget_->limit : MAXUNZIP;
    return " >> Decompression limit of " + std::to_string(limit) + " bytes reached, rest of " + name + " ignored";
}

void Unzipper::drain_messages() {
    char buf[4096];
    while (msg_ >= 0) {
        const ssize_t k = ::read(msg_, buf, sizeof buf);
        if (k < 0 && errno == EINTR) continue;
        if (k < 0 && errno == EAGAIN) return;
        if (k <= 0) {
            close_fd(msg_);
            return;
        }
        const size_t room = MAXMESSAGES - messages_.size();
        messages_.append(buf, static_cast<size_t>(k) < room ? static_cast<size_t>(k) : room);
    }
}

size_t Unzipper::read(char* buf, size_t n) {
    if (out_ < 0 || ended_ || cut_ || failure_ || n == 0) return 0;
    const int64_t room = budget_->limit - budget_->used;
    // One byte past the budget tells a cut output from one that ends there.
    const size_t want = room < static_cast<int64_t>(n) ? static_cast<size_t>(room < 0 ? 0 : room) + 1 : n;
    for (;;) {
        // Its messages are taken as they come, so the child never waits
        // on a full pipe of them.
        pollfd p[2] = {{out_, POLLIN, 0}, {msg_, POLLIN, 0}};
        if (poll(p, msg_ >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR) continue;
            failure_ = errno;
            return 0;
        }
        if (msg_ >= 0 && p[1].revents) drain_messages();
        if (!p[0].revents) continue;
        const ssize_t k = ::read(out_, buf, want);
        if (k < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (k < 0) {
            failure_ = errno;
            return 0;
        }
        if (k == 0) {
            ended_ = true;
            return 0;
        }
        if (static_cast<int64_t>(k) > room) {
            cut_ = true;
            const size_t kept = static_cast<size_t>(room < 0 ? 0 : room);
            budget_->used += static_cast<int64_t>(kept);
            return kept;
        }
        budget_->used += k;
        return static_cast<size_t>(k);
    }
}

std::string Unzipper::finish() {
    if (pid_ < 0) return std::string();
    close_fd(out_);
    if (ended_) {
        // Its last messages may follow the end of its output.
        while (msg_ >= 0) {
            pollfd p = {msg_, POLLIN, 0};
            if (poll(&p, 1, -1) < 0 && errno != EINTR) break;
            drain_messages();
        }
    } else {
        kill(pid_, SIGKILL);
    }
    close_fd(msg_);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    std::string said;
    if (ended_) said.swap(messages_);
    messages_.clear();
    return said;
}

}  // namespace qv
