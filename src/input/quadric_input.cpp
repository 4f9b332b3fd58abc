// Quadric surface records: the centre and limiting radius carried into
// image space and the light's view, the coefficient matrix carried with
// them, the depth limits, and (transparent) the count into tiles.  Quadrics
// take no notice of the isolation mode.
#include <cmath>

#include "input/handlers.h"
#include "input/image_point.h"
#include "input/store_ops.h"
#include "scene/scene_state.h"
#include "scene/stop_messages.h"
#include "scene/tile_counts.h"
#include "scene/views.h"

namespace qv {

namespace {

// The symmetric matrix of A..J: A x^2 + B y^2 + C z^2 + 2D xy + 2E yz +
// 2F zx + 2G x + 2H y + 2I z + J.
Mat4 quadric_matrix(const float* c) {
    Mat4 q;
    q(1, 1) = c[0];
    q(2, 2) = c[1];
    q(3, 3) = c[2];
    q(1, 2) = q(2, 1) = c[3];
    q(2, 3) = q(3, 2) = c[4];
    q(1, 3) = q(3, 1) = c[5];
    q(1, 4) = q(4, 1) = c[6];
    q(2, 4) = q(4, 2) = c[7];
    q(3, 4) = q(4, 3) = c[8];
    q(4, 4) = c[9];
    return q;
}

void coefficients(const Mat4& q, float* c) {
    c[0] = q(1, 1);
    c[1] = q(2, 2);
    c[2] = q(3, 3);
    c[3] = q(1, 2);
    c[4] = q(2, 3);
    c[5] = q(1, 3);
    c[6] = q(1, 4);
    c[7] = q(2, 4);
    c[8] = q(3, 4);
    c[9] = q(4, 4);
}

// t' q t for the carried surface: tt q ti.
Mat4 carried(const Mat4& q, const Mat4& ti, const Mat4& tt) {
    Mat4 a, b;
    tmul4(a, q, ti);
    tmul4(b, tt, a);
    return b;
}

// The record's values: centre, limiting radius, colour, A..J.
struct QuadricRecord {
    float x, y, z, r;
    const float* rgb;
    const float* coef;
};

// Stores the quadric of object n; false when the depth limits reject it.
bool qinp(SceneState& st, int n, const QuadricRecord& q) {
    SceneLimits& nc = st.limits;
    const Matrices& m = st.matrices;
    float x = q.x, y = q.y, z = q.z;
    assert_that(st, q.r >= 0, stop::quadric_radius_negative);
    if (q.r > 0) widen_bounds(nc, x, y, z);
    assert_that(st, q.rgb[0] >= 0, stop::quadric_red_below_0);
    assert_that(st, q.rgb[0] <= 1, stop::quadric_red_above_1);
    assert_that(st, q.rgb[1] >= 0, stop::quadric_green_below_0);
    assert_that(st, q.rgb[1] <= 1, stop::quadric_green_above_1);
    assert_that(st, q.rgb[2] >= 0, stop::quadric_blue_below_0);
    assert_that(st, q.rgb[2] <= 1, stop::quadric_blue_above_1);

    // The coefficients stay in unscaled view units.
    transf(m, st.err, x, y, z);
    const ImagePoint p = project(m, x, y, z);
    const float r = q.r / m.tmat(4, 4) * p.p;
    const float R = r * m.scale;
    depth_range(p.Z, nc.zlo, nc.zhi);
    if (p.Z > nc.frontclip || p.Z < nc.backclip) return false;

    const Quadric d(st.store.det(n));
    d.centre()[0] = p.X;
    d.centre()[1] = p.Y;
    d.centre()[2] = p.Z;
    d.r() = R;
    for (int c = 0; c < 3; ++c) d.rgb()[c] = q.rgb[c];
    Extent e;
    solid_extent(Kind::quadric, st.store.det(n), e);
    if (st.lists.curtrans) transparent_census(st.raster, st.lists, e);
    const Mat4 qi = carried(quadric_matrix(q.coef), m.tinv, m.tinvt);
    coefficients(qi, d.coef());

    if (st.header.shadow) {
        float* sd = st.store.sdt(n);
        const ShadowQuadric s(sd);
        shadow_point(st, p, s.centre()[0], s.centre()[1], s.centre()[2]);
        s.r() = R;
        // Every one: the shadow grid grows to hold wherever it lies.
        coefficients(carried(qi, m.sinv, m.sinvt), s.coef());
    }
    return true;
}

}  // namespace

void quadric(SceneState& st, const float* v) {
    st.counters.nquad += 1;
    const int n = st.store.nobj;
    float rgb[3] = {v[4], v[5], v[6]};
    material_step(st, n, rgb);
    if (qinp(st, n, QuadricRecord{v[0], v[1], v[2], v[3], rgb, v + 7}))
        commit(st, Kind::quadric);
    else
        reject(st, true);
}

}  // namespace qv
