// The scene header run as a user runs it: its lines on standard error, its
// checks with their messages and exit statuses.
#include <gtest/gtest.h>

#include "harness.h"
#include "scene.h"

using namespace qvtest;

namespace {

// Callers compare the result with a whole line by equality, so the leading space and the run of
// arrows have to match the program's output exactly.
std::string err_line(const std::string& msg) { return " ERROR >>>>>> " + msg; }

}  // namespace

// The scene is a header with no object records, so this also shows that an empty picture ends with
// status 0.
TEST(Header, MinimalSceneRunsToTheEnd) {
    Result r = run_qvdraw({default_header()});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_GE(r.lines.size(), 5u);
    EXPECT_EQ(r.lines[0], "  ");
    EXPECT_EQ(r.lines[1], "title=\"test scene\"");
    // The padding counts too, since the whole line is compared. Both sizes are 128 because the
    // default header neither enlarges nor reduces the picture; scheme 2, for one, would halve the
    // output.
    EXPECT_EQ(r.lines[2], "Rendered raster size =   128 x   128");
    EXPECT_EQ(r.lines[3], "  Output raster size =   128 x   128");
    EXPECT_EQ(r.lines[4], "");
    // Only the first ten characters are compared, so the rest of this line may change freely.
    EXPECT_EQ(r.lines[5].substr(0, 10), "%%%%%%%%%%");
}

// One bad header. The name becomes part of the test's name, so it must be unique and hold only
// letters, digits and underscores. The change is a plain function pointer, so its lambda can't
// capture anything.
struct HeaderCheck {
    const char* name;
    void (*change)(Header&);
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// HeaderCheck.
void PrintTo(const HeaderCheck& c, std::ostream* os) { *os << c.message; }

class HeaderChecks : public ::testing::TestWithParam<HeaderCheck> {};

TEST_P(HeaderChecks, StopWithTheirMessage) {
    // Each case starts from a fresh default header, so only its own change can cause the stop.
    Header h;
    GetParam().change(h);
    Result r = run_qvdraw({h.str()});
    EXPECT_EQ(r.status, 255);
    // Comparing the last line also requires that nothing is printed after the error.
    EXPECT_EQ(last_line(r), err_line(GetParam().message)) << r.err;
}

// Some cases hold two faults to fix the order of the checks: background "2 -0.1 0" must report the
// negative second component, not the first one above 1. Others sit just past a limit: 22 pixels in
// scheme 4 become 33, over the 32 allowed, and 0.6 + 0.5 exceeds 1 though each share alone is
// valid.
INSTANTIATE_TEST_SUITE_P(
    All, HeaderChecks,
    ::testing::Values(
        HeaderCheck{"letters", [](Header& h) { h.tiles = "a b"; }, ">>> This doesnt look like a Quorvane input file! <<<"},
        HeaderCheck{"ntx0", [](Header& h) { h.tiles = "0 8"; }, "ntx.le.0"},
        HeaderCheck{"nty0", [](Header& h) { h.tiles = "8 -1"; }, "nty.le.0"},
        HeaderCheck{"npx0", [](Header& h) { h.pixels = "0 8"; }, "npx.le.0"},
        HeaderCheck{"npy0", [](Header& h) { h.pixels = "8 0"; }, "npy.le.0"},
        HeaderCheck{"scheme5", [](Header& h) { h.scheme = "5"; }, "bad scheme"},
        HeaderCheck{"schemeneg", [](Header& h) { h.scheme = "-1"; }, "bad scheme"},
        HeaderCheck{"odd2", [](Header& h) { h.scheme = "2"; h.pixels = "15 16"; }, "scheme 2 requires NPX even"},
        HeaderCheck{"odd2y", [](Header& h) { h.scheme = "2"; h.pixels = "16 15"; }, "scheme 2 requires NPY even"},
        // Tiles of 16 output pixels: at most 4093 a side within 65500 pixels.
        HeaderCheck{"ntx4094", [](Header& h) { h.tiles = "4094 8"; }, "ntx>maxntx"},
        HeaderCheck{"nty4094", [](Header& h) { h.tiles = "8 4094"; }, "nty>maxnty"},
        HeaderCheck{"npx33", [](Header& h) { h.pixels = "33 8"; }, "npx>maxnpx"},
        HeaderCheck{"npy33", [](Header& h) { h.pixels = "8 33"; }, "npy>maxnpy"},
        HeaderCheck{"scheme4npx22", [](Header& h) { h.scheme = "4"; h.pixels = "22 16"; }, "npx>maxnpx"},
        HeaderCheck{"bkgnd1neg", [](Header& h) { h.bkgnd = "-0.1 2 2"; }, "bkgnd(1) < 0"},
        HeaderCheck{"bkgnd2neg", [](Header& h) { h.bkgnd = "2 -0.1 0"; }, "bkgnd(2) < 0"},
        HeaderCheck{"bkgnd3neg", [](Header& h) { h.bkgnd = "2 2 -1"; }, "bkgnd(3) < 0"},
        HeaderCheck{"bkgnd1big", [](Header& h) { h.bkgnd = "1.5 2 0"; }, "bkgnd(1) > 1"},
        HeaderCheck{"bkgnd2big", [](Header& h) { h.bkgnd = "1 2 0"; }, "bkgnd(2) > 1"},
        HeaderCheck{"bkgnd3big", [](Header& h) { h.bkgnd = "1 1 1.01"; }, "bkgnd(3) > 1"},
        HeaderCheck{"iphongneg", [](Header& h) { h.iphong = "-1"; }, "iphong < 0"},
        HeaderCheck{"straitneg", [](Header& h) { h.strait = "-0.1"; }, "strait < 0"},
        HeaderCheck{"straitbig", [](Header& h) { h.strait = "1.1"; }, "strait > 1"},
        HeaderCheck{"ambienneg", [](Header& h) { h.ambien = "-0.1"; }, "ambien < 0"},
        HeaderCheck{"ambienbig", [](Header& h) { h.ambien = "1.1"; }, "ambien > 1"},
        HeaderCheck{"speclrneg", [](Header& h) { h.speclr = "-0.1"; }, "speclr < 0"},
        HeaderCheck{"speclrbig", [](Header& h) { h.speclr = "1.1"; }, "speclr > 1"},
        HeaderCheck{"sum", [](Header& h) { h.ambien = "0.6"; h.speclr = "0.5"; }, "ambien+speclr > 1"},
        HeaderCheck{"eyeneg", [](Header& h) { h.eyepos = "-1"; }, "eyepos.lt.0"},
        HeaderCheck{"nolight", [](Header& h) { h.source = "0 0 0"; }, "light source direction has zero length"},
        HeaderCheck{"inmode0", [](Header& h) { h.inmode = "0"; }, "bad inmode"},
        HeaderCheck{"singular", [](Header& h) { h.tmat[2] = "0 0 0 0"; }, "Singular matrix"}),
    [](const ::testing::TestParamInfo<HeaderCheck>& i) { return std::string(i.param.name); });
