// The lighting model for one surface layer: surface colour (own, vertex
// colours, back face, planes fading with depth), orientation, ambient,
// straight-on and principal light with highlights, materials, clarity and
// opacity, and the glow lights.  Reads the store and the header's lighting
// values; writes only its result.
#include "draw/lighting.h"

#include "draw/ambient_occlusion.h"
#include "draw/lanes.h"
#include "scene/stop_messages.h"
#include "scene/views.h"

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
int attached(const Store& s, int n, Kind want, Kind pass1, Kind pass2, int maxpass) {
    int k = n + 1;
    for (int p = 0; p < maxpass && k <= s.nobj && (s.type[k] == pass1 || s.type[k] == pass2); ++p) ++k;
    return k <= s.nobj && s.type[k] == want ? k : 0;
}

void surface_colour(const SceneState& st, const Surface& sf, float col[3]) {
    const Store& s = st.store;
    const int n = sf.n, flag = s.flag[n];
    const float* d = s.det(n);
    switch (s.type[n]) {
        case Kind::triangle:
            if (flag & VCOLOR) {
                const int v = attached(s, n, Kind::vertex_colours, Kind::normals, Kind::vertex_transparency, 2);
                draw_assert(v != 0, stop::lost_vertex_colours);
                const CVertexColours c(s.det(v));
                const float *c1 = c.colour(0), *c2 = c.colour(1), *c3 = c.colour(2);
                for (int k = 0; k < 3; ++k) col[k] = c1[k] + sf.w.a * (c2[k] - c1[k]) + sf.w.b * (c3[k] - c1[k]);
            } else {
                for (int k = 0; k < 3; ++k) col[k] = CTriangle(d).rgb()[k];
            }
            break;
        case Kind::sphere:
            for (int k = 0; k < 3; ++k) col[k] = CSphere(d).rgb()[k];
            break;
        case Kind::quadric:
            for (int k = 0; k < 3; ++k) col[k] = CQuadric(d).rgb()[k];
            break;
        case Kind::cylinder:
            if (flag & VCOLOR) {
                const int v = attached(s, n, Kind::vertex_colours, Kind::vertex_transparency,
                                       Kind::vertex_transparency, 1);
                draw_assert(v != 0, stop::lost_vertex_colours);
                const CVertexColours c(s.det(v));
                const float t = sf.w.a;
                for (int k = 0; k < 3; ++k) col[k] = t * c.colour(1)[k] + (1 - t) * c.colour(0)[k];
            } else {
                for (int k = 0; k < 3; ++k) col[k] = CCylinder(d).rgb()[k];
            }
            break;
        case Kind::plane: {
            // Fades linearly into the background: all own colour at z = scale,
            // all background at z = -3 scale.
            const float scale = st.matrices.scale;
            const float f = (sf.zp + 3 * scale) / (4 * scale);
            for (int k = 0; k < 3; ++k) col[k] = f * CPlane(d).rgb()[k] + (1 - f) * st.header.bkgnd[k];
            break;
        }
        default:
            draw_assert(false, stop::kind_without_colour);
    }
}

// Solid and back-face colours and vertex clarities are not range-tested:
// one beyond single precision is held at a finite level, so that no light
// (or no opacity) still gives 0 rather than inf * 0, and an opacity stays
// an opacity.
float held(float v) { return std::max(-POWCAP, std::min(v, POWCAP)); }

// held() lane by lane.
Lanes held(Lanes v) {
    const Lanes cap = splat(POWCAP), low = splat(-POWCAP);
    const Lanes m = cap < v ? cap : v;
    return low < m ? m : low;
}

// The colour's three channels in lanes 0..2, 0 in lane 3.
Lanes rgb_lanes(const float c[3]) { return Lanes{c[0], c[1], c[2], 0}; }

void store_rgb(float c[3], Lanes v) { std::memcpy(c, &v, 3 * sizeof(float)); }

