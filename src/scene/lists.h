// Per-tile counts of the image and shadow grids (the transparent objects
// counted as they are stored, all objects at binning) and the flat
// candidate lists that binning builds from them.  The image grid is sized
// by the header; the lists grow with the scene.
#pragma once

#include <cstdint>

#include "core/growable.h"
#include "scene/settings.h"
#include "scene/store.h"

namespace qv {

constexpr int NSXMAX = 360;
constexpr int NSYMAX = 360;
// Capacities the lists start with; they grow beyond them on demand.
constexpr int MAXSHR = 1000000;
constexpr int MAXSSL = 1000000;

// The grid of shadow tiles: columns i0 .. i0 + ncol - 1 and rows j0 ..
// j0 + nrow - 1 of the light view's tiles (tile i holds x from (i - 1) npx
// to i npx).  It starts as the 360 x 360 tiles 1.. and grows to hold every
// caster's extent; covers tells that it does, so that a point outside it
// has no caster above it.  Without covers (the memory ceiling kept the
// grid from growing) a point outside is lit and counted for the warning.
struct ShadowGrid {
    int i0 = 1, j0 = 1;
    int ncol = NSXMAX, nrow = NSYMAX;
    bool covers = false;
    bool sized = false;  // set by the shadow pass, once
    bool standard() const { return i0 == 1 && j0 == 1 && ncol == NSXMAX && nrow == NSYMAX; }
    size_t tiles() const { return static_cast<size_t>(ncol) * static_cast<size_t>(nrow); }
    // Tile (i, j) in the grid's own numbering, both from 1.
    size_t at(int i, int j) const { return static_cast<size_t>(j - 1) * static_cast<size_t>(ncol) + (i - 1); }
};

// kount(i, j) is kount[(j - 1) * ncol + (i - 1)]; the first index varies fastest.
struct Lists {
    explicit Lists(MemoryCeiling* c = nullptr)
        : kount(c, MAXNTX * MAXNTY), ktrans(c, MAXNTX * MAXNTY), mount(c, NSXMAX * NSYMAX) {}

    Grow<int32_t> kount;   // objects reaching each image tile (counted at binning)
    Grow<int32_t> ktrans;  // of them stored transparent (counted at input)
    Grow<int32_t> mount;   // objects reaching each shadow tile, sgrid.at(i, j)
    ShadowGrid sgrid;      // the shadow tiles, grown by binning to hold every caster
    int curtrans = 0;      // 1 when the object being stored is transparent
    int ncol = MAXNTX;     // tiles across, the stride of the image grid

    size_t k(int i, int j) const { return static_cast<size_t>(j - 1) * static_cast<size_t>(ncol) + (i - 1); }
    // Shadow tile (i, j) of the grid as it starts, 360 x 360.
    static size_t m(int i, int j) { return static_cast<size_t>((j - 1) * NSXMAX + (i - 1)); }
    bool ok() const { return kount.ok() && ktrans.ok() && mount.ok(); }
};

// Candidate lists: tile (i, j) holds kshort[kstart..kstop] (1-based
// positions; an empty tile has kstop = kstart - 1), nearest-reaching object
// first.  The m arrays are the same for the shadow grid (index Lists::m).
struct Binning {
    explicit Binning(MemoryCeiling* c = nullptr)
        : kstart(c, MAXNTX * MAXNTY), kstop(c, MAXNTX * MAXNTY), kshort(c, MAXSHR + 1), ztemp(c, MAXOBJ + 1),
          zindex(c, MAXOBJ + 1), mstart(c, NSXMAX * NSYMAX), mstop(c, NSXMAX * NSYMAX), mshort(c, MAXSSL + 1) {}

    Grow<int32_t> kstart;  // first position of each image tile's list, index Lists::k
    Grow<int32_t> kstop;   // last position of it
    Grow<int32_t> kshort;  // the image lists one after the other: object numbers
    Grow<float> ztemp;     // depth key of object 1..nobj in the pass at hand
    Grow<int32_t> zindex;  // objects 1..nobj in increasing key order
    int64_t knttot = 0;    // entries of all image lists
    Grow<int32_t> mstart;  // first position of each shadow tile's list, index Lists::m
    Grow<int32_t> mstop;   // last position of it
    Grow<int32_t> mshort;  // the shadow lists one after the other: object numbers
    int64_t mnttot = 0;    // entries of all shadow lists
    bool ok() const {
        return kstart.ok() && kstop.ok() && kshort.ok() && ztemp.ok() && zindex.ok() && mstart.ok() &&
               mstop.ok() && mshort.ok();
    }
};

}  // namespace qv
