// What the records read so far have set for the rest of the scene: the
// scene bounds, the depth range, the global clipping limits and the
// isolation mode; and the fog settings.
#pragma once

namespace qv {

struct SceneLimits {
    float xmin = 1.0e37f, ymin = 1.0e37f, zmin = 1.0e37f;
    float xmax = -1.0e37f, ymax = -1.0e37f, zmax = -1.0e37f;
    float zlo = 1.0e37f, zhi = -1.0e37f;  // image-space depth range
    float frontclip = 1.0e37f;
    float backclip = 0;
    int isolation = 0;  // 0 view transform, 1 view coordinates given, 2 the same scaled to the raster
};

struct Fog {
    int fogtype = -1;  // -1 none, 0 linear, 1 exponential
    float fogfront = 0, fogback = 0, fogden = 0;
    float fogbackz = 0, fogfrontz = 0;
    float fogrgb[3] = {0, 0, 0};
};

}  // namespace qv
