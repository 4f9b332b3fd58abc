// What a scene with a mistake is told: input that the format's endings
// drop, and the place of a check that stops the run while a record is
// read.  The picture and the status stay as they were; only lines are added.
#include <gtest/gtest.h>

#include "harness.h"
#include "report.h"
#include "scene.h"

using namespace qvtest;

namespace {

const std::string sphere = "2\n0 0 0 0.1 1 1 1\n";  // two lines
const std::string tri = "1\n0 0 0 0.25 0 0 0 0.25 0 1 1 1\n";

// The lines a mistake adds: the warnings (" >> ") and the places (" Input: ").
std::vector<std::string> added(const Result& r) {
    std::vector<std::string> v;
    // With a start position of 0, rfind can match at the first character alone, so this is a
    // prefix test. The leading space counts: a line that starts with ">>" straight away is not
    // gathered.
    for (const std::string& l : r.lines)
        if (l.rfind(" >> ", 0) == 0 || l.rfind(" Input: ", 0) == 0) v.push_back(l);
    return v;
}

// Rows fill this by position, so the order of the members matters. The defaults at the end let a
// row stop early; one that needs a header of its own must spell out the members before it.
struct Case {
    const char* name;
    std::string records;  // after the header's 20 lines: the first is line 21
    // Compared whole and in order, so an empty list demands silence: blank lines, or a type line
    // of 0, with nothing after them lose no input and must not be told.
    std::vector<std::string> added;
    // Negative leaves the count unchecked. It cannot be 0, because 0 is a real expectation for a
    // scene that ends before its first object.
    int objects = -1;  // in the count table, when it is checked
    // Keyed by full file name, though a record may leave the ending out: "@part" is expected to
    // open and be reported as part.qvn.
    std::map<std::string, std::string> files = {};
    Header header = Header();
};

}  // namespace

// Dropped input is a warning, not a failure: each row must exit with 0 and keep the objects read
// before the mistake. A sphere ahead of a blank line still counts as 1, while an all-zero record
// in first place leaves 0.
TEST(DroppedInput, EveryEndingThatLeavesInputUnreadIsTold) {
    Header mode2;  // no type lines: the records start at line 19
    mode2.inmode = "2";
    mode2.formats = {"*"};
    const Case cases[] = {
        {"blank line, more after", sphere + "\n" + sphere + "   \n# a comment\n",
         {" >> standard input, line 23: a blank line ends the scene; 3 more non-blank lines are not read"}, 1},
        {"blank lines at the end", sphere + "\n\n   \n", {}, 1},
        {"type line of 0", sphere + "0\n" + sphere,
         {" >> standard input, line 23: a type line of 0 ends the scene; 2 more non-blank lines are not read"}, 1},
        {"type line of 0, one more line", sphere + "0 the end\n2\n",
         {" >> standard input, line 23: a type line of 0 ends the scene; 1 more non-blank line is not read"}, 1},
        {"type line of 0 at the end", sphere + "0\n\n", {}, 1},
        {"unknown kind's values", "20\n0 0 0 0.1 1 1 1\n" + sphere,
         {" >> standard input, line 22: the line after an unrecognized line, read as a type line of 0, ends the "
          "scene; 2 more non-blank lines are not read"},
         0},
        {"unknown kind's values at the end", "20\n0 0 0 0.1 1 1 1\n",
         {" >> standard input, line 22: the line after an unrecognized line, read as a type line of 0, ends the "
          "scene"},
         0},
        {"record cut short", sphere + "2\n0 0 0 0.1\n",
         {" >> standard input, line 23: the sphere record is cut short by the end of the file, not read"}, 1},
        {"type line alone at the end", sphere + "5\n",
         {" >> standard input, line 23: the cylinder record is cut short by the end of the file, not read"}, 1},
        {"all-zero record, more after", "1\n0 0 0 0 0 0 0 0 0 0 0 0\n" + sphere,
         {" >> standard input, line 21: an all-zero triangle record ends the scene; 2 more non-blank lines are not "
          "read"},
         0},
        {"all-zero record at the end", sphere + "1\n0 0 0 0 0 0 0 0 0 0 0 0\n", {}, 1},
        {"label lines cut", sphere + "11\n0 0 0 1 1 1\n",
         {" >> standard input, line 23: the label record is cut short by the end of the file, not read"}, 1},
        {"font line missing", "10\n", {" >> standard input, line 21: the font record is cut short by the end of "
                                       "the file, not read"}},
        {"keyword line missing", sphere + "16\n", {" >> standard input, line 23: the global property record is cut "
                                                   "short by the end of the file, not read"}, 1},
        {"option lines cut", "8\n20 0.5 1 1 1 0 0 0 0 2\nSOLID 1 0 0\n",
         {" >> standard input, line 21: the material record's option lines are cut short by the end of the file"}},
        {"included file ended early", "@part.qvn\n" + sphere,
         {" >> part.qvn, line 3: a type line of 0 ends the file; 2 more non-blank lines are not read"}, 2,
         {{"part.qvn", sphere + "0\n" + sphere}}},
        {"included record cut", "@part\n" + sphere,
         {" >> part.qvn, line 3: the sphere record is cut short by the end of the file, not read"}, 2,
         {{"part.qvn", sphere + "2\n0 0"}}},
        {"no type lines: record cut", "0 0 0 0.1 1 1 1\n0 0 0\n",
         {" >> standard input, line 20: the sphere record is cut short by the end of the file, not read"}, 1, {},
         mode2},
        {"no type lines: blank lines at the end", "0 0 0 0.1 1 1 1\n\n  \n", {}, 1, {}, mode2},
        {"no type lines: all-zero record, more after", "0 0 0 0 0 0 0\n0 0 0 0.1 1 1 1\n",
         {" >> standard input, line 19: an all-zero sphere record ends the scene; 1 more non-blank line is not read"},
         0, {}, mode2},
        {"windows line ends", "2\r\n0 0 0 0.1 1 1 1\r\n\r\n2\r\n",
         {" >> standard input, line 23: a blank line ends the scene; 1 more non-blank line is not read"}, 1},
    };
    // The warnings must not depend on how many threads draw, so both thread counts are held to the
    // same list.
    for (const Case& c : cases)
        for (const char* threads : {"1", "4"}) {
            const std::string what = std::string(c.name) + ", " + threads + " threads";
            Result r = run_qvdraw({c.header.str() + c.records, {"-threads", threads}, {}, c.files});
            EXPECT_EQ(r.status, 0) << what << "\n" << r.err;
            EXPECT_EQ(added(r), c.added) << what << "\n" << r.err;
            if (c.objects >= 0) {
                EXPECT_TRUE(has_lines(r, {count("total objects     =", c.objects)})) << what;
            }
        }
}

