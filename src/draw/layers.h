// The layer routine rank: keeps, for a pixel in a tile with transparent
// objects, the nearest surface, the second one, and the nearest opaque one
// behind two transparent ones.
#pragma once

#include "draw/draw_context.h"

namespace qv {

// Empties the three slots.
inline void reset_layers(Layers& t, float backclip) {
    for (int s = 0; s < 3; ++s) {
        t.ilayer[s] = 0;
        t.zlayer[s] = backclip;
    }
}

// Offers the surface of object n at depth z (nearer than zlayer[2]) with
// normal N and weights w; returns zlayer[2] after the update, the depth a
// later candidate must exceed to matter.
float rank(const SceneState& st, Layers& t, int n, float z, const float N[3], const Weights& w);

}  // namespace qv
