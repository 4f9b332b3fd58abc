// Shadow binning: the same scheme as the tile lists on the fixed 360 x 360
// grid of the light's view, nearest to the light first.  Reads the store's
// light-view words and the shadow counts made at input; writes mstart,
// mstop, mshort, mnttot and (again) ztemp and zindex.  The keys can be
// sorted ahead on a thread of their own while the tile pass runs.
#include <cstdint>
#include <system_error>
#include <thread>

#include "driver/phases.h"
#include "driver/run_state.h"
#include "prepare/binning.h"
#include "prepare/census.h"
#include "draw/tile_workers.h"
#include "prepare/heap_sort.h"

namespace qv {

namespace {

// Types without a light-view solid; their key stays as the tile pass set it.
bool casts_nothing(int type) {
    return type == 6 || type == 7 || type == 8 || type == 13 || type == 17 || type == 18;
}

TileSpan to_span(const TileRange& tr) {
    return TileSpan{static_cast<int16_t>(tr.ilo), static_cast<int16_t>(tr.ihi), static_cast<int16_t>(tr.jlo),
                    static_cast<int16_t>(tr.jhi)};
}

// Keys and shadow tiles in store order; a type without a shadow tile rule
// ("crash 180") has no key either and stops the run here.
std::unique_ptr<TileSpan[]> shadow_keys(RunState& st) {
    Store& s = st.store;
    Binning& b = st.bins;
    const Raster& r = st.raster;
    const int nobj = s.nobj;
    std::unique_ptr<TileSpan[]> span = span_table(st, nobj);
    for (int i = 1; i <= nobj; ++i) {
        const int k = s.mist[i];
        assert_that(st, k >= 0, "k.lt.0");
        assert_that(st, k <= s.mdet, "k.ge.mdet");
        const int t = s.type[i];
        TileRange tr{0, -1, 0, -1};
        if (is_solid(t)) {
            b.ztemp[i] = solid_key(t, s.sdt(i));
            float xlo, xhi, ylo, yhi;
            solid_extent(t, s.sdt(i), xlo, xhi, ylo, yhi);
            if (!tile_range(xlo, xhi, ylo, yhi, r.npx, r.npy, NSXMAX, NSYMAX, tr)) tr = TileRange{0, -1, 0, -1};
        } else {
            assert_that(st, casts_nothing(t), "crash 160");
        }
        span[static_cast<size_t>(i)] = to_span(tr);
    }
    return span;
}

}  // namespace

void presort_shadow(const RunState& st, ShadowOrder& o) {
    const Store& s = st.store;
    const Raster& r = st.raster;
    const int nobj = s.nobj;
    const float farkey = st.matrices.scale + 1;  // what the tile pass gives the other types
    o.ok = false;
    try {
        o.key.assign(static_cast<size_t>(nobj) + 1, 0.0f);
        o.index.assign(static_cast<size_t>(nobj) + 1, 0);
        o.span.reset(new TileSpan[static_cast<size_t>(nobj) + 1]);
    } catch (...) {
        return;
    }
    for (int i = 1; i <= nobj; ++i) {
        const int k = s.mist[i];
        if (k < 0 || k > s.mdet) return;
        const int t = s.type[i];
        TileRange tr{0, -1, 0, -1};
        if (is_solid(t)) {
            o.key[static_cast<size_t>(i)] = solid_key(t, s.sdt(i));
            float xlo, xhi, ylo, yhi;
            solid_extent(t, s.sdt(i), xlo, xhi, ylo, yhi);
            if (!tile_range(xlo, xhi, ylo, yhi, r.npx, r.npy, NSXMAX, NSYMAX, tr)) tr = TileRange{0, -1, 0, -1};
        } else if (casts_nothing(t)) {
            o.key[static_cast<size_t>(i)] = farkey;
        } else {
            return;
        }
        o.span[static_cast<size_t>(i)] = to_span(tr);
    }
    hsortd(nobj, o.key.data(), o.index.data());
    o.ok = true;
}

void binning(RunState& st) {
    if (!st.scene.shadow) {
        tile_binning(st);
        return;
    }
    if (drawing_threads(st.options.nthreads) <= 1 || st.store.nobj < 2) {
        tile_binning(st);
        shadow_binning(st, nullptr);
        return;
    }
    ShadowOrder order;
    std::thread ahead;
    try {
        ahead = std::thread([&st, &order] { presort_shadow(st, order); });
    } catch (const std::exception&) {
        // No thread to spare (a limit on processes or memory): one after
        // the other.
        tile_binning(st);
        shadow_binning(st, nullptr);
        return;
    }
    try {
        tile_binning(st);
    } catch (...) {
        ahead.join();
        throw;
    }
    ahead.join();
    shadow_binning(st, &order);
}

void shadow_binning(RunState& st) { shadow_binning(st, nullptr); }

void shadow_binning(RunState& st, ShadowOrder* order) {
    Store& s = st.store;
    Binning& b = st.bins;
    Lists& l = st.lists;
    const int nobj = s.nobj;

    std::unique_ptr<TileSpan[]> own;
    const int32_t* zindex = b.zindex.data();
    const TileSpan* span;
    if (order && order->ok) {
        zindex = order->index.data();
        span = order->span.get();
    } else {
        own = shadow_keys(st);
        hsortd(nobj, b.ztemp.data(), b.zindex.data());
        span = own.get();
    }

    int64_t total = 0;
    for (int j = 1; j <= NSYMAX; ++j)
        for (int i = 1; i <= NSXMAX; ++i) total += l.mount[Lists::m(i, j)];
    if (st.asscom.verbose) FreeLine(st.err).text("mnttot=").integer(total).text(" MAXSSL=").integer(MAXSSL);
    assert_that(st, total <= MAXSSL, "shadow short list overflow");
    b.mnttot = static_cast<int>(total);
    int k = 0;
    for (int j = 1; j <= NSYMAX; ++j)
        for (int i = 1; i <= NSXMAX; ++i) {
            b.mstart[Lists::m(i, j)] = k + 1;
            b.mstop[Lists::m(i, j)] = k;
            k += l.mount[Lists::m(i, j)];
        }
    assert_that(st, k == b.mnttot, "k.ne.mnttot");

    for (int m = 1; m <= nobj; ++m) {
        const int ind = zindex[nobj - m + 1];
        assert_that(st, ind >= 1, "ind.lt.1");
        assert_that(st, ind <= nobj, "ind.gt.n");
        const int kd = s.mist[ind];
        assert_that(st, kd >= 0, "k.lt.0");
        assert_that(st, kd <= s.mdet, "k.ge.mdet");
        const TileSpan tr = span[static_cast<size_t>(ind)];
        if (tr.ilo == 0) continue;
        for (int j = tr.jlo; j <= tr.jhi; ++j)
            for (int i = tr.ilo; i <= tr.ihi; ++i) {
                const size_t q = Lists::m(i, j);
                assert_that(st, b.mstop[q] - b.mstart[q] + 1 < l.mount[q], "k2-k1.ne.mount(i,j)-1");
                b.mstop[q] += 1;
                b.mshort[static_cast<size_t>(b.mstop[q])] = ind;
            }
    }

    for (int j = 1; j <= NSYMAX; ++j)
        for (int i = 1; i <= NSXMAX; ++i) {
            const size_t q = Lists::m(i, j);
            assert_that(st, b.mstop[q] - b.mstart[q] == l.mount[q] - 1, "k2-k1.ne.mount(i,j)-1");
            assert_that(st, b.mstart[q] > 0 && b.mstart[q] <= b.mnttot + 1, "mstart(i,j)");
            assert_that(st, b.mstop[q] >= 0 && b.mstop[q] <= b.mnttot, "mstop(i,j)");
        }
}

}  // namespace qv
