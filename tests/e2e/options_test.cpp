// Command-line switches, the raster each scheme derives, the header's
// inclusion and echo lines, and the reader's own stop.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "harness.h"
#include "jpeg_decode.h"
#include "png_decode.h"
#include "scene.h"

using namespace qvtest;

namespace {

// Runs the renderer with different switches, environment values and headers, and compares what it
// reports, and in places the decoded picture, with fixed expectations. The raster tests build the
// two size lines with sizes and look for them through expect_sizes. The option tests tell apart a
// word that is refused, which ends the run with 255 before the header is read, from a missing
// value that is only warned of. The header tests follow comments, inclusions and damaged input up
// to the message that ends the run.
std::string sizes(int rw, int rh, int ow, int oh) {
    char b[200];
    std::snprintf(b, sizeof b, "Rendered raster size =%6d x%6d\n  Output raster size =%6d x%6d", rw, rh, ow, oh);
    return b;
}

// Searches for both lines as one piece of text, so they must stand next to each other and in this
// order.
void expect_sizes(const Result& r, int rw, int rh, int ow, int oh) {
    std::string want = sizes(rw, rh, ow, oh);
    EXPECT_NE(r.err.find(want), std::string::npos) << "want\n" << want << "\ngot\n" << r.err;
}

}  // namespace

// With 8 tiles of 16 pixels a side is 128. Scheme 2 writes half the rendered side, 128 to 64, and
// scheme 4 renders one and a half times the output, 192 for 128. Scheme 3 starts from the rendered
// side, 192 down to 128; where 128 does not divide by 3 the sizes become 132 and 86. A -size value
// sets the output side, so 120 under scheme 3 is rendered at 180.
TEST(Raster, EachSchemeDerivesItsSizes) {
    struct C {
        const char* scheme;
        const char* pixels;
        std::vector<std::string> args;
        // Widths only, rendered and output; the heights are the same in all cases but one.
        int rw, ow;
    } cases[] = {
        {"1", "16 16", {}, 128, 128},
        {"0", "16 16", {}, 128, 128},
        {"2", "16 16", {}, 128, 64},
        {"4", "16 16", {}, 192, 128},
        {"4", "15 15", {}, 180, 120},
        {"3", "24 24", {}, 192, 128},
        {"3", "16 16", {}, 132, 86},
        {"1", "16 16", {"-aa"}, 192, 128},
        {"4", "16 16", {"-draft"}, 128, 128},
        {"4", "16 16", {"-aa0"}, 128, 128},
        {"1", "16 16", {"-size", "300x200"}, 300, 300},
        {"3", "16 16", {"-size", "120x120"}, 180, 120},
        {"2", "16 16", {"-size", "100x100"}, 200, 100},
    };
    for (const auto& c : cases) {
        Header h;
        h.scheme = c.scheme;
        h.pixels = c.pixels;
        Result r = run_qvdraw({h.str(), c.args});
        EXPECT_EQ(r.status, 0) << c.scheme << " " << c.pixels << "\n" << r.err;
        int rh = c.rw, oh = c.ow;
        // The one picture that is not square. The test for empty args must come first, as most
        // cases have no args[0] to look at.
        if (!c.args.empty() && c.args[0] == "-size" && c.args[1] == "300x200") oh = rh = 200;
        expect_sizes(r, c.rw, rh, c.ow, oh);
    }
}

// The tile counts follow from the requested size: 25 tiles of 12 make 300 and 25 of 8 make 200.
// The light direction has three equal parts of 1/sqrt(3), about 0.577, so normalizing leaves it as
// it is.
TEST(Raster, VerboseEchoAndAutotiling) {
    Header h;
    Result r = run_qvdraw({h.str(), {"-debug", "-size", "300x200"}});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(has_lines(r, {"  ", "Autotiling on X:  25 x  12 >=   300", "Autotiling on Y:  25 x   8 >=   200",
                              "title=\"test scene\"", " ntx= 25 nty= 25", " npx= 12 npy= 8", " scheme= 1",
                              " nox= 12 noy= 8", " nx=  300 ny=  200", "Rendered raster size =   300 x   200",
                              " bkgnd=  0.  0.  0.", " shadow= F",
                              " iphong= 25   strait=  0.25   ambien=  0.25   speclr=  0.25", " eyepos=  0.",
                              " source=  0.577350259  0.577350259  0.577350259",
                              " normalized source=  0.577350259  0.577350259  0.577350259",
                              " tmat (v' = v * tmat):", "   1.  0.  0.  0.", "   0.  0.  0.  1."}));
    Result quiet = run_qvdraw({h.str()});
    EXPECT_TRUE(lacks_text(quiet, "ntx="));
    EXPECT_TRUE(lacks_text(quiet, "Autotiling"));
}

