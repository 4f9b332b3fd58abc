// Glow lights: a point with a radius, strength, option, Phong power and
// colour.  Stored with the glow table and the strongest strength; never
// clipped, never counted into tiles, outside the scene bounds.
#include "input/handlers.h"
#include "input/image_point.h"
#include "input/store_ops.h"
#include "scene/scene_state.h"
#include "scene/stop_messages.h"
#include "scene/views.h"

namespace qv {

static_assert(detail_entries(Kind::glow) == 10, "glow counts");

void glow(SceneState& st, const float* v) {
    const int n = st.store.nobj;
    Counters& c = st.counters;
    Materials& m = st.mat;
    assert_that(st, c.nglow < MAXGLOW, stop::too_many_glow_lights);
    c.nglow += 1;
    m.glowobj[c.nglow] = n;
    const float strength = v[4];
    assert_that(st, strength >= 0, stop::glow_value);
    assert_that(st, strength <= 1, stop::glow_value);
    if (strength > m.glowmax) m.glowmax = strength;
    chkrgb(st, v[7], v[8], v[9], stop::glow_colour);

    const ImagePoint p = image_point(st, v[0], v[1], v[2], false);
    const Glow d(st.store.det(n));
    d.x() = p.X;
    d.y() = p.Y;
    d.z() = p.Z;
    d.radius() = image_radius(st, v[3], p.p);
    d.strength() = strength;
    d.falloff() = whole_number(v[5]);
    d.power() = whole_number(v[6]);
    for (int c = 0; c < 3; ++c) d.rgb()[c] = v[7 + c];
    commit(st, Kind::glow);
}

}  // namespace qv
