// Four pixels' floats side by side, for the walks that neighbouring
// pixels share: each lane holds exactly its pixel's scalar value, and a
// comparison of lanes gives one bit a lane.
#pragma once

#include <cmath>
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

inline void store_lanes(float* a, Lanes v) { std::memcpy(a, &v, sizeof v); }

// Each lane's correctly rounded square root, as std::sqrt gives it.
inline Lanes sqrt_lanes(Lanes v) {
#ifdef __SSE__
    return __builtin_ia32_sqrtps(v);
#else
    return Lanes{std::sqrt(v[0]), std::sqrt(v[1]), std::sqrt(v[2]), std::sqrt(v[3])};
#endif
}

// a where m is set, else b.
inline Lanes pick_lanes(LaneMask m, Lanes a, Lanes b) {
    return reinterpret_cast<Lanes>((reinterpret_cast<LaneMask>(a) & m) | (reinterpret_cast<LaneMask>(b) & ~m));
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
