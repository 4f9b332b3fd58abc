// Run settings from the command line and the scene header: the records
// that the options and header phases fill and everything later reads.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// Capacities of the raster.
constexpr int MAXNTX = 256;
constexpr int MAXNTY = 256;
constexpr int MAXNPX = 32;
constexpr int MAXNPY = 32;

struct Asscom {
    int errout = 0;   // 0: standard error
    int verbose = 0;  // "-debug"
};

struct Options {
    int schemeopt = -1;   // -1 none, 0, 1, 4 forced, -4 size given without a scheme
    int16_t outwid = -1;  // requested output size, -1 = not requested
    int16_t outhgt = -1;
    int yflip = 1;        // 1 = flip vertically (row 1 is the top)
    int16_t wflags = 0;   // image writer flags
    int16_t jpegqual = 95;
    int wantlabels = 0;
    float fontscale = 3.0f;
    std::string labelfile = "label3d.ps";
    int nthreads = 0;     // drawing threads, 0 = every core the process may use
};

// Raster in tiles and pixels, and the sizes derived from it.
struct Raster {
    int ntx = 0, nty = 0;  // tiles across, down
    int npx = 0, npy = 0;  // drawn pixels per tile
    int nox = 0, noy = 0;  // output pixels per tile
    int16_t nx = 0, ny = 0;  // output raster size
    int scheme = 0;        // 0..3 after the header
    float edgetol = 0;     // shadow depth tolerance
};

// One entry of the header's format table.
struct FormatEntry {
    char text[80];
    bool freefmt = false;
};

constexpr int NKINDS = 20;  // record kinds 0..19

// Lighting and scene values of the header.
struct Scene {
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
