// The index heap sort that orders objects by depth key for the tile and
// shadow lists.  The order it gives to equal keys is part of the picture
// (which of two coincident surfaces is found first), so it is kept exact.
#pragma once

#include <cstdint>

namespace qv {

// Sorts index[1..n] so that key[index[1]] <= ... <= key[index[n]]; both
// arrays are 1-based (element 0 unused), key is not changed.
void hsortd(int n, const float* key, int32_t* index);

// The sift-down step of hsortd over index[l..ir]; n is not used.
void hsiftd(int n, const float* key, int32_t* index, int l, int ir);

}  // namespace qv