// The refused word is shown in a field 12 characters wide, which is why short words carry trailing
// blanks here. For a bad value the word named is the value and not the switch before it. Of five
// loose words the fifth is the one named, and a second -invert is refused as well.
TEST(Options, ValueWordsThatCannotBeReadReachTheWriter) {
    const std::string usage = " Usage: qvdraw [-quality xx] [-png] < infile.qvn > outfile.jpeg";
    struct C {
        std::vector<std::string> args;
        std::string shown;
    } cases[] = {
        {{"-fontscale", "abc"}, " Unfamiliar switch: abc         "},
        {{"-fontscale", "1e39"}, " Unfamiliar switch: 1e39        "},  // beyond single precision
        {{"-fontscale", "-1e39"}, " Unfamiliar switch: -1e39       "},
        {{"-qual", "high"}, " Unfamiliar switch: high        "},
        {{"-size", "300by200"}, " Unfamiliar switch: 300by200    "},
        {{"-invert", "-invert"}, " Unfamiliar switch: -invert     "},
        {{"a", "b", "c", "d", "e"}, " Unfamiliar switch: e           "},
        // A word that holds no value is not taken either: a null value,
        // a slash, and for -size a side of 0, which would draw nothing.
        {{"-qual", ","}, " Unfamiliar switch: ,           "},
        {{"-fontscale", ","}, " Unfamiliar switch: ,           "},
        {{"-size", ",x30"}, " Unfamiliar switch: ,x30        "},
        {{"-size", "40x/"}, " Unfamiliar switch: 40x/        "},
        {{"-size", "0x0"}, " Unfamiliar switch: 0x0         "},
        {{"-size", "0x30"}, " Unfamiliar switch: 0x30        "},
        {{"-size", "30x0"}, " Unfamiliar switch: 30x0        "},
    };
    for (const auto& c : cases) {
        Result r = run_qvdraw({default_header(), c.args});
        EXPECT_EQ(r.status, 255);
        EXPECT_TRUE(has_lines(r, {"  ", "", "", c.shown, usage}));
        EXPECT_TRUE(lacks_text(r, "title="));  // the run ends before the header
    }
}

