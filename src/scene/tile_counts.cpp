// Tile ranges and the per-tile count of transparent objects.
#include "scene/tile_counts.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Integer part toward zero; values far outside the grid are clamped first,
// which changes no answer of the rule below.
int trunc_index(float v) {
    if (!(v > -1.0e9f)) return -1000000000;  // also NaN: reaches nothing
    if (v > 1.0e9f) return 1000000000;
    return static_cast<int>(v);
}

}  // namespace

bool shadow_tile_range(const Extent& e, int npx, int npy, const ShadowGrid& g, TileRange& r) {
    // Below the first tile the index is rounded down: where the grid
    // starts at 1 this is the tile rule, clipped to the grid.
    r.ilo = std::max(shadow_tile(e.xlo, npx), g.i0);
    r.ihi = std::min(shadow_tile(e.xhi, npx), g.i0 + g.ncol - 1);
    r.jlo = std::max(shadow_tile(e.ylo, npy), g.j0);
    r.jhi = std::min(shadow_tile(e.yhi, npy), g.j0 + g.nrow - 1);
    if (r.ilo > r.ihi || r.jlo > r.jhi) return false;
    r.ilo -= g.i0 - 1, r.ihi -= g.i0 - 1;
    r.jlo -= g.j0 - 1, r.jhi -= g.j0 - 1;
    return true;
}

bool tile_range(float xlo, float xhi, float ylo, float yhi, int npx, int npy, int ncol, int nrow, TileRange& r) {
    float fx = static_cast<float>(npx), fy = static_cast<float>(npy);
    r.ilo = trunc_index(xlo / fx + 1.0f);
    r.ihi = trunc_index(xhi / fx + 1.0f);
    r.jlo = trunc_index(ylo / fy + 1.0f);
    r.jhi = trunc_index(yhi / fy + 1.0f);
    if (r.ilo <= 0) r.ilo = 1;
    if (r.ilo > ncol || r.ihi <= 0) return false;
    if (r.ihi > ncol) r.ihi = ncol;
    if (r.jlo <= 0) r.jlo = 1;
    if (r.jlo > nrow || r.jhi <= 0) return false;
    if (r.jhi > nrow) r.jhi = nrow;
    return r.ilo <= r.ihi && r.jlo <= r.jhi;
}

void transparent_census(const Raster& r, Lists& l, const Extent& e) {
    TileRange t;
    if (!tile_range(e, r.npx, r.npy, r.ntx, r.nty, t)) return;
    for (int j = t.jlo; j <= t.jhi; ++j)
        for (int i = t.ilo; i <= t.ihi; ++i) l.ktrans[l.k(i, j)] += 1;
}

}  // namespace qv
