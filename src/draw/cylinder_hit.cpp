// The cylinder's hit test: cyl1 (side wall, rounded or flat ends, near or
// far side) and the image-space test around it with its bounding checks,
// material clipping and axial fraction.  Reads the cylinder's words;
// writes nothing but its result.
#include <algorithm>
#include <cmath>

#include "draw/hits.h"
#include "scene/views.h"

namespace qv {

std::optional<CylinderHit> cyl1(int flag, Vec3 end1, Vec3 end2, float r, float xp, float yp) {
    const float x1 = end1.x, y1 = end1.y, z1 = end1.z;
    const float x2 = end2.x, y2 = end2.y, z2 = end2.z;
    float z, ax, ay, az;
    const float dx = x2 - x1, dy = y2 - y1, dz = z2 - z1;
    const float L2 = dx * dx + dy * dy + dz * dz;
    const float R2 = r * r;
    float px = xp - x1, py = yp - y1;
    const bool far = (flag & TRANSP) && (flag & INSIDE);
    float s;
    if (dx == 0 && dy == 0) {
        // The axis points at the viewer: only an end can be seen.
        s = z2 > z1 ? 1.0f : (z2 < z1 ? -1.0f : 0.0f);
    } else {
        // Side wall: alpha w^2 + beta w + gamma = 0, w the depth from z1.
        const float alpha = dx * dx + dy * dy;
        const float beta = -2 * dz * (px * dx + py * dy);
        const float cr = dy * px - py * dx;
        const float gamma = cr * cr + (px * px + py * py) * (dz * dz) - R2 * L2;
        const float disc = beta * beta - 4 * gamma * alpha;
        if (disc < 0) return std::nullopt;
        float q = std::sqrt(disc);
        if (far) q = -q;
        const float w = (q - beta) / (2 * alpha);
        z = z1 + w;
        // Axial position of the hit, negative beyond end 1.
        const float H2 = px * px + py * py + w * w;
        const float gx = x2 - xp, gy = y2 - yp, gz = z2 - z;
        const float G2 = gx * gx + gy * gy + gz * gz;
        const float f = (H2 - R2) / L2;
        s = f > 0 ? std::sqrt(f) : 0.0f;
        if (G2 > L2 + R2 && G2 > H2) s = -s;
        if (s >= 0 && s <= 1) {
            ax = x1 + s * dx;
            ay = y1 + s * dy;
            az = z1 + s * dz;
            return CylinderHit{z, {ax, ay, az}};
        }
    }
    // Beyond the wall: the end cap at the nearer end of the axis position.
    if (s >= 1) {
        ax = x2;
        ay = y2;
        az = z2;
        px = xp - x2;
        py = yp - y2;
    } else {
        ax = x1;
        ay = y1;
        az = z1;
    }
    const float p2 = px * px + py * py;
    if (!(flag & FLATEND)) {
        if (p2 > R2) return std::nullopt;
        // Not below 0 where px^2 + py^2 rounded onto R^2 from above.
        const float h = std::sqrt(std::max(R2 - px * px - py * py, 0.0f));
        z = far ? az - h : az + h;
        return CylinderHit{z, {ax, ay, az}};
    }
    if (dz == 0) return std::nullopt;  // the disc is seen edge-on
    z = (dz * az - px * dx - py * dy) / dz;
    const float ez = z - az;
    if (p2 + ez * ez >= R2) return std::nullopt;
    // Move the reference so that the normal is along the axis.
    if (s >= 1) {
        ax = xp - dx;
        ay = yp - dy;
        az = z - dz;
    } else {
        ax = xp + dx;
        ay = yp + dy;
        az = z + dz;
    }
    return CylinderHit{z, {ax, ay, az}};
}

Probe cylinder_hit(const SceneState& st, int n, int flag, float xp, float yp, float zbest, HitOut& h) {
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
