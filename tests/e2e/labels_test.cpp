// Labels in real scenes: font and label records in the object stream with
// "-label", the label file's prologue and trailer, isolated and relative
// labels, material colours, depth clipping, the removal of a file without
// labels, bad records, and Ghostscript reading the file the program made.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "ghostscript.h"
#include "harness.h"
#include "scene.h"

using namespace qvtest;

namespace {

using Lines = std::vector<std::string>;

Lines split(const std::string& s) {
    Lines v;
    std::istringstream is(s);
    std::string l;
    while (std::getline(is, l)) v.push_back(l);
    return v;
}

// The lines of the label file between the prologue and the trailer.
Lines body(const Result& r, const std::string& name = "labels.ps") {
    Lines all = split(r.file(name));
    Lines b;
    bool in = false;
    for (const auto& l : all) {
        if (in && l == "%") break;
        if (in) b.push_back(l);
        if (l == "%%Page: 1 1") in = true;
    }
    return b;
}

std::string label(const std::string& values, const std::string& text) { return "11\n" + values + "\n" + text + "\n"; }
std::string font(const std::string& line) { return "10\n" + line + "\n"; }

const std::string SPHERE = "2\n0 0 0 0.2 1 1 1\n";

std::string at(const std::string& xyz) {
    return " 0.000 0.000 0.000 setrgbcolor" + xyz + " XYZmove";
}


}  // namespace

