// Triangles, spheres and cylinders: colour check, material step, image and
// light-view transforms, depth clipping, storing with the tile census, and
// the inner surfaces of transparent spheres and flat-ended cylinders.
// Also chkrgb and planer, which other handlers share.
#include "driver/run_state.h"
#include "input/handlers.h"
#include "input/image_point.h"
#include "input/store_ops.h"
#include "prepare/census.h"

namespace qv {

// The handlers below write exactly these numbers of entries.
static_assert(idet[1] == 12, "idet(1).ne.12");
static_assert(kdet[1] == 16, "kdet(1).ne.16");
static_assert(sdet[1] == 13, "sdet(1).ne.13");
static_assert(idet[2] == 7, "idet(2).ne.7");
static_assert(kdet[2] == 7, "kdet(2).ne.7");
static_assert(sdet[2] == 4, "sdet(2).ne.4");
static_assert(idet[3] == 11 && kdet[3] == 11 && sdet[3] == 8, "cylinder counts");

void chkrgb(RunState& st, float r, float g, float b, const char* msg) {
    // Written as >= and <= so that a NaN fails.
    assert_that(st, r >= 0 && g >= 0 && b >= 0 && r <= 1 && g <= 1 && b <= 1, msg);
}

void planer(float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3, float z3, float& kx,
            float& ky, float& k0, float& area2) {
    area2 = x1 * (y2 - y3) - y1 * (x2 - x3) + x2 * y3 - x3 * y2;
    if (area2 == 0) {
        kx = ky = k0 = 0;
        return;
    }
    kx = (z1 * (y2 - y3) - y1 * (z2 - z3) + z2 * y3 - y2 * z3) / area2;
    ky = (x1 * (z2 - z3) - z1 * (x2 - x3) + x2 * z3 - z2 * x3) / area2;
    k0 = (z1 * (x2 * y3 - y2 * x3) + x1 * (y2 * z3 - z2 * y3) - y1 * (x2 * z3 - z2 * x3)) / area2;
}

namespace {

inline float min2(float a, float b) { return b < a ? b : a; }
inline float max2(float a, float b) { return b > a ? b : a; }

bool beyond_global_limits(const RunState& st, float zmin, float zmax) {
    return zmin > st.niceties.frontclip || zmax < st.niceties.backclip;
}

void rejected(RunState& st) {
    reject(st, true);
    st.mat.lastclip = 1;
}

}  // namespace

void triangle(RunState& st, const float* v) {
    const int n = st.store.nobj;
    chkrgb(st, v[9], v[10], v[11], "invalid triangle color");
    float rgb[3] = {v[9], v[10], v[11]};
    material_step(st, n, rgb);
    ImagePoint p[3];
    for (int k = 0; k < 3; ++k) p[k] = image_point(st, v[3 * k], v[3 * k + 1], v[3 * k + 2]);

    const float zmin = min2(min2(p[0].Z, p[1].Z), p[2].Z);
    const float zmax = max2(max2(p[0].Z, p[1].Z), p[2].Z);
    bool clipped = beyond_global_limits(st, zmin, zmax);
    const MaterialState& m = st.mat;
    if (!clipped && m.matopen && m.matcut) {
        const float* md = st.store.det(m.matobj[st.counters.nmat]);
        clipped = zmin > md[15] || zmax < md[16];
    }
    if (clipped) {
        rejected(st);
        return;
    }
    st.mat.lastclip = 0;

    float* d = st.store.det(n);
    for (int k = 0; k < 3; ++k) {
        d[3 * k] = p[k].X;
        d[3 * k + 1] = p[k].Y;
        d[3 * k + 2] = p[k].Z;
    }
    planer(d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11], d[12]);
    d[13] = rgb[0];
    d[14] = rgb[1];
    d[15] = rgb[2];
    commit(st, 1);
    Extent e;
    image_extent(1, d, e);
    census(st, e);

