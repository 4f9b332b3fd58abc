// The sky views of the ambient occlusion: one depth map per direction of a
// fixed spherical Fibonacci set, made from the casters with the shadow
// test's own surface depths (caster_depth), and the open share of the sky
// over a point read from them.  Each map is made by one part alone, so the
// maps, and every picture from them, are the same on any number of threads.
#include "draw/ambient_occlusion.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "core/mat4.h"
#include "core/parallel.h"
#include "core/rounding.h"
#include "draw/lanes.h"
#include "draw/shadow_test.h"
#include "scene/solids.h"
#include "scene/views.h"

namespace qv {

namespace {

constexpr float GOLDEN = 2.39996322972865332f;  // pi (3 - sqrt 5)

void unit(float v[3]) {
    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0)
        for (int k = 0; k < 3; ++k) v[k] /= l;
}

void cross(const float a[3], const float b[3], float c[3]) {
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
}

// floor(x) held to [lo, hi], lo for not a number.
int floor_in(float x, int lo, int hi) {
    if (!(x > static_cast<float>(lo))) return lo;
    if (x >= static_cast<float>(hi)) return hi;
    return floor_int(x);
}

float dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The view whose z runs along d: any x and y square to it.
void frame(const float d[3], float rot[3][3]) {
    const float a[3] = {std::fabs(d[0]) < 0.9f ? 1.0f : 0.0f, std::fabs(d[0]) < 0.9f ? 0.0f : 1.0f, 0};
    float u[3], v[3];
    cross(a, d, u);
    unit(u);
    cross(d, u, v);
    for (int k = 0; k < 3; ++k) rot[0][k] = u[k], rot[1][k] = v[k], rot[2][k] = d[k];
}

void turn(const float rot[3][3], float ox, float oy, const float p[3], float out[3]) {
    const float q[3] = {p[0] - ox, p[1] - oy, p[2]};
    for (int r = 0; r < 3; ++r) out[r] = dot(rot[r], q);
}

// A triangle's corners in the view, then its plane as the depth over
// (X, Y) and twice its signed area seen along the view.
inline void triangle_entries(const SkyMaps& m, const float rot[3][3], const float* d, float w[14]) {
    const CTriangle t(d);
    for (int v = 0; v < 3; ++v) turn(rot, m.ox, m.oy, t.vertex(v), w + 3 * v);
    const float e1[3] = {w[3] - w[0], w[4] - w[1], w[5] - w[2]};
    const float e2[3] = {w[6] - w[0], w[7] - w[1], w[8] - w[2]};
    float nr[3];
    cross(e1, e2, nr);
    w[12] = nr[2];
    if (nr[2] != 0) {
        w[9] = -nr[0] / nr[2];
        w[10] = -nr[1] / nr[2];
        w[11] = w[2] - w[9] * w[0] - w[10] * w[1];
    } else {
        w[9] = w[10] = w[11] = 0;
    }
}

// The surface about its centre, in the view's axes: R Q R^T for the
// square terms, R g for the linear ones.
inline void quadric_entries(const SkyMaps& m, const float rot[3][3], const float* d, float w[14]) {
    const CQuadric q(d);
    turn(rot, m.ox, m.oy, q.centre(), w);
    w[3] = q.r();
    const float* c = q.coef();
    const float Q[3][3] = {{c[0], c[3], c[5]}, {c[3], c[1], c[4]}, {c[5], c[4], c[2]}};
    const float g[3] = {c[6], c[7], c[8]};
    float RQ[3][3], S[3][3], rg[3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) RQ[i][j] = rot[i][0] * Q[0][j] + rot[i][1] * Q[1][j] + rot[i][2] * Q[2][j];
        rg[i] = dot(rot[i], g);
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) S[i][j] = dot(RQ[i], rot[j]);
    float* o = w + 4;
    o[0] = S[0][0], o[1] = S[1][1], o[2] = S[2][2];
    o[3] = S[0][1], o[4] = S[1][2], o[5] = S[0][2];
    o[6] = rg[0], o[7] = rg[1], o[8] = rg[2], o[9] = c[9];
}