// The last guard before compositing: a colour too bright for single
// precision is held at a finite level (so that a layer's share of it never
// meets a 0 as inf), and one that is still not a number adds nothing.  The
// fuzzing build stops there instead, so that the cause is found.  The
// values side by side, in the lanes of used (the three channels in lanes
// 0..2 by default).
Lanes settled(Lanes x, unsigned used = 7u) {
#ifdef QV_TRAP_NAN
    if (bits(x != x) & used) __builtin_trap();
#endif
    const Lanes cap = splat(POWCAP), low = splat(-POWCAP);
    const LaneMask above = x > low;
    if ((bits(above & (x < cap)) & used) == used) return x;  // all in range
    const Lanes kept = x < cap ? x : cap, gone = x != x ? splat(0.0f) : low;
    return above ? kept : gone;
}

// The colours settled, lit and in shadow.
void settle(Lanes shad, Lanes lit, Shade& out) {
    store_rgb(out.shad, settled(shad));
    store_rgb(out.lit, settled(lit));
#ifdef QV_TRAP_NAN
    if (std::isnan(out.o)) __builtin_trap();
#endif
    if (!(out.o >= 0 && out.o <= 1)) out.o = std::isnan(out.o) ? 1.0f : std::min(1.0f, std::max(0.0f, out.o));
}

// The object's material record.
int material_record(const SceneState& st, int flag) {
    const int m = material_of(flag);
    draw_assert(m > 0, stop::lost_material);
    return st.mat.matobj[m];
}

// Clarity from a vertex-transparency record.
float vertex_clarity(const SceneState& st, const Surface& sf) {
    const Store& s = st.store;
    const int n = sf.n;
    switch (s.type[n]) {
        case Kind::cylinder: {
            const int v = attached(s, n, Kind::vertex_transparency, Kind::vertex_colours, Kind::vertex_colours, 1);
            draw_assert(v != 0, stop::lost_vertex_transparency);
            const CVertexClarities c(s.det(v));
            return sf.w.a * held(c.clarity(0)) + (1 - sf.w.a) * held(c.clarity(1));
        }
        case Kind::triangle: {
            const int v = attached(s, n, Kind::vertex_transparency, Kind::vertex_colours, Kind::normals, 2);
            draw_assert(v != 0, stop::lost_vertex_transparency);
            const CVertexClarities c(s.det(v));
            const float c0 = held(c.clarity(0)), c1 = held(c.clarity(1)), c2 = held(c.clarity(2));
            // A blend of the corners lies between them: held there, so that a
            // pixel centre on an edge cannot step outside by rounding.
            const float lo = std::min(std::min(c0, c1), c2), hi = std::max(std::max(c0, c1), c2);
            const float clarity = std::min(hi, std::max(lo, c0 + sf.w.a * (c1 - c0) + sf.w.b * (c2 - c0)));
            draw_assert(clarity >= 0 && clarity <= 1, stop::clarity_out_of_range);
            return clarity;
        }
        case Kind::sphere: {
            // A sphere takes the record's first value, as it takes a
            // vertex-colour record's first colour.
            const int v = attached(s, n, Kind::vertex_transparency, Kind::normals, Kind::vertex_colours, 2);
            draw_assert(v != 0, stop::lost_vertex_transparency);
            return held(CVertexClarities(s.det(v)).clarity(0));
        }
        default:
            draw_assert(false, stop::kind_without_vertex_transparency);
            return 0;
    }
}

// The surface's colour turned to face the viewer: a surface facing away is
// shaded as if it faced the viewer, in its material's back-face colour
// where it has one.  nh gets the unit normal.
void orient(const SceneState& st, const Surface& sf, int flag, float col[3], float nh[3]) {
    const Store& s = st.store;
    float N[3] = {sf.N[0], sf.N[1], sf.N[2]};
    if (N[2] <= 0) {
        N[0] = -N[0];
        N[1] = -N[1];
        N[2] = -N[2];
        if (flag & INMAT) {
            const int M = material_record(st, flag);
            if (s.flag[M] & INSIDE)
                for (int k = 0; k < 3; ++k) col[k] = CMaterial(s.det(M)).back_rgb()[k];
        }
    }
    store_rgb(col, held(rgb_lanes(col)));
    nh[0] = nh[1] = 0;
    nh[2] = 1;  // a normal without length faces the viewer
    const float len = std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]);
    if (len > 0 && len <= 3.4e38f)
        for (int k = 0; k < 3; ++k) nh[k] = N[k] / len;
}

