// Anti-aliasing schemes 0 to 3 on one tile, the gamma-2 output conversion
// into the strip buffer, and the strip's rows handed to the image writer.
// Reads the tile buffers; writes the tile's elements of the strip and,
// per strip, the rows handed on.
#include "draw/raster_output.h"
#include "draw/lanes.h"
#include "scene/stop_messages.h"

#include <cmath>

namespace qv {

namespace {

// The fuzzing build stops at once on a value that is not a number, so
// that every way of making one is found and mended where it arises.
inline void no_nan(float v) {
#ifdef QV_TRAP_NAN
    if (std::isnan(v)) __builtin_trap();
#else
    (void)v;
#endif
}

// out_value() lane by lane.
void out_values(Lanes v, int32_t o[4]) {
#ifdef QV_TRAP_NAN
    if (bits(v != v)) __builtin_trap();
#endif
    const Lanes zero = splat(0);
    const LaneMask pos = v > zero;
    const Lanes x = splat(256) * sqrt_lanes(pos ? v : zero);
    const LaneMask below = x < splat(255);
    int32_t t[4];
#ifdef __SSE2__
    const LaneMask q = reinterpret_cast<LaneMask>(__builtin_ia32_cvttps2dq(below ? x : zero));
    std::memcpy(t, &q, sizeof t);
#else
    for (int l = 0; l < 4; ++l) t[l] = below[l] ? static_cast<int>(x[l]) : 0;
#endif
    for (int l = 0; l < 4; ++l) o[l] = !pos[l] ? 0 : (!below[l] ? 255 : t[l]);
}

}  // namespace

int out_value(float v) {
    no_nan(v);
    if (!(v > 0)) return 0;  // negative or not a number
    const float x = 256 * std::sqrt(v);
    if (!(x < 255)) return 255;
    return static_cast<int>(x);
}

void out_values4(const float v[4], int32_t o[4]) { out_values(load_lanes(v), o); }

int alpha_value(float a) {
    no_nan(a);
    if (!(a > 0)) return 0;
    const float x = 255 * a;
    if (!(x < 255)) return 255;
    return static_cast<int>(x);
}

namespace {

// Element k (1-based) of the three colour planes from a colour of three values.
void put_rgb(Strip& ds, int k, const float v[3]) {
    int32_t o[4];
    out_values(Lanes{v[0], v[1], v[2], 0}, o);
    for (int c = 0; c < 3; ++c) ds.plane(c + 1)[k - 1] = static_cast<int16_t>(o[c]);
}

// Drawn pixel (i, j)'s component c (0-based) of a tile buffer.
inline float drawn(const float* tb, int c, int i, int j) { return tb[3 * DrawContext::px(i, j) + c]; }

// Schemes 0 and 1: one output pixel per drawn one; scheme 0 keeps the
// opacity too.  k is the strip element before the tile's first.
void reduce_plain(const Raster& r, const DrawContext& ctx, int k, Strip& ds) {
    const int nox = r.nox, noy = r.noy;
    const int rowskip = (r.ntx - 1) * nox;
    for (int j = 1; j <= noy; ++j) {
        for (int i = 1; i <= nox; ++i) {
            ++k;
            draw_assert(static_cast<size_t>(k) <= ds.outsiz, stop::strip_overflow);
            put_rgb(ds, k, &ctx.tilebuf[3 * DrawContext::px(i, j)]);
            if (r.scheme == 0)
                ds.plane(4)[k - 1] = static_cast<int16_t>(alpha_value(ctx.alphabuf[DrawContext::px(i, j)]));
        }
        k += rowskip;
    }
}

// Scheme 2: a 2 x 2 box filter.
void reduce_box(const Raster& r, const float* tb, int k, Strip& ds) {
    const int nox = r.nox, noy = r.noy;
    const int rowskip = (r.ntx - 1) * nox;
    for (int j = 1; j <= noy; ++j) {
        for (int i = 1; i <= nox; ++i) {
            ++k;
            float v[3];
            for (int c = 0; c < 3; ++c)
                v[c] = 0.25f * (drawn(tb, c, 2 * i - 1, 2 * j - 1) + drawn(tb, c, 2 * i, 2 * j - 1) +
                                drawn(tb, c, 2 * i - 1, 2 * j) + drawn(tb, c, 2 * i, 2 * j));
            put_rgb(ds, k, v);
        }
        k += rowskip;
    }
}

// Scheme 3: 3 x 3 drawn pixels to 2 x 2 output pixels; corners weigh 1,
// edge centres 0.5 (shared by two), the centre 0.25 (by four).
void reduce_three_to_two(const Raster& r, const float* tb, int k, Strip& ds) {
    const int nox = r.nox, noy = r.noy, nx = r.nx;
    for (int j = 1; j <= noy / 2; ++j) {
        for (int i = 1; i <= nox / 2; ++i) {
            const int u0 = 3 * i - 3, w0 = 3 * j - 3;
            for (int c = 0; c < 3; ++c) {
                auto q = [&](int u, int w) { return drawn(tb, c, u0 + u, w0 + w); };
                // Lanes top left, top right, bottom left, bottom right, each
                // with its edge centres in its own order.
                const Lanes corner = {q(1, 1), q(3, 1), q(1, 3), q(3, 3)};
                const Lanes edge1 = {q(2, 1), q(2, 1), q(1, 2), q(3, 2)};
                const Lanes edge2 = {q(1, 2), q(3, 2), q(2, 3), q(2, 3)};
                const Lanes v = (corner + splat(0.5f) * edge1 + splat(0.5f) * edge2 + splat(0.25f) * splat(q(2, 2))) /
                                splat(2.25f);
                int32_t o[4];
                out_values(v, o);
                int16_t* plane = ds.plane(c + 1);
                plane[k] = static_cast<int16_t>(o[0]);
                plane[k + 1] = static_cast<int16_t>(o[1]);
                plane[k + nx] = static_cast<int16_t>(o[2]);
                plane[k + nx + 1] = static_cast<int16_t>(o[3]);
            }
            k += 2;
        }
        k += (2 * r.ntx - 1) * nox;
    }
}

}  // namespace

void reduce_tile(const SceneState& st, const DrawContext& ctx, int ix, Strip& ds) {
    const Raster& r = st.raster;
    const int k = (ix - 1) * r.nox;  // the strip element before the tile's first
    switch (r.scheme) {
        case 0:
        case 1: reduce_plain(r, ctx, k, ds); break;
        case 2: reduce_box(r, ctx.tilebuf, k, ds); break;
        case 3: reduce_three_to_two(r, ctx.tilebuf, k, ds); break;
        default: draw_assert(false, stop::scheme_without_reduction);
    }
}

void flush_strip(const SceneState& st, const Strip& strip, DrawState& ds, const RowOut& row_out) {
    const int nx = st.raster.nx;
    int k = 0;
    for (int row = 1; row <= st.raster.noy; ++row) {
        ds.nrowout += 1;
        if (ds.nrowout > st.raster.outhgt) return;
        row_out(strip.plane(1) + k, strip.plane(2) + k, strip.plane(3) + k, strip.plane(4) + k);
        k += nx;
        assert_that(st, static_cast<size_t>(k) <= strip.outsiz, stop::strip_overflow);
    }
}

}  // namespace qv
