// The cylinder's hit test: cyl1 (side wall, rounded or flat ends, near or
// far side) and the image-space test around it past its bounding checks
// (in hits.h): material clipping and axial fraction.  Reads the cylinder's words;
// writes nothing but its result.
#include <algorithm>
#include <cmath>

#include "draw/hits.h"
#include "scene/views.h"

namespace qv {

namespace {

// The cylinder as cyl1 works with it: its ends, axis and radius.
struct Cyl {
    float x1, y1, z1, x2, y2, z2;
    float dx, dy, dz;  // the axis, end 1 to end 2
    float L2, R2;      // its length squared, the radius squared
    bool far;          // the far side is the one seen
};

enum class Wall { hit, beyond, miss };

// The side wall at the pixel: a hit; or the axial position s of a line that
// passes beyond an end (s < 0 before end 1, s > 1 past end 2, the end then
// tested); or a miss of the whole cylinder.
Wall side_wall(const Cyl& c, float xp, float yp, CylinderHit& hit, float& s) {
    const float x1 = c.x1, y1 = c.y1, z1 = c.z1, x2 = c.x2, y2 = c.y2, z2 = c.z2;
    const float dx = c.dx, dy = c.dy, dz = c.dz, L2 = c.L2, R2 = c.R2;
    const float px = xp - x1, py = yp - y1;
    // alpha w^2 + beta w + gamma = 0, w the depth from z1.
    const float alpha = dx * dx + dy * dy;
    const float beta = -2 * dz * (px * dx + py * dy);
    const float cr = dy * px - py * dx;
    const float gamma = cr * cr + (px * px + py * py) * (dz * dz) - R2 * L2;
    const float disc = beta * beta - 4 * gamma * alpha;
    if (disc < 0) return Wall::miss;
    float q = std::sqrt(disc);
    if (c.far) q = -q;
    const float w = (q - beta) / (2 * alpha);
    const float z = z1 + w;
    // Axial position of the hit, negative beyond end 1.
    const float H2 = px * px + py * py + w * w;
    const float gx = x2 - xp, gy = y2 - yp, gz = z2 - z;
    const float G2 = gx * gx + gy * gy + gz * gz;
    const float f = (H2 - R2) / L2;
    s = f > 0 ? std::sqrt(f) : 0.0f;
    if (G2 > L2 + R2 && G2 > H2) s = -s;
    if (!(s >= 0 && s <= 1)) return Wall::beyond;
    hit = CylinderHit{z, {x1 + s * dx, y1 + s * dy, z1 + s * dz}};
    return Wall::hit;
}

// The end cap at the nearer end of the axial position s: a hemisphere, or
// with FLATEND a disc across the axis.
std::optional<CylinderHit> end_cap(const Cyl& c, int flag, float xp, float yp, float s) {
    const float dx = c.dx, dy = c.dy, dz = c.dz, R2 = c.R2;
    float ax, ay, az, px, py;
    if (s >= 1) {
        ax = c.x2;
        ay = c.y2;
        az = c.z2;
        px = xp - c.x2;
        py = yp - c.y2;
    } else {
        ax = c.x1;
        ay = c.y1;
        az = c.z1;
        px = xp - c.x1;
        py = yp - c.y1;
    }
    const float p2 = px * px + py * py;
    if (!(flag & FLATEND)) {
        if (p2 > R2) return std::nullopt;
        // Not below 0 where px^2 + py^2 rounded onto R^2 from above.
        const float h = std::sqrt(std::max(R2 - px * px - py * py, 0.0f));
        return CylinderHit{c.far ? az - h : az + h, {ax, ay, az}};
    }
    if (dz == 0) return std::nullopt;  // the disc is seen edge-on
    const float z = (dz * az - px * dx - py * dy) / dz;
    const float ez = z - az;
    if (p2 + ez * ez >= R2) return std::nullopt;
    // Move the reference so that the normal is along the axis.
    if (s >= 1) return CylinderHit{z, {xp - dx, yp - dy, z - dz}};
    return CylinderHit{z, {xp + dx, yp + dy, z + dz}};
}

}  // namespace

std::optional<CylinderHit> cyl1(int flag, Vec3 end1, Vec3 end2, float r, float xp, float yp) {
    Cyl c{end1.x, end1.y, end1.z, end2.x, end2.y, end2.z, 0, 0, 0, 0, 0, (flag & TRANSP) && (flag & INSIDE)};
    c.dx = c.x2 - c.x1;
    c.dy = c.y2 - c.y1;
    c.dz = c.z2 - c.z1;
    c.L2 = c.dx * c.dx + c.dy * c.dy + c.dz * c.dz;
    c.R2 = r * r;
    float s;
    if (c.dx == 0 && c.dy == 0) {
        // The axis points at the viewer: only an end can be seen.
        s = c.z2 > c.z1 ? 1.0f : (c.z2 < c.z1 ? -1.0f : 0.0f);
    } else {
        CylinderHit hit;
        const Wall w = side_wall(c, xp, yp, hit, s);
        if (w == Wall::miss) return std::nullopt;
        if (w == Wall::hit) return hit;
    }
    return end_cap(c, flag, xp, yp, s);
}

Probe cylinder_within(const SceneState& st, int n, int flag, float xp, float yp, float zbest, HitOut& h) {
    const CCylinder d(st.store.det(n));
    const float x1 = d.end1()[0], y1 = d.end1()[1], z1 = d.end1()[2], r = d.r1();
    const float x2 = d.end2()[0], y2 = d.end2()[1], z2 = d.end2()[2];
    std::optional<CylinderHit> c = cyl1(flag, {x1, y1, z1}, {x2, y2, z2}, r, xp, yp);
    if (!c) return Probe::skip;
    if (zbest >= c->z) return Probe::skip;
    if (flag & MATCLIP) {
        const ClipSlab slab = clip_slab(st, flag);
        if (c->z > slab.zf) {
            // Clipped in front: the far side shows through the cut.
            c = cyl1(flag | TRANSP | INSIDE, {x1, y1, z1}, {x2, y2, z2}, r, xp, yp);
            if (!c) return Probe::skip;
            if (c->z <= zbest) return Probe::skip;
            if (c->z > slab.zf) return Probe::skip;
        }
        if (c->z < slab.zb) return Probe::skip;
    }
    const float z = c->z;
    h.z = z;
    h.norm[0] = xp - c->a.x;
    h.norm[1] = yp - c->a.y;
    h.norm[2] = z - c->a.z;
    if (flag & (VCOLOR | VTRANSP)) {
        const float dx = x2 - x1, dy = y2 - y1, dz = z2 - z1;
        const float L2 = dx * dx + dy * dy + dz * dz;
        const float qx = c->a.x - x1, qy = c->a.y - y1, qz = c->a.z - z1;
        h.w.a = L2 > 0 ? std::sqrt((qx * qx + qy * qy + qz * qz) / L2) : 0.0f;
    }
    return Probe::hit;
}

}  // namespace qv