// The hints come in a fixed order after the help line: first what the switch takes, then how to
// pass a scene if the word names a file. With -size scene.qvn both appear. A missing file name for
// -o is refused by naming -o itself, since there is no value to show.
TEST(Options, HintsAfterTheUsageLineSayWhatWasMeant) {
    const std::string usage = " Usage: qvdraw [-quality xx] [-png] < infile.qvn > outfile.jpeg";
    const std::string help = " qvdraw -help lists every switch";
    const std::string size = " -size takes WIDTHxHEIGHT, each side 1 to 65500";
    const std::string scene = " The scene is read from standard input: qvdraw [switches] < ";
    struct C {
        std::vector<std::string> args;
        // Starts at the complaint and runs to the very end of the output, so a case that stops at
        // the help line also proves that no hint follows.
        std::vector<std::string> last;  // the last lines of standard error
    } cases[] = {
        {{"-size", "800*600"}, {" Unfamiliar switch: 800*600     ", usage, help, size}},
        {{"-size", "70000x100"}, {" Unfamiliar switch: 70000x100   ", usage, help, size}},
        {{"-size", "0x30"}, {" Unfamiliar switch: 0x30        ", usage, help, size}},
        {{"-threads", "0"}, {" Unfamiliar switch: 0           ", usage, help, " -threads takes a whole number 1 or more"}},
        {{"-threads", "2.5"}, {" Unfamiliar switch: 2.5         ", usage, help, " -threads takes a whole number 1 or more"}},
        {{"-maxmem", "lots"}, {" Unfamiliar switch: lots        ", usage, help,
                               " -maxmem takes a whole number of MiB, 1 or more"}},
        {{"-ao", "2000"}, {" Unfamiliar switch: 2000        ", usage, help,
                           " -ao takes a whole number of directions, 1 to 1024"}},
        {{"-silhouette", "0"}, {" Unfamiliar switch: 0           ", usage, help,
                                 " -silhouette takes a width in output pixels, above 0 and at most 20"}},
        {{"-silcolour", "1,2,0"}, {" Unfamiliar switch: 1,2,0       ", usage, help,
                                   " -silcolour takes R,G,B, each 0 to 1"}},
        {{"-qual", "high"}, {" Unfamiliar switch: high        ", usage, help,
                             " -qual takes a whole number, the JPEG quality 1 to 100"}},
        {{"-fontscale", "big"}, {" Unfamiliar switch: big         ", usage, help,
                                 " -fontscale takes a number, the labels' font scale"}},
        {{"-debug", "-o"}, {" Unfamiliar switch: -o          ", usage, help, " -o needs a file name"}},
        {{"-o", ""}, {" Unfamiliar switch: -o          ", usage, help, " -o needs a file name"}},
        // A word that names a file: the whole name, however long.
        {{"../a_three_spheres.qvn"},
         {" Unfamiliar switch: ../a_three_s", usage, help, scene + "../a_three_spheres.qvn > picture.jpg"}},
        {{"-size", "scene.qvn"}, {" Unfamiliar switch: scene.qvn   ", usage, help, size,
                                  scene + "scene.qvn > picture.jpg"}},
        // No hint: a word that is no value of a switch and no file.
        {{"-nosuch"}, {" Unfamiliar switch: -nosuch     ", usage, help}},
        {{"-invert", "-invert"}, {" Unfamiliar switch: -invert     ", usage, help}},
        {{"a", "b", "c", "d", "e"}, {" Unfamiliar switch: e           ", usage, help}},
    };
    for (const auto& c : cases) {
        qvtest::Run run{default_header(), c.args};
        // Run in a folder below the scene files, one of them linked there.
        run.files = {{"scene.qvn", default_header()}, {"a_three_spheres.qvn", default_header()}};
        // From inside sub, ../a_three_spheres.qvn and the linked scene.qvn both lead to real
        // files, which the two file cases need. Status 126 differs from the expected 255, so a
        // failed setup cannot pass for a refusal, and _exit leaves without running the exit
        // handlers copied from the test process.
        run.in_child = [] {
            if (mkdir("sub", 0755) != 0 || symlink("../scene.qvn", "sub/scene.qvn") != 0 || chdir("sub") != 0)
                _exit(126);
        };
        Result r = run_qvdraw(run);
        EXPECT_EQ(r.status, 255) << c.args[0];
        // The complaint cuts the long name to 12 characters, ../a_three_s, while the hint must
        // give it in full.
        EXPECT_EQ(last_lines(r, c.last.size()), c.last) << c.args[0] << "\n" << r.err;
    }
}

// A switch at the end of the line, or one followed by another switch, takes no value and the run
// still goes on to the header. Two such switches give two warnings in the order of the words. With
// -strict the same kind of warning turns the exit status into 3.
TEST(Options, ASwitchWithNoValueLeftIsWarnedOf) {
    struct C {
        std::vector<std::string> args;
        std::vector<std::string> warned;  // right after the start-up line
        int status;
    } cases[] = {
        {{"-size"}, {" -size needs WIDTHxHEIGHT, each side 1 to 65500"}, 0},
        {{"-qual", "-debug"}, {" -qual needs a whole number, the JPEG quality 1 to 100"}, 0},
        {{"-threads", "-draft", "-maxmem"},
         {" -threads needs a whole number 1 or more", " -maxmem needs a whole number of MiB, 1 or more"}, 0},
        {{"-fontscale", "-strict"}, {" -fontscale needs a number, the labels' font scale"}, 3},
        {{"-size", "30x20"}, {}, 0},
    };
    for (const auto& c : cases) {
        Result r = run_qvdraw({default_header(), c.args});
        EXPECT_EQ(r.status, c.status) << c.args[0] << "\n" << r.err;
        ASSERT_GE(r.lines.size(), c.warned.size() + 2) << r.err;
        EXPECT_EQ(r.lines[0], "  ");
        EXPECT_EQ(std::vector<std::string>(r.lines.begin() + 1, r.lines.begin() + 1 + static_cast<long>(c.warned.size())),
                  c.warned)
            << c.args[0] << "\n" << r.err;
        // The title directly after the warnings shows that there are no more of them than listed;
        // for -size 30x20 it comes right after the blank line.
        EXPECT_EQ(r.lines[1 + c.warned.size()], "title=\"test scene\"") << c.args[0];
    }
}

