// The tile-range rule, and the count of transparent objects per image
// tile that the record handlers add as each one is stored.  Binning derives
// the ranges, and from them the counts of all objects, with the same rule
// from the same extents, so both see the same four integers.
#pragma once

#include "core/rounding.h"
#include "scene/lists.h"
#include "scene/settings.h"
#include "scene/solids.h"

namespace qv {

struct TileRange {
    int ilo, ihi, jlo, jhi;
};

// The tiles that the extent [xlo, xhi] x [ylo, yhi] (pixels) reaches on a
// grid of ncol x nrow tiles of npx x npy pixels; false when none.
bool tile_range(float xlo, float xhi, float ylo, float yhi, int npx, int npy, int ncol, int nrow, TileRange& r);
inline bool tile_range(const Extent& e, int npx, int npy, int ncol, int nrow, TileRange& r) {
    return tile_range(e.xlo, e.xhi, e.ylo, e.yhi, npx, npy, ncol, nrow, r);
}

// The light view's tile index of coordinate v on tiles of n pixels, from 1
// at v = 0, rounded down (so 0 and below left of the first tile), held
// within +-1e9.
inline int shadow_tile(float v, int n) {
    const float f = v / static_cast<float>(n) + 1.0f;
    if (!(f > -1.0e9f)) return -1000000000;
    if (f > 1.0e9f) return 1000000000;
    return floor_int(f);
}
// The shadow tiles of g that the light-view extent e reaches, in the
// grid's own numbering from 1; false when none.  On the grid as it starts
// the same tiles as tile_range.
bool shadow_tile_range(const Extent& e, int npx, int npy, const ShadowGrid& g, TileRange& r);

// ktrans += 1 over the image tiles reached, for an object stored
// transparent (curtrans).
void transparent_census(const Raster& r, Lists& l, const Extent& e);

}  // namespace qv
