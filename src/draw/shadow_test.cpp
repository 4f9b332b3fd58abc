// The shadow test in the light's view: the point's shadow tile, its casters
// nearest the light first, and the top caster's depth against the point's
// with the edge tolerance.  Reads the shadow grid and lists and sdtail;
// writes only the context's out-of-range maxima, where the grid could not
// grow to hold every caster.
#include "draw/shadow_test.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "draw/hits.h"
#include "draw/lanes.h"
#include "scene/stop_messages.h"
#include "scene/tile_counts.h"
#include "scene/views.h"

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

// The caster test, made part of the shadow walk that calls it most.
[[gnu::always_inline]] inline Cast depth_of(Kind kind, int flag, const float* w, float scale, float X, float Y,
                                            float ztop, float& zs) {
    switch (kind) {
        case Kind::triangle: {
            const CTriangle d(w);
            if (std::max(std::max(d.vertex(0)[2], d.vertex(1)[2]), d.vertex(2)[2]) < ztop) return Cast::stop;
            const float kx = d.kx(), ky = d.ky(), k0 = d.k0();
            if (d.area2() == 0 || std::fabs(kx) + std::fabs(ky) + std::fabs(k0) > 100000) return Cast::skip;
            zs = kx * X + ky * Y + k0;
            if (ztop >= zs) return Cast::skip;
            return inside_triangle(d.vertices(), X, Y) ? Cast::accept : Cast::skip;
        }
        case Kind::sphere: {
            return sphere_depth(w, X, Y, ztop, zs);
        }
        case Kind::cylinder: {
            const CCylinder d(w);
            const float *p = d.end1(), *e = d.end2(), r = d.r1();
            if (std::max(p[2] + r, e[2] + r) < ztop) return Cast::stop;
            if (!(r > 0)) return Cast::skip;
            const std::optional<CylinderHit> c = cyl1(flag, to_vec3(p), to_vec3(e), r, X, Y);
            if (!c) return Cast::skip;
            zs = c->z;
            return zs <= ztop ? Cast::skip : Cast::accept;
        }
        case Kind::quadric: {
            const CShadowQuadric d(w);
            const float* c = d.centre();
            const float r = d.r();
            if (c[2] + r < ztop) return Cast::stop;
            const float dx = X - c[0], dy = Y - c[1];
            const float d2 = dx * dx + dy * dy;
            if (d2 >= r * r) return Cast::skip;
            float norm[3];
            if (!qtest(scale, c, d.coef(), X, Y, zs, norm, true, false)) return Cast::skip;
            if (ztop >= zs) return Cast::skip;
            float ez = zs - c[2];
            if (ez * ez + d2 < r * r) return Cast::accept;
            if (!qtest(scale, c, d.coef(), X, Y, zs, norm, true, true)) return Cast::skip;
            if (ztop >= zs) return Cast::skip;
            ez = zs - c[2];
            return ez * ez + d2 >= r * r ? Cast::skip : Cast::accept;
        }
        default:
            draw_assert(false, stop::kind_without_shadow_test);
            return Cast::stop;
    }
}

}  // namespace

Cast caster_depth(Kind kind, int flag, const float* w, float scale, float X, float Y, float ztop, float& zs) {
    return depth_of(kind, flag, w, scale, X, Y, ztop, zs);
}

