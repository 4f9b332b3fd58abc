// The end-of-input report of whole runs: the centring suggestion, the
// depth and clipping lines, the count table with its optional lines, the
// triangle classification, and the verbose lines.
#include <gtest/gtest.h>

#include "harness.h"
#include "report.h"
#include "scene.h"

using namespace qvtest;

namespace {

Result run(const std::string& records, Header h = Header(), std::vector<std::string> args = {}) {
    return run_qvdraw({h.str() + records, args});
}

}  // namespace

TEST(Report, OneSphere) {
    Result r = run("2\n0.25 0.5 -0.25 0.1 1 0 0\n");
    EXPECT_EQ(r.status, 0) << r.err;
    // The centre (0.25, 0.5, -0.25) is in view at (0.25, -0.5, -0.25): the
    // translation that centres it is its negative, flipped back in y.
    EXPECT_TRUE(has_block(r, {CENTRE, "  -0.25 -0.5  0.25", zlimits("-0.25", "-0.25"), clipping("-1.01"), SEP,
                              count("spheres           =", 1), count("total objects     =", 1), SEP}));
    EXPECT_TRUE(lacks_text(r, "Fog"));
    EXPECT_TRUE(lacks_text(r, "glow lights"));
    EXPECT_TRUE(lacks_text(r, "labels"));
}

TEST(Report, NoObjects) {
    Result r = run("");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_block(r, {CENTRE, "   0.  0.  0.", zlimits("**********", "**********"), clipping("-1.01"), SEP,
                              count("total objects     =", 0), SEP}));
}

TEST(Report, EveryCountLineInOrder) {
    Header h;
    h.inmode = "4";  // normals facing away hide their triangle
    const std::string strip =  // the middle triangle repeats its neighbours' vertices
        "1\n0 0 0  0.1 0 0  0 0.1 0  1 1 1\n"
        "1\n0.1 0 0  0.1 0.1 0  0 0.1 0  1 1 1\n"
        "1\n0 0.1 0  0.1 0.1 0  0 0.2 0  1 1 1\n";
    const std::string rest =
        "1\n0 0 0  0.1 0 0  0 0.1 0  1 1 1\n7\n0 0 1 0 0 1 0 0 1\n"     // surface
        "1\n0 0 0  0.1 0 0  0 0.1 0  1 1 1\n7\n0 0 -1 0 0 -1 0 0 -1\n"  // surface, hidden
        "2\n0 0 0 0.1 1 1 1\n"
        "3\n-0.5 0 0 0.1 0.5 0 0 0.1 1 1 1\n"
        "6\n0 0 0 1 0 0 0 1 0 1 1 1\n"
        "14\n0 0 0.5 0.2 1 1 1 1 1 1 0 0 0 0 0 0 -0.01\n"
        "8\n20 0.5 1 1 1 0.5 2 0 0 0\n2\n0 0 0 0.1 1 1 1\n9\n"          // a sphere and its far side
        "2\n0 0 -5 0.1 1 1 1\n"                                          // behind the back limit
        "13\n0 0 0.9 0.3 0.5 0 10 1 1 1\n"
        "10\nTimes-Roman 12 0\n11\n0 0 0 1 1 1\nfirst\n11\n0 0 0 1 1 1\nsecond\n";
    Result r = run(strip + rest, h);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_block(r, {CENTRE, "  -0.25 -0.5  2.25", zlimits("-5.00", "0.50"), clipping("-1.01"), SEP,
                              count("spheres           =", 3), count("cylinders         =", 1),
                              count("planes            =", 1), count("plain triangles   =", 2),
                              count("ribbon triangles  =", 1), count("surface triangles =", 2),
                              count("quadric surfaces  =", 1), count("special materials =", 1),
                              count("Z-clipped objects =", 1), count("transparent objs  =", 2),
                              count("hidden surfaces   =", 1), count("inside surfaces   =", 1),
                              count("total objects     =", 15), SEP, count("glow lights       =", 1),
                              count("labels (ignored)  =", 2), SEP}));
}

