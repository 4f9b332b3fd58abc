// Triangles, spheres and cylinders: colour check, material step, image
// transform, depth clipping, storing (a transparent one counted into its
// tiles), the inner surfaces of transparent spheres and flat-ended
// cylinders, and their light-view entries for all of them at once.
// Also chkrgb and planer, which other handlers share.
#include "core/parallel.h"
#include "core/worker_pool.h"
#include "input/handlers.h"
#include "input/image_point.h"
#include "input/store_ops.h"
#include "scene/scene_state.h"
#include "scene/stop_messages.h"
#include "scene/tile_counts.h"
#include "scene/views.h"

namespace qv {

// The handlers below write exactly these numbers of entries.
static_assert(values_read(Kind::triangle) == 12 && detail_entries(Kind::triangle) == 16 &&
                  shadow_entries(Kind::triangle) == 13,
              "triangle counts");
static_assert(values_read(Kind::sphere) == 7 && detail_entries(Kind::sphere) == 7 && shadow_entries(Kind::sphere) == 4,
              "sphere counts");
static_assert(values_read(Kind::cylinder) == 11 && detail_entries(Kind::cylinder) == 11 &&
                  shadow_entries(Kind::cylinder) == 8,
              "cylinder counts");

void chkrgb(SceneState& st, float r, float g, float b, const char* msg) {
    // Written as >= and <= so that a NaN fails.
    assert_that(st, r >= 0 && g >= 0 && b >= 0 && r <= 1 && g <= 1 && b <= 1, msg);
}

PlaneFit planer(Vec3 p1, Vec3 p2, Vec3 p3) {
    const float x1 = p1.x, y1 = p1.y, z1 = p1.z;
    const float x2 = p2.x, y2 = p2.y, z2 = p2.z;
    const float x3 = p3.x, y3 = p3.y, z3 = p3.z;
    const float area2 = x1 * (y2 - y3) - y1 * (x2 - x3) + x2 * y3 - x3 * y2;
    if (area2 == 0) return PlaneFit{0, 0, 0, area2};
    return PlaneFit{(z1 * (y2 - y3) - y1 * (z2 - z3) + z2 * y3 - y2 * z3) / area2,
                    (x1 * (z2 - z3) - z1 * (x2 - x3) + x2 * z3 - z2 * x3) / area2,
                    (z1 * (x2 * y3 - y2 * x3) + x1 * (y2 * z3 - z2 * y3) - y1 * (x2 * z3 - z2 * x3)) / area2, area2};
}

void put_plane(float& kx, float& ky, float& k0, float& area2, const PlaneFit& f) {
    kx = f.kx;
    ky = f.ky;
    k0 = f.k0;
    area2 = f.area2;
}

namespace {

// The plane of a triangle's stored vertices, into its plane entries.
void plane_of(const Triangle& t) {
    const PlaneFit f = planer(to_vec3(t.vertex(0)), to_vec3(t.vertex(1)), to_vec3(t.vertex(2)));
    put_plane(t.kx(), t.ky(), t.k0(), t.area2(), f);
}

inline float min2(float a, float b) { return b < a ? b : a; }
inline float max2(float a, float b) { return b > a ? b : a; }

bool beyond_global_limits(const SceneState& st, float zmin, float zmax) {
    return zmin > st.limits.frontclip || zmax < st.limits.backclip;
}

void put_point(float* w, const ImagePoint& p) {
    w[0] = p.X;
    w[1] = p.Y;
    w[2] = p.Z;
}

void rejected(SceneState& st) {
    reject(st, true);
    st.mat.lastclip = 1;
}

// A stored solid's entries committed.  Binning counts every object into
// the tiles it reaches; only whether it was transparent when stored is not
// to be had from the store later (a vertex transparency record marks its
// parent the same way), so that count is made here.
void count_solid(SceneState& st, Kind k, int n) {
    commit(st, k);
    if (!st.lists.curtrans) return;
    Extent e;
    solid_extent(k, st.store.det(n), e);
    transparent_census(st.raster, st.lists, e);
}

}  // namespace

void triangle(SceneState& st, const float* v, const Worked& worked) {
    const int n = st.store.nobj;
    float rgb[3];
    take_colour(st, n, v + 9, stop::triangle_colour, rgb);
    ImagePoint p[3];
    for (int k = 0; k < 3; ++k) p[k] = image_point_at(st, v, 3 * k, worked);

    const float zmin = min2(min2(p[0].Z, p[1].Z), p[2].Z);
    const float zmax = max2(max2(p[0].Z, p[1].Z), p[2].Z);
    bool clipped = beyond_global_limits(st, zmin, zmax);
    const Materials& m = st.mat;
    if (!clipped && m.matopen && m.matcut) {
        const CMaterial md(st.store.det(m.matobj[st.counters.nmat]));
        clipped = zmin > md.frontclip() || zmax < md.backclip();
    }
    if (clipped) {
        rejected(st);
        return;
    }
    st.mat.lastclip = 0;

    const Triangle d(st.store.det(n));
    for (int k = 0; k < 3; ++k) {
        d.vertex(k)[0] = p[k].X;
        d.vertex(k)[1] = p[k].Y;
        d.vertex(k)[2] = p[k].Z;
    }
    plane_of(d);
    for (int c = 0; c < 3; ++c) d.rgb()[c] = rgb[c];
    if (st.header.shadow) {
        const Triangle s(st.store.sdt(n));
        for (int k = 0; k < 3; ++k) view_point(p[k], s.vertex(k));  // with its plane, by light_view_entries
    }
    count_solid(st, Kind::triangle, n);
}

void sphere(SceneState& st, const float* v, const Worked& worked) {
    for (bool copy = false;; copy = true) {
        const int n = st.store.nobj;
        float rgb[3];
        take_colour(st, n, v + 4, stop::sphere_colour, rgb);
        const ImagePoint p = image_point_at(st, v, 0, worked);
        const float R = image_radius(st, v[3], p.p);
        if (p.Z > st.limits.frontclip || p.Z < st.limits.backclip) {
            rejected(st);
            return;
        }
        st.mat.lastclip = 0;

        const Sphere d(st.store.det(n));
        d.x() = p.X;
        d.y() = p.Y;
        d.z() = p.Z;
        d.r() = R;
        for (int c = 0; c < 3; ++c) d.rgb()[c] = rgb[c];
        if (st.header.shadow) {
            const Sphere s(st.store.sdt(n));
            view_point(p, s.centre());
            s.r() = R;
        }
        st.counters.nsphere += 1;
        count_solid(st, Kind::sphere, n);

        // The far side of a transparent sphere whose material asks for it.
        const int f = st.store.flag[n];
        if (copy || !(f & TRANSP) || st.mat.matopt != 2.0f || (f & INSIDE)) return;
        st.counters.ninside += 1;
        allocate(st, Kind::sphere, INSIDE);
    }
}

void cylinder(SceneState& st, const float* v, bool flatend, const Worked& worked) {
    int n = st.store.nobj;
    if (flatend) st.store.flag[n] |= FLATEND;
    for (bool copy = false;; copy = true) {
        chkrgb(st, v[8], v[9], v[10], stop::cylinder_colour);
        if (!flatend && v[0] == v[4] && v[1] == v[5] && v[2] == v[6]) {
            // No length: a sphere at end 1 with the first radius.
            st.store.type[n] = Kind::sphere;
            const float s[7] = {v[0], v[1], v[2], v[3], v[8], v[9], v[10]};
            sphere(st, s);
            return;
        }
        float rgb[3];
        take_colour(st, n, v + 8, nullptr, rgb);
        const ImagePoint p1 = image_point_at(st, v, 0, worked);
        const float R1 = image_radius(st, v[3], p1.p);
        const ImagePoint p2 = image_point_at(st, v, 4, worked);
        const float R2 = image_radius(st, v[3], p2.p);  // the second radius is not used
        if (beyond_global_limits(st, min2(p1.Z, p2.Z), max2(p1.Z, p2.Z))) {
            rejected(st);
            return;
        }
        st.mat.lastclip = 0;

        const Cylinder d(st.store.det(n));
        put_point(d.end1(), p1);
        d.r1() = R1;
        put_point(d.end2(), p2);
        d.r2() = R2;
        for (int c = 0; c < 3; ++c) d.rgb()[c] = rgb[c];
        if (st.header.shadow) {
            const Cylinder s(st.store.sdt(n));
            view_point(p1, s.end1());
            s.r1() = R1;
            view_point(p2, s.end2());
            s.r2() = R2;
        }
        st.counters.ncylind += 1;
        count_solid(st, Kind::cylinder, n);

        // The far side of a transparent flat-ended cylinder.
        const int f = st.store.flag[n];
        if (copy || !(f & TRANSP) || !(f & FLATEND) || (f & INSIDE)) return;
        st.counters.ninside += 1;
        n = allocate(st, Kind::cylinder, INSIDE + FLATEND);
    }
}

void light_view_entries(SceneState& st) {
    if (!st.header.shadow) return;
    Store& s = st.store;
    const Matrices& m = st.matrices;
    // Each object's entries are its own: parts of any size give the same.
    parallel_for(st.threads.helpers, s.nobj, [&](int64_t lo, int64_t hi, int) {
        for (int i = static_cast<int>(lo) + 1; i <= hi; ++i) {
            switch (s.type[i]) {
                case Kind::triangle: {
                    const Triangle t(s.sdt(i));
                    for (int k = 0; k < 3; ++k) to_light_view(m, t.vertex(k));
                    plane_of(t);
                    break;
                }
                case Kind::sphere: to_light_view(m, Sphere(s.sdt(i)).centre()); break;
                case Kind::cylinder: {
                    const Cylinder c(s.sdt(i));
                    to_light_view(m, c.end1());
                    to_light_view(m, c.end2());
                    break;
                }
                default: break;  // quadrics have theirs at once; no other kind has any
            }
        }
    });
}

}  // namespace qv
