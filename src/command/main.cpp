// qvdraw: a scene on standard input, a JPEG on standard output, every
// message on standard error; the run is the library's.
#include <malloc.h>

#include "qvdraw.h"

int main(int argc, char** argv) {
    // Every thread that allocates would otherwise reserve an arena of its
    // own, 64 MB of address space each: under a limit on the address space
    // that, not the scene, would use it up.  The threads allocate little.
    mallopt(M_ARENA_MAX, 1);
    // One run, then the process ends: large blocks come from the heap and
    // what is freed stays there for the next, instead of being mapped and
    // unmapped one by one, which makes every thread that maps memory at
    // the time wait (the memory goes back when the process ends).
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    // The heap grows in large steps: each step moves its end, and every
    // thread that meets a fresh page of it meanwhile (the converting of the
    // scene's lines touches many) waits for the move.
    mallopt(M_TOP_PAD, 16 << 20);
    return qvdraw_run_fds(0, 1, 2, argv + 1, argc - 1);
}
