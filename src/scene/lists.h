// Per-tile counts of the image and shadow grids, made while objects are
// stored, and the flat candidate lists that binning builds from them.
#pragma once

#include <cstdint>

#include "core/pool.h"
#include "scene/settings.h"
#include "scene/store.h"

namespace qv {

constexpr int NSXMAX = 360;
constexpr int NSYMAX = 360;
constexpr int MAXSHR = 1000000;
constexpr int MAXSSL = 1000000;

// kount(i, j) is kount[(j - 1) * MAXNTX + (i - 1)]; the first index varies fastest.
struct Lists {
    Pool<int32_t> kount{MAXNTX * MAXNTY};
    Pool<int32_t> ktrans{MAXNTX * MAXNTY};
    Pool<int32_t> mount{NSXMAX * NSYMAX};
    int curtrans = 0;

    static size_t k(int i, int j) { return static_cast<size_t>((j - 1) * MAXNTX + (i - 1)); }
    static size_t m(int i, int j) { return static_cast<size_t>((j - 1) * NSXMAX + (i - 1)); }
    bool ok() const { return kount.ok() && ktrans.ok() && mount.ok(); }
};

// Candidate lists: tile (i, j) holds kshort[kstart..kstop] (1-based positions).
struct Binning {
    Pool<int32_t> kstart{MAXNTX * MAXNTY};
    Pool<int32_t> kstop{MAXNTX * MAXNTY};
    Pool<int32_t> kshort{MAXSHR + 1};
    Pool<float> ztemp{MAXOBJ + 1};
    Pool<int32_t> zindex{MAXOBJ + 1};
    int knttot = 0;
    Pool<int32_t> mstart{NSXMAX * NSYMAX};
    Pool<int32_t> mstop{NSXMAX * NSYMAX};
    Pool<int32_t> mshort{MAXSSL + 1};
    int mnttot = 0;
    bool ok() const {
        return kstart.ok() && kstop.ok() && kshort.ok() && ztemp.ok() && zindex.ok() && mstart.ok() &&
               mstop.ok() && mshort.ok();
    }
};

}  // namespace qv
