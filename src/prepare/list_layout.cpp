// Layout and fill of the candidate lists of one grid, with every
// consistency check before anything is written.
#include "prepare/list_layout.h"

#include "scene/scene_state.h"

namespace qv {

int64_t lay_out_lists(SceneState& st, const ListGrid& g, int nobj, const int32_t* zindex, const TileSpan* span) {
    auto index = [&g](int i, int j) { return static_cast<size_t>(j - 1) * static_cast<size_t>(g.ncol) + (i - 1); };
    // Layout from the counts; summed wide so that no count can wrap.
    int64_t total = 0;
    for (int j = 1; j <= g.nrow; ++j)
        for (int i = 1; i <= g.ncol; ++i) total += g.count[index(i, j)];
    // Positions are 32-bit; the lists grow to hold them all.
    const bool fits = total < INT32_MAX && g.list.fit(static_cast<size_t>(total) + 1);
    if (st.verbose())
        FreeLine(st.err).text(g.total_name).integer(total).text(g.capacity_name).integer(static_cast<long>(g.list.size()) - 1);
    assert_that(st, fits, g.overflow);
    int64_t k = 0;
    for (int j = 1; j <= g.nrow; ++j)
        for (int i = 1; i <= g.ncol; ++i) {
            g.start[index(i, j)] = static_cast<int32_t>(k + 1);
            g.stop[index(i, j)] = static_cast<int32_t>(k);
            k += g.count[index(i, j)];
        }
    assert_that(st, k == total, g.sum_check);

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
                const size_t q = index(i, j);
                // A list that would outgrow its count never writes past it.
                assert_that(st, g.stop[q] - g.start[q] + 1 < g.count[q], g.count_check);
                g.stop[q] += 1;
                g.list[static_cast<size_t>(g.stop[q])] = ind;
            }
    }

    for (int j = 1; j <= g.nrow; ++j)
        for (int i = 1; i <= g.ncol; ++i) {
            const size_t q = index(i, j);
            assert_that(st, g.stop[q] - g.start[q] == g.count[q] - 1, g.count_check);
            assert_that(st, g.start[q] > 0 && g.start[q] <= total + 1, g.start_check);
            assert_that(st, g.stop[q] >= 0 && g.stop[q] <= total, g.stop_check);
        }
    return total;
}

}  // namespace qv