// Diffuse and highlight terms of the straight-on light (1) and the
// principal light (2), with the cosines the highlights were taken from.
struct Terms {
    float d1, spec1, s1;
    float d2 = 0, spec2 = 0, s2 = 0;
    float cl;  // cosine between the normal and the light
};

Terms header_light(const SceneHeader& sc, const float nh[3], const float col[3]) {
    const float nz = nh[2];
    Terms t;
    t.d1 = nz * sc.strait * sc.diffuse;
    t.s1 = 2 * nz * nz - 1;
    t.spec1 = t.s1 >= sc.phongcut && sc.iphong != 0 ? ipow(t.s1, sc.iphong) * sc.strait * sc.speclr : 0.0f;
    t.cl = sc.source[0] * nh[0] + sc.source[1] * nh[1] + sc.source[2] * nh[2];
    if (t.cl > 0) {
        t.d2 = t.cl * sc.srcshare * sc.diffuse;
        t.s2 = 2 * t.cl * nz - sc.source[2];
        t.spec2 = t.s2 >= sc.phongcut && sc.iphong != 0 ? ipow(t.s2, sc.iphong) * sc.srcshare * sc.speclr : 0.0f;
    }
    // Highlights as bright as the surface.
    const float luma = std::max(0.0f, 0.299f * col[0] + 0.587f * col[1] + 0.114f * col[2]);
    const float kb = 0.8f * std::sqrt(luma) + 0.2f;
    t.spec1 = kb * t.spec1;
    t.spec2 = kb * t.spec2;
    return t;
}

// What the object's material sets: highlight colour, power and share
// (the back face's for an inner surface), and clarity.
struct Look {
    float spc[3] = {1, 1, 1};
    float clarity = 0;
    int mphong = 0;
    float mspec = 0;
};

Look material_look(const SceneState& st, int flag, const float col[3]) {
    const Store& s = st.store;
    Look m;
    if (!(flag & INMAT)) return m;
    const int M = material_record(st, flag);
    const CMaterial md(s.det(M));
    if ((s.flag[M] & INSIDE) && (flag & INSIDE)) {
        m.mphong = trunc_int(md.back_phong());
        m.mspec = md.back_spec();
    } else {
        m.mphong = trunc_int(md.phong());
        m.mspec = md.specular();
    }
    for (int k = 0; k < 3; ++k) m.spc[k] = held(md.specular_rgb()[k] < 0 ? col[k] : md.specular_rgb()[k]);
    m.clarity = md.clarity();
    return m;
}

// A material's own shares replace the header's: the diffuse terms are
// rescaled to what the highlight share leaves, the highlights retaken
// with the material's power.
void material_light(const SceneHeader& sc, int flag, const Look& m, float nz, Terms& t) {
    const float share = 1 - m.mspec - sc.ambien;
    if (sc.diffuse != 0) {
        t.d1 = t.d1 * share / sc.diffuse;
        t.d2 = t.d2 * share / sc.diffuse;
    } else {
        // No header diffuse share to rescale: the same terms, undivided.
        t.d1 = nz * sc.strait * share;
        t.d2 = t.cl > 0 ? t.cl * sc.srcshare * share : 0.0f;
    }
    t.spec1 = t.s1 >= sc.phongcut ? ipow(t.s1, m.mphong) * sc.strait * m.mspec : 0.0f;
    t.spec2 = t.s2 >= sc.phongcut && t.cl > 0 ? ipow(t.s2, m.mphong) * sc.srcshare * m.mspec : 0.0f;
    if (flag & INSIDE) {
        t.spec1 = (1 - m.mspec) * t.spec1;
        t.spec2 = (1 - m.mspec) * t.spec2;
    }
}

// The weight of a glow light at q = distance / radius.
float falloff(int kind, float q) {
    switch (kind) {
        case 3:
            return std::max(0.0f, 1 - q);
        case 2:
            return 1 / (1 + q);
        case 1:
            return 1 / ((1 + q) * (1 + q));
        default:
            return std::min(1.0f, 1 / (q * q));
    }
}

