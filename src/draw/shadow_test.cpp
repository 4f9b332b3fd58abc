// The shadow test in the light's view: the point's shadow tile, its casters
// nearest the light first, and the top caster's depth against the point's
// with the edge tolerance.  Reads the shadow lists and sdtail; writes only
// the context's out-of-range maxima.
#include "draw/shadow_test.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "draw/hits.h"
#include "prepare/quadric.h"

namespace qv {

namespace {

// Shadow tile index of a light-view coordinate, truncated toward zero;
// false when it cannot be had (not a number).  64 bits hold every index
// that the warning can show and 361 minus it; beyond them it is held.
bool shadow_index(float v, int64_t& idx) {
    if (std::isnan(v)) return false;
    if (v < -1.0e18f) v = -1.0e18f;
    if (v > 1.0e18f) v = 1.0e18f;
    idx = static_cast<int64_t>(v);
    return true;
}

// An index outside the grid as the warning shows it: beyond 32 bits, the
// largest 32-bit value.
int shown_index(int64_t idx) { return static_cast<int>(std::min<int64_t>(idx, INT32_MAX)); }

enum class Cast { stop, skip, accept };

Cast caster_depth(const RunState& st, int q, float X, float Y, float ztop, float& zs) {
    const float* d = st.store.sdt(q);
    switch (st.store.type[q]) {
        case 1: {
            if (std::max(std::max(d[2], d[5]), d[8]) < ztop) return Cast::stop;
            const float kx = d[9], ky = d[10], k0 = d[11];
            if (d[12] == 0 || std::fabs(kx) + std::fabs(ky) + std::fabs(k0) > 100000) return Cast::skip;
            zs = kx * X + ky * Y + k0;
            if (ztop >= zs) return Cast::skip;
            return inside_triangle(d, X, Y) ? Cast::accept : Cast::skip;
        }
        case 2: {
            const float r = d[3];
            if (d[2] + r < ztop) return Cast::stop;
            const float dx = X - d[0], dy = Y - d[1];
            const float d2 = dx * dx + dy * dy;
            if (r * r <= d2) return Cast::skip;
            zs = d[2] + std::sqrt(r * r - d2);
            return ztop >= zs ? Cast::skip : Cast::accept;
        }
        case 3: {
            const float r = d[3];
            if (std::max(d[2] + r, d[6] + r) < ztop) return Cast::stop;
            if (!(r > 0)) return Cast::skip;
            float ax, ay, az;
            if (!cyl1(st.store.flag[q], d[0], d[1], d[2], d[4], d[5], d[6], X, Y, zs, r, ax, ay, az))
                return Cast::skip;
            return zs <= ztop ? Cast::skip : Cast::accept;
        }
        case 14: {
            const float r = d[3];
            if (d[2] + r < ztop) return Cast::stop;
            const float dx = X - d[0], dy = Y - d[1];
            const float d2 = dx * dx + dy * dy;
            if (d2 >= r * r) return Cast::skip;
            const float scale = st.matrices.scale;
            float norm[3];
            if (!qtest(scale, d, d + 4, X, Y, zs, norm, true, false)) return Cast::skip;
            if (ztop >= zs) return Cast::skip;
            float ez = zs - d[2];
            if (ez * ez + d2 < r * r) return Cast::accept;
            if (!qtest(scale, d, d + 4, X, Y, zs, norm, true, true)) return Cast::skip;
            if (ztop >= zs) return Cast::skip;
            ez = zs - d[2];
            return ez * ez + d2 >= r * r ? Cast::skip : Cast::accept;
        }
        default:
            draw_assert(st, false, "shadow tile error, crash 260");
            return Cast::stop;
    }
}

}  // namespace

bool shadowed(const RunState& st, DrawContext& ctx, float xp, float yp, float zp, int self) {
    if (!st.scene.shadow) return false;
    const Matrices& m = st.matrices;
    const Mat4& R = m.srot;
    const float sx = (xp - m.xcent) / m.scale, sy = (yp - m.ycent) / m.scale, sz = zp / m.scale;
    const float X = (R(1, 1) * sx + R(1, 2) * sy + R(1, 3) * sz) * m.scale + m.sxcent;
    const float Y = (R(2, 1) * sx + R(2, 2) * sy + R(2, 3) * sz) * m.scale + m.sycent;
    const float Z = (R(3, 1) * sx + R(3, 2) * sy + R(3, 3) * sz) * m.scale;

    int64_t nsx, nsy;
    if (!shadow_index(X / static_cast<float>(st.raster.npx) + 1, nsx)) return false;
    if (!shadow_index(Y / static_cast<float>(st.raster.npy) + 1, nsy)) return false;
    if (nsy <= 0) nsy = 361 - nsy;
    if (nsx <= 0) nsx = 361 - nsx;
    if (nsy > 359) {
        ctx.nsyover = std::max(ctx.nsyover, shown_index(nsy));
        return false;
    }
    if (nsx > 359) {
        ctx.nsxover = std::max(ctx.nsxover, shown_index(nsx));
        return false;
    }

    // Casters nearest the light first, through the packed entries of this
    // shadow tile as far as they go, then the bare list.
    const Binning& b = st.bins;
    const int tile = static_cast<int>(Lists::m(static_cast<int>(nsx), static_cast<int>(nsy)));
    const int k1 = b.mstart[static_cast<size_t>(tile)], count = b.mstop[static_cast<size_t>(tile)] - k1 + 1;
    ShadowCache& sc = ctx.shadows;
    const int slot = count > 0 ? sc.slot(tile) : 0;
    Candidate* e = sc.e[slot];
    int& filled = sc.filled[slot];
    float ztop = 2 * st.niceties.backclip;
    int caster = 0;
    for (int idx = 0; idx < count; ++idx) {
        int q;
        if (idx < MAXPACK) {
            if (idx == filled) pack_shadow(st, b.mshort[static_cast<size_t>(k1 + idx)], e[filled++]);
            const Candidate& c = e[idx];
            if (c.n < 0 && -c.n != self) continue;  // clear objects cast no shadow
            if (c.stop < ztop) break;
            if (X < c.xlo || X > c.xhi || Y < c.ylo || Y > c.yhi) continue;
            q = c.n < 0 ? -c.n : c.n;
        } else {
            q = b.mshort[static_cast<size_t>(k1 + idx)];
            if ((st.store.flag[q] & TRANSP) && q != self) continue;
        }
        float zs;
        const Cast c = caster_depth(st, q, X, Y, ztop, zs);
        if (c == Cast::stop) break;
        if (c == Cast::accept && std::isfinite(zs)) {  // an overflowed depth casts nothing
            ztop = zs;
            caster = q;
        }
    }
    if (caster == 0 || caster == self) return false;
    return Z + st.raster.edgetol < ztop;
}

}  // namespace qv
