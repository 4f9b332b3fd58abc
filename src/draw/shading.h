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

// shade_pixel of pixels (i + l, j), centres (xs[l], yp), from t[l] for l
// = 0..3, in a tile without transparent objects: their shadow tests made
// together.
void shade_row4(const SceneState& st, DrawContext& ctx, const Layers t[4], int i, int j, const float xs[4], float yp);

}  // namespace qv