TEST(Labels, WrittenWhereTheirAnchorsFall) {
    std::string scene = default_header() + SPHERE + font("Helvetica 12 Centre") +
                        label("0.25 0.1 0  1 0 0", "H_2O") + label("-0.25 -0.1 0 0 1 0", "left");
    Result r = run_qvdraw({scene, {"-label", "labels.ps"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_lines(r, {" Writing PostScript labels to file labels.ps with scale  3.", "  PostScript labels =       2"}));
    Lines all = split(r.file("labels.ps"));
    ASSERT_GT(all.size(), 10u);
    EXPECT_EQ(all[4], "%%BoundingBox: 0 0   128   128");
    EXPECT_EQ(all.back(), "%%EOF");
    // 128 output pixels per view unit; the picture's y runs down, the page's up.
    EXPECT_EQ(body(r), (Lines{"/CurrentFont /Helvetica def /CurrentSize  12.00 def RestoreFont",
                              " 1.000 0.000 0.000 setrgbcolor    32.0000    12.8000     0.0000 XYZmove",
                              "LabelStart currentgstate pop", "(H) show", "0 FontHeight -0.3 mul rmoveto",
                              "ShrinkFont", "(2) show", "RestoreFont", "0 FontHeight 0.3 mul rmoveto",
                              "(O) Center  show",
                              " 0.000 1.000 0.000 setrgbcolor   -32.0000   -12.8000     0.0000 XYZmove",
                              "LabelStart currentgstate pop", "(left) Center  show"}));
}

TEST(Labels, IsolatedAndRelativeLabels) {
    Header h;
    h.tiles = "8 4";  // 128 x 64: scale and label scale 64
    h.tmat[3] = "0 0 0 2";
    std::string rec = "0.25 0.1 0  0 0 0";
    std::string scene = h.str() + label(rec, "a") + "15\n" + label(rec, "b") + "9\n19\n" + label(rec, "c") + "9\n" +
                        label(rec, "d") + font("Times-Roman 10 Offset") + label("0.1 0.1 0 0 0 0", "e");
    Result r = run_qvdraw({scene, {"-label", "labels.ps"}});
    ASSERT_EQ(r.status, 0) << r.err;
    Lines b = body(r);
    ASSERT_EQ(b.size(), 16u);
    EXPECT_EQ(b[0], at("     8.0000     3.2000     0.0000"));   // through the view, halved
    EXPECT_EQ(b[3], at("    16.0000     6.4000     0.0000"));   // isolated: as given
    EXPECT_EQ(b[6], at("    32.0000     6.4000     0.0000"));   // mode 2: the long side stretched
    EXPECT_EQ(b[9], at("     8.0000     3.2000     0.0000"));   // back to the view
    EXPECT_EQ(b[13], " 0.000 0.000 0.000 setrgbcolor     6.4000     6.4000     0.0000 XYZrmove");
}

TEST(Labels, MaterialColourAndDepthClipping) {
    std::string scene = default_header() + "8\n25 0.5 1 1 1 0 0 0 0 1\nSOLID 0.25 0.25 1\n" +
                        label("0.25 0.25 0 1 0 0", "solid") + "9\n" + "16\nBACKCLIP -0.5\n" +
                        label("0 0 -0.6 1 1 1", "behind") + label("0 0 -0.4 1 1 1", "in front");
    Result r = run_qvdraw({scene, {"-label", "labels.ps"}});
    ASSERT_EQ(r.status, 0) << r.err;
    Lines b = body(r);
    ASSERT_EQ(b.size(), 6u);
    EXPECT_EQ(b[0], " 0.500 0.500 1.000 setrgbcolor    32.0000    32.0000     0.0000 XYZmove");
    EXPECT_EQ(b[5], "(in front)         show");
    EXPECT_TRUE(has_lines(r, {"  PostScript labels =       3"}));
}

TEST(Labels, FileOfASceneWithoutLabelsIsRemoved) {
    Result r = run_qvdraw({default_header() + SPHERE + font("Helvetica 12 C"), {"-label"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_lines(r, {"  PostScript labels =       0"}));
    EXPECT_FALSE(r.exists("label3d.ps"));
    // Without -label nothing is written and the records are only counted.
    r = run_qvdraw({default_header() + label("0 0 0 1 1 1", "x") + SPHERE});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_lines(r, {"  labels (ignored)  =       1"}));
    EXPECT_FALSE(r.exists("label3d.ps"));
}

TEST(Labels, BadRecords) {
    // An unreadable record is reported and the run goes on.
    Result r = run_qvdraw({default_header() + font("Helvetica big C") + label("0 0 0 1 1 1", "kept"),
                           {"-label", "labels.ps"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_lines(r, {" >>> Unrecognized label command", "  PostScript labels =       1"}));
    Lines b = body(r);
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(b.back(), "(kept)         show");
    // A colour out of range stops the run.
    r = run_qvdraw({default_header() + label("0 0 0 1 1.5 1", "x"), {"-label", "labels.ps"}});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(last_line(r), " ERROR >>>>>> invalid label color");
}

TEST(Labels, GhostscriptRendersTheFile) {
    if (!have_ghostscript()) GTEST_SKIP() << "Ghostscript (gs) is not installed: install the ghostscript package";
    std::string scene = default_header() + SPHERE + font("Helvetica 12 Centre") +
                        label("0 0.3 0 1 0 0", "H_2O, x^{10}, \\alpha helix\\nline two \\infty") +
                        font("Courier 10 Right") + label("0.4 0.1 0 0 0.5 0", "x) 0 0 moveto (y") +
                        label("0.4 0 0 0 0 1", ") show (INJECTED) print (") + font("Times-Roman 14 Offset") +
                        label("0.05 0.05 0 0 0 0", "ends in \\") + font("Times-Bold 10 L") +
                        label("-0.4 -0.3 0 0.5 0.5 0.5", "_( ^) a_{i^{j}} \\b \\v (unclosed");
    Result r = run_qvdraw({scene, {"-label", "labels.ps"}});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string out;
    EXPECT_EQ(ghostscript("-sDEVICE=nullpage labels.ps", out, r.dir), 0) << out;
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    EXPECT_EQ(out.find("INJECTED"), std::string::npos) << out;
    ASSERT_EQ(ghostscript("-sDEVICE=txtwrite -sOutputFile=page.txt labels.ps", out, r.dir), 0) << out;
    std::string page = r.file("page.txt");
    for (const char* shown : {"x) 0 0 moveto (y", ") show (INJECTED) print (", "ends in \\", "(unclosed", "helix"})
        EXPECT_NE(page.find(shown), std::string::npos) << shown << " not in:\n" << page;
}
