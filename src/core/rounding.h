// Rounding a float down to an integer without a library call: std::floor
// is a call on the plain instruction set, and the tile rules and the sky
// maps round coordinates by the million.
#pragma once

namespace qv {

// floor(x) for x within +-2^31: the truncation, one less below a negative
// fraction.  Such a truncation converts back to the float exactly.
inline int floor_int(float x) {
    const int t = static_cast<int>(x);
    return static_cast<float>(t) > x ? t - 1 : t;
}

}  // namespace qv
