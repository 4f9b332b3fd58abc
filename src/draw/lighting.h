// Shading of one surface layer at one pixel: its colour, the orientation
// of its normal, the lighting model with materials, its opacity, and the
// glow lights.
#pragma once

#include "draw/draw_context.h"

namespace qv {

struct SkyMaps;

// The surface being shaded: object n at depth zp with the (unnormalised)
// normal N and its interpolation weights; layer 0 is the nearest.
struct Surface {
    int n = 0;
    float zp = 0;
    float N[3] = {0, 0, 0};
    Weights w;
    int layer = 0;
    const SkyMaps* sky = nullptr;  // with ambient occlusion: V scales the ambient term
};

struct Shade {
    float lit[3];   // colour where the principal light reaches
    float shad[3];  // colour in shadow
    float o;        // opacity
};

void shade_surface(const SceneState& st, const Surface& s, float xp, float yp, Shade& out);

// Whether shade_plain4 can shade s: a solid of its own colour, without a
// material, vertex colours or clarities, ambient occlusion or glows.
bool plain_surface(const SceneState& st, const Surface& s);

// shade_surface of four plain surfaces side by side, the same values.
void shade_plain4(const SceneState& st, const Surface* const sf[4], Shade* const out[4]);

// x to an integer power by repeated squaring; x^0 = 1, x^-p = (1/x)^p.
float ipow(float x, int p);

// A real value truncated toward zero to an integer, clamped to the
// integer range (0 for not a number).
int trunc_int(float v);

}  // namespace qv
