// The shadow test: whether the principal light reaches a surface point,
// looked up in the light's view.
#pragma once

#include "draw/draw_context.h"

namespace qv {

// True when the image-space point (xp, yp, zp) of object self lies in the
// shadow of another object.  Points outside the shadow grid are lit; where
// the grid could not grow to hold every caster they raise the context's
// nsxover or nsyover.
bool shadowed(const SceneState& st, DrawContext& ctx, float xp, float yp, float zp, int self);

}  // namespace qv
