// Drawing the tiles on a pool of worker threads: tiles are handed out in
// image order, each worker draws into its own context and into the strip
// of its tile's row, and the calling thread passes finished strips on in
// image order.  Output is the same for every thread count.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "draw/draw_context.h"

namespace qv {

// Draws tile (ix, iy) with the given context into the strip of its row.
using DrawOneTile = std::function<void(DrawContext& ctx, Strip& strip, int ix, int iy)>;
// Passes on the finished strip of tile row iy (calling thread only).
using PassStrip = std::function<void(const Strip& strip, int iy)>;

struct TilePool {
    std::vector<std::unique_ptr<DrawContext>> contexts;  // one per worker
    std::vector<std::unique_ptr<Strip>> strips;           // ring of strips, one per row in flight
    int startable = 1 << 30;  // tests: workers that can be started before the system refuses
};

// Contexts and strips for nthreads workers, allocated and touched once.
// False when the memory cannot be had.
bool make_tile_pool(TilePool& pool, int nthreads, int nty);

// Draws every tile of the ntx x nty grid.  With one worker, or when no
// worker thread can be started, everything runs on the calling thread; with
// fewer workers started than asked for, those draw every tile.  A DrawFault
// of one tile ends the drawing after the strips of the rows before it were
// passed on, as when tiles are drawn one after the other; it is rethrown on
// the calling thread.  progress(row) is called after each strip.
void draw_tiles(TilePool& pool, int ntx, int nty, const DrawOneTile& draw, const PassStrip& pass,
                const std::function<void(int)>& progress);

// Worker threads to use: the "-threads" value, else the processors this
// process may run on.
int drawing_threads(int requested);

}  // namespace qv
