// What the pixel loop keeps for the whole run: the strip buffer of output
// rows, the output row count and the largest shadow-tile indices that fell
// outside the shadow raster (combined from the drawing contexts).  Worker
// threads each fill strips of their own, of the same layout.
#pragma once

#include <cstdint>

#include "input/store.h"

namespace qv {

constexpr int OUTSIZ = 262144;  // output pixels of one strip (256 * 32 * 32)
// Elements after the last plane, so that a row read of any width the
// writer may hold stays inside the buffer.
constexpr int OUTSLACK = 32768;

// The output rows of one row of tiles.
struct Strip {
    // Planes red, green, blue, alpha of OUTSIZ elements each; element k
    // (1-based) of plane p is outbuf[(p - 1) * OUTSIZ + k - 1].
    Pool<int16_t> outbuf{4 * static_cast<size_t>(OUTSIZ) + OUTSLACK};

    int16_t* plane(int p) { return outbuf.data() + static_cast<size_t>(p - 1) * OUTSIZ; }
    const int16_t* plane(int p) const { return outbuf.data() + static_cast<size_t>(p - 1) * OUTSIZ; }
};

struct DrawState {
    Strip strip;  // the strip of a run drawn on the calling thread alone
    int nsxover = 0;
    int nsyover = 0;
    int nrowout = 0;

    int16_t* plane(int p) { return strip.plane(p); }
};

}  // namespace qv
