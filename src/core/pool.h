// Zero-filled arrays allocated once for the run.  Large blocks are mapped
// straight from the system between two inaccessible pages, the data ending
// against the upper one, so an index past the end faults in every build;
// the sanitizer build also marks the slack below the data.  Fresh pages
// come zeroed, and a run touches only the pages it uses.
#pragma once

#include <cstddef>
#include <cstdlib>

namespace qv {

// Blocks of at least this many bytes are mapped; smaller ones come from
// the heap, where the sanitizer build watches them like any allocation.
constexpr size_t POOL_MAP_BYTES = 256 * 1024;

struct PoolBlock {
    void* data = nullptr;  // first byte of the array
    void* base = nullptr;  // the whole mapping, guard pages included
    size_t len = 0;
};

// Maps bytes zeroed bytes between guard pages; data null when that fails.
PoolBlock map_pool(size_t bytes);
void unmap_pool(const PoolBlock& b);

template <class T>
class Pool {
public:
    explicit Pool(size_t n) : n_(n) {
        const size_t bytes = n * sizeof(T);
        if (bytes >= POOL_MAP_BYTES) {
            block_ = map_pool(bytes);
            p_ = static_cast<T*>(block_.data);
        } else {
            p_ = static_cast<T*>(std::calloc(n, sizeof(T)));
        }
        if (!p_) n_ = 0;
    }
    ~Pool() {
        if (block_.base)
            unmap_pool(block_);
        else
            std::free(p_);
    }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    T& operator[](size_t i) { return p_[i]; }
    const T& operator[](size_t i) const { return p_[i]; }
    T* data() { return p_; }
    const T* data() const { return p_; }
    size_t size() const { return n_; }
    bool ok() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
    size_t n_;
    PoolBlock block_;
};

}  // namespace qv
