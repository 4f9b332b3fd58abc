// The depth sort of the tile and shadow lists.  Within the format's old
// capacity of objects it is the index heap sort, step for step: not stable,
// and the order it gives to equal keys is part of the picture (which of two
// coincident surfaces is found first).  Past that capacity, where no old
// picture exists to keep, it is a parallel sort that keeps equal keys in
// object order.
#pragma once

#include <cstdint>

namespace qv {

class Watermark;

// Sorts index[1..n] so that key[index[1]] <= ... <= key[index[n]]; both
// arrays are 1-based (element 0 unused), key is not changed.  With
// progress, raised to k when index[n-k+1..n] are final (the sort finds the
// largest keys first).
void hsortd(int n, const float* key, int32_t* index, Watermark* progress = nullptr);

// The sift-down step of hsortd over index[l..ir]; n is not used.
void hsiftd(int n, const float* key, int32_t* index, int l, int ir);

// The sort of the lists: hsortd up to old_capacity objects, else the
// stable sort on up to nthreads threads.
void order_by_key(int n, const float* key, int32_t* index, int old_capacity, int nthreads,
                  Watermark* progress = nullptr);

// The stable sort alone (equal keys in increasing index).
void stable_sort_by_key(int n, const float* key, int32_t* index, int nthreads);

}  // namespace qv
