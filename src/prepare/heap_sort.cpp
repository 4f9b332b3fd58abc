// Heap sort of an index array by float keys, step for step as the tile
// lists need it: not stable, and ties come out in the order these exact
// steps give.  The sort itself runs on (key, index) pairs, so that every
// comparison reads its key next to its index; the moves and comparisons
// are those of the index sort.  Reads the keys; writes only the index.
#include "prepare/heap_sort.h"

#include <memory>
#include <new>

namespace qv {

namespace {

struct Entry {
    float key;
    int32_t index;
};

void sift(Entry* h, int l, int ir) {
    const Entry t = h[l];
    int i = l;
    int j = 2 * l;
    while (j <= ir) {
        if (j < ir && h[j].key < h[j + 1].key) ++j;
        if (t.key >= h[j].key) break;
        h[i] = h[j];
        i = j;
        j = 2 * j;
    }
    h[i] = t;
}

void heap_sort(Entry* h, int n) {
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
        --ir;
        sift(h, l, ir);
    }
}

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

void hsortd(int n, const float* key, int32_t* index) {
    for (int i = 1; i <= n; ++i) index[i] = i;
    if (n <= 1) return;
    // One work array for the sort; without it, the same steps on the index.
    std::unique_ptr<Entry[]> h(new (std::nothrow) Entry[static_cast<size_t>(n) + 1]);
    if (!h) {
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
        return;
    }
    for (int i = 1; i <= n; ++i) h[static_cast<size_t>(i)] = Entry{key[i], i};
    heap_sort(h.get(), n);
    for (int i = 1; i <= n; ++i) index[i] = h[static_cast<size_t>(i)].index;
}

}  // namespace qv
