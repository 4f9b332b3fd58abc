// The tile-range rule and the two counting operations that the object
// handlers call for every stored object.
#pragma once

namespace qv {

struct RunState;

struct TileRange {
    int ilo, ihi, jlo, jhi;
};

// The tiles that the extent [xlo, xhi] x [ylo, yhi] (pixels) reaches on a
// grid of ncol x nrow tiles of npx x npy pixels; false when none.
bool tile_range(float xlo, float xhi, float ylo, float yhi, int npx, int npy, int ncol, int nrow, TileRange& r);

// kount += 1 and ktrans += curtrans over the image tiles reached.
void census(RunState& st, float xlo, float xhi, float ylo, float yhi);
// mount += 1 over the shadow tiles reached.
void shadow_census(RunState& st, float xlo, float xhi, float ylo, float yhi);

}  // namespace qv
