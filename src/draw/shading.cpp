// The pixel's colour from its layers: each surface shaded with its shadow
// verdict, transparent layers composited front to back over what lies
// behind them with fog between the layers, then the final fog.  Reads the
// layer record; writes the pixel's tilebuf and alphabuf entries.
#include "draw/shading.h"

#include <cstring>

#include "draw/lighting.h"
#include "draw/shadow_test.h"
#include "prepare/fog.h"

namespace qv {

void fog(const SceneState& st, float* px, float fz) {
    const Fog& fc = st.fog;
    if (fc.fogtype < 0) return;
    const float f = foggy(fc, fz);
    for (int c = 0; c < 3; ++c) px[c] = (1 - f) * px[c] + f * fc.fogrgb[c];
}

namespace {

void take(const Layers& t, int slot, Surface& s) {
    s.n = t.ilayer[slot];
    s.zp = t.zlayer[slot];
    s.N[0] = t.nlayer[slot][0];
    s.N[1] = t.nlayer[slot][1];
    s.N[2] = t.nlayer[slot][2];
    s.w = t.w[slot];
    s.layer = slot;
}

// Layers behind the nearest: the one in front plus what shows through it.
void over(float* px, const float* front, float opac) {
    for (int c = 0; c < 3; ++c) px[c] = front[c] + (1 - opac) * px[c];
}

void surfaces(const SceneState& st, DrawContext& ctx, const Layers& t, float* px, float& alpha, float xp, float yp) {
    const Fog& fc = st.fog;
    const float* bk = st.header.bkgnd;
    const Grow<int32_t>& flag = st.store.flag;
    float C0[3] = {0, 0, 0}, C1[3] = {0, 0, 0};
    float opac1 = 1, opac2 = 1;
    Surface s;
    s.sky = ctx.sky;
    take(t, 0, s);
    alpha = 1;
    for (;;) {
        Shade sh;
        shade_surface(st, s, xp, yp, sh);
        // Where the principal light adds nothing (a surface turned away
        // from it) the verdict changes nothing, and its casters are not
        // searched.
        const bool lit_differs = std::memcmp(sh.lit, sh.shad, sizeof sh.lit) != 0;
        const bool dark = shadowed(st, ctx, xp, yp, s.zp, s.n, lit_differs);
        for (int c = 0; c < 3; ++c) px[c] = dark ? sh.shad[c] : sh.lit[c];
        if (t.ntransp == 0) return;
        if (s.layer == 0) {
            if (!(flag[s.n] & TRANSP)) return;
            opac1 = sh.o;
            if (t.ilayer[1] <= 0) {
                for (int c = 0; c < 3; ++c) px[c] += (1 - opac1) * bk[c];
                alpha = opac1;
                return;
            }
            for (int c = 0; c < 3; ++c) C0[c] = px[c];
            take(t, 1, s);
            continue;
        }
        if (s.layer == 1) {
            opac2 = sh.o;
            if (fc.fogtype >= 0)
                fog(st, px,
                    (t.zlayer[0] - s.zp) / (1 - (fc.fogfrontz - t.zlayer[0]) / (fc.fogfrontz - fc.fogbackz)));
            if (!(flag[t.ilayer[1]] & TRANSP)) {
                over(px, C0, opac1);
                return;
            }
            for (int c = 0; c < 3; ++c) C1[c] = px[c];
            if (t.ilayer[2] > 0) {
                take(t, 2, s);
                continue;
            }
            // Two clear layers over the background.
            for (int c = 0; c < 3; ++c) px[c] = bk[c];
            alpha = 1 - (1 - opac1) * (1 - opac2);
        }
        if (fc.fogtype >= 0)
            fog(st, px, (t.zlayer[1] - s.zp) / (1 - (t.zlayer[0] - t.zlayer[1]) / (fc.fogfrontz - fc.fogbackz)));
        over(px, C1, opac2);
        over(px, C0, opac1);
        return;
    }
}

}  // namespace

void shade_pixel(const SceneState& st, DrawContext& ctx, const Layers& t, int i, int j, float xp, float yp) {
    const int p = DrawContext::px(i, j);
    float* px = &ctx.tilebuf[3 * p];
    if (t.ilayer[0] != 0) surfaces(st, ctx, t, px, ctx.alphabuf[p], xp, yp);
    fog(st, px, st.fog.fogfrontz - t.zlayer[0]);
}

void shade_row(const SceneState& st, DrawContext& ctx, const Layers* t, int n, int j, const float* xs, float yp) {
    Shade sh[MAXNPX];
    float zp[MAXNPX] = {};
    int self[MAXNPX] = {};
    uint32_t seen = 0, differs = 0;
    // Plain surfaces are shaded four at a time, the rest one by one.
    Surface four[4];
    const Surface* plain[4] = {&four[0], &four[1], &four[2], &four[3]};
    Shade* into[4];
    int nplain = 0;
    for (int l = 0; l < n; ++l) {
        if (t[l].ilayer[0] == 0) continue;
        Surface& s = four[nplain];
        s.sky = ctx.sky;
        take(t[l], 0, s);
        zp[l] = s.zp;
        self[l] = s.n;
        seen |= 1u << l;
        if (!plain_surface(st, s)) {
            shade_surface(st, s, xs[l], yp, sh[l]);
            continue;
        }
        into[nplain] = &sh[l];
        if (++nplain == 4) {
            shade_plain4(st, plain, into);
            nplain = 0;
        }
    }
    if (nplain > 0) {
        Shade spare;
        for (int k = nplain; k < 4; ++k) {
            four[k] = four[0];
            into[k] = &spare;
        }
        shade_plain4(st, plain, into);
    }
    for (uint32_t m = seen; m != 0; m &= m - 1) {
        const int l = __builtin_ctz(m);
        if (std::memcmp(sh[l].lit, sh[l].shad, sizeof sh[l].lit) != 0) differs |= 1u << l;
    }
    const uint32_t dark = seen != 0 ? shadowed_row(st, ctx, xs, n, yp, zp, self, seen, differs) : 0;
    for (int l = 0; l < n; ++l) {
        const int p = DrawContext::px(l + 1, j);
        float* px = &ctx.tilebuf[3 * p];
        if (seen & (1u << l)) {
            const float* c = (dark & (1u << l)) ? sh[l].shad : sh[l].lit;
            for (int k = 0; k < 3; ++k) px[k] = c[k];
            ctx.alphabuf[p] = 1;
        }
        if (st.fog.fogtype >= 0) fog(st, px, st.fog.fogfrontz - t[l].zlayer[0]);
    }
}

}  // namespace qv
