// Allocation, material step, commit and reject of the object store.  Every
// capacity is checked before anything of the new object is written; with
// helper threads the pages ahead of the writes are made present beside.
#include "input/store_ops.h"

#include <cstdint>

#include "input/handlers.h"
#include "scene/scene_state.h"
#include "scene/stop_messages.h"

namespace qv {

namespace {

template <class T>
void reach(PagesAhead& a, int slot, Grow<T>& g, size_t used) {
    a.reach(slot, g.data(), used * sizeof(T), g.size() * sizeof(T));
}

// The pages the next objects will write, made present on another thread.
void pages_ahead(Store& s, int n, bool shadow) {
    PagesAhead& a = *s.ahead;
    const size_t k = static_cast<size_t>(n) + 1;
    reach(a, 0, s.type, k);
    reach(a, 1, s.flag, k);
    reach(a, 2, s.list, k);
    reach(a, 3, s.mist, k);
    reach(a, 4, s.detail, static_cast<size_t>(s.ndet));
    if (shadow) reach(a, 5, s.sdtail, static_cast<size_t>(s.mdet));
}

}  // namespace

int allocate(SceneState& st, Kind t, int flag0) {
    Store& s = st.store;
    const bool shadow = st.header.shadow;
    // The arrays grow as far as the memory ceiling lets them.
    assert_that(st, s.ndet <= INT32_MAX - detail_entries(t) && s.detail.fit(static_cast<size_t>(s.ndet) + detail_entries(t)),
                stop::too_many_details);
    if (shadow)
        assert_that(st,
                    s.mdet <= INT32_MAX - shadow_entries(t) &&
                        s.sdtail.fit(static_cast<size_t>(s.mdet) + shadow_entries(t)),
                    stop::too_many_shadow_details);
    assert_that(st, s.nobj < INT32_MAX - 1 && s.fit_objects(static_cast<size_t>(s.nobj) + 1), stop::too_many_objects);
    const int n = ++s.nobj;
    // Far less than a stretch of pages is written between two looks.
    if (s.ahead && n % 64 == 1) pages_ahead(s, n, shadow);
    s.type[n] = t;
    s.flag[n] = flag0;
    if (st.mat.matopen) s.flag[n] += st.counters.nmat * MATSHIFT;
    s.list[n] = s.ndet;
    if (shadow) s.mist[n] = s.mdet;
    st.lists.curtrans = 0;
    return n;
}

void material_step(SceneState& st, int n, float rgb[3]) {
    const Materials& m = st.mat;
    if (!m.matopen) return;
    int& f = st.store.flag[n];
    f |= INMAT;
    if (m.matclar > 0) {
        f |= TRANSP;
        if (m.matopt == 1.0f) f |= TRANSOPT1;
        st.counters.ntransp += 1;
        st.lists.curtrans = 1;
    }
    if (m.matcut) f |= MATCLIP;
    if (m.matsolid)
        for (int c = 0; c < 3; ++c) rgb[c] = m.solidrgb[c];
}

void take_colour(SceneState& st, int n, const float* c, const char* msg, float rgb[3]) {
    if (msg) chkrgb(st, c[0], c[1], c[2], msg);
    for (int k = 0; k < 3; ++k) rgb[k] = c[k];
    material_step(st, n, rgb);
}

void commit(SceneState& st, Kind t) {
    st.store.ndet += detail_entries(t);
    if (st.header.shadow) st.store.mdet += shadow_entries(t);
}

void reject(SceneState& st, bool counted) {
    if (counted) st.counters.nzclip += 1;
    st.store.flag[st.store.nobj] = 0;
    st.store.nobj -= 1;
}

}  // namespace qv
