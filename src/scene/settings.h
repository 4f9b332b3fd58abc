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

// Options::schemeopt when no switch forced a scheme: none at all, or only
// an output size (-size), which makes a header scheme 3 treated as 4.
constexpr int NO_SCHEME = -1;
constexpr int SIZE_ONLY = -4;

struct Options {
    int verbose = 0;      // "-debug": the verbose echo of everything read
    int schemeopt = NO_SCHEME;  // 0, 1, 4 forced by a switch; else NO_SCHEME or SIZE_ONLY
    int outwid = -1;      // requested output width in pixels, -1 = not requested
    int outhgt = -1;      // requested output height, the same (the picture's: Raster)
    int yflip = 1;        // 1 = flip vertically (row 1 is the top)
    int16_t wflags = 0;   // image writer flags (WF_ in output/image_writer.h)
    int16_t jpegqual = 95;  // JPEG quality, 1 .. 100
    int wantlabels = 0;   // 1 with "-label": label records go to the label file
    float fontscale = 3.0f;  // scale of the label fonts (FONTSCALE, -fontscale)
    std::string labelfile = "label3d.ps";  // the label file's name
    int nthreads = 0;     // -threads as given, 0 = every core the process may use (counts: Threads)
    int maxmem = 0;       // memory ceiling in MiB, 0 = what the process may use
    int ao = 0;           // directions of the ambient occlusion, 0 = none
    float silhouette = 0;  // width of the silhouette lines in output pixels, 0 = none
    float silrgb[3] = {0, 0, 0};  // their colour
    std::string outfile;  // picture file, empty = standard output
    int quiet = 0;        // "-quiet": standard error gets the warnings and errors alone
    int strict = 0;       // "-strict": a complete picture with a warning ends with status 3
};

// The thread counts of the run, worked out once from -threads by the
// options phase: Options keeps what was asked for.
struct Threads {
    int helpers = 1;  // for the work around the drawing: input, sorts, binning, JPEG
    int drawing = 1;  // tile workers of the pixel loop, before the tile count limits them
};

// Raster in tiles and pixels, and the sizes derived from it.
struct Raster {
    int ntx = 0, nty = 0;  // tiles across, down
    int npx = 0, npy = 0;  // drawn pixels per tile
    int nox = 0, noy = 0;  // output pixels per tile
    int nx = 0, ny = 0;    // output raster size in pixels
    int outwid = 0;        // the picture's width: the size asked for, a scheme's own, or nx
    int outhgt = 0;        // its height: the same, or ny; rows beyond it are dropped
    int scheme = 0;        // anti-aliasing scheme, 0..3 after the header (4 becomes 3)
    float edgetol = 0;     // shadow depth tolerance in drawn pixels
};

// One entry of the header's format table.
struct FormatEntry {
    char text[80];         // the fixed-field format, blank-padded, leading blanks removed
    bool freefmt = false;  // the kind's values are read in free format
};

// Title, lighting, input mode and record formats of the header.
struct SceneHeader {
    char title[80];              // the header's first line, blank-padded
    float bkgnd[3] = {0, 0, 0};  // background red, green, blue
    bool shadow = false;         // the principal light casts shadows
    int iphong = 0;              // Phong exponent of the highlights, >= 0
    float phongcut = 0;          // highlight cut-off, 0.1^(9 / iphong); 0 when iphong is 0
    float strait = 0;            // share of the straight-on light from the viewer
    float srcshare = 0;          // share of the principal light, 1 - strait
    float ambien = 0;            // ambient share
    float speclr = 0;            // specular share
    float diffuse = 0;           // diffuse share, 1 - (ambien + speclr)
    float source[3] = {0, 0, 0};  // unit direction toward the light, view coordinates
    int inmode = 0;              // 1 triangles only, 2 spheres only, >= 3 typed records
    FormatEntry fmt[NKINDS];     // the record format of each kind
};

}  // namespace qv
