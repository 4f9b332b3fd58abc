// What the records read so far have set for the rest of the scene: the
// scene bounds, the depth range, the global clipping limits and the
// isolation mode; and the fog settings.
#pragma once

namespace qv {

struct SceneLimits {
    // Scene bounds: the least and greatest scene coordinates read.
    float xmin = 1.0e37f, ymin = 1.0e37f, zmin = 1.0e37f;
    float xmax = -1.0e37f, ymax = -1.0e37f, zmax = -1.0e37f;
    float zlo = 1.0e37f, zhi = -1.0e37f;  // image-space depth range
    float frontclip = 1.0e37f;  // image depth beyond which (nearer) solids are rejected
    float backclip = 0;         // image depth below which (farther) they are rejected
    int isolation = 0;  // 0 view transform, 1 view coordinates given, 2 the same scaled to the raster
};

struct Fog {
    int fogtype = -1;  // -1 none, 0 linear, 1 exponential
    float fogfront = 0;  // front limit as a fraction of the front clipping depth, 0 = zhi
    float fogback = 0;   // back limit as a fraction of the back clipping depth, 0 = zlo
    float fogden = 0;    // its density
    float fogbackz = 0;  // the back limit as an image depth, fixed at the end of input
    float fogfrontz = 0;  // the front limit as an image depth, the same
    float fogrgb[3] = {0, 0, 0};  // the fog's colour: the background's
};

}  // namespace qv
