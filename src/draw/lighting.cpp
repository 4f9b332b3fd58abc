// The lighting model for one surface layer: surface colour (own, vertex
// colours, back face, planes fading with depth), orientation, ambient,
// straight-on and principal light with highlights, materials, clarity and
// opacity, and the glow lights.  Reads the store and the header's lighting
// values; writes only its result.
#include "draw/lighting.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace qv {

namespace {

constexpr float POWCAP = 1.0e30f;

}  // namespace

float ipow(float x, int p) {
    unsigned e;
    if (p < 0) {
        x = 1 / x;
        e = 0u - static_cast<unsigned>(p);
    } else {
        e = static_cast<unsigned>(p);
    }
    // A highlight's base is a cosine, at most 1 but for rounding; with a
    // huge power (or a negative one) rounding alone would overflow, and
    // the power saturates instead, so that it never meets a 0 as inf.
    float r = 1;
    while (e != 0) {
        if (e & 1u) r = std::min(r * x, POWCAP);
        e >>= 1;
        if (e != 0) x = std::min(x * x, POWCAP);
    }
    return r;
}

int trunc_int(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0f) return INT_MAX;
    if (v <= -2147483648.0f) return INT_MIN;
    return static_cast<int>(v);
}

namespace {

constexpr float PI = 3.1416f;

// The attachment record of type want after object n, passing over at most
// maxpass records of the types pass1 and pass2; 0 when it is not there.
int attached(const Store& s, int n, int want, int pass1, int pass2, int maxpass) {
    int k = n + 1;
    for (int p = 0; p < maxpass && k <= s.nobj && (s.type[k] == pass1 || s.type[k] == pass2); ++p) ++k;
    return k <= s.nobj && s.type[k] == want ? k : 0;
}

void surface_colour(const RunState& st, const Surface& sf, float col[3]) {
    const Store& s = st.store;
    const int n = sf.n, flag = s.flag[n];
    const float* d = s.det(n);
    switch (s.type[n]) {
        case 1:
            if (flag & VCOLOR) {
                const int v = attached(s, n, 17, 7, 18, 2);
                draw_assert(st, v != 0, "lost vertex colors");
                const float* c = s.det(v);
                for (int k = 0; k < 3; ++k) col[k] = c[k] + sf.w.a * (c[3 + k] - c[k]) + sf.w.b * (c[6 + k] - c[k]);
            } else {
                for (int k = 0; k < 3; ++k) col[k] = d[13 + k];
            }
            break;
        case 2:
        case 14:
            for (int k = 0; k < 3; ++k) col[k] = d[4 + k];
            break;
        case 3:
            if (flag & VCOLOR) {
                const int v = attached(s, n, 17, 18, 18, 1);
                draw_assert(st, v != 0, "lost vertex colors");
                const float* c = s.det(v);
                const float t = sf.w.a;
                for (int k = 0; k < 3; ++k) col[k] = t * c[3 + k] + (1 - t) * c[k];
            } else {
                for (int k = 0; k < 3; ++k) col[k] = d[8 + k];
            }
            break;
        case 6: {
            // Fades linearly into the background: all own colour at z = scale,
            // all background at z = -3 scale.
            const float scale = st.matrices.scale;
            const float f = (sf.zp + 3 * scale) / (4 * scale);
            for (int k = 0; k < 3; ++k) col[k] = f * d[4 + k] + (1 - f) * st.scene.bkgnd[k];
            break;
        }
        default:
            draw_assert(st, false, "crash 270");
    }
}

// Solid and back-face colours and vertex clarities are not range-tested:
// one beyond single precision is held at a finite level, so that no light
// (or no opacity) still gives 0 rather than inf * 0, and an opacity stays
// an opacity.
float held(float v) { return std::max(-POWCAP, std::min(v, POWCAP)); }

// The last guard before compositing: a colour too bright for single
// precision is held at a finite level (so that a layer's share of it never
// meets a 0 as inf), and one that is still not a number adds nothing.  The
// fuzzing build stops there instead, so that the cause is found.
float settled(float v) {
#ifdef QV_TRAP_NAN
    if (std::isnan(v)) __builtin_trap();
#endif
    if (!(v > -POWCAP)) return std::isnan(v) ? 0.0f : -POWCAP;
    return v < POWCAP ? v : POWCAP;
}

void settle(Shade& out) {
    for (int k = 0; k < 3; ++k) {
        out.shad[k] = settled(out.shad[k]);
        out.lit[k] = settled(out.lit[k]);
    }
#ifdef QV_TRAP_NAN
    if (std::isnan(out.o)) __builtin_trap();
#endif
    if (!(out.o >= 0 && out.o <= 1)) out.o = std::isnan(out.o) ? 1.0f : std::min(1.0f, std::max(0.0f, out.o));
}

// The object's material record.
int material_record(const RunState& st, int flag) {
    const int m = material_of(flag);
    draw_assert(st, m > 0, "lost material definition");
    return st.mat.matobj[m];
}

// Clarity from a vertex-transparency record.
float vertex_clarity(const RunState& st, const Surface& sf) {
    const Store& s = st.store;
    const int n = sf.n;
    switch (s.type[n]) {
        case 3: {
            const int v = attached(s, n, 18, 17, 17, 1);
            draw_assert(st, v != 0, "lost vertex transp");
            const float* c = s.det(v);
            return sf.w.a * held(c[0]) + (1 - sf.w.a) * held(c[1]);
        }
        case 1: {
            const int v = attached(s, n, 18, 17, 7, 2);
            draw_assert(st, v != 0, "lost vertex transp");
            const float* c = s.det(v);
            const float c0 = held(c[0]), c1 = held(c[1]), c2 = held(c[2]);
            // A blend of the corners lies between them: held there, so that a
            // pixel centre on an edge cannot step outside by rounding.
            const float lo = std::min(std::min(c0, c1), c2), hi = std::max(std::max(c0, c1), c2);
            const float clarity = std::min(hi, std::max(lo, c0 + sf.w.a * (c1 - c0) + sf.w.b * (c2 - c0)));
            draw_assert(st, clarity >= 0 && clarity <= 1, "illegal transp");
            return clarity;
        }
        case 2: {
            // A sphere takes the record's first value, as it takes a
            // vertex-colour record's first colour.
            const int v = attached(s, n, 18, 7, 17, 2);
            draw_assert(st, v != 0, "lost vertex transp");
            return held(s.det(v)[0]);
        }
        default:
            draw_assert(st, false, "illegal vertex transp");
            return 0;
    }
}

}  // namespace

