// Layout and fill of the candidate lists of one grid, with every
// consistency check before anything is written.
#include "prepare/list_layout.h"

#include "scene/scene_state.h"

namespace qv {

int lay_out_lists(SceneState& st, const ListGrid& g, int nobj, const int32_t* zindex, const TileSpan* span) {
    // Layout from the counts; summed wide so that no count can wrap.
    int64_t total = 0;
    for (int j = 1; j <= g.nrow; ++j)
        for (int i = 1; i <= g.ncol; ++i) total += g.count[g.index(i, j)];
    if (st.verbose()) FreeLine(st.err).text(g.total_name).integer(total).text(g.capacity_name).integer(g.capacity);
    assert_that(st, total <= g.capacity, g.overflow);
    const int ntot = static_cast<int>(total);
    int k = 0;
    for (int j = 1; j <= g.nrow; ++j)
        for (int i = 1; i <= g.ncol; ++i) {
            g.start[g.index(i, j)] = k + 1;
            g.stop[g.index(i, j)] = k;
            k += g.count[g.index(i, j)];
        }
    assert_that(st, k == ntot, g.sum_check);

    // Fill in decreasing key order, so every list comes out sorted.
    for (int m = 1; m <= nobj; ++m) {
        const int ind = zindex[nobj - m + 1];
        assert_that(st, ind >= 1, g.index_low);
        assert_that(st, ind <= nobj, g.index_high);
        const int kd = g.offset[static_cast<size_t>(ind)];
        assert_that(st, kd >= 0, g.offset_low);
        assert_that(st, kd <= g.used, g.offset_high);
        const TileSpan tr = span[static_cast<size_t>(ind)];
        if (tr.ilo == 0) continue;
        for (int j = tr.jlo; j <= tr.jhi; ++j)
            for (int i = tr.ilo; i <= tr.ihi; ++i) {
                const size_t q = g.index(i, j);
                // A list that would outgrow its count never writes past it.
                assert_that(st, g.stop[q] - g.start[q] + 1 < g.count[q], g.count_check);
                g.stop[q] += 1;
                g.list[static_cast<size_t>(g.stop[q])] = ind;
            }
    }

    for (int j = 1; j <= g.nrow; ++j)
        for (int i = 1; i <= g.ncol; ++i) {
            const size_t q = g.index(i, j);
            assert_that(st, g.stop[q] - g.start[q] == g.count[q] - 1, g.count_check);
            assert_that(st, g.start[q] > 0 && g.start[q] <= ntot + 1, g.start_check);
            assert_that(st, g.stop[q] >= 0 && g.stop[q] <= ntot, g.stop_check);
        }
    return ntot;
}

}  // namespace qv