TEST(DroppedInput, AFatalCheckNamesTheRecordsPlace) {
    std::map<std::string, std::string> nest;
    // Builds a chain in which n1 includes n2 and so on until n5 includes n6. The scene itself
    // includes n1, so n6 is the sixth level.
    for (int k = 1; k <= 5; ++k) nest["n" + std::to_string(k) + ".qvn"] = "@n" + std::to_string(k + 1) + ".qvn\n";
    // The deepest file holds a valid sphere, so the depth alone can stop the run. The expected
    // place is the inclusion line in n5, not a line of n6.
    nest["n6.qvn"] = sphere;
    Header mode2;
    mode2.inmode = "2";
    mode2.formats = {"*"};
    const struct Stopping {
        const char* name;
        std::string records;
        std::vector<std::string> args;
        std::vector<std::string> last;  // the last lines of standard error
        // A failed check exits with 255 and a read error with 2. The read error also points at the
        // line of the bad value, 22, rather than at the type line, 21.
        int status;
        std::map<std::string, std::string> files = {};
        Header header = Header();
    } cases[] = {
        {"sphere colour", sphere + "2\n0 0 0 0.1 255 0 0\n", {},
         {error_line("invalid sphere color"), " Input: (unnamed), line 23; sphere record"}, 255},
        {"in an included file", "@part.qvn\n", {},
         {error_line("illegal glow value"), " Input: part.qvn, line 3; glow light record"}, 255,
         {{"part.qvn", sphere + "13\n0 0 0 0.3 1.01 0 10 1 1 1\n"}}},
        {"refused type", sphere + "4\n", {},
         {error_line("sorry, no pearls yet"), " Input: (unnamed), line 23; object record"}, 255},
        {"label colour", "11\n0 0 0 1.5 1 1\ntext\n", {"-label", "l.ps"},
         {error_line("invalid label color"), " Input: (unnamed), line 21; label record"}, 255},
        {"a sixth level", "#\n@n1.qvn\n", {},
         {"  + Opening input file n6.qvn", error_line("Too many levels of indirection"),
          " Input: n5.qvn, line 1; inclusion line"},
         255, nest},
        {"no type lines", "0 0 0 0.1 1 1 1\n0 0 0 0.1 1 -1 1\n", {},
         {error_line("invalid sphere color"), " Input: (unnamed), line 20; sphere record"}, 255, {}, mode2},
        // A read error gives its place itself, once.
        {"read error", "2\n0 0 x 0.1 1 1 1\n", {},
         {" Read error in sphere record: invalid number", " Input: (unnamed), line 22; format: free (list-directed)"},
         2},
    };
    for (const Stopping& c : cases) {
        Result r = run_qvdraw({c.header.str() + c.records, c.args, {}, c.files});
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
        // Must come before the subtraction below, which would step in front of the first line if
        // the output were shorter than the expected tail. Being an ASSERT, it leaves the test at
        // once and the later rows do not run.
        ASSERT_GE(r.lines.size(), c.last.size()) << c.name;
        // Compares the tail as one block, so anything written after the place fails the row, and
        // so does a place written twice in a row.
        EXPECT_EQ(std::vector<std::string>(r.lines.end() - static_cast<long>(c.last.size()), r.lines.end()), c.last)
            << c.name << "\n" << r.err;
    }
}

