// What the pixel loop keeps for the whole run: the strip buffer of output
// rows, the output row count and the largest shadow-tile indices that fell
// outside the shadow raster (combined from the drawing contexts).
#pragma once

#include <cstdint>

#include "input/store.h"

namespace qv {

constexpr int OUTSIZ = 262144;  // output pixels of one strip (256 * 32 * 32)
// Elements after the last plane, so that a row read of any width the
// writer may hold stays inside the buffer.
constexpr int OUTSLACK = 32768;

struct DrawState {
    // Planes red, green, blue, alpha of OUTSIZ elements each; element k
    // (1-based) of plane p is outbuf[(p - 1) * OUTSIZ + k - 1].
    Pool<int16_t> outbuf{4 * static_cast<size_t>(OUTSIZ) + OUTSLACK};
    int nsxover = 0;
    int nsyover = 0;
    int nrowout = 0;

    int16_t* plane(int p) { return outbuf.data() + static_cast<size_t>(p - 1) * OUTSIZ; }
};

}  // namespace qv
