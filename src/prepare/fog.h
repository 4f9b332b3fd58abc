// The fog fraction of a depth distance, for the shading of every pixel.
// Reads the fog settings fixed at the end of input; writes nothing.
#pragma once

#include <cmath>

#include "scene/limits.h"

namespace qv {

struct SceneState;

// Fog weight in 0..1 for a distance d in image-space z units: linear
// (fogtype 0) or exponential (1) over the fog range, 0 without fog.
inline float foggy(const Fog& fc, float d) {
    float f;
    if (fc.fogtype == 0)
        f = fc.fogden * d / (fc.fogfrontz - fc.fogbackz);
    else if (fc.fogtype == 1)
        f = 1 - std::exp(-fc.fogden * d / (fc.fogfrontz - fc.fogbackz));
    else
        f = 0;
    // A fog range of no depth gives 0/0 at its own limit: no fog there.
    if (!(f >= 0)) f = 0;
    if (f > 1) f = 1;
    return f;
}

// End of input: fixes the fog limits from the depth range and the
// clipping limits, and prints them (only when fog is on).
void fog_limits(SceneState& st);

}  // namespace qv
