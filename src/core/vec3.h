// A point or direction of three single-precision coordinates, in whichever
// space its user works (scene, view, image or the light's view).
#pragma once

namespace qv {

struct Vec3 {
    float x, y, z;
};

// The three entries at p, as stored.
inline Vec3 to_vec3(const float* p) { return Vec3{p[0], p[1], p[2]}; }

}  // namespace qv
