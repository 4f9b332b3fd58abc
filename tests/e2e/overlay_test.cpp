// The overlay script: a picture and its label file become one PNG of the
// picture's size, with the label glyphs standing at the anchors' projected
// positions and the picture showing everywhere else.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"
#include "png_decode.h"
#include "scene.h"

using namespace qvtest;

namespace {

bool have_ghostscript() { return std::system("gs --version >/dev/null 2>&1") == 0; }

// Runs scripts/overlay.sh in the run's directory; its messages go to
// overlay.err there.
int overlay(const Result& r, const std::string& picture, const std::string& labels, const std::string& out) {
    const std::string cmd = "cd '" + r.dir + "' && bash '" + QV_SOURCE_DIR + "/scripts/overlay.sh' '" + picture +
                            "' '" + labels + "' '" + out + "' 2>overlay.err";
    const int st = std::system(cmd.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// 200 x 100 pixels, 100 of them to a view unit; the view halves the scene
// after moving it 0.2 to the right.
std::string header() {
    Header h;
    h.tiles = "10 5";
    h.pixels = "20 20";
    h.tmat[3] = "0.2 0 0 2";
    return h.str();
}

// Label A, left aligned at scene (-1.2, 0.5, 0): view (-0.5, -0.25), so
// column 100 - 50 = 50 and row 50 - 25 = 25, the text's baseline.
// Label B, centred at (0.4, -0.3, 0): view (0.3, 0.15), column 130, row 65.
// Label C at (-0.2, 0, -4) lies at depth -200 pixels, behind the back
// limit of -101, and is not drawn.  The blue sphere at (1, 0.3, 0) of
// radius 0.3 is a disc of radius 15 around column 160, row 35.
std::string scene() {
    return header() + "2\n1 0.3 0 0.3 0 0 1\n" + "11\n-1.2 0.5 0 1 1 0\nHH\n" + "10\nHelvetica 10 Centre\n" +
           "11\n0.4 -0.3 0 1 1 0\nHH\n" + "11\n-0.2 0 -4 1 1 0\nHH\n";
}

struct Box {
    int x0, x1, y0, y1;  // columns and rows, inclusive
    bool holds(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

}  // namespace

TEST(Overlay, LabelsStandAtTheirAnchorsOverThePicture) {
    if (!have_ghostscript()) GTEST_SKIP() << "Ghostscript (gs) is not installed: install the ghostscript package";
    // Two capitals at 10 points (font size 10, scale 1) are about 15 pixels
    // wide and 7 high above the baseline; three pixels of margin around.
    const Box a{50 - 3, 66 + 3, 25 - 8 - 3, 25 + 3};   // from the anchor to the right
    const Box b{130 - 8 - 3, 130 + 8 + 3, 65 - 8 - 3, 65 + 3};  // centred on the anchor
    struct Case {
        const char* name;
        std::vector<std::string> args;
    } cases[] = {{"jpeg", {"-label", "labels.ps", "-fontscale", "1"}},
                 {"png", {"-png", "-label", "labels.ps", "-fontscale", "1"}},
                 {"png with alpha", {"-png", "-alpha", "-label", "labels.ps", "-fontscale", "1"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = run_qvdraw({scene(), c.args});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(overlay(r, ".stdout", "labels.ps", "both.png"), 0) << r.file("overlay.err");
        DecodedPng d = decode_png(r.file("both.png"));
        ASSERT_TRUE(d.ok);
        ASSERT_EQ(d.width, 200);
        ASSERT_EQ(d.height, 100);
        ASSERT_EQ(d.channels, 3);
        // The labels are yellow; neither the sphere nor the background has red.
        int in_a = 0, in_b = 0, astray = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x) {
                if (d.rows[static_cast<size_t>(y)][static_cast<size_t>(3 * x)] <= 128) continue;
                if (a.holds(x, y)) ++in_a;
                else if (b.holds(x, y)) ++in_b;
                else ++astray;
            }
        EXPECT_GT(in_a, 20);
        EXPECT_GT(in_b, 20);
        EXPECT_EQ(astray, 0);
        // The picture shows through the label page: the sphere's middle.
        const unsigned char* p = &d.rows[35][3 * 160];
        EXPECT_LT(p[0], 100);  // no more red than its highlight gives
        EXPECT_GT(p[2], 128);
    }
}

TEST(Overlay, RefusesLabelsMadeForAnotherSize) {
    if (!have_ghostscript()) GTEST_SKIP() << "Ghostscript (gs) is not installed: install the ghostscript package";
    Result r = run_qvdraw({scene(), {"-label", "labels.ps", "-size", "100x50"}});
    ASSERT_EQ(r.status, 0) << r.err;
    spit(r.dir + "/picture.jpg", run_qvdraw({scene()}).out);
    EXPECT_EQ(overlay(r, "picture.jpg", "labels.ps", "both.png"), 1);
    EXPECT_NE(r.file("overlay.err").find("the labels are for a picture of 100 x 50, picture.jpg is 200 x 100"),
              std::string::npos)
        << r.file("overlay.err");
    EXPECT_FALSE(r.exists("both.png"));
}