// Object n's entries in the view, in the layout of its light-view entries;
// false for the kinds that are no solid.
bool view_entries(const SceneState& st, const SkyMaps& m, const float rot[3][3], int n, float w[14]) {
    const float* d = st.store.det(n);
    switch (st.store.type[n]) {
        case Kind::sphere: {
            const CSphere s(d);
            turn(rot, m.ox, m.oy, s.centre(), w);
            w[3] = s.r();
            return true;
        }
        case Kind::cylinder: {
            const CCylinder c(d);
            turn(rot, m.ox, m.oy, c.end1(), w);
            w[3] = c.r1();
            turn(rot, m.ox, m.oy, c.end2(), w + 4);
            w[7] = c.r1();
            return true;
        }
        case Kind::triangle:
            triangle_entries(m, rot, d, w);
            return true;
        case Kind::quadric:
            quadric_entries(m, rot, d, w);
            return true;
        default:
            return false;
    }
}

bool occludes(const SceneState& st, int n) {
    const Kind k = st.store.type[n];
    return is_solid(k) && !(st.store.flag[n] & TRANSP);
}

// The texels of one view that caster n (entries w in the view) covers get
// its surface nearest the sky where that lies above what they hold.
void splat(const SceneState& st, const SkyMaps& m, const SkyView& v, float* map, int n, const float* w) {
    const int side = m.side;
    const Kind kind = st.store.type[n];
    const int flag = st.store.flag[n];
    Extent e;
    if (kind == Kind::sphere)
        e = Extent{w[0] - w[3], w[0] + w[3], w[1] - w[3], w[1] + w[3]};
    else
        solid_extent(kind, w, e);
    const float inv = 1 / v.texel;
    const float ti0 = (e.xlo - v.x0) * inv, ti1 = (e.xhi - v.x0) * inv;
    const float tj0 = (e.ylo - v.y0) * inv, tj1 = (e.yhi - v.y0) * inv;
    if (!(ti1 >= 0 && tj1 >= 0 && ti0 < side && tj0 < side)) return;  // also not a number
    const int i0 = floor_in(ti0, 0, side - 1), i1 = floor_in(ti1, 0, side - 1);
    const int j0 = floor_in(tj0, 0, side - 1), j1 = floor_in(tj1, 0, side - 1);
    const float scale = st.matrices.scale;
    for (int j = j0; j <= j1; ++j) {
        const float Y = v.y0 + (static_cast<float>(j) + 0.5f) * v.texel;
        float* row = map + static_cast<size_t>(j) * static_cast<size_t>(side);
        for (int i = i0; i <= i1; ++i) {
            const float X = v.x0 + (static_cast<float>(i) + 0.5f) * v.texel;
            float zs;
            const Cast c = kind == Kind::sphere ? sphere_depth(w, X, Y, row[i], zs)
                                                : caster_depth(kind, flag, w, scale, X, Y, row[i], zs);
            if (c == Cast::accept && std::isfinite(zs)) row[i] = zs;
        }
    }
}

