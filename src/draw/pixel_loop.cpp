// The pixel loop: tiles row by row, each tile's pixels searched for their
// nearest surface (or three layers where transparent objects are) and
// shaded, the tile reduced into the strip, the strip passed on per row of
// tiles; then the end-of-run warnings and the finished image.
#include "draw/pixel_loop.h"

#include "draw/ambient_occlusion.h"
#include "draw/silhouette.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "core/parallel.h"
#include "core/worker_pool.h"
#include "draw/hits.h"
#include "draw/lanes.h"
#include "draw/layers.h"
#include "draw/raster_output.h"
#include "draw/shading.h"
#include "scene/stop_messages.h"

namespace qv {

namespace {

// Tests object n at the pixel and takes a hit into the layers; false when
// the walk ends here.
[[gnu::always_inline]] inline bool visit(const SceneState& st, Layers& t, int n, float xp, float yp, float& zbest) {
    const Store& s = st.store;
    const int flag = s.flag[n];
    HitOut h;
    Probe p;
    switch (s.type[n]) {
        case Kind::triangle:
            p = triangle_hit(st, n, flag, xp, yp, zbest, h);
            break;
        case Kind::sphere:
            p = sphere_hit(st, n, flag, xp, yp, zbest, h);
            break;
        case Kind::cylinder:
            p = cylinder_hit(st, n, flag, xp, yp, zbest, h);
            break;
        case Kind::plane:
            p = plane_hit(st, n, xp, yp, zbest, h);
            break;
        case Kind::quadric:
            p = quadric_hit(st, n, flag, xp, yp, zbest, h);
            break;
        default:
            draw_assert(false, stop::kind_without_hit_test);
            return false;
    }
    if (p == Probe::stop) return false;
    if (p == Probe::skip || !usable(h)) return true;
    if (t.ntransp > 0) {
        zbest = rank(st, t, n, h.z, h.norm, h.w);
    } else {
        zbest = h.z;
        t.ilayer[0] = n;
        t.nlayer[0][0] = h.norm[0];
        t.nlayer[0][1] = h.norm[1];
        t.nlayer[0][2] = h.norm[2];
        t.w[0] = h.w;
    }
    return true;
}

// The next entries of the tile's list (from position k1) packed, ahead
// of the walk that needs the first of them; at most npack in all.
[[gnu::always_inline]] inline void pack_ahead(const SceneState& st, DrawContext& ctx, int k1, int npack) {
    const int upto = std::min(npack, ctx.npack + PACK_AHEAD);
    for (int k = ctx.npack; k < upto; ++k) pack_image(st, st.bins.kshort[static_cast<size_t>(k1 + k)], ctx.cand[k]);
    ctx.npack = upto;
}

}  // namespace

// The visibility search of one pixel over the candidates kshort[k1..k2],
// through their packed entries (packed a few at a time as the walks first
// reach them) as far as those go, then the bare list.
void search_pixel(const SceneState& st, DrawContext& ctx, int k1, int k2, float xp, float yp) {
    Layers& t = ctx.trans;
    const float backclip = st.limits.backclip;
    reset_layers(t, backclip);
    float zbest = backclip;  // nothing at or behind the back limit is seen
    const int count = k2 - k1 + 1;
    const int npack = std::min(count, MAXPACK);
    const Candidate* cand = ctx.cand;
    int c = 0;
    bool ended = false;
    while (!ended && c < npack) {
        if (c == ctx.npack) pack_ahead(st, ctx, k1, npack);
        // Up to the last packed entry the walk looks at nothing else.
        for (const int end = ctx.npack; c < end; ++c) {
            const Candidate& e = cand[c];
            if (e.stop <= zbest || (!outside(e, xp, yp) && !visit(st, t, e.n, xp, yp, zbest))) {
                ended = true;
                break;
            }
        }
    }
    if (!ended && c == MAXPACK) {
        const Store& s = st.store;
        const bool hidden = st.counters.nhidden > 0;
        for (int k = k1 + MAXPACK; k <= k2; ++k) {
            const int n = st.bins.kshort[static_cast<size_t>(k)];
            if (hidden && (s.flag[n] & HIDDEN)) continue;
            if (!visit(st, t, n, xp, yp, zbest)) break;
        }
    }
    if (t.ntransp == 0 && t.ilayer[0] != 0) t.zlayer[0] = zbest;
}

namespace {

// visit() of sphere n, without material clipping, at the row's lanes in
// (opaque mode): sphere_hit lane by lane.  Returns the lanes whose walk
// ends here; the hits go into t and zbest, and raise zhi.
uint32_t visit_sphere(const SceneState& st, int n, uint32_t in, const Lanes* x4, float yp, float* zbest, Layers* t,
                      float& zhi) {
    const int flag = st.store.flag[n];
    const CSphere d(st.store.det(n));
    const float x = d.x(), y = d.y(), zc = d.z(), r = d.r();
    const float dy = yp - y, dy2 = dy * dy;
    const bool far = (flag & TRANSP) && (flag & INSIDE);
    uint32_t ended = 0;
    for (int v = __builtin_ctz(in) / 4; v <= (31 - __builtin_clz(in)) / 4; ++v) {
        const uint32_t m = (in >> (4 * v)) & 15u;
        if (m == 0) continue;
        const Lanes zb = load_lanes(zbest + 4 * v);
        const uint32_t stop = bits(splat(zc + r) <= zb) & m;
        const Lanes dx = x4[v] - splat(x);
        const Lanes d2 = dx * dx + splat(dy2);
        const Lanes rr = splat(r * r);
        Lanes hz = sqrt_lanes(rr - d2);
        if (far) hz = -hz;
        const Lanes z = splat(zc) + hz;
        // Seen: not a stop, inside the rim, in front of zbest, and usable.
        const LaneMask seen = ~(rr <= d2) & ~(zb >= z) & ((z - z) == splat(0)) & (dx == dx) & (hz == hz);
        uint32_t hit = bits(seen) & m & ~stop;
        if (std::isnan(dy)) hit = 0;
        ended |= stop << (4 * v);
        for (; hit != 0; hit &= hit - 1) {
            const int k = __builtin_ctz(hit), l = 4 * v + k;
            Layers& tl = t[l];
            zbest[l] = z[k];
            tl.ilayer[0] = n;
            tl.nlayer[0][0] = dx[k];
            tl.nlayer[0][1] = dy;
            tl.nlayer[0][2] = hz[k];
            tl.w[0] = Weights();
            zhi = std::max(zhi, z[k]);
        }
    }
    return ended;
}

// visit() of cylinder n at the row's lanes in (opaque mode): its bounding
// tests lane by lane, the rest of cylinder_hit one lane at a time.  The
// same returns and updates as visit_sphere.
uint32_t visit_cylinder(const SceneState& st, int n, uint32_t in, const Lanes* x4, const float* xs, float yp,
                        float* zbest, Layers* t, float& zhi) {
    const int flag = st.store.flag[n];
    const CCylinder d(st.store.det(n));
    const float x1 = d.end1()[0], y1 = d.end1()[1], z1 = d.end1()[2], r = d.r1();
    const float x2 = d.end2()[0], y2 = d.end2()[1], z2 = d.end2()[2];
    const float top = std::max(z1 + r, z2 + r);
    const bool axis = !(x1 == x2 && y1 == y2), radius = r > 0;
    const float ex = x2 - x1, ey = y2 - y1, across = (yp - y1) * ex, e2 = ex * ex + ey * ey;
    uint32_t ended = 0;
    for (int v = __builtin_ctz(in) / 4; v <= (31 - __builtin_clz(in)) / 4; ++v) {
        const uint32_t m = (in >> (4 * v)) & 15u;
        if (m == 0) continue;
        const uint32_t stop = bits(splat(top) <= load_lanes(zbest + 4 * v)) & m;
        ended |= stop << (4 * v);
        if (!radius) continue;  // not seen, not even along its axis
        uint32_t near = m & ~stop;
        if (axis) {
            const Lanes c = (x4[v] - splat(x1)) * splat(ey) - splat(across);
            near &= ~bits(splat(r * r) < c * c / splat(e2));
        }
        for (; near != 0; near &= near - 1) {
            const int l = 4 * v + __builtin_ctz(near);
            HitOut h;
            const Probe p = cylinder_within(st, n, flag, xs[l], yp, zbest[l], h);
            if (p == Probe::stop) {
                ended |= 1u << l;
                continue;
            }
            if (p == Probe::skip || !usable(h)) continue;
            Layers& tl = t[l];
            zbest[l] = h.z;
            tl.ilayer[0] = n;
            tl.nlayer[0][0] = h.norm[0];
            tl.nlayer[0][1] = h.norm[1];
            tl.nlayer[0][2] = h.norm[2];
            tl.w[0] = h.w;
            zhi = std::max(zhi, h.z);
        }
    }
    return ended;
}

// search_pixel of the n pixel centres xs[0..n-1] (rising, n <= MAXNPX) of
// one row at yp into t[0..n-1]: one walk of the packed entries for the
// whole row, each lane testing, visiting and ending exactly as its own walk
// would.  An entry whose box misses the row, and whose stop depth lies
// beyond every depth the walks have had, is passed over for all lanes at
// once.
void search_row(const SceneState& st, DrawContext& ctx, int k1, int k2, const float* xs, int n, float yp,
                Layers* t) {
    constexpr int NV = MAXNPX / 4;
    const float backclip = st.limits.backclip;
    float zbest[MAXNPX];
    Lanes x4[NV];
    const int nv = (n + 3) / 4;
    for (int l = 0; l < 4 * nv; ++l) {
        zbest[l] = backclip;
        if (l >= n) continue;
        t[l].ntransp = ctx.trans.ntransp;
        reset_layers(t[l], backclip);
    }
    for (int v = 0; v < nv; ++v)
        for (int k = 0; k < 4; ++k) x4[v][k] = xs[std::min(4 * v + k, n - 1)];
    float zhi = backclip;  // at least every zbest so far
    const bool opaque = ctx.trans.ntransp == 0;
    const float xmin = xs[0], xmax = xs[n - 1];
    const int count = k2 - k1 + 1;
    const int npack = std::min(count, MAXPACK);
    const Candidate* cand = ctx.cand;
    uint32_t live = n == 32 ? ~0u : (1u << n) - 1;  // lanes whose walk goes on
    int c = 0;
    while (live != 0 && c < npack) {
        if (c == ctx.npack) pack_ahead(st, ctx, k1, npack);
        for (const int end = ctx.npack; c < end; ++c) {
            const Candidate& e = cand[c];
            if (!(e.stop > zhi)) {
                const Lanes s4 = splat(e.stop);
                uint32_t ended = 0;
                for (int v = 0; v < nv; ++v) ended |= bits(s4 <= load_lanes(zbest + 4 * v)) << (4 * v);
                live &= ~ended;
                if (live == 0) break;
            }
            if (yp < e.ylo || yp > e.yhi || xmax < e.xlo || xmin > e.xhi) continue;
            const Lanes lo = splat(e.xlo), hi = splat(e.xhi);
            uint32_t out = 0;
            for (int v = 0; v < nv; ++v) out |= bits((x4[v] < lo) | (x4[v] > hi)) << (4 * v);
            uint32_t in = live & ~out;
            if (opaque && (in & (in - 1)) != 0) {  // several lanes side by side
                const Kind k = st.store.type[e.n];
                if (k == Kind::sphere && !(st.store.flag[e.n] & MATCLIP)) {
                    live &= ~visit_sphere(st, e.n, in, x4, yp, zbest, t, zhi);
                    continue;
                }
                if (k == Kind::cylinder) {
                    live &= ~visit_cylinder(st, e.n, in, x4, xs, yp, zbest, t, zhi);
                    continue;
                }
            }
            for (; in != 0; in &= in - 1) {
                const int l = __builtin_ctz(in);
                if (!visit(st, t[l], e.n, xs[l], yp, zbest[l])) live &= ~(1u << l);
                zhi = std::max(zhi, zbest[l]);
            }
        }
    }
    if (live != 0 && c == MAXPACK) {
        const Store& s = st.store;
        const bool hidden = st.counters.nhidden > 0;
        for (int l = 0; l < n; ++l) {
            if (!(live & (1u << l))) continue;
            for (int k = k1 + MAXPACK; k <= k2; ++k) {
                const int m = st.bins.kshort[static_cast<size_t>(k)];
                if (hidden && (s.flag[m] & HIDDEN)) continue;
                if (!visit(st, t[l], m, xs[l], yp, zbest[l])) break;
            }
        }
    }
    for (int l = 0; l < n; ++l)
        if (t[l].ntransp == 0 && t[l].ilayer[0] != 0) t[l].zlayer[0] = zbest[l];
}

}  // namespace

namespace {

// The progress line of the pixel loop on a terminal: tile rows done and
// the time so far, redrawn in place and erased before the closing lines.
class Progress {
public:
    Progress(Sink& err, int rows) : err_(err), rows_(rows), on_(err.is_terminal()) {
        start_ = std::chrono::steady_clock::now();
    }
    void row(int done) {
        if (!on_) return;
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        char b[96];
        int n = std::snprintf(b, sizeof b, "\r Drawing: tile row %d of %d, %.1f s", done, rows_, s);
        width_ = std::max(width_, n - 1);
        err_.put(std::string(b, static_cast<size_t>(n)));
        shown_ = true;
    }
    void erase() {
        if (!shown_) return;
        err_.put("\r" + std::string(static_cast<size_t>(width_), ' ') + "\r");
        shown_ = false;
    }

private:
    Sink& err_;
    int rows_;
    bool on_;
    bool shown_ = false;
    int width_ = 0;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace

void draw_tile(const SceneState& st, DrawContext& ctx, int ix, int iy) {
    const Raster& r = st.raster;
    const float* bk = st.header.bkgnd;
    for (int j = 1; j <= r.npy; ++j)
        for (int i = 1; i <= r.npx; ++i) {
            const int p = DrawContext::px(i, j);
            ctx.tilebuf[3 * p] = bk[0];
            ctx.tilebuf[3 * p + 1] = bk[1];
            ctx.tilebuf[3 * p + 2] = bk[2];
            ctx.alphabuf[p] = 0;
        }
    const size_t tile = st.lists.k(ix, iy);
    const bool lines = st.options.silhouette > 0;
    if (st.lists.kount[tile] == 0) {  // no object reaches it: background, no fog
        if (lines) outline_tile(st, ctx, ix, iy, true);
        return;
    }
    ctx.trans.ntransp = st.counters.nvtrans + st.lists.ktrans[tile];
    const int k1 = st.bins.kstart[tile], k2 = st.bins.kstop[tile];
    ctx.npack = 0;
    const float xoff = static_cast<float>((ix - 1) * r.npx) + 0.5f;
    const float yoff = static_cast<float>((iy - 1) * r.npy) + 0.5f;
    float xs[MAXNPX];
    for (int i = 1; i <= MAXNPX; ++i) xs[i - 1] = static_cast<float>(i - 1) + xoff;
    for (int j = 1; j <= r.npy; ++j) {
        const float yp = yoff + static_cast<float>(j - 1);
        // The row's pixels share one walk of the list.
        try {
            Layers* t = ctx.row;
            search_row(st, ctx, k1, k2, xs, r.npx, yp, t);
            if (lines)
                for (int i = 1; i <= r.npx; ++i) note_depth(ctx, t[i - 1], i, j);
            if (ctx.trans.ntransp == 0) {
                shade_row(st, ctx, t, r.npx, j, xs, yp);
            } else {
                for (int i = 1; i <= r.npx; ++i) shade_pixel(st, ctx, t[i - 1], i, j, xs[i - 1], yp);
            }
        } catch (const TileFault&) {
            // Pixel by pixel again, so that the fault reported is the one
            // the first of them meets.
            for (int i = 1; i <= r.npx; ++i) {
                search_pixel(st, ctx, k1, k2, xs[i - 1], yp);
                if (lines) note_depth(ctx, ctx.trans, i, j);
                shade_pixel(st, ctx, ctx.trans, i, j, xs[i - 1], yp);
            }
            throw;
        }
    }
    if (lines) outline_tile(st, ctx, ix, iy, false);
}

bool DrawWorkspace::make(int nthreads, const Raster& r) {
    contexts.clear();
    strips.clear();
    const size_t outsiz = static_cast<size_t>(r.nx) * static_cast<size_t>(r.noy);
    const int nstrips = strip_slots(nthreads, r.nty);
    // Nothing is touched here: the pages of a context and of a strip come
    // in as the workers first write them, side by side, and a strip's
    // mapping starts zeroed.
    contexts.resize(static_cast<size_t>(nthreads));
    strips.resize(static_cast<size_t>(nstrips));
    for (auto& c : contexts) {
        c.reset(new (std::nothrow) DrawContext);
        if (!c) return false;
    }
    for (auto& s : strips) {
        s.reset(new (std::nothrow) Strip(outsiz));
        if (!s || !s->ok()) return false;
    }
    return true;
}

void pixel_loop(const SceneState& st, DrawState& ds, const RowOut& row_out, Releaser* after) {
    const Raster& r = st.raster;
    DrawWorkspace ws;
    const int64_t tiles = static_cast<int64_t>(r.ntx) * r.nty;
    if (!ws.make(static_cast<int>(std::min<int64_t>(st.threads.drawing, tiles)), r))
        throw std::bad_alloc();
    SkyMaps sky;
    build_sky(st, st.threads.helpers, sky);
    if (sky.ok())
        for (auto& c : ws.contexts) c->sky = &sky;
    if (st.options.silhouette > 0) {
        const float jump = silhouette_jump(st);
        for (auto& c : ws.contexts) c->siljump = jump;
    }
    draw_all(st, ws, ds, row_out);
    if (!after) return;
    // What was left when it cannot be handed on is freed here as it goes.
    try {
        auto left = std::make_shared<std::pair<DrawWorkspace, SkyMaps>>(std::move(ws), std::move(sky));
        after->add([left]() mutable { left.reset(); });
    } catch (const std::bad_alloc&) {
    }
}

void draw_all(const SceneState& st, DrawWorkspace& ws, DrawState& ds, const RowOut& row_out) {
    const Raster& r = st.raster;
    Progress progress(st.err, r.nty);
    try {
        draw_tiles(
            static_cast<int>(ws.contexts.size()), r.ntx, r.nty,
            [&](int worker, int slot, int ix, int iy) {
                if (st.cancel.requested()) return;  // the strip is thrown away when it is passed
                DrawContext& ctx = *ws.contexts[static_cast<size_t>(worker)];
                draw_tile(st, ctx, ix, iy);
                reduce_tile(st, ctx, ix, *ws.strips[static_cast<size_t>(slot)]);
            },
            [&](int slot, int) {
                check_cancel(st.cancel, st.err);
                flush_strip(st, *ws.strips[static_cast<size_t>(slot)], ds, row_out);
            },
            [&progress](int row) { progress.row(row); });
    } catch (const TileFault& f) {
        progress.erase();
        assert_that(st, false, f.msg);
    } catch (...) {
        progress.erase();
        throw;
    }
    progress.erase();
    for (const auto& ctx : ws.contexts) {
        ds.nsxover = std::max(ds.nsxover, ctx->nsxover);
        ds.nsyover = std::max(ds.nsyover, ctx->nsyover);
    }
}

void shadow_warnings(const DrawState& ds, Sink& err) {
    if (ds.nsxover <= 0 && ds.nsyover <= 0) return;
    ProblemLines warning(err, true);
    FreeLine(err).text("   >>> WARNINGS <<<");
    if (ds.nsxover > 0) FreeLine(err).text("   Possible shadow error NSXMAX=").integer(ds.nsxover);
    if (ds.nsyover > 0) FreeLine(err).text("   Possible shadow error NSYMAX=").integer(ds.nsyover);
}

}  // namespace qv
