// The quadric surface's hit test: qtest along one viewing line (in image
// space or the light's view), and the image-space test around it with the
// limiting sphere and material clipping.  Reads the quadric's entries;
// writes nothing but its result.
#include <cmath>

#include "draw/hits.h"
#include "scene/views.h"

namespace qv {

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

Probe quadric_hit(const SceneState& st, int n, int flag, float xp, float yp, float zbest, HitOut& h) {
    const CQuadric d(st.store.det(n));
    const float zc = d.centre()[2], r = d.r();
    if (zc + r <= zbest) return Probe::stop;
    const float ex = xp - d.centre()[0], ey = yp - d.centre()[1];
    const float d2 = ex * ex + ey * ey;
    if (d2 >= r * r) return Probe::skip;
    const float scale = st.matrices.scale;
    float z, norm[3];
    if (!qtest(scale, d.centre(), d.coef(), xp, yp, z, norm, false, false)) return Probe::skip;
    if (zbest >= z) return Probe::skip;
    const bool clip = (flag & MATCLIP) != 0;
    const ClipSlab c = clip ? clip_slab(st, flag) : ClipSlab{0, 0};
    const float ez = z - zc;
    const bool outside = ez * ez + d2 > r * r || (clip && z > c.zf);
    if (!outside) {
        if (clip && z < c.zb) return Probe::skip;
    } else {
        // The near surface lies outside the limiting sphere or is cut away:
        // the far surface may still be seen.
        if (!qtest(scale, d.centre(), d.coef(), xp, yp, z, norm, false, true)) return Probe::skip;
        if (z <= zbest) return Probe::skip;
        const float fz = z - zc;
        if (fz * fz + d2 > r * r) return Probe::skip;
        if (clip && (z > c.zf || z < c.zb)) return Probe::skip;
    }
    h.z = z;
    h.norm[0] = norm[0];
    h.norm[1] = norm[1];
    h.norm[2] = norm[2];
    return Probe::hit;
}

}  // namespace qv
