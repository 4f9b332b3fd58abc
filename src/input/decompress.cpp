// Runs gzip on a compressed inclusion, straight from the program (never
// through a shell, the name as an argument of its own), and copies its
// output through a pipe into a temporary file made with mkostemp, up to a
// byte limit.  The file stays behind after the run.
#include "input/decompress.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

extern char** environ;

namespace qv {

namespace {

// A descriptor clear of the standard ones that the child gets.
int above_stdio(int fd) {
    if (fd < 0 || fd > 2) return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

bool write_all(int fd, const char* p, size_t n) {
    while (n > 0) {
        const ssize_t k = ::write(fd, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

enum class Copy { ended, cut, failed };

// Copies the pipe into the file until its end, a write failure or the
// limit, whichever comes first.
Copy copy_capped(int from, int to, int64_t limit, int64_t& bytes) {
    char buf[65536];
    for (;;) {
        const ssize_t k = ::read(from, buf, sizeof buf);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return Copy::ended;
        const int64_t room = limit - bytes;
        const bool over = static_cast<int64_t>(k) > room;
        const size_t take = over ? static_cast<size_t>(room) : static_cast<size_t>(k);
        if (!write_all(to, buf, take)) return Copy::failed;
        bytes += static_cast<int64_t>(take);
        if (over) return Copy::cut;
    }
}

}  // namespace

UnzipResult decompress(const std::string& name, const char* tmpdir, int64_t limit, std::string& tmpname) {
    UnzipResult res;
    std::string dir = (tmpdir && *tmpdir) ? tmpdir : "/tmp";
    std::vector<char> path(dir.begin(), dir.end());
    const std::string tail = "/QVN%%XXXXXX";
    path.insert(path.end(), tail.begin(), tail.end());
    path.push_back('\0');
    const int made = mkostemp(path.data(), O_CLOEXEC);
    if (made < 0) return res;
    tmpname = path.data();
    const int fd = above_stdio(made);
    if (fd < 0) {
        ::unlink(tmpname.c_str());
        return res;
    }
    int pfd[2] = {-1, -1};
    if (pipe2(pfd, O_CLOEXEC) == 0) {
        pfd[0] = above_stdio(pfd[0]);
        pfd[1] = above_stdio(pfd[1]);
    }
    if (pfd[0] < 0 || pfd[1] < 0) {
        if (pfd[0] >= 0) ::close(pfd[0]);
        if (pfd[1] >= 0) ::close(pfd[1]);
        ::close(fd);
        ::unlink(tmpname.c_str());
        return res;
    }

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, pfd[1], 1);
    std::string prog = "gzip", opt = "-dc", end = "--", file = name;
    char* argv[] = {&prog[0], &opt[0], &end[0], &file[0], nullptr};
    // The child starts with default signal handling and nothing blocked,
    // whatever this process has set.
    posix_spawnattr_t at;
    posix_spawnattr_init(&at);
    sigset_t none, pipe_default;
    sigemptyset(&none);
    sigemptyset(&pipe_default);
    sigaddset(&pipe_default, SIGPIPE);
    posix_spawnattr_setsigmask(&at, &none);
    posix_spawnattr_setsigdefault(&at, &pipe_default);
    posix_spawnattr_setflags(&at, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "gzip", &fa, &at, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&at);
    ::close(pfd[1]);
    if (rc != 0) {
        ::close(pfd[0]);
        ::close(fd);
        ::unlink(tmpname.c_str());
        return res;
    }
    res.started = true;
    const Copy c = copy_capped(pfd[0], fd, limit, res.bytes);
    res.cut = c == Copy::cut;
    // The rest of the output is not wanted: the child is ours to stop.
    if (c != Copy::ended) kill(pid, SIGKILL);
    ::close(pfd[0]);
    ::close(fd);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return res;
}

}  // namespace qv
