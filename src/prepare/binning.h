// Tile binning and shadow binning: every object given its depth key, all
// sorted by it, and one flat candidate list laid out per image tile and
// per shadow tile, nearest-reaching object first.  Reads the store; writes
// the tile counts and the lists.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "core/diagnostics.h"
#include "core/growable.h"
#include "scene/tile_counts.h"

namespace qv {

struct SceneState;
class Watermark;

// The tiles an object reaches, kept from the key pass for the fill; ilo 0
// when it reaches none.  Tiles are counted from 1 up to 65500 a side.
struct TileSpan {
    uint16_t ilo, ihi, jlo, jhi;
};

inline TileSpan to_span(const TileRange& r) {
    return TileSpan{static_cast<uint16_t>(r.ilo), static_cast<uint16_t>(r.ihi), static_cast<uint16_t>(r.jlo),
                    static_cast<uint16_t>(r.jhi)};
}

using SpanTable = Grow<TileSpan>;

// One span per object slot 1..n for the duration of a binning pass; an
// allocation failure, which the run reports, when it cannot be had.
void span_table(SpanTable& t, int n);

// The first check that failed in a pass over objects split into parts:
// the one of the lowest object, as a pass one by one would meet it.
struct FirstFault {
    int64_t at = INT64_MAX;
    const char* msg = nullptr;
    void note(int64_t i, const char* m) {
        if (i < at) {
            at = i;
            msg = m;
        }
    }
    void take(const FirstFault& o) { note(o.at, o.msg); }
};

// Runs f(i) for the objects 1..n on up to threads threads; f gives the
// message of a failed check or null.  Returns the first failure, as a
// pass one by one would meet it (a part stops at its own first).
FirstFault over_objects(int threads, int n, const std::function<const char*(int i)>& f);

// Threads for a pass that runs beside a sort many times its length (the
// spans): a few, leaving the others to the key pass that the other sort
// waits for.
inline int beside_sort(int threads) { return threads < 4 ? threads : 4; }

// The shadow pass's keys, order, spans and tile counts, worked out ahead
// on another thread while the tile pass runs; ok is false when that could
// not be done cleanly, and the shadow pass then works them out itself.
struct ShadowOrder {
    explicit ShadowOrder(MemoryCeiling* c) : key(c, 0), index(c, 0), span(c, 0), count(c, 0) {}
    Grow<float> key;
    Grow<int32_t> index;
    SpanTable span;
    Grow<int32_t> count;  // to be added to mount
    bool ok = false;
};

// The shadow lists as laid out ahead, with what the layout reported.
struct EarlyLists {
    StringSink said;
    bool done = false;
    std::exception_ptr fault;  // its stop, or the memory it could not have
    int64_t total = 0;
};

void tile_binning(SceneState& st);
// Reads the store and writes the order; with early, the lists are laid out
// as the sort goes where the fill can follow it (lay_out_shadow_early).
void presort_shadow(SceneState& st, ShadowOrder& order, EarlyLists* early = nullptr);
void shadow_binning(SceneState& st, ShadowOrder* order = nullptr);
// The shadow lists from the order, reported into e, where they fit in the
// memory they hold; false (nothing done) otherwise.  With sorted, while the
// sort of the order goes on.
bool lay_out_shadow_early(SceneState& st, ShadowOrder& order, EarlyLists& e, Watermark* sorted = nullptr);

// Both binning passes; with more than one thread the shadow keys are
// sorted beside the tile pass.  The result is that of the passes run one
// after the other.
void binning(SceneState& st);

}  // namespace qv
