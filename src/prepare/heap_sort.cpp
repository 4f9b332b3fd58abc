// The heap sort of an index array by float keys, step for step as the tile
// lists need it, and the stable radix sort for scenes past the old
// capacity.  The heap sort runs on (key, index) pairs, each sift going down
// the path of larger children to a leaf and back up to where the element
// belongs: the very moves of the textbook sift, with half the comparisons
// and no unpredictable branch on the way down.  Reads the keys; writes
// only the index.
#include "prepare/heap_sort.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/parallel.h"

namespace qv {

namespace {

// The key as an unsigned number of the same order; -0 and +0, equal keys,
// become the same number.  Without NaN keys the sort compares these: the
// same answers as the floats, and quicker on the sift's one long chain of
// dependent steps.
uint32_t ordered(float f) {
    if (f == 0) f = 0;
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
}

struct Entry {
    uint32_t key;
    int32_t index;
};

// One key of two, chosen by a mask rather than a branch: which child is
// the larger is a coin toss.
inline uint32_t pick(uint32_t mask, uint32_t if_set, uint32_t if_clear) { return (if_set & mask) | (if_clear & ~mask); }

// The path of larger children from l ends at a node without children in
// [l, ir]; the keys along it do not increase, so the element belongs just
// above the first of them (from the top) that it is not smaller than, the
// place the top-down sift stops at.
void sift(Entry* h, int l, int ir) {
    const Entry t = h[l];
    int i = l;
    // The walk is one chain of dependent steps.  Where a node's children,
    // grandchildren and great-grandchildren are all there, their keys are
    // loaded together and the three choices made from them at once: the
    // choices of one level at a time (the left child on a tie), with one
    // wait on memory instead of three.
    while (8 * i + 7 <= ir) {
        const Entry *c = &h[2 * i], *g = &h[4 * i], *e = &h[8 * i];
        const uint32_t s1 = c[0].key < c[1].key, m1 = 0u - s1;
        const uint32_t s2 = pick(m1, g[2].key, g[0].key) < pick(m1, g[3].key, g[1].key), m2 = 0u - s2;
        const uint32_t x = pick(m2, pick(m1, e[6].key, e[2].key), pick(m1, e[4].key, e[0].key));
        const uint32_t y = pick(m2, pick(m1, e[7].key, e[3].key), pick(m1, e[5].key, e[1].key));
        i = 8 * i + static_cast<int>(4 * s1 + 2 * s2) + (x < y);
    }
    for (int j = 2 * i; j <= ir; j = 2 * i) {
        if (j < ir) j += h[j].key < h[j + 1].key;
        i = j;
    }
    while (i > l && t.key >= h[i].key) i >>= 1;
    Entry carry = t;
    while (i > l) {
        const Entry up = h[i];
        h[i] = carry;
        carry = up;
        i >>= 1;
    }
    h[l] = carry;
}

// Each key taken from the top is final: its index goes out at once, and
// every so many of them are made known.
void heap_sort(Entry* h, int n, int32_t* index, Watermark* progress) {
    int l = n / 2 + 1;
    int ir = n;
    while (l > 1) {
        --l;
        sift(h, l, ir);
    }
    while (ir > 1) {
        const Entry t = h[1];
        h[1] = h[ir];
        h[ir] = t;
        index[ir] = t.index;
        --ir;
        sift(h, l, ir);
        if (progress && ((n - ir) & 4095) == 0) progress->raise(n - ir);
    }
    index[1] = h[1].index;
}

struct Item {
    uint32_t key;
    int32_t index;
};

}  // namespace

void hsiftd(int n, const float* key, int32_t* index, int l, int ir) {
    (void)n;
    const int32_t t = index[l];
    int i = l;
    int j = 2 * l;
    while (j <= ir) {
        if (j < ir && key[index[j]] < key[index[j + 1]]) ++j;
        if (key[t] >= key[index[j]]) break;
        index[i] = index[j];
        i = j;
        j = 2 * j;
    }
    index[i] = t;
}

namespace {

// The sort on a work array of (key, index) pairs; false when there is no
// room for one.
bool sort_pairs(int n, const float* key, int32_t* index, Watermark* progress) {
    std::unique_ptr<Entry[]> h(new (std::nothrow) Entry[static_cast<size_t>(n) + 1]);
    if (!h) return false;
    for (int i = 1; i <= n; ++i) h[static_cast<size_t>(i)] = Entry{ordered(key[i]), i};
    heap_sort(h.get(), n, index, progress);
    return true;
}

void sort_index(int n, const float* key, int32_t* index, Watermark* progress) {
    for (int i = 1; i <= n; ++i) index[i] = i;
    if (n <= 1) return;
    // A NaN key is greater than nothing and less than nothing: the path of
    // larger children then need not descend in order, and only the
    // textbook sift, on the index itself, gives its order.
    bool nan = false;
    for (int i = 1; i <= n; ++i) nan |= key[i] != key[i];
    if (!nan && sort_pairs(n, key, index, progress)) return;
    // The same steps on the index.
    int l = n / 2 + 1;
    int ir = n;
    while (l > 1) hsiftd(n, key, index, --l, ir);
    while (ir > 1) {
        const int32_t t = index[1];
        index[1] = index[ir];
        index[ir] = t;
        --ir;
        hsiftd(n, key, index, l, ir);
    }
}

}  // namespace

void hsortd(int n, const float* key, int32_t* index, Watermark* progress) {
    sort_index(n, key, index, progress);
    if (progress) progress->raise(n > 0 ? n : 0);
}

void stable_sort_by_key(int n, const float* key, int32_t* index, int nthreads) {
    if (n <= 0) return;
    const size_t m = static_cast<size_t>(n);
    std::vector<Item> a(m), b(m);
    const int parts = nthreads < 1 ? 1 : nthreads;
    parallel_for(parts, n, [&](int64_t lo, int64_t hi, int) {
        for (int64_t i = lo; i < hi; ++i)
            a[static_cast<size_t>(i)] = Item{ordered(key[i + 1]), static_cast<int32_t>(i + 1)};
    });
    // Four passes of eight bits, least significant first: each pass keeps
    // the order of the one before among equal digits, so equal keys stay
    // in index order.  Every part counts its own range, and the places
    // follow digit by digit, part by part.
    std::vector<size_t> count(static_cast<size_t>(parts) * 256);
    for (int shift = 0; shift < 32; shift += 8) {
        std::fill(count.begin(), count.end(), 0);
        parallel_for(parts, n, [&](int64_t lo, int64_t hi, int p) {
            size_t* c = &count[static_cast<size_t>(p) * 256];
            for (int64_t i = lo; i < hi; ++i) ++c[(a[static_cast<size_t>(i)].key >> shift) & 255u];
        });
        size_t at = 0;
        bool one_digit = false;
        for (int d = 0; d < 256; ++d) {
            size_t all = 0;
            for (int p = 0; p < parts; ++p) {
                size_t& c = count[static_cast<size_t>(p) * 256 + static_cast<size_t>(d)];
                all += c;
                const size_t k = c;
                c = at;
                at += k;
            }
            if (all == m) one_digit = true;  // every key has this digit: the pass changes nothing
        }
        if (one_digit) continue;
        parallel_for(parts, n, [&](int64_t lo, int64_t hi, int p) {
            size_t* c = &count[static_cast<size_t>(p) * 256];
            for (int64_t i = lo; i < hi; ++i) {
                const Item it = a[static_cast<size_t>(i)];
                b[c[(it.key >> shift) & 255u]++] = it;
            }
        });
        a.swap(b);
    }
    parallel_for(parts, n, [&](int64_t lo, int64_t hi, int) {
        for (int64_t i = lo; i < hi; ++i) index[i + 1] = a[static_cast<size_t>(i)].index;
    });
}

void order_by_key(int n, const float* key, int32_t* index, int old_capacity, int nthreads, Watermark* progress) {
    if (n <= old_capacity) {
        hsortd(n, key, index, progress);
        return;
    }
    stable_sort_by_key(n, key, index, nthreads);
    if (progress) progress->raise(n > 0 ? n : 0);
}

}  // namespace qv
