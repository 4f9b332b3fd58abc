// qvdraw: a scene on standard input, a JPEG on standard output, every
// message on standard error; the run is the library's.
#include <malloc.h>

#include "qvdraw.h"

int main(int argc, char** argv) {
    // Every thread that allocates would otherwise reserve an arena of its
    // own, 64 MB of address space each: under a limit on the address space
    // that, not the scene, would use it up.  The threads allocate little.
    mallopt(M_ARENA_MAX, 1);
    return qvdraw_run_fds(0, 1, 2, argv + 1, argc - 1);
}
