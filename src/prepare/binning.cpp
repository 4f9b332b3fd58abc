// Tile binning: gives every object its depth key, sorts all objects by it
// and lays out one flat candidate list per image tile, nearest-reaching
// object first.  Reads the object store and the counts made at input;
// writes kstart, kstop, kshort, ztemp, zindex and knttot.
#include "prepare/binning.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdint>
#include <new>

#include "driver/phases.h"
#include "driver/run_state.h"
#include "prepare/census.h"
#include "prepare/heap_sort.h"

namespace qv {

float solid_key(int type, const float* w) {
    float k;
    switch (type) {
        case 1:
            k = std::max(std::max(w[2], w[5]), w[8]);
            break;
        case 3:
            k = std::max(w[2] + w[3], w[6] + w[7]);
            break;
        default:  // sphere, quadric: centre z + radius
            k = w[2] + w[3];
            break;
    }
    // A key that is not a number would break the order of the whole sort;
    // such an object is never seen, so it goes last.
    return std::isnan(k) ? -std::numeric_limits<float>::infinity() : k;
}

void solid_extent(int type, const float* w, float& xlo, float& xhi, float& ylo, float& yhi) {
    switch (type) {
        case 1:
            xlo = std::min(std::min(w[0], w[3]), w[6]);
            xhi = std::max(std::max(w[0], w[3]), w[6]);
            ylo = std::min(std::min(w[1], w[4]), w[7]);
            yhi = std::max(std::max(w[1], w[4]), w[7]);
            break;
        case 3:
            xlo = std::min(w[0] - w[3], w[4] - w[7]);
            xhi = std::max(w[0] + w[3], w[4] + w[7]);
            ylo = std::min(w[1] - w[3], w[5] - w[7]);
            yhi = std::max(w[1] + w[3], w[5] + w[7]);
            break;
        default:  // sphere, quadric
            xlo = w[0] - w[3];
            xhi = w[0] + w[3];
            ylo = w[1] - w[3];
            yhi = w[1] + w[3];
            break;
    }
}

std::unique_ptr<TileSpan[]> span_table(RunState& st, int n) {
    std::unique_ptr<TileSpan[]> t(new (std::nothrow) TileSpan[static_cast<size_t>(n) + 1]);
    if (!t) {
        st.err.put("\nMemory allocation error\n");
        stop_run(-1);
    }
    return t;
}

namespace {

TileSpan to_span(const TileRange& r) {
    return TileSpan{static_cast<int16_t>(r.ilo), static_cast<int16_t>(r.ihi), static_cast<int16_t>(r.jlo),
                    static_cast<int16_t>(r.jhi)};
}

// Types that never enter a tile list.
bool is_attachment(int type) { return type == 7 || type == 8 || type == 13 || type == 17 || type == 18; }

}  // namespace

void tile_binning(RunState& st) {
    Store& s = st.store;
    Binning& b = st.bins;
    Lists& l = st.lists;
    const Raster& r = st.raster;
    const int nobj = s.nobj;
    const float farkey = st.matrices.scale + 1;

    // Depth keys, and the tiles each object reaches (read here in store
    // order rather than in the scattered order of the fill).  Every type
    // with a key has a tile rule, so a type without one ("crash 80") stops
    // the run here already, as "crash 60".
    std::unique_ptr<TileSpan[]> span = span_table(st, nobj);
    for (int i = 1; i <= nobj; ++i) {
        const int k = s.list[i];
        assert_that(st, k >= 0, "k<0");
        assert_that(st, k <= s.ndet, "k>=ndet");
        const int t = s.type[i];
        TileRange tr{0, -1, 0, -1};
        if (is_solid(t)) {
            b.ztemp[i] = solid_key(t, s.det(i));
            float xlo, xhi, ylo, yhi;
            solid_extent(t, s.det(i), xlo, xhi, ylo, yhi);
            if (!tile_range(xlo, xhi, ylo, yhi, r.npx, r.npy, r.ntx, r.nty, tr)) tr = TileRange{0, -1, 0, -1};
        } else if (t == 6) {
            b.ztemp[i] = farkey;
            tr = TileRange{1, r.ntx, 1, r.nty};
        } else if (is_attachment(t)) {
            b.ztemp[i] = farkey;
        } else {
            assert_that(st, false, "crash 60");
        }
        span[static_cast<size_t>(i)] = to_span(tr);
    }
    hsortd(nobj, b.ztemp.data(), b.zindex.data());

    // Layout from the counts; summed wide so that no count can wrap.
    int64_t total = 0;
    for (int j = 1; j <= r.nty; ++j)
        for (int i = 1; i <= r.ntx; ++i) total += l.kount[Lists::k(i, j)];
    if (st.asscom.verbose) FreeLine(st.err).text("knttot=").integer(total).text(" MAXSHR=").integer(MAXSHR);
    assert_that(st, total <= MAXSHR, "short list overflow");
    b.knttot = static_cast<int>(total);
    int k = 0;
    for (int j = 1; j <= r.nty; ++j)
        for (int i = 1; i <= r.ntx; ++i) {
            b.kstart[Lists::k(i, j)] = k + 1;
            b.kstop[Lists::k(i, j)] = k;
            k += l.kount[Lists::k(i, j)];
        }
    assert_that(st, k == b.knttot, "k.ne.knttot");

    // Fill in decreasing key order, so every list comes out sorted.
    for (int m = 1; m <= nobj; ++m) {
        const int ind = b.zindex[nobj - m + 1];
        assert_that(st, ind >= 1, "ind<1");
        assert_that(st, ind <= nobj, "ind>n");
        const int kd = s.list[ind];
        assert_that(st, kd >= 0, "k<0");
        assert_that(st, kd <= s.ndet, "k>=ndet");
        const TileSpan tr = span[static_cast<size_t>(ind)];
        if (tr.ilo == 0) continue;
        for (int j = tr.jlo; j <= tr.jhi; ++j)
            for (int i = tr.ilo; i <= tr.ihi; ++i) {
                const size_t q = Lists::k(i, j);
                // A list that would outgrow its count never writes past it.
                assert_that(st, b.kstop[q] - b.kstart[q] + 1 < l.kount[q], "k2-k1.ne.kount(i,j)-1");
                b.kstop[q] += 1;
                b.kshort[static_cast<size_t>(b.kstop[q])] = ind;
            }
    }

    for (int j = 1; j <= r.nty; ++j)
        for (int i = 1; i <= r.ntx; ++i) {
            const size_t q = Lists::k(i, j);
            assert_that(st, b.kstop[q] - b.kstart[q] == l.kount[q] - 1, "k2-k1.ne.kount(i,j)-1");
            assert_that(st, b.kstart[q] > 0 && b.kstart[q] <= b.knttot + 1, "kstart(i,j)");
            assert_that(st, b.kstop[q] >= 0 && b.kstop[q] <= b.knttot, "kstop(i,j)");
        }
}

}  // namespace qv
