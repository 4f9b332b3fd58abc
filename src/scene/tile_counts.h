// The tile-range rule and the two counting operations that the record
// handlers call for every stored solid.  Binning derives its ranges with
// the same rule from the same extents, so both see the same four integers.
#pragma once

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

// kount += 1 and ktrans += curtrans over the image tiles reached.
void census(const Raster& r, Lists& l, const Extent& e);
// mount += 1 over the shadow tiles reached.
void shadow_census(const Raster& r, Lists& l, const Extent& e);

}  // namespace qv
