// Glow lights: a point with a radius, strength, option, Phong power and
// colour.  Stored with the glow table and the strongest strength; never
// clipped, never counted into tiles, outside the scene bounds.
#include "driver/run_state.h"
#include "input/handlers.h"
#include "input/image_point.h"
#include "input/store_ops.h"

namespace qv {

static_assert(kdet[13] == 10, "kdet(13).ne.10");

void glow(RunState& st, const float* v) {
    const int n = st.store.nobj;
    Counters& c = st.counters;
    MaterialState& m = st.mat;
    assert_that(st, c.nglow < MAXGLOW, "too many glow lights");
    c.nglow += 1;
    m.glowobj[c.nglow] = n;
    const float strength = v[4];
    assert_that(st, strength >= 0, "illegal glow value");
    assert_that(st, strength <= 1, "illegal glow value");
    if (strength > m.glowmax) m.glowmax = strength;
    chkrgb(st, v[7], v[8], v[9], "invalid glow light color");

    const ImagePoint p = image_point(st, v[0], v[1], v[2], false);
    float* d = st.store.det(n);
    d[0] = p.X;
    d[1] = p.Y;
    d[2] = p.Z;
    d[3] = image_radius(st, v[3], p.p);
    d[4] = strength;
    d[5] = whole_number(v[5]);
    d[6] = whole_number(v[6]);
    d[7] = v[7];
    d[8] = v[8];
    d[9] = v[9];
    commit(st, 13);
}

}  // namespace qv