// Each row is run plain, with -quiet, with -strict and with both switches. The plain run is the
// reference: neither switch may change the picture.
TEST(QuietAndStrict, AQuietRunWritesTheProblemsAloneAStrictOneFailsOnAWarning) {
    // The final 1 announces one option line, so the line a row adds after this record is read as a
    // material option and not as the next type line.
    const std::string mat = "8\n20 0.5 1 1 1 0 0 0 0 1\n";
    struct Quiet {
        const char* name;
        std::string records;
        std::vector<std::string> args;
        std::string err;  // the whole of standard error with -quiet
        int quiet_status;
        // A warning turns 0 into 3 here, while a run that stops by itself keeps its own status,
        // 255 or 2, under either switch.
        int strict_status;
    } cases[] = {
        {"no mistake", sphere + tri, {}, "", 0, 0},
        {"no mistake, with the echo and labels", sphere + "11\n0 0 0 1 1 1\nCA\n", {"-debug", "-label", "l.ps"}, "", 0,
         0},
        {"missing inclusion", "@nosuch\n" + sphere, {}, " >> Cannot open file nosuch.qvn\n", 0, 3},
        {"missing compressed inclusion", "@nosuch.qvn.gz\n" + sphere, {}, " >> Cannot open file nosuch.qvn.gz\n", 0, 3},
        {"dropped input", sphere + "\n" + sphere,
         {}, " >> standard input, line 23: a blank line ends the scene; 2 more non-blank lines are not read\n", 0, 3},
        {"unrecognized line", "20\n" + sphere, {}, "Unrecognized line: " + line80("20") + "\n", 0, 3},
        {"unrecognized global property", "16\nHAZE\n" + sphere, {},
         ">> Unrecognized or incomplete GPROP option " + line80("HAZE") + "\n", 0, 3},
        {"unrecognized material option", mat + "SHINY\n" + sphere + "9\n", {},
         "Unrecognized or incomplete MATERIAL option " + line80("SHINY") + "\n", 0, 3},
        {"unrecognized label command", "10\nHelvetica big C\n" + sphere, {"-label", "l.ps"},
         " >>> Unrecognized label command\n", 0, 3},
        {"switch without its value", sphere, {"-size"}, " -size needs WIDTHxHEIGHT, each side 1 to 65500\n", 0, 3},
        {"fatal check", "2\n0 0 0 0.1 255 0 0\n", {},
         " ERROR >>>>>> invalid sphere color\n Input: (unnamed), line 21; sphere record\n", 255, 255},
        {"read error", "2\n0 0 x 0.1 1 1 1\n", {},
         " Read error in sphere record: invalid number\n Input: (unnamed), line 22; format: free (list-directed)\n", 2,
         2},
        {"unfamiliar switch", sphere, {"-qual", "high"},
         "\n\n Unfamiliar switch: high        \n Usage: qvdraw [-quality xx] [-png] < infile.qvn > outfile.jpeg\n"
         " qvdraw -help lists every switch\n -qual takes a whole number, the JPEG quality 1 to 100\n",
         255, 255},
    };
    for (const Quiet& c : cases) {
        std::vector<std::string> quiet = c.args, strict = c.args;
        // Goes last, so in the row with a bare -size it stands where the value should be and must
        // still be obeyed as a switch.
        quiet.push_back("-quiet");
        // Goes first, so a bare -size stays the last word, as in the plain run, and both runs can
        // be expected to write the same messages.
        strict.insert(strict.begin(), "-strict");
        const std::string scene = Header().str() + c.records;
        Result plain = run_qvdraw({scene, c.args});
        Result q = run_qvdraw({scene, quiet});
        EXPECT_EQ(q.status, c.quiet_status) << c.name;
        // The whole text must match, so progress lines, echo or tables that slip through -quiet
        // fail the row even when the warning itself is right.
        EXPECT_EQ(q.err, c.err) << c.name;
        // Comparing inside EXPECT_TRUE keeps the picture's bytes out of the failure message, which
        // EXPECT_EQ would print.
        EXPECT_TRUE(q.out == plain.out) << c.name;  // the same picture
        EXPECT_TRUE(q.file("l.ps") == plain.file("l.ps")) << c.name;
        Result s = run_qvdraw({scene, strict});
        EXPECT_EQ(s.status, c.strict_status) << c.name;
        EXPECT_EQ(s.err, plain.err) << c.name;  // strict says nothing more
        EXPECT_TRUE(s.out == plain.out) << c.name;
        Result both = run_qvdraw({scene, {"-quiet", "-strict"}});
        // The combined run leaves out the row's own switches, so its status means something just
        // for rows that have none. The bare -size row shows why: without that word its scene has
        // no mistake and would exit with 0, not 3.
        if (c.args.empty()) {
            EXPECT_EQ(both.status, c.strict_status) << c.name;
        }
    }
}
