// Fuzz target: the whole program in-process.  The first line of the input
// holds the command-line words, the rest is the scene on standard input.
// Runs in a scratch directory so that label files and temporary files
// stay out of the way.
#include <unistd.h>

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

const char* fuzz_env(const char* name) {
    if (std::strcmp(name, "TMPDIR") == 0) return scratch.c_str();
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char tmpl[] = "/tmp/qvdraw-fuzz-XXXXXX";
    if (char* d = mkdtemp(tmpl)) {
        scratch = d;
        if (chdir(d) != 0) std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* p = reinterpret_cast<const char*>(data);
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', size));
    std::string first(p, nl ? static_cast<size_t>(nl - p) : size);
    std::string scene = nl ? std::string(nl + 1, p + size) : std::string();
    qv::RunIO io;
    std::istringstream words(first);
    std::string w;
    while (words >> w && io.args.size() < 8) io.args.push_back(w);
    qv::StringSink out, err;
    io.env = fuzz_env;
    io.stdin_text = &scene;
    io.out = &out;
    io.err = &err;
    qv::run(io);
    return 0;
}
