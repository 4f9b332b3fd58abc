// Scenes past each of the format's old capacities (objects, detail entries,
// materials, tile and shadow list entries, 256 tiles a side, the output
// strip, tiles of 32 pixels for a requested size) are drawn completely,
// with what lies past the old limit where the rules put it; and a memory
// ceiling set low with -maxmem stops each of them with the message that
// names what ran out.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "png_decode.h"
#include "report.h"
#include "scene.h"

using namespace qvtest;

namespace {

std::string repeat(const std::string& s, int n) {
    std::string r;
    r.reserve(s.size() * static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) r += s;
    return r;
}

// Small ones that reach one tile, in the upper left of the default
// 128 x 128 picture (scale 128, centre 64).
const std::string small_sphere = "2\n0.0625 0.0625 0 0.01 1 1 1\n";
const std::string small_tri = "1\n0.0625 0.0625 0 0.09 0.0625 0 0.0625 0.09 0 1 1 1\n";
// A red sphere last of all: at (-0.25, -0.25), a disc of radius 12.8 about
// pixel (32, 96), seen head on.
const std::string marker = "2\n-0.25 -0.25 0 0.1 1 0 0\n";
// White spheres that cover all 64 tiles, behind the marker.
const std::string cover = "2\n0 0 -1 0.8 1 1 1\n";

Result png_run(const std::string& scene, std::vector<std::string> args = {}) {
    args.push_back("-png");
    return run_qvdraw({scene, args});
}

// A red surface at output pixel (x, y): lit red, with no more than the
// white of a highlight in the other components.
bool red_at(const Result& r, int x, int y) {
    const DecodedPng d = decode_png(r.out);
    if (!d.ok || y >= d.height || x >= d.width) return false;
    const unsigned char* p = &d.rows[static_cast<size_t>(y)][3 * static_cast<size_t>(x)];
    return p[0] > 100 && p[1] < p[0] / 2 && p[2] < p[0] / 2 && p[1] == p[2];
}

struct Past {
    const char* name;
    std::string records;  // past the old capacity, the marker last
    const char* report;   // a line of the count table
    const char* message;  // with -maxmem 1
};

void PrintTo(const Past& p, std::ostream* os) { *os << p.message; }

class PastTheOldCapacity : public ::testing::TestWithParam<Past> {};

}  // namespace

TEST_P(PastTheOldCapacity, IsDrawnWholeOrStopsAtALowCeiling) {
    const Past& p = GetParam();
    const std::string scene = default_header() + p.records + marker;
    Result r = png_run(scene);
    ASSERT_EQ(r.status, 0) << last_line(r);
    EXPECT_TRUE(has_lines(r, {p.report})) << r.err;
    EXPECT_TRUE(red_at(r, 32, 96));
    // 1 MiB is less than the arrays hold from the start: nothing grows.
    Result low = png_run(scene, {"-maxmem", "1"});
    EXPECT_EQ(low.status, 255);
    // A store that is full stops the reading of a record, whose place follows;
    // a list that overflows stops the binning after the input.
    if (std::string(p.message).find("list overflow") == std::string::npos) {
        ASSERT_GE(low.lines.size(), 2u);
        EXPECT_EQ(low.lines[low.lines.size() - 2], error_line(p.message));
        EXPECT_EQ(last_line(low).rfind(" Input: (unnamed), line ", 0), 0u) << last_line(low);
    } else {
        EXPECT_EQ(last_line(low), error_line(p.message));
    }
}

// The counts go past the old capacities by more than the rest of the
// arrays' last pages, which a run may always use.
INSTANTIATE_TEST_SUITE_P(
    Store, PastTheOldCapacity,
    ::testing::Values(
        // 275000 objects, then 1000 more.
        Past{"objects", repeat(small_sphere, 276000), "  spheres           =  276001", "too many objects"},
        // 125000 triangles fill the 2000000 detail entries, then 130 spheres.
        Past{"details", repeat(small_tri, 125000) + repeat(small_sphere, 130), "  plain triangles   =  125000",
             "too many object details"},
        // 249 materials, then 900 more; the last one's SOLID colour is the
        // marker's own.
        Past{"materials", repeat("8\n20 0.5 1 1 1 0 0 0 0 1\nSOLID 1 0 0\n", 1150) + "9\n",
             "  special materials =    1150", "too many materials"},
        // 15633 spheres in all 64 tiles: 1000512 list entries, past 1000000.
        Past{"short lists", repeat(cover, 15633), "  spheres           =   15634", "short list overflow"}),
    [](const ::testing::TestParamInfo<Past>& i) {
        std::string n = i.param.name;
        for (char& c : n)
            if (c == ' ') c = '_';
        return n;
    });

