// The pixel loop: every tile drawn (on the worker threads), reduced into
// its strip, and the strips' rows handed on in image order; and the
// shadow-range warnings at the end of the run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/parallel.h"
#include "draw/draw_context.h"
#include "draw/strip.h"

namespace qv {

// Takes one output row: red, green, blue and alpha planes of the
// picture's width.
using RowOut = std::function<void(const int16_t* r, const int16_t* g, const int16_t* b, const int16_t* a)>;

// The visibility search of one pixel centre (xp, yp) over the candidates
// kshort[k1..k2] of its tile into the context's layer record, packing
// them into the context as the walks first reach them (npack 0 for a new
// tile).
void search_pixel(const SceneState& st, DrawContext& ctx, int k1, int k2, float xp, float yp);

// Draws tile (ix, iy) into the context's tile buffers.
void draw_tile(const SceneState& st, DrawContext& ctx, int ix, int iy);

// The drawing contexts of the workers and the ring of strips, allocated
// and touched before drawing.
struct DrawWorkspace {
    std::vector<std::unique_ptr<DrawContext>> contexts;  // one per worker
    std::vector<std::unique_ptr<Strip>> strips;
    // False when the memory cannot be had.
    bool make(int nthreads, const Raster& r);
};

// Draws every tile on the threads the options ask for; the rows go to
// row_out, at most outhgt of them.  With after, the drawing's own memory
// is freed by it.
void pixel_loop(const SceneState& st, DrawState& ds, const RowOut& row_out, Releaser* after = nullptr);

// The same with a workspace made beforehand, one worker per context.
void draw_all(const SceneState& st, DrawWorkspace& ws, DrawState& ds, const RowOut& row_out);

// The end-of-run lines about shadow tiles beyond the shadow raster.
void shadow_warnings(const DrawState& ds, Sink& err);

}  // namespace qv
