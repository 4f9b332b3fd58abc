// The object stream as a user meets it: comment and type lines, what ends
// the stream, unrecognised lines, the refused types, the record formats of
// the input modes, and malformed numbers.
#include <gtest/gtest.h>

#include "harness.h"
#include "report.h"
#include "scene.h"

using namespace qvtest;

namespace {

Result run(const std::string& records, Header h = Header()) { return run_qvdraw({h.str() + records}); }

const std::string sphere = "2\n0 0 0 0.1 1 1 1\n";

std::string totals(int spheres) { return count("spheres           =", spheres); }

}  // namespace

TEST(ObjectStream, CommentsTypeLineTextAndWhatEndsTheStream) {
    struct Case {
        const char* name;
        std::string records;
        int spheres;
    } cases[] = {
        {"comments", "# a comment\n" + sphere + "#\n" + sphere, 2},
        {"text after the type", "2 a sphere, then more\n0 0 0 0.1 1 1 1\n", 1},
        {"blank line", sphere + "\n" + sphere, 1},
        {"zero type", sphere + "0\n" + sphere, 1},
        {"all-zero record", sphere + "1\n0 0 0 0 0 0 0 0 0 0 0 0\n" + sphere, 1},
        {"record cut short", sphere + "2\n0 0 0 0.1\n", 1},
        {"values over lines", "2\n0 0\n0\n0.1 1\n1 1 trailing words\n" + sphere, 2},
    };
    for (const Case& c : cases) {
        Result r = run(c.records);
        EXPECT_EQ(r.status, 0) << c.name << "\n" << r.err;
        EXPECT_TRUE(has_block(r, {SEP, totals(c.spheres), count("total objects     =", c.spheres), SEP}))
            << c.name;
    }
}

TEST(ObjectStream, UnrecognizedTypesAreReportedAndSkipped) {
    Result r = run("20\n" + sphere + "-3 minus three\n" + sphere + "99999999999\n");
    EXPECT_EQ(r.status, 2) << r.err;  // the last one does not fit an integer
    EXPECT_TRUE(has_lines(r, {"Unrecognized line: " + line80("20"), "Unrecognized line: " + line80("-3 minus three")}));
    Result ok = run("20\n" + sphere);
    EXPECT_EQ(ok.status, 0);
    EXPECT_TRUE(has_block(ok, {SEP, totals(1), count("total objects     =", 1), SEP}));
}

TEST(ObjectStream, RefusedTypesStopBeforeReadingValues) {
    Result pearl = run(sphere + "4\n");
    EXPECT_EQ(pearl.status, 255);
    EXPECT_EQ(last_line(pearl), error_line("sorry, no pearls yet"));
    Result crash = run("12\n");
    EXPECT_EQ(crash.status, 255);
    EXPECT_EQ(last_line(crash), error_line("crash 50"));
}

TEST(ObjectStream, MalformedNumbersEndTheRunThroughTheReader) {
    struct Case {
        const char* name;
        std::string records;
        const char* fault;
    } cases[] = {
        {"letter in a value", "2\n0 0 x 0.1 1 1 1\n", "invalid number"},
        {"real type code", "1.5\n", "invalid integer"},
        {"hash in column 2", " # not a comment\n", "invalid number"},
        {"bad exponent", "2\n0 0 1e 0.1 1 1 1\n", "exponent field"},
    };
    for (const Case& c : cases) {
        Result r = run(c.records);
        EXPECT_EQ(r.status, 2) << c.name << "\n" << r.err;
        EXPECT_NE(r.err.find(c.fault), std::string::npos) << c.name << "\n" << r.err;
        EXPECT_TRUE(lacks_text(r, "total objects")) << c.name;
    }
}

TEST(ObjectStream, InputModesOneAndTwoHaveNoTypeLines) {
    Header h1;
    h1.inmode = "1";
    h1.formats = {"(9F6.2,3F4.1)"};
    Result t = run("  0.00  0.00  0.00  0.25  0.00  0.00  0.00  0.25  0.00 1.0 1.0 1.0\n"
                   "  0.00  0.00  0.00  0.25  0.00  0.00  0.00  0.25  0.00 1.0 1.0 1.0\n",
                   h1);
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_TRUE(has_block(t, {SEP, count("plain triangles   =", 2), count("total objects     =", 2), SEP}));

    Header h2;
    h2.inmode = "2";
    h2.formats = {"   *"};
    Result s = run("0 0 0 0.1 1 1 1\n0.5 0 0 0.1 1 1 1\n\n0 0 0 0 0 0 0\n0 0 0 0.1 1 1 1\n", h2);
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_TRUE(has_block(s, {SEP, totals(2), count("total objects     =", 2), SEP}));

    Result hash = run("# not a comment here\n", h2);
    EXPECT_EQ(hash.status, 2) << hash.err;
}

TEST(ObjectStream, FixedFormatsPerKindWithReversion) {
    Header h;
    h.formats = {"*", "(F8.3)", "(3F8.3,F6.1,3F4.2)"};
    // A sphere's seven values on seven lines; a cylinder's eleven on two
    // lines, with implied decimals where a field has no point.
    Result r = run("2\n   0.250\n       0\n       0\n   0.1\n       1\n       1\n       1\n"
                   "3\n     250       0       0   0.1  25   0  50\n   0.100   1.000   1.000   1.0\n",
                   h);
    EXPECT_EQ(r.status, 0) << r.err;
    // Box x 0.25 .. 0.25, z 0 .. 0.5.
    EXPECT_TRUE(has_block(r, {CENTRE, "  -0.25  0. -0.25", zlimits("0.00", "0.50")}));
    EXPECT_TRUE(has_block(r, {SEP, totals(1), count("cylinders         =", 1), count("total objects     =", 2), SEP}));
}

TEST(ObjectStream, NullValuesKeepThePreviousRecordsValues) {
    Result r = run("2\n0.5 0 0 0.1 1 1 1\n2\n,0.25,,,,,,\n");
    EXPECT_EQ(r.status, 0) << r.err;
    // The second sphere sits at (0.5, 0.25, 0): the box runs from y 0 to 0.25.
    EXPECT_TRUE(has_lines(r, {CENTRE, "  -0.5 -0.125  0."}));
    EXPECT_TRUE(has_block(r, {SEP, totals(2), count("total objects     =", 2), SEP}));
}
