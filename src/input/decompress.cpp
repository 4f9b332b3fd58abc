// Runs gzip on a compressed inclusion, straight from the program (never
// through a shell, the name as an argument of its own), into a temporary
// file made with mkostemp.  The file stays behind after the run.
#include "input/decompress.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

extern char** environ;

namespace qv {

bool decompress(const std::string& name, const char* tmpdir, std::string& tmpname) {
    std::string dir = (tmpdir && *tmpdir) ? tmpdir : "/tmp";
    std::vector<char> path(dir.begin(), dir.end());
    const std::string tail = "/QVN%%XXXXXX";
    path.insert(path.end(), tail.begin(), tail.end());
    path.push_back('\0');
    int fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) return false;
    tmpname = path.data();
    if (fd < 3) {
        // Keep clear of the standard descriptors that the child gets.
        int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        ::close(fd);
        if (moved < 0) {
            ::unlink(tmpname.c_str());
            return false;
        }
        fd = moved;
    }

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, fd, 1);
    std::string prog = "gzip", opt = "-dc", end = "--", file = name;
    char* argv[] = {&prog[0], &opt[0], &end[0], &file[0], nullptr};
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "gzip", &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(fd);
    if (rc != 0) {
        ::unlink(tmpname.c_str());
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

}  // namespace qv