// The word starts with a minus sign but is still taken as the value of -size, and not as the next
// switch.
TEST(Options, NegativeSizeKeepsTheHeadersSide) {
    // -size -5x7 on 8 tiles of 16: the width stays 128; the height 7 is
    // tiled as 1 x 8, of which 7 rows are written.
    Result r = run_qvdraw({default_header(), {"-size", "-5x7"}});
    EXPECT_EQ(r.status, 0) << r.err;
    expect_sizes(r, 128, 8, 128, 7);
    // Decoding the picture checks the size that was really written, apart from the size the
    // program reports.
    Decoded d = decode_jpeg(r.out);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 128);
    EXPECT_EQ(d.height, 7);
}

TEST(Options, PngWithTheOtherWriterWordsInAnyOrder) {
    // A sphere above the centre, so that -invert changes the picture.
    const std::string scene = default_header() + "2\n0 0.25 0 0.1 1 1 1\n";
    // Returns the decoded rows, so the comparisons are between pixels and not between compressed
    // bytes. The checks inside are EXPECT because ASSERT returns without a value, which a lambda
    // with a result does not allow.
    auto png = [&](std::vector<std::string> args) {
        Result r = run_qvdraw({scene, args});
        EXPECT_EQ(r.status, 0) << r.err;
        DecodedPng d = decode_png(r.out);
        EXPECT_TRUE(d.ok);
        return d.rows;
    };
    const auto plain = png({"-png"});
    const auto inverted = png({"-invert", "-png"});
    // Without this the order check below would also pass if -invert did nothing at all.
    EXPECT_NE(inverted, plain);
    EXPECT_EQ(png({"-png", "-invert"}), inverted);
    // An empty word before or after -png must leave the picture unchanged.
    EXPECT_EQ(png({"", "-png"}), plain);
    EXPECT_EQ(png({"-png", ""}), plain);
}

// The scale is taken from -fontscale first, then from the FONTSCALE variable, and is 3 if neither
// gives one.
TEST(Options, LabelFileAndFontScale) {
    Result r = run_qvdraw({default_header(), {"-label"}});
    EXPECT_TRUE(has_lines(r, {" Writing PostScript labels to file label3d.ps with scale  3."}));
    r = run_qvdraw({default_header(), {"-label", "out.eps", "-debug"}, {{"FONTSCALE", "2.5"}}});
    EXPECT_TRUE(has_lines(r, {" Writing PostScript labels to file out.eps with scale  2.5", " ntx= 8 nty= 8"}));
    // Values that do not fit a finite single precision number fall back to 3 without stopping the
    // run, whereas the switch refuses 1e39.
    for (const char* huge : {"1e39", "-4e38", "inf"}) {
        r = run_qvdraw({default_header(), {"-label"}, {{"FONTSCALE", huge}}});
        EXPECT_TRUE(has_lines(r, {" Writing PostScript labels to file label3d.ps with scale  3."})) << huge;
    }
    // Both sources are set, and the switch wins: 4 and not 2.5.
    r = run_qvdraw({default_header(), {"-fontscale", "4", "-label", "-debug"}, {{"FONTSCALE", "2.5"}}});
    EXPECT_TRUE(has_lines(r, {" Writing PostScript labels to file label3d.ps with scale  4."}));
    r = run_qvdraw({default_header(), {"-label", "no/such/dir/x.ps"}});
    EXPECT_EQ(r.status, 255);
    // The name is padded to 64 columns in the message; this one has 16 characters, so 48 blanks
    // follow it.
    EXPECT_EQ(last_line(r), ">>> Cannot open no/such/dir/x.ps" + std::string(64 - 16, ' ') + " for writing labels");
}

