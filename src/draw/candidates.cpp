// Packing of candidate list entries: the stop depth of each type's test
// and a box that holds every pixel centre its test can accept, widened by
// a margin that keeps rounding from ever rejecting a pixel the full test
// would accept.  Reads the object's words; writes the entry.
#include "draw/candidates.h"

#include "scene/solids.h"
#include "scene/views.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv {

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();

float margin(float a, float b) { return 1.0f + 1.0e-5f * (std::fabs(a) + std::fabs(b)); }

void box(Candidate& c, float xlo, float xhi, float ylo, float yhi) {
    const float mx = margin(xlo, xhi), my = margin(ylo, yhi);
    c.xlo = xlo - mx;
    c.xhi = xhi + mx;
    c.ylo = ylo - my;
    c.yhi = yhi + my;
}

void everywhere(Candidate& c) {
    c.xlo = c.ylo = -INF;
    c.xhi = c.yhi = INF;
}

// Stop depth and box of a solid from its first entries (the same layout in
// both views): the box is the solid's extent, except that a cylinder's
// test uses its first radius at both ends.
void solid(Kind k, const float* w, Candidate& c) {
    Extent e;
    switch (k) {
        case Kind::triangle: {
            const CTriangle t(w);
            c.stop = std::max(std::max(t.vertex(0)[2], t.vertex(1)[2]), t.vertex(2)[2]);
            solid_extent(k, w, e);
            break;
        }
        case Kind::cylinder: {
            const CCylinder y(w);
            const float *p = y.end1(), *q = y.end2(), r = y.r1();
            c.stop = std::max(p[2] + r, q[2] + r);
            e = Extent{std::min(p[0], q[0]) - r, std::max(p[0], q[0]) + r, std::min(p[1], q[1]) - r,
                       std::max(p[1], q[1]) + r};
            break;
        }
        default: {  // sphere, quadric: the disc of the (limiting) radius
            const CSphere d(w);
            c.stop = d.z() + d.r();
            solid_extent(k, w, e);
            break;
        }
    }
    box(c, e.xlo, e.xhi, e.ylo, e.yhi);
}

}  // namespace

void pack_image(const SceneState& st, int n, Candidate& c) {
    const Store& s = st.store;
    c.n = n;
    const Kind t = s.type[n];
    if (st.counters.nhidden > 0 && (s.flag[n] & HIDDEN)) {
        // Passed over without a test: never stops the walk, never seen.
        c.stop = INF;
        c.xlo = c.ylo = INF;
        c.xhi = c.yhi = -INF;
    } else if (is_solid(t)) {
        solid(t, s.det(n), c);
    } else {
        // Planes never stop the walk; any other type meets its check in the full test.
        c.stop = INF;
        everywhere(c);
    }
}

void pack_shadow(const SceneState& st, int q, Candidate& c) {
    const Store& s = st.store;
    c.n = (s.flag[q] & TRANSP) ? -q : q;
    const Kind t = s.type[q];
    if (is_solid(t)) {
        solid(t, s.sdt(q), c);
    } else {
        c.stop = INF;
        everywhere(c);
    }
}

int ShadowCache::slot(int t) {
    ++clock;
    if (tile[last] == t) {  // mostly the tile of the points just before
        age[last] = clock;
        return last;
    }
    int old = 0;
    for (int k = 0; k < SLOTS; ++k) {
        if (tile[k] == t) {
            age[k] = clock;
            return last = k;
        }
        if (age[k] < age[old]) old = k;
    }
    tile[old] = t;
    filled[old] = 0;
    age[old] = clock;
    return last = old;
}

}  // namespace qv