namespace {

// The shadow tile of light-view point (X, Y); false where no caster can
// reach it.  Off the grid of the old capacities, an index beyond it is
// kept for the warning.
[[gnu::always_inline]] inline bool point_tile(const SceneState& st, DrawContext& ctx, float X, float Y, int& tile) {
    const ShadowGrid& g = st.lists.sgrid;
    if (g.covers) {
        // No caster reaches a point outside the grid.
        if (std::isnan(X) || std::isnan(Y)) return false;
        const int i = shadow_tile(X, st.raster.npx) - g.i0, j = shadow_tile(Y, st.raster.npy) - g.j0;
        if (i < 0 || i >= g.ncol || j < 0 || j >= g.nrow) return false;
        tile = static_cast<int>(g.at(i + 1, j + 1));
        return true;
    }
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
    tile = static_cast<int>(Lists::m(static_cast<int>(nsx), static_cast<int>(nsy)));
    return true;
}

// A shadow tile's list and the cache slot that holds it packed.
struct SlotList {
    int k1, count;  // its first position in mshort, and its length
    Candidate* e;   // the slot's packed entries
    int* filled;    // how many of them are packed
};

[[gnu::always_inline]] inline SlotList slot_list(const SceneState& st, DrawContext& ctx, int tile) {
    const Binning& b = st.bins;
    const int k1 = b.mstart[static_cast<size_t>(tile)], count = b.mstop[static_cast<size_t>(tile)] - k1 + 1;
    ShadowCache& sc = ctx.shadows;
    const int slot = count > 0 ? sc.slot(tile) : 0;
    return SlotList{k1, count, sc.e[slot], &sc.filled[slot]};
}

// The next entries of the list packed, ahead of the walk that needs the
// first of them; at most npack in all.
[[gnu::always_inline]] inline void pack_ahead(const SceneState& st, const SlotList& k, int npack) {
    int& filled = *k.filled;
    const int upto = std::min(npack, filled + PACK_AHEAD);
    for (; filled < upto; ++filled) pack_shadow(st, st.bins.mshort[static_cast<size_t>(k.k1 + filled)], k.e[filled]);
}

// The caster nearest the light over (X, Y) in the tile, 0 for none, and
// its depth in ztop.  Casters nearest the light first, through the packed
// entries of this shadow tile as far as they go, then the bare list.
[[gnu::always_inline]] inline int top_caster(const SceneState& st, DrawContext& ctx, int tile, float X, float Y,
                                             int self, float& ztop) {
    const Binning& b = st.bins;
    const SlotList k = slot_list(st, ctx, tile);
    const int k1 = k.k1, count = k.count;
    Candidate* e = k.e;
    int& filled = *k.filled;
    ztop = 2 * st.limits.backclip;
    int caster = 0;
    // Offers caster q; false when the walk ends there.
    auto offer = [&](int q) __attribute__((always_inline)) {
        float zs;
        const Cast c = depth_of(st.store.type[q], st.store.flag[q], st.store.sdt(q), st.matrices.scale, X, Y, ztop, zs);
        if (c == Cast::stop) return false;
        if (c == Cast::accept && std::isfinite(zs)) {  // an overflowed depth casts nothing
            ztop = zs;
            caster = q;
        }
        return true;
    };
    const int npack = std::min(count, ShadowCache::CAP);
    int idx = 0;
    bool ended = false;
    while (!ended && idx < npack) {
        if (idx == filled) pack_ahead(st, k, npack);
        // Up to the last packed entry the walk looks at nothing else.
        for (const int end = filled; idx < end; ++idx) {
            const Candidate& c = e[idx];
            if (c.n < 0 && -c.n != self) continue;  // clear objects cast no shadow
            if (c.stop < ztop || (!outside(c, X, Y) && !offer(c.n < 0 ? -c.n : c.n))) {
                ended = true;
                break;
            }
        }
    }
    for (idx = ShadowCache::CAP; !ended && idx < count; ++idx) {
        const int q = b.mshort[static_cast<size_t>(k1 + idx)];
        if ((st.store.flag[q] & TRANSP) && q != self) continue;
        ended = !offer(q);
    }
    return caster;
}

// top_caster of the lanes in group (of n), all of them over shadow tile
// tile, at (X[l], Y[l]): one walk of the packed entries, each lane offered,
// passed over and ended as its own walk would be: the lanes' boxes tested
// side by side, their stop depths only where the entry's lies below some
// depth the walks have had.
void top_casters(const SceneState& st, DrawContext& ctx, int tile, const float* X, const float* Y, const int* self,
                 uint32_t group, float* ztop, int* caster) {
    const Binning& b = st.bins;
    const SlotList k = slot_list(st, ctx, tile);
    const int k1 = k.k1, count = k.count;
    Candidate* e = k.e;
    int& filled = *k.filled;
    // The vectors v0..v1 hold the group's lanes.
    const int v0 = __builtin_ctz(group) / 4, v1 = (31 - __builtin_clz(group)) / 4;
    for (int l = 4 * v0; l < 4 * v1 + 4; ++l) {
        ztop[l] = 2 * st.limits.backclip;
        caster[l] = 0;
    }
    float zhi = 2 * st.limits.backclip;  // at least every ztop so far
    // Offers caster q to lane l; false when its walk ends there.
    auto offer = [&](int l, int q) __attribute__((always_inline)) {
        float zs;
        const Cast c =
            depth_of(st.store.type[q], st.store.flag[q], st.store.sdt(q), st.matrices.scale, X[l], Y[l], ztop[l], zs);
        if (c == Cast::stop) return false;
        if (c == Cast::accept && std::isfinite(zs)) {  // an overflowed depth casts nothing
            ztop[l] = zs;
            caster[l] = q;
            zhi = std::max(zhi, zs);
        }
        return true;
    };
    const int npack = std::min(count, ShadowCache::CAP);
    int idx = 0;
    uint32_t live = group;
    while (live != 0 && idx < npack) {
        if (idx == filled) pack_ahead(st, k, npack);
        for (const int end = filled; idx < end && live != 0; ++idx) {
            const Candidate& c = e[idx];
            if (c.n < 0) {  // a clear object casts no shadow but on itself
                for (uint32_t m = live; m != 0; m &= m - 1) {
                    const int l = __builtin_ctz(m);
                    if (-c.n != self[l]) continue;
                    if (c.stop < ztop[l] || (!outside(c, X[l], Y[l]) && !offer(l, -c.n))) live &= ~(1u << l);
                }
                continue;
            }
            if (!(c.stop >= zhi)) {
                const Lanes s4 = splat(c.stop);
                uint32_t ended = 0;
                for (int v = v0; v <= v1; ++v) ended |= bits(s4 < load_lanes(ztop + 4 * v)) << (4 * v);
                live &= ~ended;
                if (live == 0) break;
            }
            const Lanes bxlo = splat(c.xlo), bxhi = splat(c.xhi), bylo = splat(c.ylo), byhi = splat(c.yhi);
            uint32_t out = 0;
            for (int v = v0; v <= v1; ++v) {
                const Lanes x4 = load_lanes(X + 4 * v), y4 = load_lanes(Y + 4 * v);
                out |= bits((x4 < bxlo) | (x4 > bxhi) | (y4 < bylo) | (y4 > byhi)) << (4 * v);
            }
            for (uint32_t in = live & ~out; in != 0; in &= in - 1) {
                const int l = __builtin_ctz(in);
                if (!offer(l, c.n)) live &= ~(1u << l);
            }
        }
    }
    if (live != 0 && count > ShadowCache::CAP) {
        for (uint32_t m = live; m != 0; m &= m - 1) {
            const int l = __builtin_ctz(m);
            for (idx = ShadowCache::CAP; idx < count; ++idx) {
                const int q = b.mshort[static_cast<size_t>(k1 + idx)];
                if ((st.store.flag[q] & TRANSP) && q != self[l]) continue;
                if (!offer(l, q)) break;
            }
        }
    }
}

}  // namespace

