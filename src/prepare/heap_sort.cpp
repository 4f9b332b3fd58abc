// Heap sort of an index array by float keys, step for step as the tile
// lists need it: not stable, and ties come out in the order these exact
// steps give.  Reads the keys; writes only the index.
#include "prepare/heap_sort.h"

namespace qv {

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
    int l = n / 2 + 1;
    int ir = n;
    while (l > 1) {
        --l;
        hsiftd(n, key, index, l, ir);
    }
    while (ir > 1) {
        const int32_t t = index[1];
        index[1] = index[ir];
        index[ir] = t;
        --ir;
        hsiftd(n, key, index, l, ir);
    }
}

}  // namespace qv
