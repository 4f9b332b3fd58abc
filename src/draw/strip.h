// The strip buffer: the output rows of one row of tiles, as 16-bit planes
// of red, green, blue and alpha; and what the pixel loop keeps for the end
// of the run (the output row count and the largest shadow-tile indices
// that fell outside the shadow raster).
#pragma once

#include <cstdint>

#include "core/growable.h"

namespace qv {

// Output pixels of the strip of a whole row of 256 tiles of 32: the most
// the strip held when it had a fixed size.
constexpr size_t OUTSIZ = 262144;

struct Strip {
    // A strip of outsiz output pixels: nx * noy of the run.
    explicit Strip(size_t n = OUTSIZ) : outsiz(n), outbuf(nullptr, 4 * outsiz + slack()) {}

    // Planes red, green, blue, alpha of outsiz elements each; element k
    // (1-based) of plane p is outbuf[(p - 1) * outsiz + k - 1].
    size_t outsiz;
    Grow<int16_t> outbuf;

    int16_t* plane(int p) { return outbuf.data() + static_cast<size_t>(p - 1) * outsiz; }
    const int16_t* plane(int p) const { return outbuf.data() + static_cast<size_t>(p - 1) * outsiz; }
    bool ok() const { return outbuf.ok(); }

private:
    // Elements after the last plane, so that a row read of any width the
    // writer may hold stays inside the buffer.
    static size_t slack() { return 65536; }
};

// What the drawing leaves for the end of the run.
struct DrawState {
    int nsxover = 0;  // largest shadow-tile column met beyond the grid, over all tiles
    int nsyover = 0;  // largest shadow-tile row, the same
    int nrowout = 0;  // output rows handed to the image writer so far
};

}  // namespace qv
