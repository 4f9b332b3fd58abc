// Shading of one pixel after its visibility search: its surface layers
// lit and shadowed, composited front to back, and fogged.
#pragma once

#include "draw/draw_context.h"

namespace qv {

// Fog over a colour at fz behind the fog's front.
void fog(const SceneState& st, float* px, float fz);

// Writes tilebuf and alphabuf of pixel (i, j), centre (xp, yp), from its
// layer record t; a background pixel only gets the final fog.
void shade_pixel(const SceneState& st, DrawContext& ctx, const Layers& t, int i, int j, float xp, float yp);

// shade_pixel of the row's pixels (l + 1, j), centres (xs[l], yp), from
// t[l] for l < n, in a tile without transparent objects: their shadow
// tests made together.  xs is read in whole fours of lanes.
void shade_row(const SceneState& st, DrawContext& ctx, const Layers* t, int n, int j, const float* xs, float yp);

}  // namespace qv
