// Shading of one pixel after its visibility search: its surface layers
// lit and shadowed, composited front to back, and fogged.
#pragma once

#include "draw/draw_context.h"

namespace qv {

// Fog over a colour at fz behind the fog's front.
void fog(const SceneState& st, float* px, float fz);

// Writes tilebuf and alphabuf of pixel (i, j), centre (xp, yp), from the
// context's layer record; a background pixel only gets the final fog.
void shade_pixel(const SceneState& st, DrawContext& ctx, int i, int j, float xp, float yp);

}  // namespace qv
