// The example scene of the guide (examples/guide.qvn) draws what the guide
// says it shows: each solid's colour where its position puts it, the glass
// bead letting the bond through, the shadows and the glow, and the labels
// at their anchors.  A scene point (x, y) lies at column 160 + 60 x and
// row 120 - 60 y of the 320 x 240 picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "harness.h"
#include "png_decode.h"

using namespace qvtest;

namespace {

struct Rgb {
    int r, g, b;
};

Rgb at(const DecodedPng& d, int x, int y) {
    const unsigned char* p = &d.rows[static_cast<size_t>(y)][static_cast<size_t>(3 * x)];
    return {p[0], p[1], p[2]};
}

Result guide(std::vector<std::string> args) {
    return run_qvdraw({slurp(std::string(QV_SOURCE_DIR) + "/examples/guide.qvn"), args});
}

}  // namespace

TEST(Guide, ExampleSceneShowsWhatTheGuideDescribes) {
    Result r = guide({"-png"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_lines(r, {"Rendered raster size =   480 x   360", "  Output raster size =   320 x   240",
                              "  spheres           =       3", "  cylinders         =       1",
                              "  planes            =       1", "  plain triangles   =       1",
                              "  special materials =       1", "  transparent objs  =       1",
                              "  total objects     =       9", "  glow lights       =       1",
                              "  labels (ignored)  =       3"}));
    DecodedPng d = decode_png(r.out);
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.width, 320);
    ASSERT_EQ(d.height, 240);
    ASSERT_EQ(d.channels, 3);

    // The red atom around (-1.2, 0.4) and the white one around (1, 0.9).
    const Rgb red = at(d, 88, 96), white = at(d, 220, 66);
    EXPECT_GT(red.r, 2 * red.g);
    EXPECT_GT(red.r, 2 * red.b);
    EXPECT_GT(std::min({white.r, white.g, white.b}), 120);
    EXPECT_LT(std::max({white.r, white.g, white.b}) - std::min({white.r, white.g, white.b}), 30);

    // The triangle's corners (0.4, -1.8) red, (2.4, -1.8) green, (1.4, -0.4)
    // blue, each sampled a quarter of the way towards the middle.
    const Rgb corner[3] = {at(d, 199, 221), at(d, 289, 221), at(d, 244, 158)};
    EXPECT_GT(corner[0].r, std::max(corner[0].g, corner[0].b) + 60);
    EXPECT_GT(corner[1].g, std::max(corner[1].r, corner[1].b) + 60);
    EXPECT_GT(corner[2].b, std::max(corner[2].r, corner[2].g) + 60);

    // The bead around (-0.1, 0.65), radius 18 pixels: clear where it faces
    // the viewer, so the grey bond shows through its middle; opaque and
    // pale blue towards its rim (15 pixels out, across the bond).
    const Rgb middle = at(d, 154, 81), rim = at(d, 157, 95);
    EXPECT_GT(rim.b - rim.r, 40);
    EXPECT_LT(middle.b - middle.r, rim.b - rim.r - 30);

    // Light from the upper right in front: the red atom's shadow falls on
    // the backdrop 1.5 units down and to the left, at the picture's left
    // edge; the backdrop at the top left is lit.
    const Rgb shade = at(d, 12, 186), lit = at(d, 12, 20);
    EXPECT_LT(shade.r + shade.g + shade.b, lit.r + lit.g + lit.b - 20);

    // The glow light around (-0.5, -0.6) tints the backdrop below it blue,
    // far more than the backdrop at the far top right.
    const Rgb near = at(d, 130, 200), far = at(d, 300, 20);
    EXPECT_GT(near.b - near.r, far.b - far.r + 10);
}

TEST(Guide, ExampleLabelsStandAtTheirAnchors) {
    Result r = guide({"-label", "labels.ps"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_lines(r, {"  PostScript labels =       3"}));
    // 240 page units to a view unit, about the page's middle, y up: the
    // scene point (x, y, z) is at (60 x, 60 y, 60 z); the last label's
    // colour 0.6 is written as its square root.
    const std::string file = r.file("labels.ps");
    for (const char* line : {" 1.000 1.000 1.000 setrgbcolor   -72.0000    78.0000     0.0000 XYZmove\n",
                             " 1.000 1.000 1.000 setrgbcolor    60.0000    96.0000   -18.0000 XYZmove\n",
                             " 1.000 1.000 0.775 setrgbcolor   -30.0000    -3.0000    30.0000 XYZmove\n",
                             "(oxygen) Center  show\n", "(OH) show\n"})
        EXPECT_NE(file.find(line), std::string::npos) << line << "not in:\n" << file;
}
