// Tile ranges and per-tile counts.  The binning passes re-derive the same
// ranges with the same rule, so both must see the same four integers.
#include "prepare/census.h"

#include "driver/run_state.h"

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

namespace {

inline float min2(float a, float b) { return b < a ? b : a; }
inline float max2(float a, float b) { return b > a ? b : a; }

// Triangle vertices at v[0..8], spheres and quadrics centre v[0..2] and
// radius v[3], cylinders ends v[0..2], v[4..6] with radii v[3], v[7]: the
// same layout in both views.
bool extent(int type, const float* v, Extent& e) {
    switch (type) {
        case 1:
            e.xlo = min2(min2(v[0], v[3]), v[6]);
            e.xhi = max2(max2(v[0], v[3]), v[6]);
            e.ylo = min2(min2(v[1], v[4]), v[7]);
            e.yhi = max2(max2(v[1], v[4]), v[7]);
            return true;
        case 2:
        case 14:
            e.xlo = v[0] - v[3];
            e.xhi = v[0] + v[3];
            e.ylo = v[1] - v[3];
            e.yhi = v[1] + v[3];
            return true;
        case 3:
            e.xlo = min2(v[0] - v[3], v[4] - v[7]);
            e.xhi = max2(v[0] + v[3], v[4] + v[7]);
            e.ylo = min2(v[1] - v[3], v[5] - v[7]);
            e.yhi = max2(v[1] + v[3], v[5] + v[7]);
            return true;
        default:
            return false;
    }
}

}  // namespace

bool image_extent(int type, const float* d, Extent& e) { return extent(type, d, e); }
bool shadow_extent(int type, const float* sd, Extent& e) { return extent(type, sd, e); }

void census(RunState& st, float xlo, float xhi, float ylo, float yhi) {
    TileRange t;
    if (!tile_range(xlo, xhi, ylo, yhi, st.raster.npx, st.raster.npy, st.raster.ntx, st.raster.nty, t)) return;
    Lists& l = st.lists;
    for (int j = t.jlo; j <= t.jhi; ++j)
        for (int i = t.ilo; i <= t.ihi; ++i) {
            l.kount[Lists::k(i, j)] += 1;
            l.ktrans[Lists::k(i, j)] += l.curtrans;
        }
}

void shadow_census(RunState& st, float xlo, float xhi, float ylo, float yhi) {
    TileRange t;
    if (!tile_range(xlo, xhi, ylo, yhi, st.raster.npx, st.raster.npy, NSXMAX, NSYMAX, t)) return;
    Lists& l = st.lists;
    for (int j = t.jlo; j <= t.jhi; ++j)
        for (int i = t.ilo; i <= t.ihi; ++i) l.mount[Lists::m(i, j)] += 1;
}

}  // namespace qv
