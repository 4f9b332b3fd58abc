// The strip buffer: the output rows of one row of tiles, as 16-bit planes
// of red, green, blue and alpha; and what the pixel loop keeps for the end
// of the run (the output row count and the largest shadow-tile indices
// that fell outside the shadow raster).
#pragma once

#include <cstdint>

#include "core/pool.h"

namespace qv {

constexpr int OUTSIZ = 262144;  // output pixels of one strip (256 * 32 * 32)
// Elements after the last plane, so that a row read of any width the
// writer may hold stays inside the buffer.
constexpr int OUTSLACK = 32768;

struct Strip {
    // Planes red, green, blue, alpha of OUTSIZ elements each; element k
    // (1-based) of plane p is outbuf[(p - 1) * OUTSIZ + k - 1].
    Pool<int16_t> outbuf{4 * static_cast<size_t>(OUTSIZ) + OUTSLACK};

    int16_t* plane(int p) { return outbuf.data() + static_cast<size_t>(p - 1) * OUTSIZ; }
    const int16_t* plane(int p) const { return outbuf.data() + static_cast<size_t>(p - 1) * OUTSIZ; }
};

struct DrawState {
    int nsxover = 0;
    int nsyover = 0;
    int nrowout = 0;
};

}  // namespace qv
