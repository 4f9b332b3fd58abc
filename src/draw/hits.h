// Hit tests of one candidate at one pixel: the viewing line x = xp, y = yp
// (parallel to z) against a triangle, sphere, cylinder, plane or quadric
// in image space, and the cylinder routine cyl1 that the shadow test
// shares.
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/vec3.h"
#include "draw/draw_context.h"
#include "scene/views.h"

namespace qv {

// What a candidate's test says about the walk down the list.
enum class Probe {
    stop,  // no later candidate can come nearer than zbest
    skip,  // this one is not seen here
    hit,   // seen, in front of zbest
};

struct HitOut {
    float z = 0;
    float norm[3] = {0, 0, 0};  // not normalised
    Weights w;                  // set for triangles and cylinders with vertex data
};

// A hit is seen only where its arithmetic held: a depth that overflowed
// or a normal or weight that is not a number belongs to an object too
// large for single precision, which is then not seen at this pixel.
inline bool usable(const HitOut& h) {
    return std::isfinite(h.z) && !std::isnan(h.norm[0]) && !std::isnan(h.norm[1]) && !std::isnan(h.norm[2]) &&
           !std::isnan(h.w.a) && !std::isnan(h.w.b);
}

// The depth slab that a material's own clipping leaves: zb <= z <= zf.
struct ClipSlab {
    float zf, zb;
};

// The slab of the material of an object with MATCLIP.
ClipSlab clip_slab(const SceneState& st, int flag);

Probe triangle_hit(const SceneState& st, int n, int flag, float xp, float yp, float zbest, HitOut& h);
Probe plane_hit(const SceneState& st, int n, float xp, float yp, float zbest, HitOut& h);
Probe quadric_hit(const SceneState& st, int n, int flag, float xp, float yp, float zbest, HitOut& h);

// The rest of cylinder_hit, for a pixel centre within the radius of the
// projected axis.
Probe cylinder_within(const SceneState& st, int n, int flag, float xp, float yp, float zbest, HitOut& h);

// The sphere's and (up to its full test) the cylinder's, inline: the
// pixel walk meets them by the million.
inline Probe sphere_hit(const SceneState& st, int n, int flag, float xp, float yp, float zbest, HitOut& h) {
    const CSphere d(st.store.det(n));
    const float x = d.x(), y = d.y(), zc = d.z(), r = d.r();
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

inline Probe cylinder_hit(const SceneState& st, int n, int flag, float xp, float yp, float zbest, HitOut& h) {
    const CCylinder d(st.store.det(n));
    const float x1 = d.end1()[0], y1 = d.end1()[1], z1 = d.end1()[2], r = d.r1();
    const float x2 = d.end2()[0], y2 = d.end2()[1], z2 = d.end2()[2];
    if (std::max(z1 + r, z2 + r) <= zbest) return Probe::stop;
    if (!(r > 0)) return Probe::skip;  // no radius: not seen, not even along its axis
    // Distance of the pixel centre from the projected axis.
    float d2 = 0;
    if (!(x1 == x2 && y1 == y2)) {
        const float ex = x2 - x1, ey = y2 - y1;
        const float c = (xp - x1) * ey - (yp - y1) * ex;
        d2 = c * c / (ex * ex + ey * ey);
    }
    if (r * r < d2) return Probe::skip;
    return cylinder_within(st, n, flag, xp, yp, zbest, h);
}

// The edge-function inside test of a triangle (either winding; a centre on
// an edge is inside).  v holds the three vertices x, y, z each.
bool inside_triangle(const float* v, float xp, float yp);

// Hit test at (x, y) of the quadric with the given centre and ten
// coefficients A..J, in image or shadow space.  On a hit sets z and, unless
// nonorm, the (unnormalised) normal.  back selects the farther root.
bool qtest(float scale, const float centre[3], const float coef[10], float x, float y, float& z, float normal[3],
           bool nonorm, bool back);

// Where the viewing line meets a cylinder: the visible depth z, and a
// point a such that the normal there is (xp - a.x, yp - a.y, z - a.z).
struct CylinderHit {
    float z;
    Vec3 a;
};

// The cylinder from end1 to end2 of radius r at the pixel (xp, yp); nothing
// on a miss.  The far side is taken when flag has both TRANSP and INSIDE;
// flat ends with FLATEND.
std::optional<CylinderHit> cyl1(int flag, Vec3 end1, Vec3 end2, float r, float xp, float yp);

}  // namespace qv