uint32_t shadowed_row(const SceneState& st, DrawContext& ctx, const float* xs, int n, float yp, const float* zp,
                      const int* self, uint32_t ask, uint32_t walk) {
    if (!st.header.shadow) return 0;
    if (st.lists.sgrid.covers) ask &= walk;  // the others have nothing to warn of
    // light_view lane by lane.
    const Matrices& mx = st.matrices;
    const Mat4& R = mx.srot;
    const Lanes scale = splat(mx.scale), sy = (splat(yp) - splat(mx.ycent)) / scale;
    float X[MAXNPX], Y[MAXNPX], Z[MAXNPX];
    for (int v = 0; 4 * v < n; ++v) {
        const Lanes sx = (load_lanes(xs + 4 * v) - splat(mx.xcent)) / scale, sz = load_lanes(zp + 4 * v) / scale;
        store_lanes(X + 4 * v,
                    (splat(R(1, 1)) * sx + splat(R(1, 2)) * sy + splat(R(1, 3)) * sz) * scale + splat(mx.sxcent));
        store_lanes(Y + 4 * v,
                    (splat(R(2, 1)) * sx + splat(R(2, 2)) * sy + splat(R(2, 3)) * sz) * scale + splat(mx.sycent));
        store_lanes(Z + 4 * v, (splat(R(3, 1)) * sx + splat(R(3, 2)) * sy + splat(R(3, 3)) * sz) * scale);
    }
    int tile[MAXNPX];
    uint32_t todo = 0;
    for (uint32_t m = ask; m != 0; m &= m - 1) {
        const int l = __builtin_ctz(m);
        if (point_tile(st, ctx, X[l], Y[l], tile[l]) && (walk & (1u << l))) todo |= 1u << l;
    }
    uint32_t dark = 0;
    while (todo != 0) {
        const int t = tile[__builtin_ctz(todo)];
        uint32_t group = 0;
        for (uint32_t m = todo; m != 0; m &= m - 1) {
            const int l = __builtin_ctz(m);
            if (tile[l] == t) group |= 1u << l;
        }
        todo &= ~group;
        float ztop[MAXNPX];
        int caster[MAXNPX];
        top_casters(st, ctx, t, X, Y, self, group, ztop, caster);
        for (uint32_t m = group; m != 0; m &= m - 1) {
            const int l = __builtin_ctz(m);
            if (caster[l] != 0 && caster[l] != self[l] && Z[l] + st.raster.edgetol < ztop[l]) dark |= 1u << l;
        }
    }
    return dark;
}

bool shadowed(const SceneState& st, DrawContext& ctx, float xp, float yp, float zp, int self, bool walk) {
    if (!st.header.shadow) return false;
    if (!walk && st.lists.sgrid.covers) return false;  // nothing to warn of
    float L[3];
    light_view(st.matrices, xp, yp, zp, L);
    const float X = L[0], Y = L[1], Z = L[2];
    int tile;
    if (!point_tile(st, ctx, X, Y, tile) || !walk) return false;
    float ztop;
    const int caster = top_caster(st, ctx, tile, X, Y, self, ztop);
    if (caster == 0 || caster == self) return false;
    return Z + st.raster.edgetol < ztop;
}

}  // namespace qv
