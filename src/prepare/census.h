// The tile-range rule, the image-space and light-view extents of the
// stored solids, and the two counting operations that the object handlers
// call for every stored object.  Binning derives its ranges from the same
// extents and the same rule, so both see the same four integers.
#pragma once

namespace qv {

struct RunState;

struct TileRange {
    int ilo, ihi, jlo, jhi;
};

// The tiles that the extent [xlo, xhi] x [ylo, yhi] (pixels) reaches on a
// grid of ncol x nrow tiles of npx x npy pixels; false when none.
bool tile_range(float xlo, float xhi, float ylo, float yhi, int npx, int npy, int ncol, int nrow, TileRange& r);

struct Extent {
    float xlo, xhi, ylo, yhi;
};

// Extent of a triangle (1), sphere (2), cylinder (3) or quadric (14) from
// its stored detail entries d (entry 1 at d[0]); false for other types.
bool image_extent(int type, const float* d, Extent& e);
// The same from its sdtail entries (the light's view).
bool shadow_extent(int type, const float* sd, Extent& e);

// kount += 1 and ktrans += curtrans over the image tiles reached.
void census(RunState& st, float xlo, float xhi, float ylo, float yhi);
inline void census(RunState& st, const Extent& e) { census(st, e.xlo, e.xhi, e.ylo, e.yhi); }
// mount += 1 over the shadow tiles reached.
void shadow_census(RunState& st, float xlo, float xhi, float ylo, float yhi);
inline void shadow_census(RunState& st, const Extent& e) { shadow_census(st, e.xlo, e.xhi, e.ylo, e.yhi); }

}  // namespace qv
