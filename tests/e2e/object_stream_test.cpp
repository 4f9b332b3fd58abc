// The object stream as a user meets it: comment and type lines, what ends
// the stream, unrecognised lines, the refused types, the record formats of
// the input modes, and malformed numbers.
#include <gtest/gtest.h>

#include "harness.h"
#include "report.h"
#include "scene.h"

using namespace qvtest;

namespace {

// Runs the renderer on small scenes and checks the exit status, the object counts and the last
// lines on standard error. Each test puts object records after a header, either through run or by
// filling in a qvtest::Run itself when it needs extra files or switches. A wrong number ends a run
// with status 2 and names the fault and its line, while a refused type ends it with 255. The
// expected line numbers rest on the length of the header, so a longer header would shift them.
Result run(const std::string& records, Header h = Header()) { return run_qvdraw({h.str() + records}); }

// Two lines long, so putting it in front of a faulty record moves the expected line number by two,
// from 21 to 23.
const std::string sphere = "2\n0 0 0 0.1 1 1 1\n";

std::string totals(int spheres) { return count("spheres           =", spheres); }

}  // namespace

// Each case ends with status 0, even when the input stops in the middle of a record. Where a
// sphere follows the ending line, it must stay out of the counts, which shows that reading really
// stopped there.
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
        // The sphere count and the object total are checked together, so a record counted as some
        // other kind fails too.
        EXPECT_TRUE(has_block(r, {SEP, totals(c.spheres), count("total objects     =", c.spheres), SEP}))
            << c.name;
    }
}

TEST(ObjectStream, UnrecognizedTypesAreReportedAndSkipped) {
    // The spheres between the odd types show that reading goes on after a report. The last number
    // fails as a number before it can be looked up as a type, hence status 2.
    Result r = run("20\n" + sphere + "-3 minus three\n" + sphere + "99999999999\n");
    EXPECT_EQ(r.status, 2) << r.err;  // the last one does not fit an integer
    EXPECT_TRUE(has_lines(r, {"Unrecognized line: " + line80("20"), "Unrecognized line: " + line80("-3 minus three")}));
    // The same unknown type without the oversized number ends with 0, so the status 2 above does
    // not come from the unrecognised lines.
    Result ok = run("20\n" + sphere);
    EXPECT_EQ(ok.status, 0);
    EXPECT_TRUE(has_block(ok, {SEP, totals(1), count("total objects     =", 1), SEP}));
}

TEST(ObjectStream, RefusedTypesStopBeforeReadingValues) {
    Result pearl = run(sphere + "4\n");
    EXPECT_EQ(pearl.status, 255);
    EXPECT_EQ(last_lines(pearl, 2),
              (std::vector<std::string>{error_line("sorry, no pearls yet"), " Input: (unnamed), line 23; object record"}));
    Result crash = run("12\n");
    EXPECT_EQ(crash.status, 255);
    EXPECT_EQ(last_lines(crash, 2),
              (std::vector<std::string>{error_line("crash 50"), " Input: (unnamed), line 21; object record"}));
}

// A hash opens a comment in column 1 only; after a blank it is read as a number and fails.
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
        // The closing counts must be missing, since a summary after a bad number would look like a
        // finished run.
        EXPECT_TRUE(lacks_text(r, "total objects")) << c.name;
    }
}

TEST(ObjectStream, ReadErrorsNameTheLineThatHoldsTheFault) {
    // The header takes lines 1 to 20; records begin on line 21.
    Header fixed;
    // The formats stand in the order triangle, sphere, cylinder: the sphere cases below report
    // (7F6.2) and the cylinder case (F8.3).
    fixed.formats = {"*", "(7F6.2)", "(F8.3)"};
    const std::string free_fmt = "; format: free (list-directed)";
    const std::string material = "8\n10 0.5 -1 -1 -1 0 0 0 0 1 0 0 0 0 0 0 0\n";
    struct Case {
        const char* name;
        Header h;
        std::string records;
        std::string fault, where;
    } cases[] = {
        {"type line", Header(), sphere + "1.5\n" + sphere, " Read error in object type line: invalid integer",
         " Input: (unnamed), line 23" + free_fmt},
        {"free record", Header(), "2\n0 0 x 0.1 1 1 1\n", " Read error in sphere record: invalid number",
         " Input: (unnamed), line 22" + free_fmt},
        {"free record, last value", Header(), "2\n0 0 0 0.1 1 1 x\n", " Read error in sphere record: invalid number",
         " Input: (unnamed), line 22" + free_fmt},
        {"free record, second line", Header(), "2\n0 0 0\n0.1 1 x 1\n",
         " Read error in sphere record: invalid number", " Input: (unnamed), line 23" + free_fmt},
        {"fixed record", fixed, "2\n  0.00  0.00  0.00  0.50  1.00  0.00  0.0x\n",
         " Read error in sphere record: read unexpected character", " Input: (unnamed), line 22; format: (7F6.2)"},
        {"fixed record, no line feed", fixed, "2\n  0.00  0.00  0.00  0.50  1.00  0.00  0.0x",
         " Read error in sphere record: read unexpected character", " Input: (unnamed), line 22; format: (7F6.2)"},
        {"fixed record, third line", fixed, "3\n   0.250\n       0\n      0x\n",
         " Read error in cylinder record: read unexpected character", " Input: (unnamed), line 24; format: (F8.3)"},
        {"material option", Header(), material + "SOLID 1 x 0\nEND\n", " Read error in MATERIAL option: invalid number",
         " Input: (unnamed), line 23" + free_fmt},
        {"clipping value", Header(), "16\nFRONTCLIP x\n", " Read error in FRONTCLIP: invalid number",
         " Input: (unnamed), line 22" + free_fmt},
    };
    for (const Case& c : cases) {
        Result r = run(c.records, c.h);
        EXPECT_EQ(r.status, 2) << c.name << "\n" << r.err;
        // Must stop the test here, because the index size() - 2 below would wrap round on a
        // shorter list.
        ASSERT_GE(r.lines.size(), 2u) << c.name;
        EXPECT_EQ(r.lines[r.lines.size() - 2], c.fault) << c.name;
        EXPECT_EQ(r.lines.back(), c.where) << c.name;
    }
    // In an included file the lines are counted in that file.
    qvtest::Run inc;
    inc.files["inc.qvn"] = sphere + "1.5\n";
    inc.scene = default_header() + "@inc.qvn\n";
    Result r = run_qvdraw(inc);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(last_line(r), " Input: inc.qvn, line 3" + free_fmt);
}

