// Growing mappings (mmap and mremap, a guard page after the data) and the
// default memory ceiling read from the cgroup, the address-space limit and
// the physical memory.
#include "core/growable.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace qv {

size_t page_bytes() {
    const long p = sysconf(_SC_PAGESIZE);
    return p > 0 ? static_cast<size_t>(p) : 4096;
}

namespace {

constexpr size_t HUGE = size_t{8} << 20;

// A limit in bytes from a cgroup file ("max" or an absurdly large number
// mean none).
size_t cgroup_value(const std::string& path) {
    std::ifstream f(path);
    std::string v;
    if (!(f >> v) || v == "max") return SIZE_MAX;
    char* end = nullptr;
    const unsigned long long n = std::strtoull(v.c_str(), &end, 10);
    if (end == v.c_str() || n == 0 || n >= (1ull << 62)) return SIZE_MAX;
    return static_cast<size_t>(n);
}

// The memory limit of this process's cgroup, version 1 or 2, and of the
// cgroups above it.
size_t cgroup_limit() {
    size_t lim = SIZE_MAX;
    std::ifstream f("/proc/self/cgroup");
    std::string line;
    while (std::getline(f, line)) {
        const size_t a = line.find(':'), b = line.find(':', a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        const std::string ctl = line.substr(a + 1, b - a - 1);
        std::string path = line.substr(b + 1);
        const bool v2 = ctl.empty(), v1 = ctl.find("memory") != std::string::npos;
        if (!v1 && !v2) continue;
        for (;;) {
            lim = std::min(lim, v2 ? cgroup_value("/sys/fs/cgroup" + path + "/memory.max")
                                   : cgroup_value("/sys/fs/cgroup/memory" + path + "/memory.limit_in_bytes"));
            if (path.empty() || path == "/") break;
            path = path.substr(0, path.rfind('/'));
        }
    }
    return lim;
}

}  // namespace

size_t default_ceiling() {
    size_t mem = SIZE_MAX;
    const long pages = sysconf(_SC_PHYS_PAGES);
    if (pages > 0) mem = static_cast<size_t>(pages) * page_bytes();
    mem = std::min(mem, cgroup_limit());
    struct rlimit rl;
    if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
        mem = std::min(mem, static_cast<size_t>(rl.rlim_cur));
    if (mem == SIZE_MAX) return mem;
    // What the run holds besides the growing arrays: code, stacks, the
    // picture's buffers and the encoder's.
    const size_t margin = std::max<size_t>(mem / 8, size_t{64} << 20);
    return mem > margin ? mem - margin : 0;
}

size_t grow_bytes(size_t bytes) {
    const size_t p = page_bytes();
    if (bytes == 0) return p;
    if (bytes > SIZE_MAX - p) return SIZE_MAX / p * p;
    return (bytes + p - 1) / p * p;
}

size_t charge_bytes(size_t bytes) {
    size_t g = std::max(page_bytes(), size_t{256} << 10);
    while (g <= bytes / 64) g *= 2;
    if (bytes > SIZE_MAX - g) return SIZE_MAX / g * g;
    return (bytes + g - 1) / g * g;
}

GrowBlock map_grow(size_t bytes) {
    GrowBlock b;
    const size_t body = grow_bytes(bytes), p = page_bytes();
    if (body > SIZE_MAX - p) return b;
    void* m = mmap(nullptr, body + p, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (m == MAP_FAILED) return b;
    mprotect(static_cast<char*>(m) + body, p, PROT_NONE);  // the guard page
    // Large arrays fill page by page as a scene is read: huge pages where
    // the system has them spare most of the page faults.
    // (The guard page too: a mapping grows only as one piece.)
    if (body >= HUGE) madvise(m, body + p, MADV_HUGEPAGE);
    b.data = m;
    b.bytes = body;
    return b;
}

bool remap_grow(GrowBlock& b, size_t bytes) {
    const size_t body = grow_bytes(bytes), p = page_bytes();
    if (body <= b.bytes) return true;
    if (body > SIZE_MAX - p) return false;
    // One mapping moves as a whole: the guard page joins the data first.
    char* old = static_cast<char*>(b.data);
    if (mprotect(old + b.bytes, p, PROT_READ | PROT_WRITE) != 0) return false;
    void* m = mremap(b.data, b.bytes + p, body + p, MREMAP_MAYMOVE);
    if (m == MAP_FAILED) {
        mprotect(old + b.bytes, p, PROT_NONE);
        return false;
    }
    char* c = static_cast<char*>(m);
    mprotect(c + body, p, PROT_NONE);
    if (body >= HUGE) madvise(c, body + p, MADV_HUGEPAGE);
    b.data = m;
    b.bytes = body;
    return true;
}

void unmap_grow(GrowBlock& b) {
    if (b.data) munmap(b.data, b.bytes + page_bytes());
    b = GrowBlock();
}

void unmap_grow_gradually(GrowBlock& b) {
    // The pages freed a piece at a time under the mapping's own lock, which
    // neither other threads' mapping calls nor other such frees wait for;
    // then the mapping, empty, goes in one call.
    constexpr size_t PIECE = size_t{512} << 10;
    if (!b.data) return;
    char* p = static_cast<char*>(b.data);
    for (size_t at = 0; at < b.bytes; at += PIECE) madvise(p + at, std::min(PIECE, b.bytes - at), MADV_DONTNEED);
    unmap_grow(b);
}

}  // namespace qv
