// The shadow test: whether the principal light reaches a surface point,
// looked up in the light's view.
#pragma once

#include <cmath>
#include <cstdint>

#include "draw/draw_context.h"

namespace qv {

enum class Cast { stop, skip, accept };

// The surface of a caster (kind, flag word, entries w in a view where a
// greater z lies nearer the light or sky) nearest the light on the line
// through (X, Y), against the best depth ztop so far: stop (nothing further
// in the nearest-first order can rise above ztop), skip, or accept with its
// depth zs.  scale is the picture's, for quadrics.
Cast caster_depth(Kind kind, int flag, const float* w, float scale, float X, float Y, float ztop, float& zs);

// caster_depth of a sphere (centre w[0..2], radius w[3]), which the sky
// views meet by the million.
inline Cast sphere_depth(const float* w, float X, float Y, float ztop, float& zs) {
    const float r = w[3];
    if (w[2] + r < ztop) return Cast::stop;
    const float dx = X - w[0], dy = Y - w[1];
    const float d2 = dx * dx + dy * dy;
    if (r * r <= d2) return Cast::skip;
    zs = w[2] + std::sqrt(r * r - d2);
    return ztop >= zs ? Cast::skip : Cast::accept;
}

// True when the image-space point (xp, yp, zp) of object self lies in the
// shadow of another object.  Points outside the shadow grid are lit; where
// the grid could not grow to hold every caster they raise the context's
// nsxover or nsyover.  With walk false the casters are not searched (false
// is returned), but the point's place in the grid is found for the warnings.
bool shadowed(const SceneState& st, DrawContext& ctx, float xp, float yp, float zp, int self, bool walk = true);

// shadowed of the points (xs[l], yp, zp[l]) of objects self[l] for the
// lanes l < n <= MAXNPX whose bit is set in ask, walk from the bits of
// walk; the bits of the lanes in shadow.  xs and zp are read in whole
// fours of lanes.  Points in one shadow tile walk its casters together.
uint32_t shadowed_row(const SceneState& st, DrawContext& ctx, const float* xs, int n, float yp, const float* zp,
                      const int* self, uint32_t ask, uint32_t walk);

}  // namespace qv