// A sphere's texels in one view, row by row between the edges of its
// disc (widened by a texel against rounding: the depth test decides), so
// that the square about the disc costs nothing.  w: centre and radius in
// the view.
void splat_ball(const SkyMaps& m, const SkyView& v, float* map, const float w[4]) {
    const int side = m.side;
    const float inv = 1 / v.texel, r = w[3];
    const float ti0 = (w[0] - r - v.x0) * inv, ti1 = (w[0] + r - v.x0) * inv;
    const float tj0 = (w[1] - r - v.y0) * inv, tj1 = (w[1] + r - v.y0) * inv;
    if (!(ti1 >= 0 && tj1 >= 0 && ti0 < side && tj0 < side)) return;  // also not a number
    const int lo = floor_in(ti0, 0, side - 1), hi = floor_in(ti1, 0, side - 1);
    const int j0 = floor_in(tj0, 0, side - 1), j1 = floor_in(tj1, 0, side - 1);
    for (int j = j0; j <= j1; ++j) {
        const float Y = v.y0 + (static_cast<float>(j) + 0.5f) * v.texel;
        const float dy = Y - w[1], h2 = r * r - dy * dy;
        if (!(h2 > 0)) continue;  // no texel centre of the row inside
        const float half = std::sqrt(h2);
        const int i0 = floor_in((w[0] - half - v.x0) * inv - 0.5f, lo + 1, hi + 1) - 1;
        const int i1 = floor_in((w[0] + half - v.x0) * inv - 0.5f, lo - 1, hi - 1) + 1;
        float* row = map + static_cast<size_t>(j) * static_cast<size_t>(side);
        int i = i0;
        // Four texels at a time, each lane with sphere_depth's own steps;
        // the lanes past i1 keep what they hold, and no four reach past
        // the row's end.
        for (; i <= i1 && i + 3 < side; i += 4) {
            const float fi = static_cast<float>(i);
            const Lanes X = v.x0 + (Lanes{fi, fi + 1, fi + 2, fi + 3} + 0.5f) * v.texel;
            const Lanes dx = X - w[0];
            const Lanes d2 = dx * dx + dy * dy;
            const Lanes zs = w[2] + sqrt_lanes(r * r - d2);
            const Lanes held = load_lanes(row + i);
            // Not stopped, inside the disc, above what the texel holds, and
            // finite (zs - zs is 0 for nothing else).
            const LaneMask take = (LaneMask{0, 1, 2, 3} + i <= i1) & ~(w[2] + r < held) & ~(r * r <= d2) &
                                  ~(held >= zs) & (zs - zs == 0);
            store_lanes(row + i, pick_lanes(take, zs, held));
        }
        for (; i <= i1; ++i) {
            const float X = v.x0 + (static_cast<float>(i) + 0.5f) * v.texel;
            float zs;
            if (sphere_depth(w, X, Y, row[i], zs) == Cast::accept && std::isfinite(zs)) row[i] = zs;
        }
    }
}

// The casters as the sky views take them: the spheres, by far the most,
// packed as centre less (ox, oy, 0) and radius, the rest by number.
struct Casters {
    std::vector<float> balls;
    std::vector<int> others;
};

// Map k.  A texel keeps the highest surface over it, which does not hang
// on the order the casters come in, so any part may make any map.
void draw_map(const SceneState& st, SkyMaps& m, const Casters& cs, int k) {
    SkyView& v = m.views[static_cast<size_t>(k)];
    float* map = m.depth.data() + v.at;
    const float(*rot)[3] = v.rot;
    const size_t nb = cs.balls.size() / 4;
    for (size_t b = 0; b < nb; ++b) {
        const float* q = &cs.balls[4 * b];
        float w[4];
        for (int r = 0; r < 3; ++r) w[r] = rot[r][0] * q[0] + rot[r][1] * q[1] + rot[r][2] * q[2];
        w[3] = q[3];
        splat_ball(m, v, map, w);
    }
    float w[14];
    for (int n : cs.others)
        if (view_entries(st, m, v.rot, n, w)) splat(st, m, v, map, n, w);
}

}  // namespace

void sky_directions(int n, std::vector<float>& xyz) {
    xyz.assign(static_cast<size_t>(3 * n), 0.0f);
    for (int i = 0; i < n; ++i) {
        const double z = 1 - (2.0 * i + 1) / n, r = std::sqrt(std::max(0.0, 1 - z * z));
        const double phi = static_cast<double>(GOLDEN) * i;
        xyz[static_cast<size_t>(3 * i)] = static_cast<float>(r * std::cos(phi));
        xyz[static_cast<size_t>(3 * i + 1)] = static_cast<float>(r * std::sin(phi));
        xyz[static_cast<size_t>(3 * i + 2)] = static_cast<float>(z);
    }
}

