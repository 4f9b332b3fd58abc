// Tile ranges and the per-tile count of transparent objects.
#include "scene/tile_counts.h"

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