// Glow lights: never shadowed, highlights not tinted; they take the share
// of the strongest glow from the other lights.
void add_glows(const SceneState& st, const Surface& sf, float xp, float yp, const float nh[3], const float col[3],
               Shade& out) {
    const SceneHeader& sc = st.header;
    const int nglow = st.counters.nglow;
    if (nglow <= 0) return;
    const float nz = nh[2], o = out.o;
    const float keep = 1 - st.mat.glowmax;
    for (int k = 0; k < 3; ++k) {
        out.shad[k] *= keep;
        out.lit[k] *= keep;
    }
    for (int g = 1; g <= nglow && g <= MAXGLOW; ++g) {
        const CGlow gl(st.store.det(st.mat.glowobj[g]));
        const float vx = gl.x() - xp, vy = gl.y() - yp, vz = gl.z() - sf.zp;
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
            const int p = trunc_int(gl.power());
            gs = r >= sc.phongcut && p != 0 ? ipow(r, p) * sc.speclr : 0.0f;
        }
        // A glow of no size lights nothing: every falloff is 0 at radius 0.
        // A negative radius is taken by its size, as 1 / (dist / R)^2 takes
        // it; the other falloffs would have a pole at dist = -R or grow
        // with distance.
        const float R = std::fabs(gl.radius());
        if (!(R > 0)) continue;
        const float w = falloff(trunc_int(gl.falloff()), dist / R);
        for (int k = 0; k < 3; ++k) {
            const float add = (o * col[k] * gd + gs) * w * gl.rgb()[k];
            out.shad[k] += add;
            out.lit[k] += add;
        }
    }
}

}  // namespace

void shade_surface(const SceneState& st, const Surface& sf, float xp, float yp, Shade& out) {
    const SceneHeader& sc = st.header;
    const int flag = st.store.flag[sf.n];

    float col[3], nh[3];
    surface_colour(st, sf, col);
    orient(st, sf, flag, col, nh);
    const float nz = nh[2];
    Terms t = header_light(sc, nh, col);

    // Materials and transparency.
    const Look m = material_look(st, flag, col);
    const float clarity = (flag & VTRANSP) ? vertex_clarity(st, sf) : m.clarity;
    float o = 1;
    if (sf.layer < 2 && clarity != 0) {
        const float c = std::cos(PI * clarity * nz);
        o = 0.25f * ((1 + c) * (1 + c));  // clearest where the surface faces the viewer
    }
    if (flag & INMAT) material_light(sc, flag, m, nz, t);

    float ambien = sc.ambien;
    if (sf.sky) {
        const float p[3] = {xp, yp, sf.zp};
        ambien *= open_sky(*sf.sky, p, nh);
    }
    // The three channels side by side.
    const Lanes A = splat(o) * rgb_lanes(col), spc = rgb_lanes(m.spc);
    Lanes shad = splat(t.d1 + ambien) * A + splat(t.spec1) * spc;
    Lanes lit = shad + splat(t.d2) * A + splat(t.spec2) * spc;
    out.o = o;
    if (st.counters.nglow > 0) {
        store_rgb(out.shad, shad);
        store_rgb(out.lit, lit);
        add_glows(st, sf, xp, yp, nh, col, out);
        shad = rgb_lanes(out.shad);
        lit = rgb_lanes(out.lit);
    }
    settle(shad, lit, out);
}

namespace {

// ipow() lane by lane, for p >= 0.
Lanes ipow_lanes(Lanes x, int p) {
    const Lanes cap = splat(POWCAP);
    Lanes r = splat(1);
    for (unsigned e = static_cast<unsigned>(p); e != 0;) {
        if (e & 1u) {
            const Lanes m = r * x;
            r = cap < m ? cap : m;
        }
        e >>= 1;
        if (e != 0) {
            const Lanes m = x * x;
            x = cap < m ? cap : m;
        }
    }
    return r;
}

// The own colour of a solid of kind k, or nothing for a plane.
const float* own_rgb(Kind k, const float* d) {
    switch (k) {
        case Kind::triangle:
            return CTriangle(d).rgb();
        case Kind::sphere:
            return CSphere(d).rgb();
        case Kind::cylinder:
            return CCylinder(d).rgb();
        case Kind::quadric:
            return CQuadric(d).rgb();
        default:
            return nullptr;
    }
}

}  // namespace