TEST(HeaderInput, CommentsAndAnInclusionBeforeTheTitle) {
    qvtest::Run run;
    run.files["head.qvn"] = "# a comment in the included file\n" + default_header();
    // The blank after the @ and the comment after the name are both dropped before the file is
    // opened.
    run.scene = "# first comment\n@ head.qvn  # the header is there\n";
    Result r = run_qvdraw(run);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_lines(r, {"  ", "  + Opening input file head.qvn", "title=\"test scene\""}));

    // The message repeats the name with the two blanks that follow the @, hence three blanks after
    // the word file.
    run.scene = "@  missing.qvn\n";
    r = run_qvdraw(run);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(last_line(r), " >> Cannot open or read file   missing.qvn");
    // An empty file exists and can be opened, yet it gets the same message as a missing one.
    run.files["empty.qvn"] = "";
    run.scene = "@empty.qvn\n";
    r = run_qvdraw(run);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(last_line(r), " >> Cannot open or read file empty.qvn");
}

// The file holds nothing but its own inclusion, so no title is ever reached and the nesting limit
// is what ends the run.
TEST(HeaderInput, SelfInclusionEndsAtTheNestingLimit) {
    qvtest::Run run;
    run.files["loop.qvn"] = "@loop.qvn\n";
    run.scene = "@loop.qvn\n";
    Result r = run_qvdraw(run);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(last_line(r), " ERROR >>>>>> Too many levels of indirection");
}

// Leading and inner blanks are kept. An empty first line counts as an empty title and not as a
// missing one.
TEST(HeaderInput, TitleEchoTrimsTrailingBlanks) {
    Header h;
    h.title = "  My   scene   ";
    EXPECT_TRUE(has_lines(run_qvdraw({h.str()}), {"title=\"  My   scene\""}));
    h.title = "";
    EXPECT_TRUE(has_lines(run_qvdraw({h.str()}), {"title=\"\""}));
}

TEST(HeaderInput, UnreadableValuesStopThroughTheReader) {
    Header h;
    h.bkgnd = "0 0 zero";
    Result r = run_qvdraw({h.str()});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(has_lines(r, {" Read error in scene header (bkgnd): invalid number",
                              " Input: (unnamed), line 5; format: free (list-directed)"}));
    h = Header();
    // A fraction is cut off and not rounded, so 25.9 becomes 25, and the logical value may be
    // written .TRUE. as well as in its short form.
    h.iphong = "25.9";
    h.shadow = ".TRUE.";
    r = run_qvdraw({h.str(), {"-debug"}});
    EXPECT_TRUE(has_lines(r, {" shadow= T", " iphong= 25   strait=  0.25   ambien=  0.25   speclr=  0.25"}));
    // A comment after the title is a malformed number of the next line.
    r = run_qvdraw({"title\n# no\n8 8\n"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(last_line(r), " ERROR >>>>>> >>> This doesnt look like a Quorvane input file! <<<");
}

// Input that is empty, random, huge or cut short must end in one of the program's own exit codes.
TEST(HeaderInput, HostileStandardInput) {
    Result r = run_qvdraw({""});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(has_lines(r, {" Read error in scene header (title): end of file"}));
    std::string garbage;
    // 7919 is odd, so each run of 256 steps goes through all 256 byte values, and the garbage is
    // the same in every test run.
    for (int k = 0; k < 4096; ++k) garbage.push_back(static_cast<char>((k * 7919) & 0xff));
    r = run_qvdraw({garbage});
    // Either ending will do, as the test does not fix which line of the garbage is refused first.
    EXPECT_TRUE(r.status == 255 || r.status == 2) << r.status;
    std::string huge(10 * 1024 * 1024, '7');
    r = run_qvdraw({"title\n" + huge + " 8\n"});
    EXPECT_EQ(r.status, 255);  // a number far beyond 32 bits: not two integers
    Header h;
    // Ten MiB of blanks come before the last matrix row, and the run must still succeed, so a long
    // line may not be cut off.
    h.tmat[3] = std::string(10 * 1024 * 1024, ' ') + "0 0 0 1";
    r = run_qvdraw({h.str()});
    EXPECT_EQ(r.status, 0) << r.err;
    // The header stops after its fourth line, so the background is the first value found missing.
    r = run_qvdraw({"title\n8 8\n16 16\n1\n"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(has_lines(r, {" Read error in scene header (bkgnd): end of file"}));
}
