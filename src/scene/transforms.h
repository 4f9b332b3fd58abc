// 4 x 4 matrices, the view and light transforms that carry scene points
// into image space and shadow space, and the inverse matrices that the
// quadric surfaces need.
#pragma once

#include <cstdint>

#include "core/diagnostics.h"
#include "core/mat4.h"

namespace qv {

struct SceneState;

// Everything the mapping from scene to image and shadow space needs.
struct Matrices {
    float xcent = 0, ycent = 0;  // image centre in drawn pixels
    float scale = 0;             // pixels per view unit
    float eyepos = 0;            // eye distance in view units, 0 = no perspective
    float sxcent = 0, sycent = 0;  // shadow-raster centre
    Mat4 tmat;                   // view matrix, applied to row vectors
    Mat4 tinv, tinvt;            // inverse of prot * tmat' without translation, transpose
    Mat4 srot;                   // light rotation, applied to column vectors
    Mat4 sinv, sinvt;            // inverse of srot, transpose
    Mat4 prot = Mat4::identity();  // post-rotation (upper-left 3 x 3 used)
    float ptrans[4] = {};        // post-translation (first three used)
    uint64_t version = 1;        // raised whenever a record changes them
};

// Scene point to view coordinates (in place); stops with "infinite vector"
// when the homogeneous coordinate is 0.
void transf(const Matrices& m, Sink& err, float& x, float& y, float& z);
// The same, false (the point as it was) where transf stops.
bool transf_to(const Matrices& m, float& x, float& y, float& z);
// Perspective factor of a view depth (called only when eyepos > 0).
float persp(const Matrices& m, float z);
// Isolated objects: view coordinates given directly.
void isolate(const SceneState& st, float& x, float& y);
// An image-space point (drawn pixels, image depth) in the light's view:
// shadow-raster pixels and depth toward the light.
void light_view(const Matrices& m, float X, float Y, float Z, float out[3]);
// The light rotation that turns the normalised source direction onto +z.
Mat4 light_rotation(const float source[3]);
// Derives tinv, tinvt, sinv, sinvt and prints the three matrix warnings.
// Stops the run with "Singular matrix" when a matrix has no inverse.
void qsetup(Matrices& m, Sink& err);

}  // namespace qv
