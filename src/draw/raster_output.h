// From a finished tile to output rows: the reduction of the drawn pixels by
// the anti-aliasing scheme, the conversion to 8-bit values in the strip
// buffer, and the hand-over of the strip's rows to the image writer.
#pragma once

#include <cstdint>

#include "draw/draw_context.h"
#include "draw/pixel_loop.h"
#include "draw/strip.h"

namespace qv {

// Output value of a linear intensity: 256 sqrt(v) truncated, in 0..255.
int out_value(float v);
// out_value of four intensities side by side, as the strip takes them.
void out_values4(const float v[4], int32_t o[4]);
// Output value of a coverage: 255 a truncated, in 0..255.
int alpha_value(float a);

// Reduces the tile in column ix into the strip's columns of that tile.
void reduce_tile(const SceneState& st, const DrawContext& ctx, int ix, Strip& ds);

// Passes the strip's rows on, dropping those beyond outhgt.
void flush_strip(const SceneState& st, const Strip& strip, DrawState& ds, const RowOut& row_out);

}  // namespace qv
