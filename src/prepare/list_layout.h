// The part that the tile and the shadow binning passes share: the counts
// of a grid from the tiles each object reaches, and from the counts and
// the objects in increasing key order, one flat list per tile, filled in
// decreasing key order so that every list comes out nearest first.  Each
// pass names its own grid, arrays and messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/growable.h"
#include "prepare/binning.h"
#include "scene/stop_messages.h"

namespace qv {

class Watermark;
class Sink;
struct SceneState;

struct ListGrid {
    int ncol, nrow;                // tile (i, j) is element (j - 1) * ncol + i - 1
    const Grow<int32_t>& count;    // objects per tile, counted at input
    Grow<int32_t>& start;          // first position of each tile's list
    Grow<int32_t>& stop;           // last position of each tile's list
    Grow<int32_t>& list;           // the lists, 1-based positions; grown to fit
    const Grow<int32_t>& offset;   // the objects' first entries in the view the keys came from
    int used;                      // entries in use in that view
    const char* total_name;        // the verbose line's words before the total
    const char* capacity_name;     // and before the capacity
    const stop::ListMessages& msg;  // the pass's fatal checks
};

// The order of increasing key (order_by_key) into index[1..nobj], and
// beside it, on a thread of its own when threads > 1, make_spans (when
// given) to fill span[1..nobj], then 1 added to the count of every tile of
// those spans (ilo 0: none) on a grid of ncol tiles a row; then, on that
// thread, follow with the sort's progress (how many of the largest keys
// have their place).
void sort_and_count(int nobj, const float* key, int32_t* index, Grow<int32_t>& count, int ncol, const TileSpan* span,
                    int threads, const std::function<void()>& make_spans,
                    const std::function<void(Watermark&)>& follow = {});

// Whether the fill follows the sort (lay_out_lists_following, given to
// sort_and_count) rather than running after it on bands of rows: with a
// thread to spare, and where the heap sort, which finds the largest keys
// first, is the sort.
bool fill_follows_sort(int nobj, int threads);

// Lays out and fills the lists; zindex[1..nobj] is the order of increasing
// key, span[n] the tiles object n reaches.  Returns the total length.
int64_t lay_out_lists(SceneState& st, const ListGrid& g, int nobj, const int32_t* zindex, const TileSpan* span);
// The same, reporting on err with the verbose line when verbose, on
// threads threads.
int64_t lay_out_lists(Sink& err, bool verbose, int threads, const ListGrid& g, int nobj, const int32_t* zindex,
                      const TileSpan* span);
// The same lists, filled on the calling thread as the sort makes zindex
// final, from the top; lists of many entries after the sort, on bands.
int64_t lay_out_lists_following(Sink& err, bool verbose, int threads, const ListGrid& g, int nobj,
                                const int32_t* zindex, const TileSpan* span, Watermark& sorted);

}  // namespace qv
