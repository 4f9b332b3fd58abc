// Run settings from the command line and the scene header: the records
// that the options and header phases fill and everything later reads.
#pragma once

#include <cstdint>
#include <string>

#include "scene/kinds.h"

namespace qv {

// The raster: at most 32 drawn pixels a side of a tile, and as many tiles
// as keep the picture within the JPEG format's 65500 pixels a side.  The
// tile grid starts at 256 x 256 and grows to what the header asks for.
constexpr int MAXNTX = 256;
constexpr int MAXNTY = 256;
constexpr int MAXNPX = 32;
constexpr int MAXNPY = 32;
constexpr int MAXSIDE = 65500;

// Tiles a side for nox output pixels a tile.
inline int max_tiles(int nox) { return nox > 0 ? MAXSIDE / nox : MAXSIDE; }

struct Options {
    int verbose = 0;      // "-debug": the verbose echo of everything read
    int schemeopt = -1;   // -1 none, 0, 1, 4 forced, -4 size given without a scheme
    int outwid = -1;      // requested output size, -1 = not requested
    int outhgt = -1;
    int yflip = 1;        // 1 = flip vertically (row 1 is the top)
    int16_t wflags = 0;   // image writer flags
    int16_t jpegqual = 95;
    int wantlabels = 0;
    float fontscale = 3.0f;
    std::string labelfile = "label3d.ps";
    int nthreads = 0;     // drawing threads, 0 = every core the process may use
    int maxmem = 0;       // memory ceiling in MiB, 0 = what the process may use
    std::string outfile;  // picture file, empty = standard output
};

// Raster in tiles and pixels, and the sizes derived from it.
struct Raster {
    int ntx = 0, nty = 0;  // tiles across, down
    int npx = 0, npy = 0;  // drawn pixels per tile
    int nox = 0, noy = 0;  // output pixels per tile
    int nx = 0, ny = 0;    // output raster size
    int scheme = 0;        // 0..3 after the header
    float edgetol = 0;     // shadow depth tolerance
};

// One entry of the header's format table.
struct FormatEntry {
    char text[80];
    bool freefmt = false;
};

// Title, lighting, input mode and record formats of the header.
struct SceneHeader {
    char title[80];
    float bkgnd[3] = {0, 0, 0};
    bool shadow = false;
    int iphong = 0;
    float phongcut = 0;
    float strait = 0, srcshare = 0;
    float ambien = 0, speclr = 0, diffuse = 0;
    float source[3] = {0, 0, 0};
    int inmode = 0;
    FormatEntry fmt[NKINDS];
};

}  // namespace qv