TEST(Report, RibbonsNeedIphong) {
    const std::string strip =
        "1\n0 0 0  0.1 0 0  0 0.1 0  1 1 1\n"
        "1\n0.1 0 0  0.1 0.1 0  0 0.1 0  1 1 1\n"
        "1\n0 0.1 0  0.1 0.1 0  0 0.2 0  1 1 1\n"
        "1\n0 0.2 0  0 0.1 0  0.1 0.3 0  1 1 1\n"
        "1\n0.1 0.3 0  0.2 0 0  0 0 0  1 1 1\n";
    Result on = run(strip);
    EXPECT_TRUE(has_block(on, {SEP, count("plain triangles   =", 2), count("ribbon triangles  =", 3),
                               count("total objects     =", 5), SEP}));
    Header h;
    h.iphong = "0";
    Result off = run(strip + "1\n0 0 0  0.1 0 0  0 0.1 0  1 1 1\n7\n0 0 1 0 0 1 0 0 1\n", h);
    EXPECT_TRUE(has_block(off, {SEP, count("plain triangles   =", 6), count("total objects     =", 7), SEP}));
}

TEST(Report, HiddenNormalsRecordMakesNoSurfaceTriangle) {
    // Mixed signs with one z above 0.25 and a negative sum: the normals
    // record is HIDDEN, its triangle faces away (inside) and stays plain.
    Result r = run("1\n0 0 0  0.1 0 0  0 0.1 0  1 1 1\n7\n0 0 -0.5 0 0 -0.4 0 0 0.3\n");
    EXPECT_TRUE(has_block(r, {SEP, count("plain triangles   =", 1), count("inside surfaces   =", 1),
                              count("total objects     =", 2), SEP}));
    // The last object is never classified.
    Result last = run("1\n0 0 0  0.1 0 0  0 0.1 0  1 1 1\n7\n0 0 1 0 0 1 0 0 1\n1\n0 0 0  0.1 0 0  0 0.1 0  1 1 1\n");
    EXPECT_TRUE(has_block(last, {SEP, count("plain triangles   =", 1), count("surface triangles =", 1),
                                 count("total objects     =", 3), SEP}));
}

TEST(Report, ScaledViewClippingAndVerboseLines) {
    Header h;
    h.tmat[3] = "0 0 0 2";  // view units are half the scene's
    h.shadow = "T";
    Result r = run("16\nFRONTCLIP 1.5\n16\n  BACKCLIP -3\n2\n0 0 1 0.1 1 1 1\n2\n0 0 2 0.1 1 1 1\n", h, {"-debug"});
    EXPECT_EQ(r.status, 0) << r.err;
    // z = 2 lies at 128 image units, beyond the front limit 1.5 * 128 / 2 = 96.
    EXPECT_TRUE(has_block(r, {zlimits("1.00", "2.00"), clipping("-3.00", "1.50"), " Scale:   128.", SEP,
                              count("spheres           =", 1), count("Z-clipped objects =", 1),
                              count("total objects     =", 1), SEP, " ndet  = 7 MAXDET= 2000000",
                              " mdet  = 4 MAXSDT= 2000000"}));
    Result d = run("2\n0 0 0 0.1 1 1 1\n", h);
    EXPECT_TRUE(has_lines(d, {clipping("-2.02")}));  // -(128 + 1) * 2 / 128
    EXPECT_TRUE(lacks_text(d, "ndet"));
}

TEST(Report, LabelsRequestedWithoutLabelRecords) {
    Result r = run("2\n0 0 0 0.1 1 1 1\n", Header(), {"-label"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_block(r, {count("total objects     =", 1), SEP, count("PostScript labels =", 0), SEP}));
}

TEST(Report, GlowLightsRaiseNothingInTheTableButAreCounted) {
    Result r = run("13\n0 0 0 0.3 0.2 0 10 1 1 1\n13\n0 0 0 0.3 0.5 0 10 1 1 1\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_block(r, {zlimits("**********", "**********"), clipping("-1.01"), SEP,
                              count("total objects     =", 2), SEP, count("glow lights       =", 2)}));
}

TEST(Report, CentringFollowsTheWholeViewTransform) {
    // Objects in isolation mode stay out of the box; the post-translation
    // takes part in the suggestion.
    Result r = run("15\n2\n5 5 5 0.1 1 1 1\n9\n2\n0.5 0.25 0 0.1 1 1 1\n2\n-0.5 -0.25 1 0.1 1 1 1\n"
                   "16\nTRANSLATION\n0.25 0 0\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_lines(r, {CENTRE, "  -0.25  0. -0.5"}));
}
