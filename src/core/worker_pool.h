// A pool of worker threads for a grid of tiles: tiles are handed out in
// image order, each worker draws with its own context into the strip slot
// of its tile's row, and the calling thread passes finished strips on in
// image order.  What a tile and a strip are is the caller's business; the
// order of everything passed on is the same for every thread count.
#pragma once

#include <functional>

namespace qv {

// A failed check while drawing one tile.  The pool stops handing out
// tiles, passes on the strips of the rows before it, and rethrows the
// earliest tile's fault on the calling thread.
struct TileFault {
    const char* msg;
};

// Draws tile (ix, iy), 1-based, with worker's context into strip slot.
using DrawOneTile = std::function<void(int worker, int slot, int ix, int iy)>;
// Passes on the finished strip in slot, of tile row iy (calling thread only).
using PassStrip = std::function<void(int slot, int iy)>;

// Strip slots that nthreads workers need for a grid of nty rows.
int strip_slots(int nthreads, int nty);

// Draws every tile of the ntx x nty grid with nthreads workers and
// strip_slots(nthreads, nty) slots.  With one worker everything runs on
// the calling thread; workers that cannot be started leave their share to
// the ones that did (startable >= 0 lets only that many start, for tests).
// progress(row) is called after each strip.
void draw_tiles(int nthreads, int ntx, int nty, const DrawOneTile& draw, const PassStrip& pass,
                const std::function<void(int)>& progress, int startable = -1);

// Worker threads to use: the requested number, else the processors this
// process may run on.
int drawing_threads(int requested);

// Threads for the work around the drawing (converting input, binning): as
// many as requested, but no more than the processors this process may run
// on, which is all that can help.
int helper_threads(int requested);

}  // namespace qv