    if (st.scene.shadow) {
        float* s = st.store.sdt(n);
        for (int k = 0; k < 3; ++k) shadow_point(st, p[k], s[3 * k], s[3 * k + 1], s[3 * k + 2]);
        planer(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8], s[9], s[10], s[11], s[12]);
        shadow_extent(1, s, e);
        shadow_census(st, e);
    }
}

void sphere(RunState& st, const float* v) {
    for (bool copy = false;; copy = true) {
        const int n = st.store.nobj;
        chkrgb(st, v[4], v[5], v[6], "invalid sphere color");
        float rgb[3] = {v[4], v[5], v[6]};
        material_step(st, n, rgb);
        const ImagePoint p = image_point(st, v[0], v[1], v[2]);
        const float R = image_radius(st, v[3], p.p);
        if (p.Z > st.niceties.frontclip || p.Z < st.niceties.backclip) {
            rejected(st);
            return;
        }
        st.mat.lastclip = 0;

        float* d = st.store.det(n);
        d[0] = p.X;
        d[1] = p.Y;
        d[2] = p.Z;
        d[3] = R;
        d[4] = rgb[0];
        d[5] = rgb[1];
        d[6] = rgb[2];
        commit(st, 2);
        st.counters.nsphere += 1;
        Extent e;
        image_extent(2, d, e);
        census(st, e);

        if (st.scene.shadow) {
            float* s = st.store.sdt(n);
            shadow_point(st, p, s[0], s[1], s[2]);
            s[3] = R;
            shadow_extent(2, s, e);
            shadow_census(st, e);
        }

        // The far side of a transparent sphere whose material asks for it.
        const int f = st.store.flag[n];
        if (copy || !(f & TRANSP) || st.mat.matopt != 2.0f || (f & INSIDE)) return;
        st.counters.ninside += 1;
        allocate(st, 2, INSIDE);
    }
}

void cylinder(RunState& st, const float* v, bool flatend) {
    int n = st.store.nobj;
    if (flatend) st.store.flag[n] |= FLATEND;
    for (bool copy = false;; copy = true) {
        chkrgb(st, v[8], v[9], v[10], "invalid cylinder color");
        if (!flatend && v[0] == v[4] && v[1] == v[5] && v[2] == v[6]) {
            // No length: a sphere at end 1 with the first radius.
            st.store.type[n] = 2;
            const float s[7] = {v[0], v[1], v[2], v[3], v[8], v[9], v[10]};
            sphere(st, s);
            return;
        }
        float rgb[3] = {v[8], v[9], v[10]};
        material_step(st, n, rgb);
        const ImagePoint p1 = image_point(st, v[0], v[1], v[2]);
        const float R1 = image_radius(st, v[3], p1.p);
        const ImagePoint p2 = image_point(st, v[4], v[5], v[6]);
        const float R2 = image_radius(st, v[3], p2.p);  // the second radius is not used
        if (beyond_global_limits(st, min2(p1.Z, p2.Z), max2(p1.Z, p2.Z))) {
            rejected(st);
            return;
        }
        st.mat.lastclip = 0;

        float* d = st.store.det(n);
        d[0] = p1.X;
        d[1] = p1.Y;
        d[2] = p1.Z;
        d[3] = R1;
        d[4] = p2.X;
        d[5] = p2.Y;
        d[6] = p2.Z;
        d[7] = R2;
        d[8] = rgb[0];
        d[9] = rgb[1];
        d[10] = rgb[2];
        commit(st, 3);
        st.counters.ncylind += 1;
        Extent e;
        image_extent(3, d, e);
        census(st, e);

        if (st.scene.shadow) {
            float* s = st.store.sdt(n);
            shadow_point(st, p1, s[0], s[1], s[2]);
            s[3] = R1;
            shadow_point(st, p2, s[4], s[5], s[6]);
            s[7] = R2;
            shadow_extent(3, s, e);
            shadow_census(st, e);
        }

        // The far side of a transparent flat-ended cylinder.
        const int f = st.store.flag[n];
        if (copy || !(f & TRANSP) || !(f & FLATEND) || (f & INSIDE)) return;
        st.counters.ninside += 1;
        n = allocate(st, 3, INSIDE + FLATEND);
    }
}

}  // namespace qv
