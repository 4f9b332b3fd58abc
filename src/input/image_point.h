// The common transformation of one point of a record: the scene bounds,
// the view transform (or the isolated form), the perspective factor, image
// coordinates, the depth range, and the same point in the light's view.
#pragma once

namespace qv {

struct SceneState;
struct Matrices;
struct SceneLimits;

struct ImagePoint {
    float u, v, w;  // perspective-scaled view coordinates
    float X, Y, Z;  // image space: pixels, depth in pixels (nearer is greater)
    float p;        // perspective factor
};

// book: take the point into the scene bounds (isolation 0 only) and its
// image depth into zlo/zhi; glow lights are transformed without either.
ImagePoint image_point(SceneState& st, float x, float y, float z, bool book = true);

// The three points of a triangle or plane record (nine values).
void three_points(SceneState& st, const float* v, ImagePoint p[3]);

// A point in view coordinates projected into image space.
ImagePoint project(const Matrices& m, float x, float y, float z);

// Takes a scene point into the scene bounds.
void widen_bounds(SceneLimits& nc, float x, float y, float z);

// A radius given with a point of factor p, in pixels.
float image_radius(const SceneState& st, float r, float p);

// The point in the light's view: shadow-raster pixels, depth toward the light.
void shadow_point(const SceneState& st, const ImagePoint& ip, float& SX, float& SY, float& SZ);

// The point's perspective-scaled view coordinates, kept in its light-view
// entries w[0..2] until to_light_view turns them into what shadow_point
// gives, so that this is done for all objects at once after the input.
inline void view_point(const ImagePoint& ip, float* w) {
    w[0] = ip.u;
    w[1] = ip.v;
    w[2] = ip.w;
}
void to_light_view(const Matrices& m, float* w);

// Takes an image depth into the depth range.
inline void depth_range(float Z, float& zlo, float& zhi) {
    if (Z < zlo) zlo = Z;
    if (Z > zhi) zhi = Z;
}

}  // namespace qv