TEST(PastTheOldCapacity, ShadowListsPastAMillionEntriesCastTheSameShadows) {
    // Light from the upper right: the marker in front of a large sphere
    // casts a shadow on it.  1603 copies of that sphere reach 625 shadow
    // tiles each (1001875 entries); copies in one place change nothing of
    // the picture, so it is the picture of one sphere.
    Header h;
    h.shadow = "T";
    h.source = "1 1 3";
    const std::string big = "2\n0 0 -1 1.5 1 1 1\n";
    const std::string front = "2\n-0.1 -0.1 0.3 0.1 1 0 0\n";
    Result one = png_run(h.str() + big + front);
    Result many = png_run(h.str() + repeat(big, 1603) + front);
    ASSERT_EQ(one.status, 0) << last_line(one);
    ASSERT_EQ(many.status, 0) << last_line(many);
    EXPECT_TRUE(has_lines(many, {count("spheres           =", 1604)}));
    EXPECT_TRUE(one.out == many.out);
    Result low = png_run(h.str() + repeat(big, 1603) + front, {"-maxmem", "1"});
    EXPECT_EQ(low.status, 255);
    EXPECT_EQ(last_line(low), error_line("shadow short list overflow"));
}

TEST(PastTheOldCapacity, MoreThan256TilesAndALongerStrip) {
    // 300 x 2 tiles of 32: a picture of 9600 x 64, each strip 9600 x 32
    // pixels (more than the 262144 of the old strip).  Scale 64 pixels a
    // unit about (4800, 32): a red sphere at x = 70 lies about pixel 9280,
    // in tile 291.
    Header h;
    h.tiles = "300 2";
    h.pixels = "32 32";
    Result r = png_run(h.str() + "2\n70 0 0 0.25 1 0 0\n");
    ASSERT_EQ(r.status, 0) << last_line(r);
    EXPECT_TRUE(has_lines(r, {"Rendered raster size =  9600 x    64"}));
    EXPECT_TRUE(red_at(r, 9280, 32));
    EXPECT_FALSE(red_at(r, 9200, 32));
    // 300 x 300 tiles need a grid larger than the one held from the start.
    h.tiles = "300 300";
    h.pixels = "2 2";
    Result low = png_run(h.str() + "2\n0 0 0 0.25 1 0 0\n", {"-maxmem", "1"});
    EXPECT_EQ(low.status, 255);
    EXPECT_EQ(last_line(low), error_line("too many tiles"));
}

TEST(PastTheOldCapacity, ARequestedSizeTakesTilesThatFit) {
    // 9000 pixels across took tiles of 72 before (more than the 32 a tile
    // can be drawn with); tiles of 16 cover it now: 563 x 16 = 9008.
    Result r = png_run(default_header() + "2\n0 0 0 0.25 1 0 0\n", {"-size", "9000x40", "-debug"});
    ASSERT_EQ(r.status, 0) << last_line(r);
    EXPECT_TRUE(has_lines(r, {"Autotiling on X: 563 x  16 >=  9008", "  Output raster size =  9000 x    40"}));
    const DecodedPng d = decode_png(r.out);
    EXPECT_EQ(d.width, 9000);
    EXPECT_EQ(d.height, 40);
}

