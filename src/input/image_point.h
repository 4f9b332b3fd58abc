// The common transformation of one point of a record: the scene bounds,
// the view transform (or the isolated form), the perspective factor, image
// coordinates, the depth range, and the same point in the light's view.
#pragma once

#include <functional>
#include <memory>

#include "core/input_file.h"

namespace qv {

struct SceneState;
struct SceneInput;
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

// The points of a sphere's, a cylinder's and a triangle's values (a line of
// 7, 11 or 12): at 0; at 0 and 4; at 0, 3 and 6, transformed and projected
// ahead on the converting threads with a copy of the matrices.  Each is 8
// values: the offset, then u, v, w, X, Y, Z, p.  A point that transf would
// stop at is left out, for the reader to meet.
class PointsAhead : public LineWork {
public:
    explicit PointsAhead(const Matrices& m);
    int work(const float* v, int n, float* out) const override;

private:
    std::unique_ptr<const Matrices> m_;
};

// What the converting threads of the scene's inputs work out ahead: the
// points, with the matrices in force when they take a block.
std::function<std::shared_ptr<const LineWork>()> points_source(SceneState& st, SceneInput& in);

// The point of the values at v[offset..offset+2], as image_point gives it,
// taken from worked where it was worked out ahead with the matrices in
// force.
ImagePoint image_point_at(SceneState& st, const float* v, int offset, const Worked& worked);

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
