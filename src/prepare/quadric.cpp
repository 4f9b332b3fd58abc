// Quadric surfaces: the record handler qinp, which carries the centre and
// the coefficient matrix into image space and the light's view and counts
// the quadric into tiles, and the hit test qtest.
#include "prepare/quadric.h"

#include <cmath>

#include "driver/run_state.h"
#include "prepare/census.h"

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

}  // namespace

bool qinp(RunState& st, float* buf, int det, bool shadow, int sdt) {
    Niceties& nc = st.niceties;
    const Matrices& m = st.matrices;
    float x = buf[0], y = buf[1], z = buf[2], r = buf[3];
    assert_that(st, r >= 0, "limiting radius < 0 in quadric");
    // Quadrics take no notice of the isolation mode.
    if (r > 0) {
        if (x < nc.xmin) nc.xmin = x;
        if (y < nc.ymin) nc.ymin = y;
        if (z < nc.zmin) nc.zmin = z;
        if (x > nc.xmax) nc.xmax = x;
        if (y > nc.ymax) nc.ymax = y;
        if (z > nc.zmax) nc.zmax = z;
    }
    assert_that(st, buf[4] >= 0, "red < 0 in quadric");
    assert_that(st, buf[4] <= 1, "red > 1 in quadric");
    assert_that(st, buf[5] >= 0, "grn < 0 in quadric");
    assert_that(st, buf[5] <= 1, "grn > 1 in quadric");
    assert_that(st, buf[6] >= 0, "blu < 0 in quadric");
    assert_that(st, buf[6] <= 1, "blu > 1 in quadric");

    transf(st, x, y, z);
    r = r / m.tmat(4, 4);
    if (m.eyepos > 0) {
        // The coefficients stay in unscaled view units.
        const float f = persp(m, z);
        x *= f;
        y *= f;
        z *= f;
        r *= f;
    }
    const float X = x * m.scale + m.xcent, Y = y * m.scale + m.ycent, Z = z * m.scale, R = r * m.scale;
    if (Z < nc.zlo) nc.zlo = Z;
    if (Z > nc.zhi) nc.zhi = Z;
    if (Z > nc.frontclip || Z < nc.backclip) return false;

    float* d = &st.store.detail[static_cast<size_t>(det - 1)];
    d[0] = X;
    d[1] = Y;
    d[2] = Z;
    d[3] = R;
    d[4] = buf[4];
    d[5] = buf[5];
    d[6] = buf[6];
    Extent e;
    image_extent(14, d, e);
    census(st, e);
    const Mat4 qi = carried(quadric_matrix(buf + 7), m.tinv, m.tinvt);
    coefficients(qi, d + 7);

    if (shadow) {
        const Mat4& s = m.srot;
        float* sd = &st.store.sdtail[static_cast<size_t>(sdt - 1)];
        sd[0] = (s(1, 1) * x + s(1, 2) * y + s(1, 3) * z) * m.scale + m.sxcent;
        sd[1] = (s(2, 1) * x + s(2, 2) * y + s(2, 3) * z) * m.scale + m.sycent;
        sd[2] = (s(3, 1) * x + s(3, 2) * y + s(3, 3) * z) * m.scale;
        sd[3] = r * m.scale;
        shadow_extent(14, sd, e);
        shadow_census(st, e);
        TileRange t;
        if (tile_range(e.xlo, e.xhi, e.ylo, e.yhi, st.raster.npx, st.raster.npy, NSXMAX, NSYMAX, t))
            coefficients(carried(qi, m.sinv, m.sinvt), sd + 4);
    }
    return true;
}

bool qtest(float scale, const float centre[3], const float coef[10], float x, float y, float& z, float normal[3],
           bool nonorm, bool back) {
    const float A = coef[0], B = coef[1], C = coef[2], D = coef[3], E = coef[4], F = coef[5], G = coef[6],
                H = coef[7], I = coef[8], J = coef[9];
    const float X = (x - centre[0]) / scale;
    const float Y = (y - centre[1]) / scale;
    // C Z^2 + qb Z + qc = 0 along the line of sight.
    const float qb = 2 * (E * Y + F * X + I);
    const float qc = A * (X * X) + B * (Y * Y) + 2 * (D * X * Y + G * X + H * Y) + J;
    const float q = qb * qb - 4 * C * qc;
    if (q < 0) return false;
    const float s = std::sqrt(q);
    float Z;
    if (C == 0) {
        Z = 9999;
    } else if (!back) {
        Z = C > 0 ? (-qb + s) / (2 * C) : (-qb - s) / (2 * C);
    } else {
        Z = C > 0 ? (-qb - s) / (2 * C) : (-qb + s) / (2 * C);
    }
    z = Z * scale + centre[2];
    if (!nonorm) {
        normal[0] = A * X + D * Y + F * Z + G;
        normal[1] = D * X + B * Y + E * Z + H;
        normal[2] = F * X + E * Y + C * Z + I;
    }
    return true;
}

}  // namespace qv
