// One tile of the pixel loop: every pixel searched and shaded into the
// context's tile buffers.  Reads the run state only.
#pragma once

#include "draw/draw_context.h"

namespace qv {

void draw_tile(const RunState& st, DrawContext& ctx, int ix, int iy);

}  // namespace qv
