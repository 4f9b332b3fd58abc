// Global properties (fog, the clipping limits, post-rotation and
// post-translation) as the end-of-input report and the echo lines show
// them, their read failures, and the label records skipped without -label.
#include <gtest/gtest.h>

#include "harness.h"
#include "report.h"
#include "scene.h"

using namespace qvtest;

namespace {

Result run(const std::string& records, Header h = Header()) { return run_qvdraw({h.str() + records}); }

// Two spheres: image depths 32 and -64 (scene z 0.25 and -0.5).
const std::string pair = "2\n0 0 0.25 0.1 1 1 1\n2\n0 0 -0.5 0.1 1 1 1\n";

// A keyword line with text placed to end at the given column.
std::string at_column(const std::string& head, const std::string& tail, size_t last) {
    std::string s = head;
    s.resize(last - tail.size(), ' ');
    return s + tail;
}

}  // namespace

TEST(Fog, LimitsKindAndDensity) {
    struct Case {
        const char* name;
        std::string props;
        std::string line;
    } cases[] = {
        {"bare", "16\nFOG\n", fog_line(false, "-0.50", "0.25", "0.50")},
        // fogfront 0.5 of the scale (no front limit), fogback 0.25 of -129; density 0 -> 0.5
        {"exponential", "16\nFOG 1 0.5 0.25 0\n", fog_line(true, "-0.25", "0.50", "0.50")},
        // type 5 becomes linear; a letter ends the values quietly; fogfront 0.5 of the front limit 128
        {"letter", "16\nFRONTCLIP 1\n16\nFOG 5 0.5 x 2\n", fog_line(false, "-0.50", "0.50", "0.50")},
        {"density", "16\nFOG 0 0 0 3\n", fog_line(false, "-0.50", "0.25", "3.00")},
        // the values end at column 74: of 2.5 in columns 73-75 only "2." is read
        {"column74", "16\n" + at_column("FOG 0 0 0", "2.5", 75) + "\n", fog_line(false, "-0.50", "0.25", "2.00")},
    };
    for (const Case& c : cases) {
        Result r = run(c.props + pair);
        EXPECT_EQ(r.status, 0) << c.name << r.err;
        EXPECT_TRUE(has_block(r, {zlimits("-0.50", "0.25"), clipping("-1.01", c.name == std::string("letter") ? "1.00" : "none"),
                                  c.line, SEP}))
            << c.name;
    }
}

TEST(Clipping, LimitsInSceneUnitsAndTheirColumns) {
    Header h;
    h.tiles = "10 10";
    h.pixels = "20 20";   // scale 200
    h.tmat[3] = "0 0 0 2";
    // FRONTCLIP 1.5 is 150 image units; the sphere at scene z 4 (view 2, image 400) lies in front of it.
    Result r = run("16\nFRONTCLIP 1.5\n16\n  BACKCLIP -3\n2\n0 0 4 0.1 1 1 1\n2\n0 0 1 0.1 1 1 1\n", h);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_block(r, {zlimits("1.00", "4.00"), clipping("-3.00", "1.50"), SEP,
                              count("spheres           =", 1), count("Z-clipped objects =", 1)}));
    // The value ends at column 72: of 1.5 in columns 71-73 only "1." is read.
    Result c = run("16\n" + at_column("FRONTCLIP", "1.5", 73) + "\n" + pair);
    EXPECT_TRUE(has_lines(c, {clipping("-1.01", "1.00")}));
    // A later limit replaces an earlier one; objects stored before keep their place.
    Result l = run("16\nBACKCLIP 0\n" + pair + "16\nBACKCLIP -1\n" + pair);
    EXPECT_TRUE(has_block(l, {clipping("-1.00"), SEP, count("spheres           =", 3),
                              count("Z-clipped objects =", 1)}));
}

TEST(Clipping, MissingValueEndsTheRunThroughTheReader) {
    for (const char* p : {"16\nFRONTCLIP\n", "16\nBACKCLIP abc\n", "16\nROTATION\n1 0 0\n", "16\nTRANSLATION\n"}) {
        Result r = run(p);
        EXPECT_EQ(r.status, 2) << p << r.err;
        EXPECT_TRUE(lacks_text(r, "total objects")) << p;
    }
}

TEST(PostTransform, RotationEchoAndEffect) {
    Result r = run("16\nROTATIONAL\n0 1 0\n-1 0 0\n0 0 1\n2\n0.25 0 0 0.1 1 1 1\n");
    EXPECT_EQ(r.status, 0) << r.err;
    // Stored flipped (rows 0 -1 0 / 1 0 0 / 0 0 1), the sphere lies at view (0, 0.25, 0).
    EXPECT_TRUE(has_block(r, {"Post-rotation matrix:  ", "    0.0000    1.0000    0.0000",
                              "   -1.0000    0.0000    0.0000", "    0.0000    0.0000    1.0000"}));
    EXPECT_TRUE(has_lines(r, {CENTRE, "   0.  0.25  0."}));
    // An unnormalised rotation warns through the inverse matrices.
    Result w = run("16\nROTATION\n2 0 0 0 1 0 0 0 1\n");
    EXPECT_TRUE(has_lines(w, {"Post-rotation matrix:  ", ">>> Warning: Determinant of rotation matrix =  2.000 <<<"}));
}

TEST(PostTransform, TranslationEchoAndEffect) {
    Result r = run("16\nTRANSLATION\n0 0.25\n0\n2\n0 0 0 0.1 1 1 1\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_block(r, {"Post-translation:      ", "    0.0000    0.2500    0.0000"}));
    EXPECT_TRUE(has_lines(r, {CENTRE, "   0. -0.25  0."}));
}

TEST(Labels, SkippedWithoutTheSwitchAndCounted) {
    qvtest::Run run;
    run.scene = Header().str() + "10\nHelvetica 12 1\n11\n0 0 0 1 1 1\nsome text\n@lab\n2\n0 0 0 0.1 1 1 1\n";
    run.files = {{"lab", "11\n0 0 0 1 1 1\n"}};  // ends among the skipped lines
    Result r = run_qvdraw(run);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_block(r, {SEP, count("spheres           =", 1), count("total objects     =", 1), SEP,
                              count("labels (ignored)  =", 2), SEP}));
    EXPECT_FALSE(r.exists("label3d.ps"));
}

TEST(GlobalProperty, EndOfFileWhereTheKeywordIsExpected) {
    qvtest::Run run;
    run.scene = Header().str() + "@p\n2\n0 0 0 0.1 1 1 1\n";
    run.files = {{"p", "16\n"}};
    Result r = run_qvdraw(run);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_block(r, {SEP, count("spheres           =", 1), count("total objects     =", 1), SEP}));
}
