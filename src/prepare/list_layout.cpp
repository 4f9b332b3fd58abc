// Counts, layout and fill of the candidate lists of one grid, with every
// consistency check before anything is written.  The counts are made
// beside the sort of the keys.  The fill either follows the sort, on the
// thread that counted, taking the objects as the sort finds them (the
// largest keys first, the order of the fill), or runs after it on bands of
// tile rows side by side, each band taking the objects in the same order
// and writing only its own tiles: either way the lists are those of one
// pass.
#include "prepare/list_layout.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "core/parallel.h"
#include "core/worker_pool.h"
#include "prepare/heap_sort.h"
#include "scene/scene_state.h"

namespace qv {

void sort_and_count(int nobj, const float* key, int32_t* index, Grow<int32_t>& count, int ncol, const TileSpan* span,
                    int threads, const std::function<void()>& make_spans,
                    const std::function<void(Watermark&)>& follow) {
    // The spans and the counts take a fraction of the sort's time: they
    // cost nothing beside it, and neither does what follows them.  The
    // sort goes to the first thread at hand: the other may still have to
    // wake.
    Watermark sorted;
    std::atomic<int> arrived{0};
    parallel_for(threads > 1 ? 2 : 1, 2, [&](int64_t lo, int64_t hi, int) {
        for (int64_t part = lo; part < hi; ++part) {
            if (arrived.fetch_add(1) == 0) {
                try {
                    order_by_key(nobj, key, index, MAXOBJ, threads, follow ? &sorted : nullptr);
                } catch (...) {
                    sorted.give_up();
                    throw;
                }
                continue;
            }
            if (make_spans) make_spans();
            for (int n = 1; n <= nobj; ++n) {
                const TileSpan t = span[static_cast<size_t>(n)];
                if (t.ilo == 0) continue;
                for (int j = t.jlo; j <= t.jhi; ++j) {
                    int32_t* row = &count[static_cast<size_t>(j - 1) * static_cast<size_t>(ncol)];
                    for (int i = t.ilo; i <= t.ihi; ++i) row[i - 1] += 1;
                }
            }
            if (follow) follow(sorted);
        }
    });
}

bool fill_follows_sort(int nobj, int threads) { return threads > 1 && nobj <= MAXOBJ; }

namespace {

size_t tile_at(const ListGrid& g, int i, int j) {
    return static_cast<size_t>(j - 1) * static_cast<size_t>(g.ncol) + static_cast<size_t>(i - 1);
}

// Layout from the counts: every list's start and (empty) stop; the total.
int64_t lay_out(Sink& err, bool verbose, const ListGrid& g) {
    // Summed wide so that no count can wrap.
    int64_t total = 0;
    for (int j = 1; j <= g.nrow; ++j)
        for (int i = 1; i <= g.ncol; ++i) total += g.count[tile_at(g, i, j)];
    // Positions are 32-bit; the lists grow to hold them all.
    const bool fits = total < INT32_MAX && g.list.fit(static_cast<size_t>(total) + 1);
    if (verbose)
        FreeLine(err).text(g.total_name).integer(total).text(g.capacity_name).integer(static_cast<long>(g.list.size()) - 1);
    assert_that(err, fits, g.msg.overflow);
    int64_t k = 0;
    for (int j = 1; j <= g.nrow; ++j)
        for (int i = 1; i <= g.ncol; ++i) {
            const size_t q = tile_at(g, i, j);
            g.start[q] = static_cast<int32_t>(k + 1);
            g.stop[q] = static_cast<int32_t>(k);
            k += g.count[q];
        }
    assert_that(err, k == total, g.msg.total);
    return total;
}

// The check of the object the fill takes in place m; null when it passes.
const char* order_fault(const ListGrid& g, int nobj, int ind) {
    if (ind < 1) return g.msg.object_low;
    if (ind > nobj) return g.msg.object_high;
    const int kd = g.offset[static_cast<size_t>(ind)];
    return kd < 0 ? g.msg.entries_low : kd > g.used ? g.msg.entries_high : nullptr;
}

// Object ind into the lists of its tiles in rows r0..r1; false, with
// nothing more written, where a list would outgrow its count.
bool enter(const ListGrid& g, const TileSpan& tr, int r0, int r1, int32_t ind) {
    const int ja = std::max<int>(tr.jlo, r0), jb = std::min<int>(tr.jhi, r1);
    for (int j = ja; j <= jb; ++j)
        for (int i = tr.ilo; i <= tr.ihi; ++i) {
            const size_t q = tile_at(g, i, j);
            if (!(g.stop[q] - g.start[q] + 1 < g.count[q])) return false;
            g.stop[q] += 1;
            g.list[static_cast<size_t>(g.stop[q])] = ind;
        }
    return true;
}

void check_lists(Sink& err, const ListGrid& g, int64_t total) {
    for (int j = 1; j <= g.nrow; ++j)
        for (int i = 1; i <= g.ncol; ++i) {
            const size_t q = tile_at(g, i, j);
            assert_that(err, g.stop[q] - g.start[q] == g.count[q] - 1, g.msg.count);
            assert_that(err, g.start[q] > 0 && g.start[q] <= total + 1, g.msg.start);
            assert_that(err, g.stop[q] >= 0 && g.stop[q] <= total, g.msg.stop);
        }
}

// The fill after the sort, on bands of rows side by side.
void fill_in_bands(Sink& err, int threads, const ListGrid& g, int nobj, const int32_t* zindex, const TileSpan* span,
                   int64_t total) {
    // The objects in fill order, decreasing key, with their tiles; the first
    // of them to fail a check ends the fill there.  Left unset: the pass
    // writes every entry the fill reads, on the threads that then touch its
    // pages first.
    std::unique_ptr<TileSpan[]> order(new TileSpan[static_cast<size_t>(nobj) + 1]);
    FirstFault first = over_objects(threads, nobj, [&](int m) -> const char* {
        const int ind = zindex[nobj - m + 1];
        const char* bad = order_fault(g, nobj, ind);
        if (!bad) order[static_cast<size_t>(m)] = span[static_cast<size_t>(ind)];
        return bad;
    });
    const int64_t last = std::min<int64_t>(nobj, first.at - 1);  // objects the fill takes

    // Fill in decreasing key order, so every list comes out sorted.  The
    // bands hold about the same number of entries: the objects gather in
    // the middle rows of a picture.
    const int bands = std::max(1, std::min(threads, g.nrow));
    std::vector<int> first_row(static_cast<size_t>(bands) + 1, g.nrow + 1);
    first_row[0] = 1;
    {
        int64_t upto = 0;
        int b = 1;
        for (int j = 1; j <= g.nrow && b < bands; ++j) {
            for (int i = 1; i <= g.ncol; ++i) upto += g.count[tile_at(g, i, j)];
            while (b < bands && upto * bands >= total * b) first_row[static_cast<size_t>(b++)] = j + 1;
        }
    }
    std::vector<FirstFault> overflows(static_cast<size_t>(bands));
    parallel_for(bands, bands, [&](int64_t, int64_t, int part) {
        const int r0 = first_row[static_cast<size_t>(part)], r1 = first_row[static_cast<size_t>(part) + 1] - 1;
        if (r0 > r1) return;
        for (int64_t m = 1; m <= last; ++m) {
            const TileSpan tr = order[static_cast<size_t>(m)];
            if (tr.ilo == 0 || tr.jhi < r0 || tr.jlo > r1) continue;
            if (!enter(g, tr, r0, r1, zindex[nobj - m + 1]))
                return overflows[static_cast<size_t>(part)].note(m, g.msg.count);
        }
    });
    for (const FirstFault& f : overflows) first.take(f);
    if (first.msg) assert_that(err, false, first.msg);
}

// The fill on this thread, taking the objects in fill order as the sort
// makes them final; the first to fail a check ends it there.  False when
// the sort failed (it reports).
bool fill_following(Sink& err, const ListGrid& g, int nobj, const int32_t* zindex, const TileSpan* span,
                    Watermark& sorted) {
    for (int64_t m = 1, ready = 0; m <= nobj; ++m) {
        if (m > ready && (ready = sorted.wait_past(m - 1)) < 0) return false;
        const int32_t ind = zindex[nobj - m + 1];
        if (const char* bad = order_fault(g, nobj, ind)) assert_that(err, false, bad);
        const TileSpan tr = span[static_cast<size_t>(ind)];
        if (tr.ilo != 0 && !enter(g, tr, 1, g.nrow, ind)) assert_that(err, false, g.msg.count);
    }
    return true;
}

}  // namespace

int64_t lay_out_lists(SceneState& st, const ListGrid& g, int nobj, const int32_t* zindex, const TileSpan* span) {
    return lay_out_lists(st.err, st.verbose(), st.threads.helpers, g, nobj, zindex, span);
}

int64_t lay_out_lists(Sink& err, bool verbose, int threads, const ListGrid& g, int nobj, const int32_t* zindex,
                      const TileSpan* span) {
    const int64_t total = lay_out(err, verbose, g);
    fill_in_bands(err, threads, g, nobj, zindex, span, total);
    check_lists(err, g, total);
    return total;
}

int64_t lay_out_lists_following(Sink& err, bool verbose, int threads, const ListGrid& g, int nobj,
                                const int32_t* zindex, const TileSpan* span, Watermark& sorted) {
    const int64_t total = lay_out(err, verbose, g);
    // One thread keeps up with the sort where the objects reach a few
    // tiles each; lists much longer than that (large objects, a picture
    // of many tiles) are filled after the sort, on bands.
    if (total > 4 * static_cast<int64_t>(nobj) + 65536) {
        if (sorted.wait_past(nobj - 1) < 0) return total;  // the sort failed: it reports
        fill_in_bands(err, threads, g, nobj, zindex, span, total);
    } else if (!fill_following(err, g, nobj, zindex, span, sorted)) {
        return total;
    }
    check_lists(err, g, total);
    return total;
}

}  // namespace qv
