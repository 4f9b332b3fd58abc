// Mapped pool blocks: guard page, slack, data ending at a page boundary,
// guard page.  The slack is marked unaddressable for the address sanitizer.
#include <sys/mman.h>
#include <unistd.h>

#include "core/pool.h"

#if defined(__SANITIZE_ADDRESS__)
#define QV_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_ASAN 1
#endif
#endif

#ifdef QV_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace qv {

namespace {

size_t page_size() {
    const long p = sysconf(_SC_PAGESIZE);
    return p > 0 ? static_cast<size_t>(p) : 4096;
}

}  // namespace

PoolBlock map_pool(size_t bytes) {
    PoolBlock b;
    const size_t page = page_size();
    const size_t body = (bytes + page - 1) / page * page;
    if (body < bytes) return b;
    const size_t len = body + 2 * page;
    void* m = mmap(nullptr, len, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (m == MAP_FAILED) return b;
    char* first = static_cast<char*>(m) + page;
    if (mprotect(first, body, PROT_READ | PROT_WRITE) != 0) {
        munmap(m, len);
        return b;
    }
    b.base = m;
    b.len = len;
    b.data = first + (body - bytes);
#ifdef QV_ASAN
    ASAN_POISON_MEMORY_REGION(first, body - bytes);
#endif
    return b;
}

void unmap_pool(const PoolBlock& b) {
    if (!b.base) return;
#ifdef QV_ASAN
    ASAN_UNPOISON_MEMORY_REGION(b.base, b.len);
#endif
    munmap(b.base, b.len);
}

}  // namespace qv
