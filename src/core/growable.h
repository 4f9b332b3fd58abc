// Arrays that grow with the scene: mapped straight from the system, zero
// filled, grown by doubling (the pages are moved by the kernel, never
// copied) and held within one memory ceiling for the whole run.  An index
// past the capacity meets an inaccessible page.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace qv {

// The bytes that the growing arrays of one run may hold mapped together.
// Arrays of several threads may draw on it at once.
class MemoryCeiling {
public:
    size_t limit() const { return limit_.load(); }
    size_t held() const { return held_.load(); }
    void set_limit(size_t bytes) { limit_.store(bytes); }
    // Takes bytes more when they fit under the limit.
    bool take(size_t bytes) {
        const size_t lim = limit_.load();
        size_t h = held_.load();
        do {
            if (bytes > lim || h > lim - bytes) return false;
        } while (!held_.compare_exchange_weak(h, h + bytes));
        return true;
    }
    void give(size_t bytes) { held_.fetch_sub(bytes); }

private:
    std::atomic<size_t> limit_{std::numeric_limits<size_t>::max()};
    std::atomic<size_t> held_{0};
};

// The memory a process may use by default: the smallest of its cgroup's
// limit, its address-space limit and the physical memory, less a margin
// for what the run holds outside the growing arrays.
size_t default_ceiling();

// The size of a page of memory.
size_t page_bytes();

// One mapping of raw bytes that can grow; data null when none could be had.
struct GrowBlock {
    void* data = nullptr;
    size_t bytes = 0;  // usable bytes, a whole number of pages
};

// The usable bytes of a mapping of at least bytes: whole pages, at least one.
size_t grow_bytes(size_t bytes);
// Maps grow_bytes(bytes) zeroed bytes (and a guard page after them).
GrowBlock map_grow(size_t bytes);
// Grows b to grow_bytes(bytes); false (b unchanged) when the system refuses.
bool remap_grow(GrowBlock& b, size_t bytes);
void unmap_grow(GrowBlock& b);

template <class T>
class Grow {
public:
    // An array of at least n elements, held against ceiling (null: none).
    Grow(MemoryCeiling* ceiling, size_t n) : ceiling_(ceiling) { fit(n); }
    ~Grow() { release(); }
    Grow(const Grow&) = delete;
    Grow& operator=(const Grow&) = delete;

    T& operator[](size_t i) { return p_[i]; }
    const T& operator[](size_t i) const { return p_[i]; }
    T* data() { return p_; }
    const T* data() const { return p_; }
    // The capacity in force: what was asked for, or twice the last one.
    size_t size() const { return n_; }
    bool ok() const { return p_ != nullptr; }

    // At least n elements: false when the ceiling or the system refuses
    // them (the array is then as it was).  Grows to twice its size at
    // least, or to exactly n where twice would not fit.
    bool fit(size_t n) {
        if (n <= n_ && p_) return true;  // every stored object asks: kept inline
        return grow_for(n);
    }

    // Gives the memory back; the array is empty until the next fit.
    void release() {
        if (!b_.data) return;
        if (ceiling_) ceiling_->give(b_.bytes);
        unmap_grow(b_);
        p_ = nullptr;
        n_ = 0;
    }

private:
    [[gnu::noinline]] bool grow_for(size_t n) {
        if (n > std::numeric_limits<size_t>::max() / sizeof(T) / 2) return false;
        const size_t twice = 2 * n_;
        if (twice > n && grow_to(twice)) return true;
        return grow_to(n);
    }

    bool grow_to(size_t n) {
        const size_t want = grow_bytes(n * sizeof(T));
        if (b_.data && want <= b_.bytes) {  // within the last page already
            n_ = n;
            return true;
        }
        const size_t more = want - b_.bytes;
        if (ceiling_ && !ceiling_->take(more)) return false;
        bool mapped;
        if (b_.data) {
            mapped = remap_grow(b_, want);
        } else {
            b_ = map_grow(want);
            mapped = b_.data != nullptr;
        }
        if (!mapped) {
            if (ceiling_) ceiling_->give(more);
            return false;
        }
        p_ = static_cast<T*>(b_.data);
        n_ = n;
        return true;
    }

    MemoryCeiling* ceiling_;
    GrowBlock b_;
    T* p_ = nullptr;
    size_t n_ = 0;
};

}  // namespace qv
