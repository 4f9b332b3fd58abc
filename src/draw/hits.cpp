// Hit tests of triangles (with ribbon and surface normals and the
// interpolation weights) and planes at one pixel, and the material
// clipping slab.  Read the candidate's image-space words (and
// its neighbours' for smooth normals); write nothing but their result.
#include <algorithm>
#include <cmath>

#include "draw/hits.h"
#include "scene/stop_messages.h"
#include "scene/views.h"

namespace qv {

ClipSlab clip_slab(const SceneState& st, int flag) {
    const CMaterial m(st.store.det(st.mat.matobj[material_of(flag)]));
    return ClipSlab{m.frontclip(), m.backclip()};
}

bool inside_triangle(const float* v, float xp, float yp) {
    const CTriangle t(v);
    const float x1 = t.vertex(0)[0], y1 = t.vertex(0)[1], x2 = t.vertex(1)[0], y2 = t.vertex(1)[1];
    const float x3 = t.vertex(2)[0], y3 = t.vertex(2)[1];
    const float e1 = (x2 - x1) * (yp - y1) - (y2 - y1) * (xp - x1);
    const float e2 = (x3 - x2) * (yp - y2) - (y3 - y2) * (xp - x2);
    const float e3 = (x1 - x3) * (yp - y3) - (y1 - y3) * (xp - x3);
    return (e1 >= 0 && e2 >= 0 && e3 >= 0) || (e1 <= 0 && e2 <= 0 && e3 <= 0);
}

namespace {

// Barycentric weights of the pixel centre: point = V1 + a (V2 - V1) + b (V3 - V1).
// False when the projection has no area to measure them in.
bool weights(const CTriangle& t, float xp, float yp, Weights& w) {
    const float x1 = t.vertex(0)[0], y1 = t.vertex(0)[1], x2 = t.vertex(1)[0], y2 = t.vertex(1)[1];
    const float x3 = t.vertex(2)[0], y3 = t.vertex(2)[1];
    const float den = (x2 - x1) * (y3 - y1) - (y2 - y1) * (x3 - x1);
    if (den == 0) return false;
    const float e1 = (x2 - x1) * (yp - y1) - (y2 - y1) * (xp - x1);
    w.a = ((xp - x1) * (y3 - y1) - (x3 - x1) * (yp - y1)) / den;
    w.b = e1 / den;
    return true;
}

}  // namespace

Probe triangle_hit(const SceneState& st, int n, int flag, float xp, float yp, float zbest, HitOut& h) {
    const Store& s = st.store;
    const CTriangle d(s.det(n));
    if (std::max(std::max(d.vertex(0)[2], d.vertex(1)[2]), d.vertex(2)[2]) <= zbest) return Probe::stop;
    const float kx = d.kx(), ky = d.ky(), k0 = d.k0();
    if (d.area2() == 0) return Probe::skip;
    if (std::fabs(kx) + std::fabs(ky) + std::fabs(k0) > 100000) return Probe::skip;  // seen edge-on
    const float z = kx * xp + ky * yp + k0;
    if (zbest >= z) return Probe::skip;
    if (!inside_triangle(d.vertices(), xp, yp)) return Probe::skip;
    if (flag & MATCLIP) {
        const ClipSlab c = clip_slab(st, flag);
        if (z > c.zf || z < c.zb) return Probe::skip;
    }
    Weights w;
    if ((flag & (SURFACE | VCOLOR | VTRANSP | RIBBON)) && !weights(d, xp, yp, w)) return Probe::skip;
    h.z = z;
    h.w = w;
    if (flag & SURFACE) {
        draw_assert(n < s.nobj && s.type[n + 1] == Kind::normals, stop::lost_normals);
        const CNormals v(s.det(n + 1));
        const float *v1 = v.normal(0), *v2 = v.normal(1), *v3 = v.normal(2);
        for (int c = 0; c < 3; ++c) h.norm[c] = v1[c] + w.a * (v2[c] - v1[c]) + w.b * (v3[c] - v1[c]);
    } else if (flag & RIBBON) {
        draw_assert(n > 1 && s.type[n - 1] == Kind::triangle, stop::lost_ribbon_neighbour);
        draw_assert(n < s.nobj && s.type[n + 1] == Kind::triangle, stop::lost_ribbon_neighbour);
        // Blend of the plane normals (-kx, -ky, 1) of the three triangles.
        const CTriangle p0(s.det(n - 1)), p2(s.det(n + 1));
        const float q0x = -p0.kx(), q0y = -p0.ky();
        const float q1x = -kx, q1y = -ky;
        const float q2x = -p2.kx(), q2y = -p2.ky();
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

Probe plane_hit(const SceneState& st, int n, float xp, float yp, float zbest, HitOut& h) {
    const CPlane d(st.store.det(n));
    if (d.area2() == 0) return Probe::skip;
    const float z = d.kx() * xp + d.ky() * yp + d.k0();
    if (zbest >= z) return Probe::skip;
    h.z = z;
    h.norm[0] = -d.kx();
    h.norm[1] = -d.ky();
    h.norm[2] = 1;
    return Probe::hit;
}

}  // namespace qv
