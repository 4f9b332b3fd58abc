// Packing of candidate list entries: the stop depth of each type's test
// and a box that holds every pixel centre its test can accept, widened by
// a margin that keeps rounding from ever rejecting a pixel the full test
// would accept.  Reads the object's words; writes the entry.
#include "draw/candidates.h"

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

// Stop depth and box of a solid from its first words (same layout in both views).
void solid(int type, const float* d, Candidate& c) {
    switch (type) {
        case 1:
            c.stop = std::max(std::max(d[2], d[5]), d[8]);
            box(c, std::min(std::min(d[0], d[3]), d[6]), std::max(std::max(d[0], d[3]), d[6]),
                std::min(std::min(d[1], d[4]), d[7]), std::max(std::max(d[1], d[4]), d[7]));
            break;
        case 3: {
            const float r = d[3];
            c.stop = std::max(d[2] + r, d[6] + r);
            box(c, std::min(d[0], d[4]) - r, std::max(d[0], d[4]) + r, std::min(d[1], d[5]) - r,
                std::max(d[1], d[5]) + r);
            break;
        }
        default:  // sphere, quadric: the disc of the (limiting) radius
            c.stop = d[2] + d[3];
            box(c, d[0] - d[3], d[0] + d[3], d[1] - d[3], d[1] + d[3]);
            break;
    }
}

}  // namespace

void pack_image(const RunState& st, int n, Candidate& c) {
    const Store& s = st.store;
    c.n = n;
    const int t = s.type[n];
    if (st.counters.nhidden > 0 && (s.flag[n] & HIDDEN)) {
        // Passed over without a test: never stops the walk, never seen.
        c.stop = INF;
        c.xlo = c.ylo = INF;
        c.xhi = c.yhi = -INF;
    } else if (t == 1 || t == 2 || t == 3 || t == 14) {
        solid(t, s.det(n), c);
    } else {
        // Planes never stop the walk; any other type meets its check in the full test.
        c.stop = INF;
        everywhere(c);
    }
}

void pack_shadow(const RunState& st, int q, Candidate& c) {
    const Store& s = st.store;
    c.n = (s.flag[q] & TRANSP) ? -q : q;
    const int t = s.type[q];
    if (t == 1 || t == 2 || t == 3 || t == 14) {
        solid(t, s.sdt(q), c);
    } else {
        c.stop = INF;
        everywhere(c);
    }
}

int ShadowCache::slot(int t) {
    ++clock;
    int old = 0;
    for (int k = 0; k < SLOTS; ++k) {
        if (tile[k] == t) {
            age[k] = clock;
            return k;
        }
        if (age[k] < age[old]) old = k;
    }
    tile[old] = t;
    filled[old] = 0;
    age[old] = clock;
    return old;
}

}  // namespace qv
