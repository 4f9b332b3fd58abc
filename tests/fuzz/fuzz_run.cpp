// Fuzz target: the whole program in-process.  The first line of the input
// holds the command-line words, the rest is the scene on standard input.
// Runs in a scratch directory, emptied after every run, so that label files
// and temporary files neither pile up nor carry over from one input to the
// next.  Inputs whose raster would take long to draw are skipped: each run
// should cost milliseconds, and the large rasters have tests of their own.
#include <dirent.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "driver/run.h"

namespace {

std::string scratch;

// Drawn pixels above which an input is skipped.
constexpr double MAXDRAWN = 160.0 * 160.0;

const char* fuzz_env(const char* name) {
    if (std::strcmp(name, "TMPDIR") == 0) return scratch.c_str();
    return nullptr;
}

void empty_scratch() {
    DIR* d = opendir(scratch.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        unlinkat(dirfd(d), e->d_name, 0);
    }
    closedir(d);
}

// n numbers starting on a fresh line and running on over further lines as
// the free-format reader does; false when a token is not a number.
bool numbers(std::istringstream& in, double* v, int n) {
    int got = 0;
    std::string line;
    while (got < n && std::getline(in, line)) {
        for (char& c : line)
            if (c == ',' || c == '\t') c = ' ';
        std::istringstream s(line);
        std::string tok;
        while (got < n && s >> tok) {
            char* end = nullptr;
            v[got] = std::strtod(tok.c_str(), &end);
            if (end == tok.c_str()) return false;
            ++got;
        }
    }
    return got == n;
}

// A rough count of the pixels the run would draw, from -size or from the
// header's tile lines; 0 when it cannot tell (the run then stops early).
double drawn_estimate(const std::vector<std::string>& words, const std::string& scene) {
    double factor = 1;
    double size = 0;
    for (size_t k = 0; k < words.size(); ++k) {
        if (words[k].compare(0, 3, "-aa") == 0 && (words[k].size() < 4 || (words[k][3] != '0' && words[k][3] != '1')))
            factor = 2.25;
        if (words[k].compare(0, 5, "-size") == 0 && k + 1 < words.size()) {
            std::string v = words[k + 1];
            for (char& c : v)
                if (c == 'x') c = ' ';
            std::istringstream s(v);
            double wh[2];
            if (numbers(s, wh, 2)) size = (std::abs(wh[0]) + 8) * (std::abs(wh[1]) + 8);
        }
    }
    std::istringstream in(scene);
    std::string line;
    while (std::getline(in, line) && !line.empty() && (line[0] == '#' || line[0] == '@')) {
    }
    double t[2] = {0, 0}, p[2] = {0, 0}, scheme = 0;
    if (!numbers(in, t, 2) || !numbers(in, p, 2)) return factor * size;
    if (numbers(in, &scheme, 1) && scheme >= 3) factor = 2.25;
    const double header = std::abs(t[0] * p[0]) * std::abs(t[1] * p[1]);
    return factor * (size > 0 ? size : header);
}

void remove_scratch() {
    empty_scratch();
    if (chdir("/") == 0) rmdir(scratch.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char tmpl[] = "/tmp/qvdraw-fuzz-XXXXXX";
    char* d = mkdtemp(tmpl);
    if (!d) std::abort();
    scratch = d;
    if (chdir(d) != 0) std::abort();
    std::atexit(remove_scratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* p = reinterpret_cast<const char*>(data);
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', size));
    std::string first(p, nl ? static_cast<size_t>(nl - p) : size);
    std::string scene = nl ? std::string(nl + 1, p + size) : std::string();
    qv::RunIO io;
    // One drawing thread unless the input asks for more: thread start-up
    // would cost more than most inputs take to draw.
    io.args = {"-threads", "1"};
    std::istringstream words(first);
    std::string w;
    while (words >> w && io.args.size() < 10) {
        // A label or picture file outside the scratch directory could land
        // anywhere.
        if (w.find('/') != std::string::npos) return 0;
        io.args.push_back(w);
    }
    if (drawn_estimate(io.args, scene) > MAXDRAWN) return 0;
    qv::StringSink out, err;
    io.env = fuzz_env;
    io.stdin_text = &scene;
    io.out = &out;
    io.err = &err;
    qv::run(io);
    empty_scratch();
    return 0;
}
