// Everything one drawing worker needs for a tile: the tile buffers, the
// layer record of the current pixel (with the interpolation weights of its
// surfaces), the packed candidate lists and its own shadow-range maxima.
// A tile's drawing writes nothing else, so tiles can be drawn side by side.
#pragma once

#include "core/worker_pool.h"
#include "draw/candidates.h"
#include "scene/scene_state.h"

namespace qv {

struct SkyMaps;

constexpr int TILEPIX = MAXNPX * MAXNPY;
// Drawn pixels around a tile whose depths its silhouette lines may need.
constexpr int MAXRIM = 32;
constexpr int ZROW = MAXNPX + 2 * MAXRIM;

// Interpolation weights of a surface at the pixel: a and b on a triangle,
// the axial fraction t (in a) on a cylinder.
struct Weights {
    float a = 0, b = 0;
};

// The layer record: the nearest three surfaces of a pixel.  Slot 0 is the
// nearest; an empty slot has object 0 and depth backclip.
struct Layers {
    int ntransp = 0;  // the tile's transparency count; > 0 selects layered mode
    int ilayer[3] = {0, 0, 0};    // object of each slot, 0 = empty
    float zlayer[3] = {0, 0, 0};  // its image depth at the pixel
    float nlayer[3][3] = {};      // its normal there, x y z, not normalised
    Weights w[3];                 // its interpolation weights there
};

struct DrawContext {
    // tilebuf(c, i, j) is tilebuf[((j - 1) * MAXNPX + (i - 1)) * 3 + c - 1].
    float tilebuf[3 * TILEPIX];  // the drawn pixels' linear red, green, blue
    float alphabuf[TILEPIX];     // their opacity, 0 background .. 1 opaque, index px(i, j)
    Layers trans;                // the pixel being drawn
    Layers row[MAXNPX];          // the pixels of a row, drawn together
    Candidate cand[MAXPACK];  // the current tile's list, packed as far as walks have gone
    int npack = 0;            // entries of cand filled
    ShadowCache shadows;      // shadow tile lists packed for this worker
    int nsxover = 0;  // largest shadow-tile column met beyond the grid, 0 = none
    int nsyover = 0;  // largest shadow-tile row met beyond the grid, 0 = none
    const SkyMaps* sky = nullptr;  // the ambient occlusion's views, when asked for

    // With silhouettes: nearest depths of the tile and a rim around it,
    // zbuf[zp(i, j)] for i, j from 1 - MAXRIM to npx + MAXRIM.
    float zbuf[ZROW * (MAXNPY + 2 * MAXRIM)];
    int zobj[ZROW * (MAXNPY + 2 * MAXRIM)];  // the object seen there, 0 background
    float siljump = 0;  // the depth jump that makes an edge

    static int px(int i, int j) { return (j - 1) * MAXNPX + (i - 1); }
    static int zp(int i, int j) { return (j - 1 + MAXRIM) * ZROW + (i - 1 + MAXRIM); }
};

// A failed consistency check of the drawing code.  The pixel loop reports
// it, so that with tiles drawn side by side the earliest tile's fault is
// the one reported.
inline void draw_assert(bool ok, const char* msg) {
    if (!ok) throw TileFault{msg};
}

}  // namespace qv
