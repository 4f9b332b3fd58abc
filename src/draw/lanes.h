// Four pixels' floats side by side, for the walks that neighbouring
// pixels share: each lane holds exactly its pixel's scalar value, and a
// comparison of lanes gives one bit a lane.
#pragma once

#include <cstdint>
#include <cstring>

namespace qv {

typedef float Lanes __attribute__((vector_size(16)));
typedef int32_t LaneMask __attribute__((vector_size(16)));

inline Lanes splat(float v) { return Lanes{v, v, v, v}; }

inline Lanes load_lanes(const float* a) {
    Lanes v;
    std::memcpy(&v, a, sizeof v);
    return v;
}

// Bit l set where lane l of m is set.
inline unsigned bits(LaneMask m) {
#ifdef __SSE__
    return static_cast<unsigned>(__builtin_ia32_movmskps(reinterpret_cast<Lanes>(m)));
#else
    return (m[0] ? 1u : 0u) | (m[1] ? 2u : 0u) | (m[2] ? 4u : 0u) | (m[3] ? 8u : 0u);
#endif
}

}  // namespace qv
