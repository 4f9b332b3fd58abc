// The scene as data: the settings, the view, the limits and fog, the
// object store with its tables, and the tile counts and lists.  Every
// phase after the command line reads and writes these records; fatal
// checks report on the diagnostic sink it carries.
#pragma once

#include <initializer_list>

#include "core/cancel.h"
#include "core/diagnostics.h"
#include "core/parallel.h"
#include "core/worker_pool.h"
#include "scene/limits.h"
#include "scene/lists.h"
#include "scene/settings.h"
#include "scene/store.h"
#include "scene/transforms.h"

namespace qv {

// The thread counts for a -threads value (0: every processor the process
// may run on).
inline Threads threads_for(int requested) { return Threads{helper_threads(requested), drawing_threads(requested)}; }

struct SceneState {
    explicit SceneState(Sink& err_) : err(err_), lists(&ceiling), store(&ceiling), mat(&ceiling), bins(&ceiling) {}
    SceneState(const SceneState&) = delete;
    SceneState& operator=(const SceneState&) = delete;

    Sink& err;  // diagnostics: fatal checks, reports, the verbose echo
    MemoryCeiling ceiling;  // what the growing arrays of the run may hold
    Options options;
    Threads threads = threads_for(0);
    Raster raster;
    SceneHeader header;
    Matrices matrices;
    SceneLimits limits;
    Fog fog;
    Lists lists;
    Store store;
    Counters counters;
    Materials mat;
    Binning bins;
    Cancel cancel;  // the caller's request to end the run early

    bool verbose() const { return options.verbose != 0; }
    bool ok() const { return lists.ok() && store.ok() && bins.ok(); }
};

// Every growing array of the scene unmapped by r: for a scene that is
// drawn, whose arrays nothing reads again.
inline void release_arrays_by(SceneState& st, Releaser& r) {
    Store& s = st.store;
    for (Grow<int32_t>* g : {&s.flag, &s.list, &s.mist}) g->release_by(r);
    s.type.release_by(r);
    s.detail.release_by(r);
    s.sdtail.release_by(r);
    Lists& l = st.lists;
    for (Grow<int32_t>* g : {&l.kount, &l.ktrans, &l.mount}) g->release_by(r);
    st.mat.matobj.release_by(r);
    Binning& b = st.bins;
    for (Grow<int32_t>* g : {&b.kstart, &b.kstop, &b.kshort, &b.zindex, &b.mstart, &b.mstop, &b.mshort})
        g->release_by(r);
    b.ztemp.release_by(r);
}

inline void assert_that(const SceneState& st, bool ok, const char* msg) { assert_that(st.err, ok, msg); }

}  // namespace qv
