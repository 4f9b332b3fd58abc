// What the pixel loop keeps for the whole run: the output row count and
// the largest shadow-tile indices that fell outside the shadow raster.
#pragma once

namespace qv {

struct DrawState {
    int nsxover = 0;
    int nsyover = 0;
    int nrowout = 0;
};

}  // namespace qv
