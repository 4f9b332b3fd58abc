// Runs Ghostscript (gs, in batch mode, with -dSAFER) on files of a test, in
// a given directory; returns its exit status and everything it printed.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qvtest {

inline bool have_ghostscript() { return std::system("gs --version >/dev/null 2>&1") == 0; }

inline int ghostscript(const std::string& args, std::string& output, const std::string& dir = ".") {
    std::string cmd = "cd '" + dir + "' && gs -q -dBATCH -dNOPAUSE -dSAFER " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t n;
    output.clear();
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
    int st = pclose(p);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

}  // namespace qvtest
