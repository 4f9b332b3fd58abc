// Arrays that grow with the scene: mapped straight from the system, zero
// filled, grown by the kernel moving their pages (never copied) and held
// within one memory ceiling for the whole run.  An index past the mapping
// meets an inaccessible page.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "core/parallel.h"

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
    // The arrays' mappings, which may run ahead of what they hold but not
    // past the limit (an address-space limit counts them whole): one grows
    // from bytes to more bytes when that fits, or is noted as it is.
    bool map_within(size_t from, size_t to) {
        const size_t lim = limit_.load();
        size_t m = mapped_.load();
        do {
            if (to > from && (to - from > lim || m > lim - (to - from))) return false;
        } while (!mapped_.compare_exchange_weak(m, m - from + to));
        return true;
    }
    void mapped(size_t from, size_t to) { mapped_.fetch_add(to - from); }  // wraps to a subtraction

private:
    std::atomic<size_t> limit_{std::numeric_limits<size_t>::max()};
    std::atomic<size_t> held_{0};
    std::atomic<size_t> mapped_{0};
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
// The same, a piece at a time.
void unmap_grow_gradually(GrowBlock& b);

// What an array that needs bytes holds against the ceiling once it has
// grown: the bytes rounded up to a multiple of the power of two between a
// sixty-fourth and a thirty-second of them (256 KiB at least, so that the
// pages made present ahead of the writes have room).  It depends on the
// need alone, never on the room left, so that a scene that fits under one
// ceiling fits under every higher one.
size_t charge_bytes(size_t bytes);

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
    // The capacity in force: what was asked for at first, later what the
    // array holds against the ceiling.
    size_t size() const { return n_; }
    bool ok() const { return p_ != nullptr; }

    // At least n elements: false when the ceiling or the system refuses
    // them (the array is then as it was).  The ceiling is charged
    // charge_bytes of the need; the mapping doubles where the ceiling and
    // the system let it, so that a growing array is seldom moved.
    bool fit(size_t n) {
        if (n <= n_ && p_) return true;  // every stored object asks: kept inline
        return grow_for(n);
    }

    // Gives the memory back; the array is empty until the next fit.
    void release() {
        GrowBlock b = give_up();
        unmap_grow(b);
    }

    // The same, but the mapping is handed to the caller to unmap
    // (unmap_grow); the ceiling counts it no more from now.
    GrowBlock give_up() {
        GrowBlock b = b_;
        if (!b.data) return b;
        if (ceiling_) {
            ceiling_->give(charged_);
            ceiling_->mapped(b_.bytes, 0);
        }
        b_ = GrowBlock();
        p_ = nullptr;
        n_ = charged_ = 0;
        return b;
    }

    // The mapping unmapped by r, beside its caller.
    void release_by(Releaser& r) {
        GrowBlock b = give_up();
        if (b.data) r.add([b]() mutable { unmap_grow_gradually(b); });
    }

private:
    [[gnu::noinline]] bool grow_for(size_t n) {
        if (n > std::numeric_limits<size_t>::max() / sizeof(T) / 4) return false;
        const size_t need = n * sizeof(T);
        if (p_ && need <= charged_) {  // within what is held already
            n_ = charged_ / sizeof(T);
            return true;
        }
        // The first size exactly (whole pages), as the format had it.
        const bool first = !p_;
        const size_t bytes = first ? grow_bytes(need) : charge_bytes(need);
        const size_t more = bytes - charged_;
        if (ceiling_ && !ceiling_->take(more)) return false;
        if (bytes > b_.bytes && !map(bytes)) {
            if (ceiling_) ceiling_->give(more);
            return false;
        }
        p_ = static_cast<T*>(b_.data);
        charged_ = bytes;
        n_ = first ? n : bytes / sizeof(T);
        return true;
    }

    // Doubles the mapping where the ceiling and the system let it, else maps
    // what is needed.
    bool map(size_t bytes) {
        if (!b_.data) {
            b_ = map_grow(bytes);
            if (b_.data && ceiling_) ceiling_->mapped(0, b_.bytes);
            return b_.data != nullptr;
        }
        const size_t old = b_.bytes;
        const size_t twice = old <= std::numeric_limits<size_t>::max() / 2 ? 2 * old : 0;
        if (twice > bytes && (!ceiling_ || ceiling_->map_within(old, twice))) {
            if (remap_grow(b_, twice)) return true;
            if (ceiling_) ceiling_->mapped(twice, old);
        }
        if (!remap_grow(b_, bytes)) return false;
        if (ceiling_) ceiling_->mapped(old, b_.bytes);
        return true;
    }

    MemoryCeiling* ceiling_;
    GrowBlock b_;
    T* p_ = nullptr;
    size_t n_ = 0;
    size_t charged_ = 0;  // bytes held against the ceiling (the mapping may be larger)
};

}  // namespace qv
