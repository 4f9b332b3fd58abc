// One point of a record from scene space into image space and the light's
// view, or the same point as the converting threads worked it out ahead.
// Reads the matrices and the isolation mode; writes the scene bounds and
// the depth range.
#include "input/image_point.h"

#include "input/scene_input.h"
#include "scene/scene_state.h"
#include "scene/transforms.h"

namespace qv {

// Carries a record's point through bounds, view transform, projection and depth range, in that
// order, in image_point. PointsAhead does the transform and projection alone, from its own copy of
// the matrices, so the shared limits are touched only when image_point_at picks a result up. Both
// paths end in project, and a matrix version ties a result worked ahead to the matrices it came
// from.
void widen_bounds(SceneLimits& nc, float x, float y, float z) {
    if (x < nc.xmin) nc.xmin = x;
    if (y < nc.ymin) nc.ymin = y;
    if (z < nc.zmin) nc.zmin = z;
    if (x > nc.xmax) nc.xmax = x;
    if (y > nc.ymax) nc.ymax = y;
    if (z > nc.zmax) nc.zmax = z;
}

// With an eye distance of 0 the projection is parallel and p stays 1. On an 800 by 600 raster
// scale is 600 and xcent 400, so u = 0.5 lands at X = 700.
ImagePoint project(const Matrices& m, float x, float y, float z) {
    ImagePoint ip;
    ip.p = m.eyepos > 0 ? persp(m, z) : 1.0f;
    ip.u = ip.p * x;
    ip.v = ip.p * y;
    ip.w = ip.p * z;
    ip.X = ip.u * m.scale + m.xcent;
    ip.Y = ip.v * m.scale + m.ycent;
    ip.Z = ip.w * m.scale;
    return ip;
}

ImagePoint image_point(SceneState& st, float x, float y, float z, bool book) {
    SceneLimits& nc = st.limits;
    if (nc.isolation == 0) {
        // Must come before transf, which replaces x, y and z: the bounds are kept in scene
        // coordinates.
        if (book) widen_bounds(nc, x, y, z);
        transf(st.matrices, st.err, x, y, z);
    } else {
        isolate(st, x, y);
    }
    const ImagePoint ip = project(st.matrices, x, y, z);
    if (book) depth_range(ip.Z, nc.zlo, nc.zhi);
    return ip;
}

void three_points(SceneState& st, const float* v, ImagePoint p[3]) {
    for (int k = 0; k < 3; ++k) p[k] = image_point(st, v[3 * k], v[3 * k + 1], v[3 * k + 2]);
}

PointsAhead::PointsAhead(const Matrices& m) : LineWork(m.version), m_(new Matrices(m)) {}

// Returns the count of floats written, 8 for each point kept: up to 24 for a triangle, and 0 for a
// line of another length.
int PointsAhead::work(const float* v, int n, float* out) const {
    // The points' offsets, -1 after the last.
    static const int sphere[] = {0, -1}, cylinder[] = {0, 4, -1}, triangle[] = {0, 3, 6, -1}, none[] = {-1};
    const int* at = n == 7 ? sphere : n == 11 ? cylinder : n == 12 ? triangle : none;
    int k = 0;
    for (int q = 0; at[q] >= 0; ++q) {
        float x = v[at[q]], y = v[at[q] + 1], z = v[at[q] + 2];
        if (!transf_to(*m_, x, y, z)) continue;
        const ImagePoint ip = project(*m_, x, y, z);
        const float e[8] = {static_cast<float>(at[q]), ip.u, ip.v, ip.w, ip.X, ip.Y, ip.Z, ip.p};
        for (float f : e) out[k++] = f;
    }
    return k;
}

std::function<std::shared_ptr<const LineWork>()> points_source(SceneState& st, SceneInput& in) {
    return [&st, &in]() -> std::shared_ptr<const LineWork> {
        // A changed version gets a new object instead of an update in place, so a holder of the
        // old pointer keeps consistent matrices.
        if (!in.points_ahead || in.points_ahead->version() != st.matrices.version)
            in.points_ahead = std::make_shared<PointsAhead>(st.matrices);
        return in.points_ahead;
    };
}

ImagePoint image_point_at(SceneState& st, const float* v, int offset, const Worked& worked) {
    SceneLimits& nc = st.limits;
    // Work done under older matrices, or wanted under isolation, is passed over and the point is
    // computed afresh below.
    if (worked.n > 0 && worked.version == st.matrices.version && nc.isolation == 0)
        for (int k = 0; k + 8 <= worked.n; k += 8) {
            const float* e = worked.v + k;
            // Offsets are small whole numbers, exact as floats, so equality is reliable here.
            if (e[0] != static_cast<float>(offset)) continue;
            widen_bounds(nc, v[offset], v[offset + 1], v[offset + 2]);
            const ImagePoint ip{e[1], e[2], e[3], e[4], e[5], e[6], e[7]};
            depth_range(ip.Z, nc.zlo, nc.zhi);
            return ip;
        }
    return image_point(st, v[offset], v[offset + 1], v[offset + 2]);
}

float image_radius(const SceneState& st, float r, float p) {
    const Matrices& m = st.matrices;
    // With tmat(4,4) = 2, p = 1 and scale 600, a radius of 1 becomes 300 pixels.
    if (st.limits.isolation == 0) r = r / m.tmat(4, 4);
    return r * p * m.scale;
}

// Overwrites w in place, so it must run just once for each point.
void to_light_view(const Matrices& m, float* w) {
    const float u = w[0], v = w[1], z = w[2];
    const Mat4& s = m.srot;
    const float sx = s(1, 1) * u + s(1, 2) * v + s(1, 3) * z;
    const float sy = s(2, 1) * u + s(2, 2) * v + s(2, 3) * z;
    const float sz = s(3, 1) * u + s(3, 2) * v + s(3, 3) * z;
    w[0] = sx * m.scale + m.sxcent;
    w[1] = sy * m.scale + m.sycent;
    w[2] = sz * m.scale;
}

void shadow_point(const SceneState& st, const ImagePoint& ip, float& SX, float& SY, float& SZ) {
    float w[3];
    view_point(ip, w);
    to_light_view(st.matrices, w);
    SX = w[0];
    SY = w[1];
    SZ = w[2];
}

}  // namespace qv
