// qvdraw: a scene on standard input, a JPEG on standard output, every
// message on standard error.
#include <malloc.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "driver/run.h"

int main(int argc, char** argv) {
    // Every thread that allocates would otherwise reserve an arena of its
    // own, 64 MB of address space each: under a limit on the address space
    // that, not the scene, would use it up.  The threads allocate little.
    mallopt(M_ARENA_MAX, 1);
    qv::FdSink err(2);
    qv::BufferedFdSink out(1);
    qv::RunIO io;
    try {
        for (int k = 1; k < argc; ++k) io.args.emplace_back(argv[k]);
    } catch (const std::bad_alloc&) {
        err.put("\nMemory allocation error\n");
        return -1;
    }
    io.env = [](const char* name) -> const char* { return std::getenv(name); };
    io.stdin_fd = 0;
    io.out = &out;
    io.err = &err;
    return qv::run(io);
}
