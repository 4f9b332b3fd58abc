// End-to-end harness: runs the built qvdraw binary in a fresh working
// directory on a scene text, with given words and environment, and
// collects its exit status, standard output, standard error and files.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// QV_SANITIZED: built with AddressSanitizer or ThreadSanitizer, which make
// a run several times slower and need more address space.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QV_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QV_SANITIZED 1
#endif
#endif

namespace qvtest {

struct Run {
    std::string scene;                        // standard input
    std::vector<std::string> args;            // command-line words
    std::map<std::string, std::string> env;   // environment (PATH is always passed)
    std::map<std::string, std::string> files;  // files written into the working directory first
    std::function<void()> in_child;            // run in the child before the program starts (limits)
};

// An in_child step: files may not grow past `bytes`, and a write beyond
// fails with EFBIG instead of killing the program with SIGXFSZ.
inline std::function<void()> file_size_limit(rlim_t bytes) {
    return [bytes] {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit rl;
        getrlimit(RLIMIT_FSIZE, &rl);
        rl.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &rl);
    };
}

// The working directory of one run, removed with the last result that
// refers to it (QV_KEEP_E2E=1 keeps it for a look).
struct TempDir {
    std::string path;
    TempDir() {
        char t[] = "/tmp/qvdraw-e2e-XXXXXX";
        if (mkdtemp(t)) path = t;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path.empty() && !std::getenv("QV_KEEP_E2E")) std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

struct Result {
    int status = -1;  // exit status as a shell sees it (0..255)
    std::string out, err, dir;
    std::shared_ptr<TempDir> keep;
    std::vector<std::string> lines;  // standard error, line by line
    std::string file(const std::string& name) const {
        std::ifstream f(dir + "/" + name, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    bool exists(const std::string& name) const {
        struct stat sb;
        return stat((dir + "/" + name).c_str(), &sb) == 0;
    }
};

inline std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void spit(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

// The bytes of text compressed by gzip (empty when gzip fails).
inline std::string gzipped(const std::string& text) {
    TempDir td;
    const std::string& d = td.path;
    spit(d + "/plain", text);
    std::string cmd = "gzip -n -c " + d + "/plain > " + d + "/packed";
    if (std::system(cmd.c_str()) != 0) return std::string();
    return slurp(d + "/packed");
}

// With a signal, the run is sent it after the given seconds.
inline Result run_qvdraw(const Run& r, int signal_after = 0, double seconds = 0) {
    Result res;
    res.keep = std::make_shared<TempDir>();
    if (res.keep->path.empty()) return res;
    res.dir = res.keep->path;
    for (const auto& f : r.files) spit(res.dir + "/" + f.first, f.second);
    spit(res.dir + "/.stdin", r.scene);
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(res.dir.c_str()) != 0) _exit(127);
        int in = open(".stdin", O_RDONLY);
        int out = open(".stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (r.in_child) r.in_child();
        std::vector<std::string> envs;
        const char* path = std::getenv("PATH");
        envs.push_back(std::string("PATH=") + (path ? path : "/usr/bin:/bin"));
        for (const auto& e : r.env) envs.push_back(e.first + "=" + e.second);
        std::vector<char*> envp, argv;
        for (auto& e : envs) envp.push_back(&e[0]);
        envp.push_back(nullptr);
        std::string bin = QVDRAW_BIN;
        argv.push_back(&bin[0]);
        std::vector<std::string> args = r.args;
        for (auto& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execve(bin.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    if (signal_after && pid > 0) {
        usleep(static_cast<useconds_t>(seconds * 1e6));
        kill(pid, signal_after);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    res.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    res.out = slurp(res.dir + "/.stdout");
    res.err = slurp(res.dir + "/.stderr");
    std::istringstream is(res.err);
    std::string l;
    while (std::getline(is, l)) res.lines.push_back(l);
    return res;
}

// The expected lines appear in standard error as whole lines, in this order
// (other lines may stand between them).
inline ::testing::AssertionResult has_lines(const Result& r, const std::vector<std::string>& expected) {
    size_t k = 0;
    for (const auto& want : expected) {
        while (k < r.lines.size() && r.lines[k] != want) ++k;
        if (k == r.lines.size())
            return ::testing::AssertionFailure() << "missing line [" << want << "] in order; stderr was:\n" << r.err;
        ++k;
    }
    return ::testing::AssertionSuccess();
}

// No line of standard error contains the text.
inline ::testing::AssertionResult lacks_text(const Result& r, const std::string& text) {
    if (r.err.find(text) != std::string::npos)
        return ::testing::AssertionFailure() << "unexpected [" << text << "] in stderr:\n" << r.err;
    return ::testing::AssertionSuccess();
}

// The last line of standard error.
inline std::string last_line(const Result& r) { return r.lines.empty() ? std::string() : r.lines.back(); }

// The last n lines of standard error (fewer when it has fewer).
inline std::vector<std::string> last_lines(const Result& r, size_t n) {
    return std::vector<std::string>(r.lines.end() - static_cast<long>(std::min(n, r.lines.size())), r.lines.end());
}

}  // namespace qvtest
