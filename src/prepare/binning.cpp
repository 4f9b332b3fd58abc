// Tile binning: gives every object its depth key, sorts all objects by it,
// counts them into the image tiles and lays out one flat candidate list per
// tile, nearest-reaching object first.  Reads the object store; writes
// kount, kstart, kstop, kshort, ztemp, zindex and knttot.
#include "prepare/binning.h"

#include <algorithm>
#include <new>
#include <vector>

#include "core/parallel.h"
#include "core/worker_pool.h"
#include "prepare/list_layout.h"
#include "scene/scene_state.h"
#include "scene/stop_messages.h"
#include "scene/tile_counts.h"

namespace qv {

FirstFault over_objects(int threads, int n, const std::function<const char*(int i)>& f) {
    std::vector<FirstFault> faults(static_cast<size_t>(std::max(threads, 1)));
    parallel_for(threads, n, [&](int64_t lo, int64_t hi, int part) {
        for (int i = static_cast<int>(lo) + 1; i <= hi; ++i)
            if (const char* m = f(i)) return faults[static_cast<size_t>(part)].note(i, m);
    });
    FirstFault first;
    for (const FirstFault& x : faults) first.take(x);
    return first;
}

void span_table(SpanTable& t, int n) {
    if (!t.fit(static_cast<size_t>(n) + 1)) throw std::bad_alloc();
}

namespace {

// Object i's depth key in ztemp; the message of the fault that stops the
// run, or null.
const char* key_of(const Store& s, Binning& b, float farkey, int i) {
    const int k = s.list[i];
    if (k < 0) return stop::tile_lists.entries_low;
    if (k > s.ndet) return stop::tile_lists.entries_high;
    const Kind t = s.type[i];
    if (is_solid(t)) {
        b.ztemp[i] = solid_key(t, s.det(i));
    } else if (t == Kind::plane || is_attachment(t)) {
        b.ztemp[i] = farkey;
    } else {
        return stop::kind_without_tile_rule;
    }
    return nullptr;
}

// The tiles object i reaches, once its key has passed.
TileSpan reach_of(const Store& s, const Raster& r, int i) {
    const Kind t = s.type[i];
    TileRange tr{0, -1, 0, -1};
    if (is_solid(t)) {
        Extent e;
        solid_extent(t, s.det(i), e);
        if (!tile_range(e, r.npx, r.npy, r.ntx, r.nty, tr)) tr = TileRange{0, -1, 0, -1};
    } else if (t == Kind::plane) {
        tr = TileRange{1, r.ntx, 1, r.nty};
    }
    return to_span(tr);
}

// The objects sorted by key, counted into the tiles and laid out in one
// list per tile: after the sort, or while it runs when the fill can follow.
void sort_and_lay_out(SceneState& st, SpanTable& span, int nobj, int threads) {
    Store& s = st.store;
    Binning& b = st.bins;
    const Raster& r = st.raster;
    const ListGrid grid{r.ntx,  r.nty,  st.lists.kount, b.kstart,  b.kstop,
                        b.kshort, s.list, s.ndet,         "knttot=", " MAXSHR=", stop::tile_lists};
    // The tiles each object reaches, read in store order rather than in
    // the scattered order of the fill, while the keys are sorted.
    const auto spans = [&] {
        over_objects(beside_sort(threads), nobj, [&](int i) -> const char* {
            span[static_cast<size_t>(i)] = reach_of(s, r, i);
            return nullptr;
        });
    };
    if (!fill_follows_sort(nobj, threads)) {
        sort_and_count(nobj, b.ztemp.data(), b.zindex.data(), st.lists.kount, r.ntx, span.data(), threads, spans);
        b.knttot = lay_out_lists(st, grid, nobj, b.zindex.data(), span.data());
        return;
    }
    int64_t total = 0;
    sort_and_count(nobj, b.ztemp.data(), b.zindex.data(), st.lists.kount, r.ntx, span.data(), threads, spans,
                   [&](Watermark& sorted) {
                       total = lay_out_lists_following(st.err, st.verbose(), threads, grid, nobj,
                                                       b.zindex.data(), span.data(), sorted);
                   });
    b.knttot = total;
}

}  // namespace

void tile_binning(SceneState& st) {
    Store& s = st.store;
    Binning& b = st.bins;
    const int nobj = s.nobj;
    const float farkey = st.matrices.scale + 1;

    // Depth keys.  Every kind with a key has a tile rule, so a kind without
    // one stops the run here as "crash 60".
    assert_that(st, b.ztemp.fit(static_cast<size_t>(nobj) + 1) && b.zindex.fit(static_cast<size_t>(nobj) + 1),
                stop::too_many_objects);
    SpanTable span(nullptr, 0);  // a temporary: not held against the ceiling
    span_table(span, nobj);
    const int threads = st.threads.helpers;
    const FirstFault first = over_objects(threads, nobj, [&](int i) { return key_of(s, b, farkey, i); });
    if (first.msg) assert_that(st, false, first.msg);
    sort_and_lay_out(st, span, nobj, threads);
}

}  // namespace qv