namespace {

// The casters' bounds in the image: every view's map covers the sphere
// about them, so that the whole scene occludes, in the picture or not.
void caster_bounds(const SceneState& st, float lo[3], float hi[3]) {
    for (int c = 0; c < 3; ++c) lo[c] = FLT_MAX, hi[c] = -FLT_MAX;
    const Store& s = st.store;
    for (int q = 1; q <= s.nobj; ++q) {
        if (!occludes(st, q)) continue;
        const float* d = s.det(q);
        const Kind k = s.type[q];
        const int pts = k == Kind::triangle ? 3 : k == Kind::cylinder ? 2 : 1;
        const float r = k == Kind::sphere    ? CSphere(d).r()
                        : k == Kind::quadric ? CQuadric(d).r()
                        : k == Kind::cylinder ? CCylinder(d).r1()
                                              : 0.0f;
        for (int v = 0; v < pts; ++v) {
            const float* p = k == Kind::cylinder ? (v ? CCylinder(d).end2() : CCylinder(d).end1()) : d + 3 * v;
            for (int c = 0; c < 3; ++c)
                if (std::isfinite(p[c]) && std::isfinite(r)) {
                    lo[c] = std::min(lo[c], p[c] - r);
                    hi[c] = std::max(hi[c], p[c] + r);
                }
        }
    }
}

// Maps of a modest size: 256 texels a side for up to 64 directions,
// fewer for more, about 16 MiB in all, less where the ceiling is near.
int map_side(const SceneState& st, int n) {
    size_t texels = size_t{1} << 22;
    const size_t room = st.ceiling.limit() > st.ceiling.held() ? (st.ceiling.limit() - st.ceiling.held()) / 8 : 0;
    texels = std::min(texels, room);
    return std::min(256, static_cast<int>(std::sqrt(static_cast<double>(texels) / n)));
}

// View k: sky direction a (the scene's way) towards the sphere about
// (ox, oy, cz), and its texels.
void place_view(const SceneState& st, SkyMaps& m, const float a[3], float cz, float radius, float texel, int k) {
    // Directions of the scene turned with the view: normals' way, which is
    // the rotation itself where the view matrix is one.
    const Mat4& t = st.matrices.tinvt;
    float d[3];
    for (int r = 0; r < 3; ++r) d[r] = t(r + 1, 1) * a[0] + t(r + 1, 2) * a[1] + t(r + 1, 3) * a[2];
    unit(d);
    SkyView& v = m.views[static_cast<size_t>(k)];
    frame(d, v.rot);
    const float c[3] = {m.ox, m.oy, cz};
    float cv[3];
    turn(v.rot, m.ox, m.oy, c, cv);
    v.x0 = cv[0] - radius;
    v.y0 = cv[1] - radius;
    v.texel = texel;
    v.at = static_cast<size_t>(k) * m.side * m.side;
    // turn() and the texel of open_sky in one: p - (ox, oy, 0) turned,
    // less the map's corner, in texels.
    const float o[3] = {m.ox, m.oy, 0};
    for (int c = 0; c < 3; ++c) v.tx[c] = v.rot[0][c] / texel, v.ty[c] = v.rot[1][c] / texel;
    v.tx0 = -(dot(v.rot[0], o) + v.x0) / texel;
    v.ty0 = -(dot(v.rot[1], o) + v.y0) / texel;
    v.tz0 = -dot(v.rot[2], o);
}

// The views four by four, as open_sky reads them; false where memory fails.
bool pack_quads(SkyMaps& m, int n) {
    try {
        m.quads.assign(static_cast<size_t>((n + 3) / 4), SkyQuad());
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int k = 0; k < n; ++k) {
        const SkyView& v = m.views[static_cast<size_t>(k)];
        SkyQuad& g = m.quads[static_cast<size_t>(k / 4)];
        const int l = k % 4;
        for (int c = 0; c < 3; ++c) g.z[c][l] = v.rot[2][c], g.tx[c][l] = v.tx[c], g.ty[c][l] = v.ty[c];
        g.tx[3][l] = v.tx0;
        g.ty[3][l] = v.ty0;
        g.tz0[l] = v.tz0;
        g.texel[l] = v.texel;
        g.at[l] = v.at;
    }
    return true;
}

// The casters sorted into packed spheres and the rest; false where memory
// fails.  The packed spheres take at most a quarter of what the ceiling
// leaves; beyond it spheres go the way of the rest.
bool gather_casters(const SceneState& st, const SkyMaps& m, Casters& cs) {
    const Store& s = st.store;
    const size_t spare = st.ceiling.limit() > st.ceiling.held() ? st.ceiling.limit() - st.ceiling.held() : 0;
    size_t balls = 0, others = 0;
    for (int q = 1; q <= s.nobj; ++q)
        if (occludes(st, q)) ++(s.type[q] == Kind::sphere ? balls : others);
    if (balls * 4 * sizeof(float) > spare / 4) others += balls, balls = 0;
    try {
        cs.balls.reserve(4 * balls);
        cs.others.reserve(others);
        for (int q = 1; q <= s.nobj; ++q) {
            if (!occludes(st, q)) continue;
            if (s.type[q] != Kind::sphere || balls == 0) {
                cs.others.push_back(q);
                continue;
            }
            const CSphere b(s.det(q));
            const float* c = b.centre();
            cs.balls.insert(cs.balls.end(), {c[0] - m.ox, c[1] - m.oy, c[2], b.r()});
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace

void build_sky(const SceneState& st, int threads, SkyMaps& m) {
    m = SkyMaps();
    const int n = st.options.ao;
    if (n <= 0) return;
    float lo[3], hi[3];
    caster_bounds(st, lo, hi);
    if (!(lo[0] <= hi[0])) return;  // nothing occludes
    m.ox = (lo[0] + hi[0]) / 2;
    m.oy = (lo[1] + hi[1]) / 2;
    const float cz = (lo[2] + hi[2]) / 2;
    const float radius = 0.5f * std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                                          (hi[2] - lo[2]) * (hi[2] - lo[2])) + 1;
    if (!std::isfinite(radius)) return;
    m.side = map_side(st, n);
    if (m.side < 16) return;

    std::vector<float> dirs;
    sky_directions(n, dirs);
    try {
        m.views.resize(static_cast<size_t>(n));
        m.depth.assign(static_cast<size_t>(n) * m.side * m.side, -FLT_MAX);
    } catch (const std::bad_alloc&) {
        m = SkyMaps();
        return;
    }
    const float texel = 2 * radius / static_cast<float>(m.side);
    for (int k = 0; k < n; ++k) place_view(st, m, &dirs[static_cast<size_t>(3 * k)], cz, radius, texel, k);
    Casters cs;
    if (!pack_quads(m, n) || !gather_casters(st, m, cs)) {
        m = SkyMaps();
        return;
    }
    // The maps handed out one at a time: the parts finish together.
    std::atomic<int> next{0};
    const int parts = std::max(1, std::min(threads, n));
    parallel_for(parts, parts, [&](int64_t, int64_t, int) {
        for (int k; (k = next.fetch_add(1)) < n;) draw_map(st, m, cs, k);
    });
}

namespace {

// Lane by lane the same sums as dot(), in the same order.
Lanes dot4(const float (*row)[4], const float q[3]) {
    return load_lanes(row[0]) * q[0] + load_lanes(row[1]) * q[1] + load_lanes(row[2]) * q[2];
}

}  // namespace

float open_sky(const SkyMaps& m, const float p[3], const float n[3]) {
    float all = 0, open = 0;
    const int side = m.side;
    const float fside = static_cast<float>(side);
    const float* depth = m.depth.data();
    for (const SkyQuad& g : m.quads) {
        const Lanes c4 = dot4(g.z, n);
        if (!(c4[0] > 0 || c4[1] > 0 || c4[2] > 0 || c4[3] > 0)) continue;
        const Lanes fi4 = dot4(g.tx, p) + load_lanes(g.tx[3]), fj4 = dot4(g.ty, p) + load_lanes(g.ty[3]);
        const Lanes z4 = dot4(g.z, p) + load_lanes(g.tz0);
        for (int l = 0; l < 4; ++l) {
            const float c = c4[l];
            if (!(c > 0)) continue;
            all += c;
            const float fi = fi4[l], fj = fj4[l];
            if (!(fi >= 0 && fj >= 0 && fi < fside && fj < fside)) {
                open += c;
                continue;
            }
            const float top = depth[g.at[l] + static_cast<size_t>(fj) * static_cast<size_t>(side) + static_cast<size_t>(fi)];
            // The map holds the surface at texel centres: a point on a slope
            // lies up to a texel's diagonal off its centre, so the allowance,
            // from one to five texels, grows with the slope the direction
            // meets the surface at; the slope is wanted only between the two.
            const float z = z4[l], texel = g.texel[l];
            if (!(z + texel < top)) {
                open += c;
                continue;
            }
            if (z + texel * 5 < top) continue;
            const float slope = std::min(4.0f, std::sqrt(std::max(0.0f, 1 - c * c)) / c);
            if (!(z + texel * (1 + slope) < top)) open += c;
        }
    }
    return all > 0 ? open / all : 1.0f;
}

}  // namespace qv
