// Shadow binning: the same scheme as the tile lists on the grid of the
// light's view, nearest to the light first; the grid, 360 x 360 tiles at
// first, grows to hold every caster.  Reads the store's light-view
// entries; writes the grid, mount, mstart, mstop, mshort, mnttot and
// (again) ztemp and zindex.  The keys can be sorted ahead on a thread of
// their own while the tile pass runs.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

#include "core/parallel.h"
#include "core/worker_pool.h"
#include "prepare/binning.h"
#include "prepare/list_layout.h"
#include "scene/scene_state.h"
#include "scene/stop_messages.h"
#include "scene/tile_counts.h"

namespace qv {

namespace {

// Kinds without a light-view solid; their key stays as the tile pass set it.
bool casts_nothing(Kind k) { return k == Kind::plane || is_attachment(k); }

// The key of object i; false for a kind without a shadow tile rule.
bool shadow_key(const Store& s, int i, float& key) {
    const Kind t = s.type[i];
    if (is_solid(t)) key = solid_key(t, s.sdt(i));
    else if (!casts_nothing(t)) return false;
    return true;
}

// The shadow tiles object i reaches, once its key has passed.
TileSpan shadow_reach(const SceneState& st, int i) {
    const Store& s = st.store;
    const Raster& r = st.raster;
    const Kind t = s.type[i];
    TileRange tr{0, -1, 0, -1};
    if (is_solid(t)) {
        Extent e;
        solid_extent(t, s.sdt(i), e);
        if (!shadow_tile_range(e, r.npx, r.npy, st.lists.sgrid, tr)) tr = TileRange{0, -1, 0, -1};
    }
    return to_span(tr);
}

// Fills span[1..nobj] with the shadow tiles each object reaches.
std::function<void()> shadow_spans(const SceneState& st, TileSpan* span) {
    return [&st, span] {
        over_objects(beside_sort(st.threads.helpers), st.store.nobj, [&](int i) -> const char* {
            span[static_cast<size_t>(i)] = shadow_reach(st, i);
            return nullptr;
        });
    };
}

// The most tiles the grid may grow to: spans hold 16 bits a side, and 16
// million tiles (256 MB of counts and list bounds) hold a poster's light
// view many times over; a caster beyond them leaves the grid as it starts.
constexpr int64_t MAXSIDE = 65500;
constexpr int64_t MAXTILES = int64_t{1} << 24;

// The tiles that every caster's light-view extent reaches, joined with the
// grid as it starts; the grid grows to them where the ceiling lets it.
void size_shadow_grid(SceneState& st) {
    ShadowGrid& g = st.lists.sgrid;
    if (g.sized) return;
    g.sized = true;
    const Store& s = st.store;
    const Raster& r = st.raster;
    struct Reach {
        int ilo = 1, ihi = NSXMAX, jlo = 1, jhi = NSYMAX;
    };
    const int threads = st.threads.helpers;
    std::vector<Reach> parts(static_cast<size_t>(std::max(threads, 1)));
    parallel_for(threads, s.nobj, [&](int64_t lo, int64_t hi, int part) {
        Reach& p = parts[static_cast<size_t>(part)];
        for (int i = static_cast<int>(lo) + 1; i <= hi; ++i) {
            const Kind t = s.type[i];
            const int k = s.mist[i];
            if (!is_solid(t) || k < 0 || k > s.mdet) continue;  // the key pass reports a bad offset
            Extent e;
            solid_extent(t, s.sdt(i), e);
            const int ilo = shadow_tile(e.xlo, r.npx), ihi = shadow_tile(e.xhi, r.npx);
            const int jlo = shadow_tile(e.ylo, r.npy), jhi = shadow_tile(e.yhi, r.npy);
            if (ilo > ihi || jlo > jhi) continue;  // also an extent that is not a number
            p.ilo = std::min(p.ilo, ilo), p.ihi = std::max(p.ihi, ihi);
            p.jlo = std::min(p.jlo, jlo), p.jhi = std::max(p.jhi, jhi);
        }
    });
    Reach u;
    for (const Reach& p : parts) {
        u.ilo = std::min(u.ilo, p.ilo), u.ihi = std::max(u.ihi, p.ihi);
        u.jlo = std::min(u.jlo, p.jlo), u.jhi = std::max(u.jhi, p.jhi);
    }
    const int64_t ncol = int64_t{u.ihi} - u.ilo + 1, nrow = int64_t{u.jhi} - u.jlo + 1;
    if (ncol == NSXMAX && nrow == NSYMAX) {
        g.covers = true;
        return;
    }
    if (ncol > MAXSIDE || nrow > MAXSIDE || ncol * nrow > MAXTILES) return;
    const size_t n = static_cast<size_t>(ncol * nrow);
    if (!st.lists.mount.fit(n) || !st.bins.mstart.fit(n) || !st.bins.mstop.fit(n)) return;
    g = ShadowGrid{u.ilo, u.jlo, static_cast<int>(ncol), static_cast<int>(nrow), true, true};
}

// Keys in store order; a kind without a shadow tile rule ("crash 180")
// has no key either and stops the run here.
void shadow_keys(SceneState& st, SpanTable& span) {
    Store& s = st.store;
    const int nobj = s.nobj;
    size_shadow_grid(st);
    span_table(span, nobj);
    const FirstFault first = over_objects(st.threads.helpers, nobj, [&](int i) -> const char* {
        const int k = s.mist[i];
        if (k < 0) return stop::shadow_lists.entries_low;
        if (k > s.mdet) return stop::shadow_lists.entries_high;
        return shadow_key(s, i, st.bins.ztemp[i]) ? nullptr : stop::kind_without_shadow_key;
    });
    if (first.msg) assert_that(st, false, first.msg);
}

}  // namespace

void presort_shadow(SceneState& st, ShadowOrder& o, EarlyLists* early) {
    const Store& s = st.store;
    const int nobj = s.nobj;
    const float farkey = st.matrices.scale + 1;  // what the tile pass gives the other kinds
    o.ok = false;
    size_shadow_grid(st);
    const size_t n = static_cast<size_t>(nobj) + 1;
    if (!o.key.fit(n) || !o.index.fit(n) || !o.span.fit(n) || !o.count.fit(st.lists.sgrid.tiles())) return;
    const int threads = st.threads.helpers;
    // A fault is left for the shadow pass to report in its place.
    const FirstFault first = over_objects(threads, nobj, [&](int i) -> const char* {
        const int k = s.mist[i];
        float& key = o.key[static_cast<size_t>(i)];
        key = farkey;
        return k < 0 || k > s.mdet || !shadow_key(s, i, key) ? "" : nullptr;
    });
    if (first.msg) return;
    const std::function<void()> spans = shadow_spans(st, o.span.data());
    if (early && fill_follows_sort(nobj, threads))
        sort_and_count(nobj, o.key.data(), o.index.data(), o.count, st.lists.sgrid.ncol, o.span.data(), threads, spans,
                       [&](Watermark& sorted) { lay_out_shadow_early(st, o, *early, &sorted); });
    else
        sort_and_count(nobj, o.key.data(), o.index.data(), o.count, st.lists.sgrid.ncol, o.span.data(), threads, spans);
    o.ok = true;
}

namespace {

// The tile pass, then the shadow pass with its own sort.
void one_after_other(SceneState& st) {
    tile_binning(st);
    check_cancel(st.cancel, st.err);
    shadow_binning(st, nullptr);
}

// The shadow lists laid out ahead: what their layout said, in its place
// after the tile pass, and their total, or what went wrong.
void take_early(SceneState& st, EarlyLists& early) {
    if (early.fault) {
        // What the layout said ends with what went wrong.
        failure_text(st.err, early.said.text);
        std::rethrow_exception(early.fault);
    }
    st.err.put(early.said.text);
    st.bins.mnttot = early.total;
}

}  // namespace

void binning(SceneState& st) {
    if (!st.header.shadow) {
        tile_binning(st);
        return;
    }
    if (st.threads.helpers <= 1 || st.store.nobj < 2) {
        one_after_other(st);
        return;
    }
    // The shadow keys are sorted, and where the lists need no more memory
    // than they hold, laid out, on a thread of their own while the tile
    // pass runs; what they report waits until the tile pass is through,
    // so that it comes in the order of the passes.
    ShadowOrder order(nullptr);
    EarlyLists early;
    std::thread ahead;
    try {
        ahead = std::thread([&st, &order, &early] {
            try {
                presort_shadow(st, order, &early);
                if (!early.done) lay_out_shadow_early(st, order, early);
            } catch (...) {
                // The shadow pass then sorts for itself, unless the lists
                // were laid out already: the counts are in, and the run
                // stops with what went wrong.
                if (early.done) early.fault = std::current_exception();
                else order.ok = false;
            }
        });
    } catch (const std::exception&) {
        // No thread to spare (a limit on processes or memory): one after
        // the other.
        one_after_other(st);
        return;
    }
    try {
        tile_binning(st);
    } catch (...) {
        ahead.join();
        throw;
    }
    ahead.join();
    check_cancel(st.cancel, st.err);
    if (early.done) {
        take_early(st, early);
        return;
    }
    shadow_binning(st, &order);
}

namespace {

ListGrid shadow_grid(SceneState& st) {
    Binning& b = st.bins;
    return ListGrid{st.lists.sgrid.ncol, st.lists.sgrid.nrow, st.lists.mount, b.mstart,  b.mstop,
                    b.mshort, st.store.mist, st.store.mdet, "mnttot=", " MAXSSL=", stop::shadow_lists};
}

void add_counts(SceneState& st, const ShadowOrder& o) {
    for (size_t q = 0; q < st.lists.sgrid.tiles(); ++q) st.lists.mount[q] += o.count[q];
}

}  // namespace

bool lay_out_shadow_early(SceneState& st, ShadowOrder& o, EarlyLists& e, Watermark* sorted) {
    if (!sorted && !o.ok) return false;
    int64_t total = 0;
    for (size_t q = 0; q < st.lists.sgrid.tiles(); ++q)
        total += static_cast<int64_t>(st.lists.mount[q]) + o.count[q];
    if (!(total < INT32_MAX && static_cast<size_t>(total) + 1 <= st.bins.mshort.size())) return false;
    add_counts(st, o);
    try {
        e.total = sorted ? lay_out_lists_following(e.said, st.verbose(), st.threads.helpers,
                                                   shadow_grid(st), st.store.nobj, o.index.data(), o.span.data(),
                                                   *sorted)
                         : lay_out_lists(e.said, st.verbose(), st.threads.helpers,
                                         shadow_grid(st), st.store.nobj, o.index.data(), o.span.data());
    } catch (...) {
        e.fault = std::current_exception();
    }
    e.done = true;
    return true;
}

void shadow_binning(SceneState& st, ShadowOrder* order) {
    Store& s = st.store;
    Binning& b = st.bins;
    const int nobj = s.nobj;

    SpanTable own(nullptr, 0);
    const int32_t* zindex = b.zindex.data();
    const TileSpan* span;
    if (order && order->ok) {
        zindex = order->index.data();
        span = order->span.data();
        add_counts(st, *order);
    } else {
        shadow_keys(st, own);
        sort_and_count(nobj, b.ztemp.data(), b.zindex.data(), st.lists.mount, st.lists.sgrid.ncol, own.data(),
                       st.threads.helpers, shadow_spans(st, own.data()));
        span = own.data();
    }
    b.mnttot = lay_out_lists(st, shadow_grid(st), nobj, zindex, span);
}

}  // namespace qv