bool plain_surface(const SceneState& st, const Surface& sf) {
    const Store& s = st.store;
    return !(s.flag[sf.n] & (VCOLOR | VTRANSP | INMAT)) && own_rgb(s.type[sf.n], s.det(sf.n)) != nullptr &&
           sf.sky == nullptr && st.counters.nglow <= 0 && st.header.iphong >= 0;
}

void shade_plain4(const SceneState& st, const Surface* const sf[4], Shade* const out[4]) {
    const SceneHeader& sc = st.header;
    const Store& s = st.store;
    // Colour, normal and its orientation, as orient() makes them.
    float cv[3][4], nv[3][4];
    for (int l = 0; l < 4; ++l) {
        const float* c = own_rgb(s.type[sf[l]->n], s.det(sf[l]->n));
        for (int k = 0; k < 3; ++k) {
            cv[k][l] = c[k];
            nv[k][l] = sf[l]->N[k];
        }
    }
    Lanes col[3], N[3];
    for (int k = 0; k < 3; ++k) {
        col[k] = held(load_lanes(cv[k]));
        N[k] = load_lanes(nv[k]);
    }
    const LaneMask away = N[2] <= splat(0);
    for (int k = 0; k < 3; ++k) N[k] = away ? -N[k] : N[k];
    const Lanes len = sqrt_lanes(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]);
    const LaneMask unit = (len > splat(0)) & (len <= splat(3.4e38f));
    const Lanes zero = splat(0), one = splat(1);
    const Lanes nx = unit ? N[0] / len : zero, ny = unit ? N[1] / len : zero, nz = unit ? N[2] / len : one;
    // header_light().
    const int32_t any = sc.iphong != 0 ? -1 : 0;
    const LaneMask shine = {any, any, any, any};
    const Lanes phongcut = splat(sc.phongcut);
    const Lanes d1 = nz * splat(sc.strait) * splat(sc.diffuse);
    const Lanes s1 = splat(2) * nz * nz - one;
    const LaneMask hl1 = (s1 >= phongcut) & shine;
    Lanes spec1 = ipow_lanes(s1, sc.iphong) * splat(sc.strait) * splat(sc.speclr);
    spec1 = hl1 ? spec1 : zero;
    const Lanes cl = splat(sc.source[0]) * nx + splat(sc.source[1]) * ny + splat(sc.source[2]) * nz;
    const LaneMask lit2 = cl > zero;
    Lanes d2 = cl * splat(sc.srcshare) * splat(sc.diffuse);
    d2 = lit2 ? d2 : zero;
    const Lanes s2 = splat(2) * cl * nz - splat(sc.source[2]);
    const LaneMask hl2 = lit2 & (s2 >= phongcut) & shine;
    Lanes spec2 = ipow_lanes(s2, sc.iphong) * splat(sc.srcshare) * splat(sc.speclr);
    spec2 = hl2 ? spec2 : zero;
    const Lanes y = splat(0.299f) * col[0] + splat(0.587f) * col[1] + splat(0.114f) * col[2];
    const Lanes luma = zero < y ? y : zero;
    const Lanes kb = splat(0.8f) * sqrt_lanes(luma) + splat(0.2f);
    spec1 = kb * spec1;
    spec2 = kb * spec2;
    // No material: opacity 1, white highlights.
    const Lanes amb = d1 + splat(sc.ambien);
    float sv[3][4], lv[3][4];
    for (int k = 0; k < 3; ++k) {
        // Opacity and highlight colour 1: x times 1 is x, bit for bit.
        const Lanes shad = amb * col[k] + spec1;
        store_lanes(sv[k], settled(shad, 15u));
        store_lanes(lv[k], settled(shad + d2 * col[k] + spec2, 15u));
    }
    for (int l = 0; l < 4; ++l) {
        for (int k = 0; k < 3; ++k) {
            out[l]->shad[k] = sv[k][l];
            out[l]->lit[k] = lv[k][l];
        }
        out[l]->o = 1;
    }
}

}  // namespace qv
