// Silhouette lines (-silhouette W, -silcolour R,G,B): of the width asked
// against the background and against a far backdrop, anti-aliased by the
// scheme's reduction, none inside a smooth surface, the same across tile
// edges and on any number of threads.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "drawn_png.h"
#include "harness.h"
#include "png_decode.h"
#include "scene.h"

using namespace qvtest;

namespace {

// White surfaces lit by the ambient share alone: level 255 where no line
// lies; a black line covering c of a pixel leaves the light 1 - c, the
// level 255 sqrt(1 - c).
Header white_ambient(const char* scheme, const char* bkgnd) {
    Header h;
    h.tiles = "32 32";  // 512 x 512 written with either scheme
    h.scheme = scheme;
    h.bkgnd = bkgnd;
    h.strait = "0";
    h.ambien = "1";
    h.speclr = "0";
    return h;
}

const char* const backdrop =
    "1\n-1 -1 -0.5 1 -1 -0.5 1 1 -0.5 1 1 1\n"
    "1\n-1 -1 -0.5 1 1 -0.5 -1 1 -0.5 1 1 1\n";
const char* const sphere = "2\n0 0 0 0.3 1 1 1\n";


}  // namespace

TEST(Silhouette, LinesHaveTheWidthAsked) {
    // Across the sphere's rim at its leftmost point (x = 256 - 153.6 =
    // 102.4) the coverage of the line, summed along the row, is its width
    // in output pixels, and its middle is the rim.
    struct C {
        const char *scheme, *bkgnd;
        bool over_backdrop;
    } cases[] = {{"1", "1 1 1", false}, {"1", "0 0 0", true}, {"4", "1 1 1", false}, {"4", "0 0 0", true}};
    for (const C& c : cases)
        for (float W : {0.5f, 1.0f, 2.0f, 3.5f}) {
            SCOPED_TRACE(testing::Message() << "scheme " << c.scheme << (c.over_backdrop ? " backdrop" : " background")
                                            << " W " << W);
            const std::string scene = white_ambient(c.scheme, c.bkgnd).str() + (c.over_backdrop ? backdrop : "") + sphere;
            const DecodedPng p = drawn_png(scene, {"-silhouette", std::to_string(W)});
            ASSERT_TRUE(p.ok);
            ASSERT_EQ(p.width, 512);
            double cover = 0, moment = 0;
            for (int x = 90; x < 116; ++x) {
                const double v = level(p, x, 256) / 255.0;
                cover += 1 - v * v;
                moment += (x + 0.5) * (1 - v * v);
            }
            EXPECT_NEAR(cover, W, 0.06);
            EXPECT_NEAR(moment / cover, 102.4, 0.5);  // centred on the rim
            EXPECT_EQ(level(p, 256, 256), 255);  // no line on the smooth sphere
            EXPECT_EQ(level(p, 40, 256), 255);   // nor on the open backdrop or background
        }
}

TEST(Silhouette, LinesTakeTheirColour) {
    const std::string scene = white_ambient("1", "0 0 0").str() + backdrop + sphere;
    const DecodedPng p = drawn_png(scene, {"-silhouette", "2", "-silcolour", "1,0,0.5"});
    ASSERT_TRUE(p.ok);
    // Two pixels wide on the rim at 102.4: pixels 101 and 102 fully red.
    EXPECT_EQ(level(p, 102, 256, 0), 255);
    EXPECT_EQ(level(p, 102, 256, 1), 0);
    EXPECT_NEAR(level(p, 102, 256, 2), 180, 1);  // 255 sqrt(0.5)
    EXPECT_EQ(level(p, 101, 256, 1), 0);
}

TEST(Silhouette, TheSameAcrossTileEdgesAndThreads) {
    // The same 512 x 512 picture tiled as 32 x 32 tiles of 16 pixels and as
    // 64 x 64 tiles of 8 pixels: the lines meet the tile edges in other
    // places, and must come out the same bytes; so on 1 and 9 threads.
    Header a = white_ambient("4", "0.2 0.3 0.4");
    a.shadow = "T";
    a.strait = "0.5";
    a.ambien = "0.3";
    std::string objects = std::string(backdrop) + sphere;
    for (int k = 0; k < 12; ++k)
        objects += "2\n" + std::to_string(-0.4 + 0.07 * k) + " " + std::to_string(0.35 * std::cos(k)) + " 0.2 0.04 1 0.6 0.3\n";
    Header b = a;
    b.tiles = "64 64";
    b.pixels = "8 8";
    const std::string one = run_qvdraw({a.str() + objects, {"-png", "-silhouette", "1.5", "-threads", "1"}}).out;
    const std::string many = run_qvdraw({a.str() + objects, {"-png", "-silhouette", "1.5", "-threads", "9"}}).out;
    const std::string small_tiles = run_qvdraw({b.str() + objects, {"-png", "-silhouette", "1.5", "-threads", "9"}}).out;
    const std::string plain = run_qvdraw({a.str() + objects, {"-png"}}).out;
    ASSERT_FALSE(one.empty());
    EXPECT_TRUE(one == many);
    EXPECT_TRUE(one == small_tiles);
    EXPECT_FALSE(one == plain);
}