void shade_surface(const RunState& st, const Surface& sf, float xp, float yp, Shade& out) {
    const Store& s = st.store;
    const Scene& sc = st.scene;
    const int n = sf.n, flag = s.flag[n];

    float col[3];
    surface_colour(st, sf, col);

    // Orientation: a surface facing away is shaded as if it faced the viewer.
    float N[3] = {sf.N[0], sf.N[1], sf.N[2]};
    if (N[2] <= 0) {
        N[0] = -N[0];
        N[1] = -N[1];
        N[2] = -N[2];
        if (flag & INMAT) {
            const int M = material_record(st, flag);
            if (s.flag[M] & INSIDE)
                for (int k = 0; k < 3; ++k) col[k] = s.det(M)[10 + k];
        }
    }
    for (int k = 0; k < 3; ++k) col[k] = held(col[k]);
    float nh[3] = {0, 0, 1};  // a normal without length faces the viewer
    const float len = std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]);
    if (len > 0 && len <= 3.4e38f)
        for (int k = 0; k < 3; ++k) nh[k] = N[k] / len;
    const float nz = nh[2];

    // Straight-on light from the viewer and the principal light.
    float d1 = nz * sc.strait * sc.diffuse;
    const float s1 = 2 * nz * nz - 1;
    float spec1 = s1 >= sc.phongcut && sc.iphong != 0 ? ipow(s1, sc.iphong) * sc.strait * sc.speclr : 0.0f;
    const float cl = sc.source[0] * nh[0] + sc.source[1] * nh[1] + sc.source[2] * nh[2];
    float d2 = 0, spec2 = 0, s2 = 0;
    if (cl > 0) {
        d2 = cl * sc.srcshare * sc.diffuse;
        s2 = 2 * cl * nz - sc.source[2];
        spec2 = s2 >= sc.phongcut && sc.iphong != 0 ? ipow(s2, sc.iphong) * sc.srcshare * sc.speclr : 0.0f;
    }
    // Highlights as bright as the surface.
    const float luma = std::max(0.0f, 0.299f * col[0] + 0.587f * col[1] + 0.114f * col[2]);
    const float kb = 0.8f * std::sqrt(luma) + 0.2f;
    spec1 = kb * spec1;
    spec2 = kb * spec2;

    // Materials and transparency.
    float spc[3] = {1, 1, 1};
    float clarity = 0;
    int mphong = 0;
    float mspec = 0;
    if (flag & INMAT) {
        const int M = material_record(st, flag);
        const float* md = s.det(M);
        if ((s.flag[M] & INSIDE) && (flag & INSIDE)) {
            mphong = trunc_int(md[13]);
            mspec = md[14];
        } else {
            mphong = trunc_int(md[0]);
            mspec = md[1];
        }
        for (int k = 0; k < 3; ++k) spc[k] = held(md[2 + k] < 0 ? col[k] : md[2 + k]);
        clarity = md[5];
    }
    if (flag & VTRANSP) clarity = vertex_clarity(st, sf);
    float o = 1;
    if (sf.layer < 2 && clarity != 0) {
        const float c = std::cos(PI * clarity * nz);
        o = 0.25f * ((1 + c) * (1 + c));  // clearest where the surface faces the viewer
    }
    if (flag & INMAT) {
        const float share = 1 - mspec - sc.ambien;
        if (sc.diffuse != 0) {
            d1 = d1 * share / sc.diffuse;
            d2 = d2 * share / sc.diffuse;
        } else {
            // No header diffuse share to rescale: the same terms, undivided.
            d1 = nz * sc.strait * share;
            d2 = cl > 0 ? cl * sc.srcshare * share : 0.0f;
        }
        spec1 = s1 >= sc.phongcut ? ipow(s1, mphong) * sc.strait * mspec : 0.0f;
        spec2 = s2 >= sc.phongcut && cl > 0 ? ipow(s2, mphong) * sc.srcshare * mspec : 0.0f;
        if (flag & INSIDE) {
            spec1 = (1 - mspec) * spec1;
            spec2 = (1 - mspec) * spec2;
        }
    }

    for (int k = 0; k < 3; ++k) {
        const float A = o * col[k];
        out.shad[k] = (d1 + sc.ambien) * A + spec1 * spc[k];
        out.lit[k] = out.shad[k] + d2 * A + spec2 * spc[k];
    }
    out.o = o;

    // Glow lights: never shadowed, highlights not tinted.
    const int nglow = st.counters.nglow;
    if (nglow <= 0) {
        settle(out);
        return;
    }
    const float keep = 1 - st.mat.glowmax;
    for (int k = 0; k < 3; ++k) {
        out.shad[k] *= keep;
        out.lit[k] *= keep;
    }
    for (int g = 1; g <= nglow && g <= MAXGLOW; ++g) {
        const float* gl = s.det(st.mat.glowobj[g]);
        const float vx = gl[0] - xp, vy = gl[1] - yp, vz = gl[2] - sf.zp;
        const float dist = std::sqrt(vx * vx + vy * vy + vz * vz);
        // A glow on the point itself has no direction; one too far away to
        // measure adds nothing, as every falloff goes to 0 with distance.
        if (!(dist > 0) || !std::isfinite(dist)) continue;
        const float u[3] = {vx / dist, vy / dist, vz / dist};
        float gd = u[0] * nh[0] + u[1] * nh[1] + u[2] * nh[2];
        float gs = 0;
        if (gd <= 0) {
            gd = 0;
        } else {
            const float r = 2 * gd * nz - u[2];
            const int p = trunc_int(gl[6]);
            gs = r >= sc.phongcut && p != 0 ? ipow(r, p) * sc.speclr : 0.0f;
        }
        // A glow of no size lights nothing: every falloff is 0 at radius 0,
        // and a negative radius would put poles into the formulas.
        if (!(gl[3] > 0)) continue;
        const float q = dist / gl[3];
        float w;
        switch (trunc_int(gl[5])) {
            case 3:
                w = std::max(0.0f, 1 - q);
                break;
            case 2:
                w = 1 / (1 + q);
                break;
            case 1:
                w = 1 / ((1 + q) * (1 + q));
                break;
            default:
                w = std::min(1.0f, 1 / (q * q));
                break;
        }
        for (int k = 0; k < 3; ++k) {
            const float add = (o * col[k] * gd + gs) * w * gl[7 + k];
            out.shad[k] += add;
            out.lit[k] += add;
        }
    }
    settle(out);
}

}  // namespace qv
