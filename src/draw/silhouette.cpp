// Silhouette lines over one tile.  Between two neighbouring drawn pixels
// whose nearest depths differ by more than the jump (or of which one shows
// background) runs an edge, at the midpoint of their centres; a pixel is
// covered by the line as far as it lies within half the line's width of
// the nearest edge, which gives lines of any width, fractions included, of
// the same weight in every direction.  The line's colour is fogged at the
// nearer side's depth, like a surface there.
#include "draw/silhouette.h"

#include <algorithm>
#include <cmath>

#include "draw/pixel_loop.h"
#include "draw/shading.h"
#include "scene/views.h"

namespace qv {

namespace {

// Depth of the drawn pixel at (x, y) of the raster (0-based) through its
// own tile's list; NaN beyond the raster, so that no edge runs there.
float depth_beyond(const SceneState& st, DrawContext& ctx, int x, int y, int& cur, int& obj) {
    const Raster& r = st.raster;
    obj = 0;
    if (x < 0 || y < 0 || x >= r.ntx * r.npx || y >= r.nty * r.npy) return NAN;
    const int ix = x / r.npx + 1, iy = y / r.npy + 1;
    const size_t tile = st.lists.k(ix, iy);
    if (st.lists.kount[tile] == 0) return -INFINITY;
    if (static_cast<int>(tile) != cur) {  // the packed entries are those of one tile
        cur = static_cast<int>(tile);
        ctx.npack = 0;
        ctx.trans.ntransp = st.counters.nvtrans + st.lists.ktrans[tile];
    }
    search_pixel(st, ctx, st.bins.kstart[tile], st.bins.kstop[tile], static_cast<float>(x) + 0.5f,
                 static_cast<float>(y) + 0.5f);
    obj = ctx.trans.ilayer[0];
    return obj != 0 ? ctx.trans.zlayer[0] : -INFINITY;
}

bool jump(const DrawContext& ctx, int p, int q) {
    const float a = ctx.zbuf[p], b = ctx.zbuf[q];
    if (std::isnan(a) || std::isnan(b) || ctx.zobj[p] == ctx.zobj[q]) return false;
    if (std::isinf(a) || std::isinf(b)) return true;  // one of them background
    return std::fabs(a - b) > ctx.siljump;
}

}  // namespace

float silhouette_jump(const SceneState& st) {
    const Store& s = st.store;
    float lo = INFINITY, hi = -INFINITY;
    auto take = [&](float z, float r) {
        if (!std::isfinite(z) || !std::isfinite(r)) return;
        lo = std::min(lo, z - r);
        hi = std::max(hi, z + r);
    };
    for (int n = 1; n <= s.nobj; ++n) {
        const float* d = s.det(n);
        switch (s.type[n]) {
            case Kind::triangle:
                for (int v = 0; v < 3; ++v) take(CTriangle(d).vertex(v)[2], 0);
                break;
            case Kind::sphere:
                take(CSphere(d).z(), CSphere(d).r());
                break;
            case Kind::quadric:
                take(CQuadric(d).centre()[2], CQuadric(d).r());
                break;
            case Kind::cylinder:
                take(CCylinder(d).end1()[2], CCylinder(d).r1());
                take(CCylinder(d).end2()[2], CCylinder(d).r1());
                break;
            default:
                break;
        }
    }
    return hi > lo ? SILJUMP * (hi - lo) : 0.0f;
}

namespace {

// The depths of the tile's pixels and of the rim around it, band by band:
// the rows above and below, then the columns left and right, so that the
// neighbouring tile whose entries are packed changes only at the corners.
void rim_depths(const SceneState& st, DrawContext& ctx, int ix, int iy, int rim, bool empty) {
    const Raster& r = st.raster;
    const int x0 = (ix - 1) * r.npx, y0 = (iy - 1) * r.npy;  // the tile's first pixel, 0-based
    if (empty)  // otherwise noted as the tile was drawn
        for (int j = 1; j <= r.npy; ++j)
            for (int i = 1; i <= r.npx; ++i) {
                const int q = DrawContext::zp(i, j);
                ctx.zbuf[q] = -INFINITY, ctx.zobj[q] = 0;
            }
    int cur = -1;
    auto beyond = [&](int i, int j) {
        const int q = DrawContext::zp(i, j);
        ctx.zbuf[q] = depth_beyond(st, ctx, x0 + i - 1, y0 + j - 1, cur, ctx.zobj[q]);
    };
    for (int j = 1 - rim; j <= r.npy + rim; j = j == 0 ? r.npy + 1 : j + 1)
        for (int i = 1 - rim; i <= r.npx + rim; ++i) beyond(i, j);
    for (int i = 1 - rim; i <= r.npx + rim; i = i == 0 ? r.npx + 1 : i + 1)
        for (int j = 1; j <= r.npy; ++j) beyond(i, j);
}

// Each edge near the tile offers itself to the tile pixels within reach of
// its midpoint; the nearest one covers: its squared distance in best, the
// depth of its nearer side in near (INFINITY in best where none reaches).
void nearest_edges(const Raster& r, const DrawContext& ctx, int rim, float half, float best[], float near[]) {
    const int reach = static_cast<int>(std::ceil(half + 0.5f));
    for (int j = 1; j <= r.npy; ++j)
        for (int i = 1; i <= r.npx; ++i) best[DrawContext::px(i, j)] = INFINITY;
    auto offer = [&](float mx, float my, float zn) {  // an edge's midpoint, in tile pixel numbers
        const int ia = std::max(1, static_cast<int>(std::ceil(mx - static_cast<float>(reach))));
        const int ib = std::min(r.npx, static_cast<int>(std::floor(mx + static_cast<float>(reach))));
        const int ja = std::max(1, static_cast<int>(std::ceil(my - static_cast<float>(reach))));
        const int jb = std::min(r.npy, static_cast<int>(std::floor(my + static_cast<float>(reach))));
        for (int j = ja; j <= jb; ++j)
            for (int i = ia; i <= ib; ++i) {
                const float dx = static_cast<float>(i) - mx, dy = static_cast<float>(j) - my;
                const float d = dx * dx + dy * dy;
                const int p = DrawContext::px(i, j);
                if (d < best[p]) best[p] = d, near[p] = zn;
            }
    };
    for (int b = 1 - rim; b <= r.npy + rim; ++b)
        for (int a = 1 - rim; a <= r.npx + rim; ++a) {
            const int qa = DrawContext::zp(a, b);
            if (a + 1 <= r.npx + rim && jump(ctx, qa, qa + 1))
                offer(static_cast<float>(a) + 0.5f, static_cast<float>(b), std::max(ctx.zbuf[qa], ctx.zbuf[qa + 1]));
            if (b + 1 <= r.npy + rim && jump(ctx, qa, qa + ZROW))
                offer(static_cast<float>(a), static_cast<float>(b) + 0.5f, std::max(ctx.zbuf[qa], ctx.zbuf[qa + ZROW]));
        }
}

// The line's fogged colour laid over each pixel as far as it is covered.
void blend_outline(const SceneState& st, DrawContext& ctx, float half, const float best[], const float near[]) {
    const Raster& r = st.raster;
    const Options& o = st.options;
    for (int j = 1; j <= r.npy; ++j)
        for (int i = 1; i <= r.npx; ++i) {
            const int p = DrawContext::px(i, j);
            if (!(best[p] < INFINITY)) continue;
            const float cover = std::min(1.0f, half + 0.5f - std::sqrt(best[p]));
            if (!(cover > 0)) continue;
            float line[3] = {o.silrgb[0], o.silrgb[1], o.silrgb[2]};
            fog(st, line, st.fog.fogfrontz - near[p]);
            float* px = &ctx.tilebuf[3 * p];
            for (int c = 0; c < 3; ++c) px[c] = (1 - cover) * px[c] + cover * line[c];
            ctx.alphabuf[p] = (1 - cover) * ctx.alphabuf[p] + cover;
        }
}

}  // namespace

void outline_tile(const SceneState& st, DrawContext& ctx, int ix, int iy, bool empty) {
    const Raster& r = st.raster;
    // The width in drawn pixels, and the rim of depths it reaches.
    const float half = 0.5f * st.options.silhouette * static_cast<float>(r.npx) / static_cast<float>(r.nox);
    // An edge covers pixels nearer than half + 1/2 to its midpoint: those
    // of the tile take edges between pixels up to ceil(half) beyond it.
    const int rim = std::min(MAXRIM, std::max(1, static_cast<int>(std::ceil(half))));
    rim_depths(st, ctx, ix, iy, rim, empty);
    float best[TILEPIX], near[TILEPIX];
    nearest_edges(r, ctx, rim, half, best, near);
    blend_outline(st, ctx, half, best, near);
}

}  // namespace qv
