// Scene bounds, clipping and fog settings; per-tile counts of the image
// and shadow grids; the flat candidate lists built from them.
#pragma once

#include <cstdint>

#include "input/store.h"

namespace qv {

constexpr int NSXMAX = 360;
constexpr int NSYMAX = 360;
constexpr int MAXSHR = 1000000;
constexpr int MAXSSL = 1000000;

struct Niceties {
    float xmin = 1.0e37f, ymin = 1.0e37f, zmin = 1.0e37f;
    float xmax = -1.0e37f, ymax = -1.0e37f, zmax = -1.0e37f;
    float zlo = 1.0e37f, zhi = -1.0e37f;
    float frontclip = 1.0e37f;
    float backclip = 0;
    int isolation = 0;
};

struct Fogcom {
    int fogtype = -1;  // -1 none, 0 linear, 1 exponential
    float fogfront = 0, fogback = 0, fogden = 0;
    float fogbackz = 0, fogfrontz = 0;
    float fogrgb[3] = {0, 0, 0};
};

// kount(i, j) is kount[(j - 1) * MAXNTX + (i - 1)]; the first index varies fastest.
struct Lists {
    Pool<int32_t> kount{256 * 256};
    Pool<int32_t> ktrans{256 * 256};
    Pool<int32_t> mount{NSXMAX * NSYMAX};
    int curtrans = 0;

    static size_t k(int i, int j) { return static_cast<size_t>((j - 1) * 256 + (i - 1)); }
    static size_t m(int i, int j) { return static_cast<size_t>((j - 1) * NSXMAX + (i - 1)); }
    bool ok() const { return kount.ok() && ktrans.ok() && mount.ok(); }
};

// Candidate lists: tile (i, j) holds kshort[kstart..kstop] (1-based positions).
struct Binning {
    Pool<int32_t> kstart{256 * 256};
    Pool<int32_t> kstop{256 * 256};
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
