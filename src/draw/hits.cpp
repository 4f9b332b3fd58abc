// Hit tests of triangles (with ribbon and surface normals and the
// interpolation weights), spheres, planes and quadrics at one pixel, and
// the material clipping slab.  Read the candidate's image-space words (and
// its neighbours' for smooth normals); write nothing but their result.
#include <algorithm>
#include <cmath>

#include "draw/hits.h"
#include "prepare/quadric.h"

namespace qv {

ClipSlab clip_slab(const RunState& st, int flag) {
    const float* m = st.store.det(st.mat.matobj[material_of(flag)]);
    return ClipSlab{m[15], m[16]};
}

bool inside_triangle(const float* v, float xp, float yp) {
    const float x1 = v[0], y1 = v[1], x2 = v[3], y2 = v[4], x3 = v[6], y3 = v[7];
    const float e1 = (x2 - x1) * (yp - y1) - (y2 - y1) * (xp - x1);
    const float e2 = (x3 - x2) * (yp - y2) - (y3 - y2) * (xp - x2);
    const float e3 = (x1 - x3) * (yp - y3) - (y1 - y3) * (xp - x3);
    return (e1 >= 0 && e2 >= 0 && e3 >= 0) || (e1 <= 0 && e2 <= 0 && e3 <= 0);
}

namespace {

// Barycentric weights of the pixel centre: point = V1 + a (V2 - V1) + b (V3 - V1).
// False when the projection has no area to measure them in.
bool weights(const float* d, float xp, float yp, Weights& w) {
    const float x1 = d[0], y1 = d[1], x2 = d[3], y2 = d[4], x3 = d[6], y3 = d[7];
    const float den = (x2 - x1) * (y3 - y1) - (y2 - y1) * (x3 - x1);
    if (den == 0) return false;
    const float e1 = (x2 - x1) * (yp - y1) - (y2 - y1) * (xp - x1);
    w.a = ((xp - x1) * (y3 - y1) - (x3 - x1) * (yp - y1)) / den;
    w.b = e1 / den;
    return true;
}

}  // namespace

Probe triangle_hit(const RunState& st, int n, int flag, float xp, float yp, float zbest, HitOut& h) {
    const Store& s = st.store;
    const float* d = s.det(n);
    if (std::max(std::max(d[2], d[5]), d[8]) <= zbest) return Probe::stop;
    const float kx = d[9], ky = d[10], k0 = d[11];
    if (d[12] == 0) return Probe::skip;
    if (std::fabs(kx) + std::fabs(ky) + std::fabs(k0) > 100000) return Probe::skip;  // seen edge-on
    const float z = kx * xp + ky * yp + k0;
    if (zbest >= z) return Probe::skip;
    if (!inside_triangle(d, xp, yp)) return Probe::skip;
    if (flag & MATCLIP) {
        const ClipSlab c = clip_slab(st, flag);
        if (z > c.zf || z < c.zb) return Probe::skip;
    }
    Weights w;
    if ((flag & (SURFACE | VCOLOR | VTRANSP | RIBBON)) && !weights(d, xp, yp, w)) return Probe::skip;
    h.z = z;
    h.w = w;
    if (flag & SURFACE) {
        draw_assert(st, n < s.nobj && s.type[n + 1] == 7, "lost normals");
        const float* v = s.det(n + 1);
        for (int c = 0; c < 3; ++c) h.norm[c] = v[c] + w.a * (v[3 + c] - v[c]) + w.b * (v[6 + c] - v[c]);
    } else if (flag & RIBBON) {
        draw_assert(st, n > 1 && s.type[n - 1] == 1, "lost triangle");
        draw_assert(st, n < s.nobj && s.type[n + 1] == 1, "lost triangle");
        // Blend of the plane normals (-kx, -ky, 1) of the three triangles.
        const float* p0 = s.det(n - 1);
        const float* p2 = s.det(n + 1);
        const float q0x = -p0[9], q0y = -p0[10];
        const float q1x = -kx, q1y = -ky;
        const float q2x = -p2[9], q2y = -p2[10];
        h.norm[0] = q0x + w.a * (q1x - q0x) + w.b * (q2x - q0x);
        h.norm[1] = q0y + w.a * (q1y - q0y) + w.b * (q2y - q0y);
        h.norm[2] = 1;
    } else {
        h.norm[0] = -kx;
        h.norm[1] = -ky;
        h.norm[2] = 1;
    }
    return Probe::hit;
}

Probe sphere_hit(const RunState& st, int n, int flag, float xp, float yp, float zbest, HitOut& h) {
    const float* d = st.store.det(n);
    const float x = d[0], y = d[1], zc = d[2], r = d[3];
    if (zc + r <= zbest) return Probe::stop;
    const float dx = xp - x, dy = yp - y;
    const float d2 = dx * dx + dy * dy;
    if (r * r <= d2) return Probe::skip;  // a centre on the rim misses
    float hz = std::sqrt(r * r - d2);
    if ((flag & TRANSP) && (flag & INSIDE)) hz = -hz;  // the far side
    float z = zc + hz;
    if (zbest >= z) return Probe::skip;
    if (flag & MATCLIP) {
        const ClipSlab c = clip_slab(st, flag);
        if (z > c.zf) {
            // Cut open in front: the inside of the far side shows.
            z = zc - hz;
            if (z <= zbest) return Probe::skip;
            if (z > c.zf) return Probe::skip;
            hz = -hz;
        }
        if (z < c.zb) return Probe::skip;
    }
    h.z = z;
    h.norm[0] = dx;
    h.norm[1] = dy;
    h.norm[2] = hz;
    return Probe::hit;
}

Probe plane_hit(const RunState& st, int n, float xp, float yp, float zbest, HitOut& h) {
    const float* d = st.store.det(n);
    if (d[3] == 0) return Probe::skip;
    const float z = d[0] * xp + d[1] * yp + d[2];
    if (zbest >= z) return Probe::skip;
    h.z = z;
    h.norm[0] = -d[0];
    h.norm[1] = -d[1];
    h.norm[2] = 1;
    return Probe::hit;
}

Probe quadric_hit(const RunState& st, int n, int flag, float xp, float yp, float zbest, HitOut& h) {
    const float* d = st.store.det(n);
    const float zc = d[2], r = d[3];
    if (zc + r <= zbest) return Probe::stop;
    const float ex = xp - d[0], ey = yp - d[1];
    const float d2 = ex * ex + ey * ey;
    if (d2 >= r * r) return Probe::skip;
    const float scale = st.matrices.scale;
    float z, norm[3];
    if (!qtest(scale, d, d + 7, xp, yp, z, norm, false, false)) return Probe::skip;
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
        if (!qtest(scale, d, d + 7, xp, yp, z, norm, false, true)) return Probe::skip;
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