TEST(PastTheOldCapacity, TheLargestRequestedSideInEveryScheme) {
    // 65500 across: tiles of 16 would make 65504; scheme 2 draws twice the
    // size and halves it.
    for (const char* scheme : {"1", "2", "4"}) {
        Header h;
        h.scheme = scheme;
        Result r = png_run(h.str() + "2\n0 0 0 0.25 1 0 0\n", {"-size", "65500x4"});
        ASSERT_EQ(r.status, 0) << scheme << last_line(r);
        EXPECT_TRUE(has_lines(r, {"  Output raster size = 65500 x     4"})) << scheme;
        const DecodedPng d = decode_png(r.out);
        EXPECT_EQ(d.width, 65500) << scheme;
        EXPECT_EQ(d.height, 4) << scheme;
    }
}

TEST(PastTheOldCapacity, ARequestedSizeTakesTilesThatFitOnceEnlarged) {
    // Scheme 4 draws each tile at one and a half times its size: 3000
    // across gave 125 tiles of 24, drawn at 36 ("npx>maxnpx"); tiles of 16,
    // drawn at 24, cover it now: 188 x 16 = 3008.  A sphere at the centre
    // is red there.
    Header h;
    h.scheme = "4";
    Result r = png_run(h.str() + "2\n0 0 0 0.25 1 0 0\n", {"-size", "3000x40"});
    ASSERT_EQ(r.status, 0) << last_line(r);
    EXPECT_TRUE(has_lines(r, {"Rendered raster size =  4512 x    60", "  Output raster size =  3000 x    40"}));
    const DecodedPng d = decode_png(r.out);
    EXPECT_EQ(d.width, 3000);
    EXPECT_EQ(d.height, 40);
    EXPECT_TRUE(red_at(r, 1504, 20));
    EXPECT_FALSE(red_at(r, 100, 20));
}

// A higher ceiling never refuses what a lower one draws: the arrays that
// grow first must not take what the later ones need.  140000 triangles
// outgrow the detail pool, and their lists, each triangle in up to four of
// the 256 tiles, outgrow the short lists after it.
TEST(MemoryCeiling, WhatIsDrawnUnderOneCeilingIsDrawnUnderEveryHigherOne) {
    Header h;
    h.tiles = "16 16";
    h.pixels = "8 8";
    std::string scene = h.str();
    scene.reserve(scene.size() + 140000 * 60);
    unsigned v = 7;
    auto next = [&v] {  // a small generator of its own: the scene is the same everywhere
        v = v * 1103515245u + 12345u;
        return static_cast<double>((v >> 8) % 18000) / 10000.0 - 0.9;
    };
    char line[128];
    for (int k = 0; k < 140000; ++k) {
        const double x = next(), y = next();
        std::snprintf(line, sizeof line, "1\n%.3f %.3f 0 %.3f %.3f 0 %.3f %.3f 0 1 1 1\n", x, y, x + 0.3, y, x,
                      y + 0.3);
        scene += line;
    }
    const Result free_run = png_run(scene);
    ASSERT_EQ(free_run.status, 0) << last_line(free_run);
    std::vector<int> ceilings;
#ifdef QV_SANITIZED
    // Each run is many times slower: a few steps about the scene's need.
    ceilings = {28, 34, 35, 36, 38, 40, 41, 44, 64};
#else
    for (int mib = 28; mib <= 50; ++mib) ceilings.push_back(mib);
    for (int mib : {56, 64, 96, 128}) ceilings.push_back(mib);
#endif
    int drawn_from = 0;
    for (int mib : ceilings) {
        Result r = png_run(scene, {"-maxmem", std::to_string(mib)});
        if (r.status == 0) {
            if (!drawn_from) drawn_from = mib;
            EXPECT_TRUE(r.out == free_run.out) << mib;
            continue;
        }
        EXPECT_EQ(r.status, 255) << mib;
        EXPECT_TRUE(has_lines(r, {error_line("too many object details")}) ||
                    has_lines(r, {error_line("short list overflow")}) || has_lines(r, {error_line("too many objects")}))
            << mib << ": " << r.err;
        EXPECT_EQ(drawn_from, 0) << "drawn with " << drawn_from << " MiB, refused with " << mib;
    }
    // The sweep straddles the scene's need.
    EXPECT_GT(drawn_from, ceilings.front());
    EXPECT_GT(drawn_from, 0);
}
