// Record types that stop the run on bad values, with their messages; the
// messages that let the run go on; and the glow table at its limit (the
// store's capacities are in capacities_test.cpp).
#include <gtest/gtest.h>

#include "harness.h"
#include "report.h"
#include "scene.h"

using namespace qvtest;

namespace {

Result run(const std::string& records, Header h = Header()) { return run_qvdraw({h.str() + records}); }

// A count of 0 gives an empty string. A negative n would become a huge size in the cast, so
// callers pass 0 or more.
std::string repeat(const std::string& s, int n) {
    std::string r;
    r.reserve(s.size() * static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) r += s;
    return r;
}

const std::string tri = "1\n0 0 0 0.25 0 0 0 0.25 0 1 1 1\n";
const std::string sphere = "2\n0 0 0 0.1 1 1 1\n";
// The last value is the number of option lines that follow. The quadsolid case cuts the final "0"
// and newline off and writes 1 instead, so that value has to stay a single digit at the end.
const std::string mat = "8\n20 0.5 1 1 1 0 0 0 0 0\n";

struct Stop {
    // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    std::string records;
    const char* message;
    const char* place;  // the line that names the record's file and first line
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Stop;
// without it a parameter would be printed as raw bytes.
void PrintTo(const Stop& c, std::ostream* os) { *os << c.message; }

class RecordStops : public ::testing::TestWithParam<Stop> {};

}  // namespace

TEST_P(RecordStops, WithTheirMessage) {
    Result r = run(GetParam().records);
    EXPECT_EQ(r.status, 255) << r.err;
    // Stops the test here on shorter output, where size() - 2 would wrap around and index far
    // outside the vector.
    ASSERT_GE(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[r.lines.size() - 2], error_line(GetParam().message)) << r.err;
    EXPECT_EQ(last_line(r), std::string(" Input: (unnamed), ") + GetParam().place) << r.err;
    // The object counts belong to the report at the end of input, which a stopped run must not
    // reach.
    EXPECT_TRUE(lacks_text(r, "total objects"));
}

// Places follow from counting lines. In transpfar the triangle is on 21, colours on 23, normals on
// 25 and the first transparency on 27, all accepted; the second transparency, on 29, is the
// orphan. In quadsolid the bad red stands on the SOLID line, 23, but is reported by the quadric on
// 24 that uses it. In matgrn a red of -1 passes, so the message is about green.
INSTANTIATE_TEST_SUITE_P(
    All, RecordStops,
    ::testing::Values(
        Stop{"triangle", "1\n0 0 0 0.25 0 0 0 0.25 0 1 1 1.2\n", "invalid triangle color", "line 21; triangle record"},
        Stop{"sphere", "2\n0 0 0 0.1 -0.1 1 1\n", "invalid sphere color", "line 21; sphere record"},
        Stop{"cylinder", "3\n0 0 0 0.1 1 0 0 0.1 1 2 1\n", "invalid cylinder color", "line 21; cylinder record"},
        Stop{"plane", "6\n0 0 0 1 0 0 0 1 0 1 1 -1\n", "invalid triangle color", "line 21; plane record"},
        Stop{"vertexcolour", tri + "17\n1 1 1 1 1 1.5 1 1 1\n", "invalid vertex color", "line 23; vertex colour record"},
        Stop{"glowcolour", "13\n0 0 0 0.3 0.5 0 10 1 1.1 1\n", "invalid glow light color", "line 21; glow light record"},
        Stop{"glowstrong", "13\n0 0 0 0.3 1.01 0 10 1 1 1\n", "illegal glow value", "line 21; glow light record"},
        Stop{"glowneg", "13\n0 0 0 0.3 -0.1 0 10 1 1 1\n", "illegal glow value", "line 21; glow light record"},
        Stop{"matred", "8\n20 0.5 1.01 0 0 0 0 0 0 0\n", "red > 1 in material", "line 21; material record"},
        Stop{"matgrn", "8\n20 0.5 -1 1.5 0 0 0 0 0 0\n", "grn > 1 in material", "line 21; material record"},
        Stop{"matblu", "8\n20 0.5 0 0 2 0 0 0 0 0\n", "blu > 1 in material", "line 21; material record"},
        Stop{"clarityneg", "8\n20 0.5 1 1 1 -0.1 0 0 0 0\n", "clarity < 0 in material", "line 21; material record"},
        Stop{"claritybig", "8\n20 0.5 1 1 1 1.1 0 0 0 0\n", "clarity > 1 in material", "line 21; material record"},
        Stop{"normalsphere", sphere + "7\n0 0 1 0 0 1 0 0 1\n", "orphan normals", "line 23; normals record"},
        Stop{"normalsfirst", "7\n0 0 1 0 0 1 0 0 1\n", "orphan normals", "line 21; normals record"},
        Stop{"colourplane", "6\n0 0 0 1 0 0 0 1 0 1 1 1\n17\n1 1 1 1 1 1 1 1 1\n", "orphan vertex colours", "line 23; vertex colour record"},
        Stop{"transpglow", "13\n0 0 0 0.3 0.5 0 10 1 1 1\n18\n0.5 0.5 0.5\n", "orphan vertex transparency", "line 23; vertex transparency record"},
        Stop{"transpfar", tri + "17\n1 1 1 1 1 1 1 1 1\n7\n0 0 1 0 0 1 0 0 1\n18\n0.5 0.5 0.5\n18\n0.5 0.5 0.5\n",
             "orphan vertex transparency", "line 29; vertex transparency record"},
        Stop{"quadradius", "14\n0 0 0 -1 1 1 1 1 1 1 0 0 0 0 0 0 -1\n", "limiting radius < 0 in quadric", "line 21; quadric record"},
        Stop{"quadcolour", "14\n0 0 0 1 1 1.5 1 1 1 1 0 0 0 0 0 0 -1\n", "grn > 1 in quadric", "line 21; quadric record"},
        Stop{"quadsolid", mat.substr(0, mat.size() - 2) + "1\nSOLID 2 0 0\n14\n0 0 0 1 1 1 1 1 1 1 0 0 0 0 0 0 -1\n",
             "red > 1 in quadric", "line 24; quadric record"}),
    [](const ::testing::TestParamInfo<Stop>& i) { return std::string(i.param.name); });

TEST(Records, PointAtInfinityStopsTheRun) {
    Header h;
    h.tmat[2] = "0 0 1 1";  // w = z + 1
    Result r = run(sphere + "2\n0 0 -1 0.1 1 1 1\n", h);
    EXPECT_EQ(r.status, 255);
    EXPECT_TRUE(has_lines(r, {">>> Warning: Non-zero cross terms in 4th column of TMAT <<<"}));
    EXPECT_EQ(last_lines(r, 2),
              (std::vector<std::string>{error_line("infinite vector"), " Input: (unnamed), line 23; sphere record"}));
}

TEST(Records, MessagesThatLetTheRunGoOn) {
    // The material announces five option lines, and the blank one is the fifth, so the sphere
    // after it is read as a record again. Keywords in lower case are not recognised, and the x
    // among the matrix values makes ROTATION incomplete.
    Result r = run("8\n20 0.5 1 1 1 0 0 0 0 5\nBUMPMAP\nsolid 1 0 0\nBACKFACE 0 0 1\nSHINY 3\n\n" + sphere +
                   "16\nfog 1\n16\nROTATION\n1 0 0 0 1 x 0 0 1\n16\nTRANSLATION 1 2 3\n1 2 3\n16\n   DUMMY\n" + sphere);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_block(r, {" Sorry, no bumpmaps (dont you wish!)",
                              "Unrecognized or incomplete MATERIAL option " + line80("solid 1 0 0"),
                              "Unrecognized or incomplete MATERIAL option " + line80("BACKFACE 0 0 1"),
                              "Unrecognized or incomplete MATERIAL option " + line80("SHINY 3"),
                              "Unrecognized or incomplete MATERIAL option " + line80(""),
                              ">> Unrecognized or incomplete GPROP option " + line80("fog 1"),
                              ">> Unrecognized or incomplete GPROP option " + line80("ROTATION"),
                              "Post-translation:      ", "    1.0000    2.0000    3.0000"}));
    // A refused property must have no effect, so neither its echo nor its report line may appear.
    EXPECT_TRUE(lacks_text(r, "Post-rotation"));
    EXPECT_TRUE(lacks_text(r, "Fog"));
    // The material got INSIDE from its BACKFACE line; its objects are not inside surfaces.
    EXPECT_TRUE(has_block(r, {SEP, count("spheres           =", 2), count("special materials =", 1),
                              count("total objects     =", 3), SEP}));
}

TEST(Records, TheGlowTableHoldsTenLights) {
    // A strength of 1.0 is the largest accepted; the glowstrong case shows 1.01 refused.
    const std::string glow = "13\n0 0 0 0.3 1.0 0 10 1 1 1\n";
    Result g = run(repeat(glow, 10));
    EXPECT_EQ(g.status, 0) << last_line(g);
    EXPECT_TRUE(has_lines(g, {count("glow lights       =", 10)}));
    Result g1 = run(repeat(glow, 11));
    EXPECT_EQ(g1.status, 255);
    EXPECT_EQ(last_lines(g1, 2), (std::vector<std::string>{error_line("too many glow lights"),
                                                            " Input: (unnamed), line 41; glow light record"}));
}