TEST(ObjectStream, ReadErrorsNameTheRecordKind) {
    // A number that cannot be read as the first value of each kind's record.
    const struct {
        const char* code;
        const char* name;
    } kinds[] = {
        {"1", "triangle record"},      {"2", "sphere record"},          {"3", "cylinder record"},
        {"5", "cylinder record"},      {"6", "plane record"},           {"7", "normals record"},
        {"8", "material record"},      {"13", "glow light record"},     {"14", "quadric record"},
        {"17", "vertex colour record"}, {"18", "vertex transparency record"},
    };
    for (const auto& k : kinds) {
        // The leading sphere gives the stream an object before the kind under test. Types 3 and 5
        // share one name in the message.
        Result r = run(sphere + k.code + "\nx\n");
        EXPECT_EQ(r.status, 2) << k.code << "\n" << r.err;
        ASSERT_GE(r.lines.size(), 2u) << k.code;
        EXPECT_EQ(r.lines[r.lines.size() - 2], std::string(" Read error in ") + k.name + ": invalid number") << k.code;
    }
}

// Records follow one another directly, and the end of the input closes the stream without an
// error.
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
    // Unlike a blank type line, the blank line here is passed over. The all-zero record then ends
    // the stream, so the last sphere is not counted and the total is 2.
    Result s = run("0 0 0 0.1 1 1 1\n0.5 0 0 0.1 1 1 1\n\n0 0 0 0 0 0 0\n0 0 0 0.1 1 1 1\n", h2);
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_TRUE(has_block(s, {SEP, totals(2), count("total objects     =", 2), SEP}));

    // With no type line to look at, the hash is read as the first value of a sphere and fails.
    Result hash = run("# not a comment here\n", h2);
    EXPECT_EQ(hash.status, 2) << hash.err;
}

TEST(ObjectStream, FixedFormatsPerKindWithReversion) {
    Header h;
    // The cylinder format covers seven fields, so the other four values start it again on a new
    // line. Under F8.3 the field 250 means 0.250, and under F4.2 the field 50 means 0.50, which is
    // the far end's z.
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

TEST(ObjectStream, WindowsLineEndsDrawTheSameScene) {
    // Every place where lines are read: the header, free and fixed formats,
    // comments, inclusions (the name on the line and the included file),
    // materials, global properties, font and label records.
    Header h;
    h.formats = {"(9F8.3)", "*", "*"};
    const std::string part = "# included\n2\n0.2 0.2 0 0.1 0 1 0\n";
    const std::string records = "# a comment\n2\n0 0 0 0.2 1 0 0\n1\n  -0.300  -0.300   0.000   0.300  -0.300   0.000"
                                "   0.000   0.300   0.000\n   0.500   0.500   0.500\n@part.qvn\n8\n"
                                "20 0.5 0.5 0.5 0.5 0.6 1 0 0 1\nSOLID 0.2 0.3 0.4\n3\n-0.4 0 0 0.05 0.4 0 0 0.05 1 1 0"
                                "\n9\n16\nFOG 0 0.5 1 0.5\n10\nHelvetica 12 Centre\n11\n0.1 0.1 0 1 1 1\n  CA\n";
    // Puts a carriage return before each line feed and leaves other characters alone.
    auto crlf = [](const std::string& s) {
        std::string t;
        for (char c : s) t += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return t;
    };
    const qvtest::Run lf{h.str() + records, {"-label", "labels.ps"}, {}, {{"part.qvn", part}}};
    Result a = run_qvdraw(lf);
    // The run with plain line feeds is the yardstick for the comparisons below, so there is no
    // point in going on if it fails.
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_TRUE(has_lines(a, {"  + Opening input file part.qvn", count("plain triangles   =", 1)}));
    // The reference has no -threads switch, so these runs also check that the thread count changes
    // neither the messages nor the picture.
    for (const std::vector<std::string>& threads : {std::vector<std::string>{"-threads", "1"},
                                                     std::vector<std::string>{"-threads", "4"}}) {
        qvtest::Run w = lf;
        w.scene = crlf(lf.scene);
        // The included file is converted along with the scene; otherwise its lines would still be
        // read with plain line feeds.
        w.files = {{"part.qvn", crlf(part)}};
        w.args.insert(w.args.end(), threads.begin(), threads.end());
        Result b = run_qvdraw(w);
        EXPECT_EQ(b.status, 0) << b.err;
        EXPECT_EQ(b.err, a.err) << threads[1];
        // Compared inside EXPECT_TRUE so that a mismatch does not print two whole pictures into
        // the test log, as EXPECT_EQ would.
        EXPECT_TRUE(b.out == a.out) << threads[1];
        EXPECT_TRUE(b.file("labels.ps") == a.file("labels.ps")) << threads[1];
    }
}
