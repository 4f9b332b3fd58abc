// Planes (reaching every tile) and the three attachment records of the
// solid before them: vertex normals with the facing test, vertex colours
// and vertex transparencies.  They mark their parent's flag word.
#include "input/handlers.h"
#include "input/image_point.h"
#include "input/store_ops.h"
#include "scene/scene_state.h"
#include "scene/stop_messages.h"
#include "scene/views.h"

namespace qv {

static_assert(detail_entries(Kind::plane) == 7, "plane counts");

namespace {

// The parent of attachment record n: the object before it, passing over at
// most two records of the types pass1 and pass2.
int parent_of(const Store& s, int n, Kind pass1, Kind pass2) {
    int p = n - 1;
    for (int k = 0; k < 2 && p > 0 && (s.type[p] == pass1 || s.type[p] == pass2); ++k) --p;
    return p;
}

// Attachments of a solid that depth clipping rejected go with it.
bool parent_clipped(SceneState& st) {
    if (!st.mat.lastclip) return false;
    reject(st, false);
    return true;
}

}  // namespace

void plane(SceneState& st, const float* v) {
    const int n = st.store.nobj;
    float rgb[3];
    take_colour(st, n, v + 9, stop::triangle_colour, rgb);
    ImagePoint p[3];
    three_points(st, v, p);
    st.mat.lastclip = 0;

    const Plane d(st.store.det(n));
    const PlaneFit f = planer({p[0].X, p[0].Y, p[0].Z}, {p[1].X, p[1].Y, p[1].Z}, {p[2].X, p[2].Y, p[2].Z});
    put_plane(d.kx(), d.ky(), d.k0(), d.area2(), f);
    st.counters.nplane += 1;
    for (int c = 0; c < 3; ++c) d.rgb()[c] = rgb[c];
    commit(st, Kind::plane);

    // Binning counts it into every tile; a transparent one is counted here.
    Lists& l = st.lists;
    if (!l.curtrans) return;
    for (int j = 1; j <= st.raster.nty; ++j)
        for (int i = 1; i <= st.raster.ntx; ++i) l.ktrans[l.k(i, j)] += 1;
}

Facing facing(float z[3]) {
    Facing f{false, false};
    if (z[0] >= 0 && z[1] >= 0 && z[2] >= 0) return f;
    if (z[0] <= 0 && z[1] <= 0 && z[2] <= 0) {
        f.away = true;
        return f;
    }
    if (z[0] + z[1] + z[2] < 0) {
        for (int k = 0; k < 3; ++k) f.hidden = f.hidden || z[k] > 0.25f;
        for (int k = 0; k < 3; ++k)
            if (z[k] > 0) z[k] = 0;
        f.away = true;
    } else {
        for (int k = 0; k < 3; ++k) f.hidden = f.hidden || z[k] < -0.25f;
        for (int k = 0; k < 3; ++k)
            if (z[k] < 0) z[k] = 0;
    }
    return f;
}

void normals(SceneState& st, const float* v) {
    if (parent_clipped(st)) return;
    Store& s = st.store;
    const int n = s.nobj;
    const int parent = parent_of(s, n, Kind::vertex_colours, Kind::vertex_transparency);
    assert_that(st, s.type[parent] == Kind::triangle, stop::orphan_normals);

    const Matrices& m = st.matrices;
    float a[9];
    for (int k = 0; k < 3; ++k) {
        const float x = v[3 * k], y = v[3 * k + 1], z = v[3 * k + 2];
        if (st.limits.isolation == 0) {
            float t[3];
            for (int j = 1; j <= 3; ++j) t[j - 1] = x * m.tmat(1, j) + y * m.tmat(2, j) + z * m.tmat(3, j);
            for (int i = 1; i <= 3; ++i)
                a[3 * k + i - 1] = m.prot(i, 1) * t[0] + m.prot(i, 2) * t[1] + m.prot(i, 3) * t[2];
        } else {
            a[3 * k] = x;
            a[3 * k + 1] = st.options.yflip ? -y : y;
            a[3 * k + 2] = z;
        }
    }
    float z[3] = {a[2], a[5], a[8]};
    const Facing f = facing(z);
    a[2] = z[0];
    a[5] = z[1];
    a[8] = z[2];
    if (f.hidden) s.flag[n] = HIDDEN;
    if (f.away) {
        // The mark goes to the triangle itself, also when a vertex-colour or
        // vertex-transparency record stands between it and its normals.
        if (st.header.inmode == 4) {
            st.counters.nhidden += 1;
            s.flag[parent] |= HIDDEN;
        } else {
            st.counters.ninside += 1;
            s.flag[parent] |= INSIDE;
        }
    }
    const Normals d(s.det(n));
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c) d.normal(k)[c] = a[3 * k + c];
    commit(st, Kind::normals);
}

void vertex_colours(SceneState& st, const float* v) {
    if (parent_clipped(st)) return;
    for (int k = 0; k < 3; ++k) chkrgb(st, v[3 * k], v[3 * k + 1], v[3 * k + 2], stop::vertex_colour);
    Store& s = st.store;
    const int n = s.nobj;
    const int parent = parent_of(s, n, Kind::normals, Kind::vertex_transparency);
    if (s.type[parent] == Kind::sphere) {
        // A sphere takes the first colour; the record stays without entries.
        const Sphere d(s.det(parent));
        for (int c = 0; c < 3; ++c) d.rgb()[c] = v[c];
        return;
    }
    assert_that(st, s.type[parent] == Kind::triangle || s.type[parent] == Kind::cylinder, stop::orphan_vertex_colours);
    s.flag[parent] |= VCOLOR;
    const VertexColours d(s.det(n));
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c) d.colour(k)[c] = v[3 * k + c];
    commit(st, Kind::vertex_colours);
}

void vertex_transparency(SceneState& st, const float* v) {
    if (parent_clipped(st)) return;
    Store& s = st.store;
    const int n = s.nobj;
    const int parent = parent_of(s, n, Kind::normals, Kind::vertex_colours);
    const Kind t = s.type[parent];
    assert_that(st, t == Kind::triangle || t == Kind::cylinder || t == Kind::sphere, stop::orphan_vertex_transparency);
    st.counters.nvtrans += 1;
    if (!(s.flag[parent] & TRANSP)) st.counters.ntransp += 1;
    s.flag[parent] |= TRANSP | VTRANSP;
    const VertexClarities d(s.det(n));
    for (int k = 0; k < 3; ++k) d.clarity(k) = v[k];
    commit(st, Kind::vertex_transparency);
}

}  // namespace qv
