// Silhouette lines: a line of the asked width wherever the nearest surface
// changes from one object to another and its depth jumps by more than a
// share of the scene's depth range, and between every object and the
// background.  (A sphere's own steep rim is no edge.)  Drawn into each tile's
// drawn pixels before they are reduced, so that the lines are smoothed
// like the rest of the picture; the depths a tile's lines need from beyond
// its edges are found with the neighbouring tiles' own lists, so tiles,
// strips and posters meet without seams.
#pragma once

#include <cmath>

#include "draw/draw_context.h"

namespace qv {

// The depth range's share that makes a jump.
constexpr float SILJUMP = 0.03f;

// Records the nearest depth of tile pixel (i, j) from its layer record t.
inline void note_depth(DrawContext& ctx, const Layers& t, int i, int j) {
    const int q = DrawContext::zp(i, j);
    ctx.zbuf[q] = t.ilayer[0] != 0 ? t.zlayer[0] : -INFINITY;
    ctx.zobj[q] = t.ilayer[0];
}

// The jump: SILJUMP of the depth range of the solids, their radii taken in.
float silhouette_jump(const SceneState& st);

// Draws the lines over tile (ix, iy), whose own depths note_depth holds
// (or, with nothing in the tile, none: all background).
void outline_tile(const SceneState& st, DrawContext& ctx, int ix, int iy, bool empty);

}  // namespace qv
