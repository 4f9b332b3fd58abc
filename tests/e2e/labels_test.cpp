// Labels in real scenes: font and label records in the object stream with
// "-label", the label file's prologue and trailer, isolated and relative
// labels, material colours, depth clipping, the removal of a file without
// labels, bad records, Ghostscript reading the file the program made, and
// the label file's name: whole, replaced rather than written through, and
// never one of the scene's own files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ghostscript.h"
#include "harness.h"
#include "label_file.h"
#include "scene.h"

using namespace qvtest;

namespace {

// The lines of the label file between the prologue and the trailer.
Lines body(const Result& r, const std::string& name = "labels.ps") {
    // A line is tested against the closing "%" before it is stored, and the flag is set after the
    // store, so neither the "%%Page: 1 1" line nor the "%" is returned. A lone "%" in the prologue
    // is passed over because the flag is still down. Without a page line the result is empty, so
    // callers check the size before they index.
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

// A label record takes three input lines: the type 11, then position and colour, then the text.
// Tests that expect a line number in an error message depend on this count.
std::string label(const std::string& values, const std::string& text) { return "11\n" + values + "\n" + text + "\n"; }
// A font record takes two lines, the type 10 and then font name, size and alignment. It holds for
// the labels that follow it in the scene.
std::string font(const std::string& line) { return "10\n" + line + "\n"; }

// Centre, radius and colour of one sphere, which gives the scenes something to draw besides their
// labels.
const std::string SPHERE = "2\n0 0 0 0.2 1 1 1\n";

// The expected line for a black label at an absolute position. The caller passes the three
// coordinates with their padding, eleven characters to a number, because the comparison is of
// whole lines.
std::string at(const std::string& xyz) {
    return " 0.000 0.000 0.000 setrgbcolor" + xyz + " XYZmove";
}


}  // namespace

TEST(Labels, WrittenWhereTheirAnchorsFall) {
    // The font comes before both labels, so its size and alignment hold for both. The underscore
    // in the first text makes the 2 a subscript, which splits that label into three pieces.
    std::string scene = default_header() + SPHERE + font("Helvetica 12 Centre") +
                        label("0.25 0.1 0  1 0 0", "H_2O") + label("-0.25 -0.1 0 0 1 0", "left");
    Result r = run_qvdraw({scene, {"-label", "labels.ps"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_lines(r, {" Writing PostScript labels to file labels.ps with scale  3.", "  PostScript labels =       2"}));
    Lines all = split(r.file("labels.ps"));
    // Guards the fixed index 4 and the call to back() below, which need a file that is not empty.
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
    // A picture wider than it is high tells the coordinate modes apart, and the 2 at the end of
    // the fourth matrix row divides transformed positions by two. Labels a to d share one
    // position, so a difference between their lines comes from the mode in force: a in the view, b
    // after type 15, c after type 19, and d after a 9 has ended that mode.
    Header h;
    h.tiles = "8 4";  // 128 x 64: scale and label scale 64
    h.tmat[3] = "0 0 0 2";
    std::string rec = "0.25 0.1 0  0 0 0";
    std::string scene = h.str() + label(rec, "a") + "15\n" + label(rec, "b") + "9\n19\n" + label(rec, "c") + "9\n" +
                        label(rec, "d") + font("Times-Roman 10 Offset") + label("0.1 0.1 0 0 0 0", "e");
    Result r = run_qvdraw({scene, {"-label", "labels.ps"}});
    ASSERT_EQ(r.status, 0) << r.err;
    Lines b = body(r);
    // Five labels of three lines each and one font line make sixteen. The move lines of a to d are
    // therefore at 0, 3, 6 and 9; the font line is at 12 and pushes the move of e to 13.
    ASSERT_EQ(b.size(), 16u);
    // 0.25 x 64 / 2 = 8 and 0.1 x 64 / 2 = 3.2.
    EXPECT_EQ(b[0], at("     8.0000     3.2000     0.0000"));   // through the view, halved
    // 0.25 x 64 = 16 and 0.1 x 64 = 6.4, without the division by two.
    EXPECT_EQ(b[3], at("    16.0000     6.4000     0.0000"));   // isolated: as given
    // Here x is scaled by the width, 0.25 x 128 = 32, while y is still scaled by the height, 0.1 x
    // 64 = 6.4.
    EXPECT_EQ(b[6], at("    32.0000     6.4000     0.0000"));   // mode 2: the long side stretched
    EXPECT_EQ(b[9], at("     8.0000     3.2000     0.0000"));   // back to the view
    // The Offset alignment turns the position into a shift from the current point, hence XYZrmove
    // in place of XYZmove. The view's division by two does not touch it, although the view is back
    // in force: 0.1 x 64 = 6.4, not 3.2.
    EXPECT_EQ(b[13], " 0.000 0.000 0.000 setrgbcolor     6.4000     6.4000     0.0000 XYZrmove");
}

TEST(Labels, MaterialColourAndDepthClipping) {
    // The material is open for the first label only, since the 9 closes it before BACKCLIP is set.
    // That label asks for red itself, so a red line in the file would mean that SOLID had been
    // ignored.
    std::string scene = default_header() + "8\n25 0.5 1 1 1 0 0 0 0 1\nSOLID 0.25 0.25 1\n" +
                        label("0.25 0.25 0 1 0 0", "solid") + "9\n" + "16\nBACKCLIP -0.5\n" +
                        label("0 0 -0.6 1 1 1", "behind") + label("0 0 -0.4 1 1 1", "in front");
    Result r = run_qvdraw({scene, {"-label", "labels.ps"}});
    ASSERT_EQ(r.status, 0) << r.err;
    Lines b = body(r);
    // Two labels of three lines: the one at z -0.6 lies behind the clipping plane at -0.5 and is
    // left out, while the one at -0.4 stays.
    ASSERT_EQ(b.size(), 6u);
    // The colour written is the square root of the SOLID value: 0.25 becomes 0.5, and 1 stays 1.
    EXPECT_EQ(b[0], " 0.500 0.500 1.000 setrgbcolor    32.0000    32.0000     0.0000 XYZmove");
    // No font record was given, so the place of the alignment word holds blanks, and the padding
    // is part of the expected line.
    EXPECT_EQ(b[5], "(in front)         show");
    // The count is of label records read, so it includes the clipped one: three counted, two
    // written.
    EXPECT_TRUE(has_lines(r, {"  PostScript labels =       3"}));
}

TEST(Labels, FileOfASceneWithoutLabelsIsRemoved) {
    // The font record is there to show that it does not count as a label and does not keep the
    // file. With no name after -label, the file is label3d.ps.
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
    // The blanks where an alignment word would stand show that nothing of the bad font record was
    // taken over, not even its readable "C".
    Lines b = body(r);
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(b.back(), "(kept)         show");
    // A colour out of range stops the run.
    r = run_qvdraw({default_header() + label("0 0 0 1 1.5 1", "x"), {"-label", "labels.ps"}});
    EXPECT_EQ(r.status, 255);
    // The line reported is that of the label's text, the last of its three lines, so the colour is
    // judged once the whole record has been read.
    EXPECT_EQ(last_lines(r, 2), (Lines{" ERROR >>>>>> invalid label color", " Input: (unnamed), line 21; label record"}));
}

TEST(Labels, GhostscriptRendersTheFile) {
    if (!have_ghostscript()) GTEST_SKIP() << "Ghostscript (gs) is not installed: install the ghostscript package";
    // The texts hold what PostScript treats specially inside a string. An unescaped ")" would end
    // the string early and run the rest of the label as code, and a backslash at the end would
    // swallow the closing parenthesis. The others cover nested and unclosed markup and each way of
    // aligning.
    std::string scene = default_header() + SPHERE + font("Helvetica 12 Centre") +
                        label("0 0.3 0 1 0 0", "H_2O, x^{10}, \\alpha helix\\nline two \\infty") +
                        font("Courier 10 Right") + label("0.4 0.1 0 0 0.5 0", "x) 0 0 moveto (y") +
                        label("0.4 0 0 0 0 1", ") show (INJECTED) print (") + font("Times-Roman 14 Offset") +
                        label("0.05 0.05 0 0 0 0", "ends in \\") + font("Times-Bold 10 L") +
                        label("-0.4 -0.3 0 0.5 0.5 0.5", "_( ^) a_{i^{j}} \\b \\v (unclosed");
    Result r = run_qvdraw({scene, {"-label", "labels.ps"}});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string out;
    // The first pass only interprets the file, with a device that draws nothing, to catch
    // PostScript errors. Had the label text run as code, its print would have put INJECTED into
    // this output.
    EXPECT_EQ(ghostscript("-sDEVICE=nullpage labels.ps", out, r.dir), 0) << out;
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    EXPECT_EQ(out.find("INJECTED"), std::string::npos) << out;
    // The second pass extracts the text of the page, so the special characters can be checked as
    // shown text and not just as harmless to the interpreter.
    ASSERT_EQ(ghostscript("-sDEVICE=txtwrite -sOutputFile=page.txt labels.ps", out, r.dir), 0) << out;
    std::string page = r.file("page.txt");
    for (const char* shown : {"x) 0 0 moveto (y", ") show (INJECTED) print (", "ends in \\", "(unclosed", "helix"})
        EXPECT_NE(page.find(shown), std::string::npos) << shown << " not in:\n" << page;
}

namespace {

// The names in the run's directory, apart from the harness's own files.
Lines names_in(const Result& r) {
    // Callers compare this list with the exact names they expect, so a temporary file left behind
    // fails the test. It is sorted because a directory is read in no fixed order.
    Lines v;
    for (const auto& e : std::filesystem::directory_iterator(r.dir)) {
        const std::string n = e.path().filename().string();
        if (n != ".stdin" && n != ".stdout" && n != ".stderr") v.push_back(n);
    }
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

TEST(LabelFileName, TheWordWhole) {
    const std::string scene = default_header() + SPHERE + label("0 0 0 1 1 1", "x");
    const std::string long_name = "labels-with-a-name-of-seventy-seven-characters-that-is-not-cut-at-sixty-4.eps";
    // Keeps the literal longer than 64 characters; a shorter one would no longer show that the
    // name is kept whole.
    ASSERT_EQ(long_name.size(), 77u);
    for (const std::string& name : {std::string("my labels.ps"), long_name}) {
        Result r = run_qvdraw({scene, {"-label", name}});
        ASSERT_EQ(r.status, 0) << r.err;
        // The only name in the directory must be the one given, which rules out a second file
        // under a shortened name.
        EXPECT_EQ(names_in(r), Lines{name});
        EXPECT_TRUE(complete(r.file(name))) << name;
        // A free-format line: a long name goes on a line of its own.
        EXPECT_TRUE(name.size() < 30 ? has_lines(r, {" Writing PostScript labels to file " + name + " with scale  3."})
                                     : has_lines(r, {" Writing PostScript labels to file ", " " + name, "  with scale  3."}));
    }
}

TEST(LabelFileName, LinksAreReplacedNeverWrittenThrough) {
    const std::string with = default_header() + SPHERE + label("0 0 0 1 1 1", "x");
    const std::string without = default_header() + SPHERE;
    const std::string victim = "someone else's file\n";
    for (bool hard : {false, true})
        for (const std::string* scene : {&with, &without}) {
            // The target lies outside the run's directory, so names_in sees the link alone and the
            // target can be read after the run.
            TempDir outside;
            const std::string target = outside.path + "/victim";
            spit(target, victim);
            qvtest::Run run{*scene, {"-label"}};
            // Called in the child process, in the run's directory, which is why the link has a
            // relative name. Both calls return nonzero on failure; the exit with 126 then fails
            // the status check below instead of letting the run go on without its link.
            run.in_child = [&] {
                if (hard ? link(target.c_str(), "label3d.ps") : symlink(target.c_str(), "label3d.ps")) _exit(126);
            };
            Result r = run_qvdraw(run);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(slurp(target), victim) << hard;
            struct stat sb;
            // lstat looks at the name itself. With stat, a symbolic link left in place would pass
            // for the regular file it leads to.
            const bool there = lstat((r.dir + "/label3d.ps").c_str(), &sb) == 0;
            if (scene == &with) {
                ASSERT_TRUE(there) << hard;
                // A link count of 1 shows that the name no longer shares its file with the target;
                // an untouched hard link would give 2.
                EXPECT_TRUE(S_ISREG(sb.st_mode) && sb.st_nlink == 1) << hard;
                EXPECT_TRUE(complete(r.file("label3d.ps")));
            } else {
                EXPECT_FALSE(there) << hard;  // the link went, not its target
            }
            EXPECT_EQ(names_in(r), scene == &with ? Lines{"label3d.ps"} : Lines{});
        }
}

TEST(LabelFileName, AFailedRunKeepsTheEarlierLabelFile) {
    const std::string earlier = "%!PS earlier labels\n";
    // A colour out of range after a label has been written.
    Result r = run_qvdraw({default_header() + label("0 0 0 1 1 1", "x") + label("0 0 0 1 2 1", "y"),
                           {"-label", "labels.ps"}, {}, {{"labels.ps", earlier}}});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(last_lines(r, 2), (Lines{" ERROR >>>>>> invalid label color", " Input: (unnamed), line 24; label record"}));
    EXPECT_EQ(r.file("labels.ps"), earlier);
    // The partial output of the failed run must not be left under another name either.
    EXPECT_EQ(names_in(r), Lines{"labels.ps"});
}

TEST(LabelFileName, AScenesOwnFileIsRefused) {
    // Standard input, a file included before the title, one included later,
    // a compressed one: as the label file or as the picture file, each is
    // refused and left as it was.
    const std::string body = SPHERE + label("0 0 0 1 1 1", "x");
    // Packs the sphere with gzip in a directory of its own. The exit status is not looked at: if
    // gzip cannot run, the shell still creates an empty "packed", and the check for an empty
    // string below stops the test.
    const std::string packed_sphere = [] {
        TempDir td;
        spit(td.path + "/plain", SPHERE);
        std::system(("gzip -n -c " + td.path + "/plain > " + td.path + "/packed").c_str());
        return slurp(td.path + "/packed");
    }();
    ASSERT_FALSE(packed_sphere.empty());
    struct Case {
        std::string scene;
        std::vector<std::string> args;
        std::map<std::string, std::string> files;
        std::string file, message;
    } cases[] = {
        {default_header() + body, {"-label", ".stdin"}, {}, ".stdin", ">>> Label file .stdin is a scene file being read"},
        {default_header() + body, {"-o", ".stdin"}, {}, ".stdin", ">>> Picture file .stdin is a scene file being read"},
        {"@head\n", {"-label", "head"}, {{"head", default_header() + body}}, "head",
         ">>> Label file head is a scene file being read"},
        {default_header() + "@part.qvn\n", {"-label", "part.qvn"}, {{"part.qvn", body}}, "part.qvn",
         ">>> Label file part.qvn is a scene file being read"},
        {default_header() + "@part\n", {"-o", "part.qvn"}, {{"part.qvn", body}}, "part.qvn",
         ">>> Picture file part.qvn is a scene file being read"},
        {default_header() + "@part.gz\n", {"-label", "part.gz"}, {{"part.gz", packed_sphere}}, "part.gz",
         ">>> Label file part.gz is a scene file being read"},
    };
    // The harness keeps standard input in the file .stdin of the run's directory, so naming that
    // file as output names the scene itself. The "@part" case gives the inclusion without its
    // suffix and the output with it, so the refusal has to go by the file that was opened and not
    // by the word in the scene.
    for (const Case& c : cases) {
        Result r = run_qvdraw({c.scene, c.args, {}, c.files});
        EXPECT_EQ(r.status, 255) << c.file << r.err;
        EXPECT_EQ(last_line(r), c.message);
        // For .stdin the content to expect is the scene text, as that file is not in the case's
        // own map.
        const std::string was = c.file == ".stdin" ? c.scene : c.files.at(c.file);
        EXPECT_EQ(r.file(c.file), was) << c.file;
        Lines left = names_in(r);
        // names_in leaves out .stdin, so the count to expect is that of the included files, zero
        // in the first two cases.
        EXPECT_EQ(left.size(), c.files.size()) << c.file;  // no temporary left
    }
}

namespace {

// Where a link in the run's directory leads, empty when it is no link.
std::string link_at(const Result& r, const std::string& name) {
    char to[4096];
    // readlink adds no terminating zero, so the string is built from the length returned. It gives
    // -1 for a name that is missing or is no link, which becomes the empty string here.
    const ssize_t n = readlink((r.dir + "/" + name).c_str(), to, sizeof to);
    return n > 0 ? std::string(to, static_cast<size_t>(n)) : std::string();
}

}  // namespace

TEST(OutputNames, ANameStandingForAnOpenDescriptorIsWrittenThrough) {
    // The program's own links in /dev and /proc stand for its descriptors:
    // links of the test's own that lead there stand for them too, and the
    // real ones are never touched here.
    const std::string with = default_header() + SPHERE + label("0 0 0 1 1 1", "x");
    const std::string without = default_header() + SPHERE;
    // A run without links supplies the reference: its standard output is the picture and its file
    // the labels. The cases below must deliver the same bytes by another way.
    const Result plain = run_qvdraw({with, {"-label", "lab.ps"}});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::string picture = plain.out, labels = plain.file("lab.ps");
    ASSERT_TRUE(complete(labels));
    struct Case {
        std::string scene;
        std::vector<std::string> args;
        std::map<std::string, std::string> links;  // made in the run's directory
        std::string out;                           // what standard output gets
        std::map<std::string, std::string> files;  // the files beside the links afterwards
    } cases[] = {
        {with, {"-o", "out", "-label", "lab.ps"}, {{"out", "/dev/stdout"}}, picture, {{"lab.ps", labels}}},
        {with, {"-o", "out", "-label", "lab.ps"}, {{"out", "/proc/self/fd/1"}}, picture, {{"lab.ps", labels}}},
        {with, {"-o", "out", "-label", "lab.ps"}, {{"out", "/dev/fd/1"}}, picture, {{"lab.ps", labels}}},
        {with, {"-o", "out", "-label", "lab.ps"}, {{"out", "/dev/../dev/./fd//1"}}, picture, {{"lab.ps", labels}}},
        // a link to a link, relative, then one of the system's
        {with, {"-o", "near", "-label", "lab.ps"}, {{"near", "sub/../far"}, {"far", "/dev/stdout"}}, picture,
         {{"lab.ps", labels}}},
        {with, {"-label", "out", "-o", "pic.jpg"}, {{"out", "/dev/stdout"}}, labels, {{"pic.jpg", picture}}},
        {with, {"-label", "out", "-o", "pic.jpg"}, {{"out", "/proc/self/fd/1"}}, labels, {{"pic.jpg", picture}}},
        // no labels: nothing written, and the link stays
        {without, {"-label", "out", "-o", "pic.jpg"}, {{"out", "/dev/stdout"}}, "", {{"pic.jpg", picture}}},
    };
    for (const Case& c : cases) {
        const std::string what = c.args[0] + " " + c.args[1] + " -> " + c.links.begin()->second;
        qvtest::Run run{c.scene, c.args};
        // The directory "sub" has to exist, since a path such as "sub/../far" is resolved through
        // it. It is made for each case, which is why it is in each list of expected names.
        run.in_child = [&c] {
            mkdir("sub", 0755);
            for (const auto& l : c.links)
                if (symlink(l.second.c_str(), l.first.c_str()) != 0) _exit(126);
        };
        Result r = run_qvdraw(run);
        ASSERT_EQ(r.status, 0) << what << r.err;
        EXPECT_TRUE(r.out == c.out) << what << ": " << r.out.size() << " bytes";
        // The names expected afterwards are "sub", the links, which must still lead where they
        // did, and the ordinary files the run has made.
        Lines want{"sub"};
        for (const auto& l : c.links) {
            EXPECT_EQ(link_at(r, l.first), l.second) << what;
            want.push_back(l.first);
        }
        for (const auto& f : c.files) {
            // The reference picture comes from the scene with a label, so for the scene without
            // one only the two bytes that open a JPEG file are checked.
            if (c.scene == without && f.first == "pic.jpg") {
                EXPECT_EQ(r.file(f.first).substr(0, 2), "\xFF\xD8") << what;
            } else {
                EXPECT_TRUE(r.file(f.first) == f.second) << what << ": " << f.first;
            }
            want.push_back(f.first);
        }
        std::sort(want.begin(), want.end());
        EXPECT_EQ(names_in(r), want) << what;  // no temporary
    }
    // Standard error gets the label file whole, at the end of the input.
    qvtest::Run run{with, {"-label", "err"}};
    run.in_child = [] {
        if (symlink("/dev/stderr", "err") != 0) _exit(126);
    };
    Result r = run_qvdraw(run);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == picture);
    // Standard error also carries the run's messages, so the labels are looked for as one unbroken
    // stretch and not compared with the whole.
    EXPECT_NE(r.err.find(labels), std::string::npos) << r.err;
    EXPECT_EQ(link_at(r, "err"), "/dev/stderr");
}

// The link leads to descriptor 900, which the run does not have open. The two outputs fail
// differently: status 1 with the system's reason for the picture, status 255 for the labels. The
// label message pads the name to 64 characters, here 4 for "gone" and 60 blanks.
TEST(OutputNames, ADescriptorThatIsNotOpenIsRefused) {
    const std::string scene = default_header() + SPHERE + label("0 0 0 1 1 1", "x");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{"-o", "gone"}, 1, ">>> Cannot open gone for writing the picture: Bad file descriptor"},
        {{"-label", "gone"}, 255, ">>> Cannot open gone" + std::string(60, ' ') + " for writing labels"},
    };
    for (const Case& c : cases) {
        qvtest::Run run{scene, c.args};
        run.in_child = [] {
            if (symlink("/proc/self/fd/900", "gone") != 0) _exit(126);
        };
        Result r = run_qvdraw(run);
        EXPECT_EQ(r.status, c.status) << c.args[0] << r.err;
        EXPECT_EQ(last_line(r), c.message);
        EXPECT_EQ(link_at(r, "gone"), "/proc/self/fd/900");
        // The link must be the only name left: it is not replaced by a file, and nothing is
        // created beside it.
        EXPECT_EQ(names_in(r), Lines{"gone"});
    }
}

TEST(OutputNames, OneFileAsPictureAndLabelsIsRefusedBeforeAnythingIsWritten) {
    const std::string scene = default_header() + SPHERE + label("0 0 0 1 1 1", "x");
    const std::string earlier = "an earlier file\n";
    struct Case {
        std::vector<std::string> args;
        std::string existing;  // a file there before the run, "" for none
        std::map<std::string, std::string> links;  // made before the run; to "" a hard link to the file
        std::string label;                         // the label file's name as given
    } cases[] = {
        {{"-o", "x.ps", "-label", "x.ps"}, "", {}, "x.ps"},
        {{"-label", "x.ps", "-o", "x.ps"}, "", {}, "x.ps"},
        {{"-o", "x.ps", "-label", "x.ps"}, "x.ps", {}, "x.ps"},
        {{"-o", "x.ps", "-label", "./x.ps"}, "", {}, "./x.ps"},
        {{"-o", "sub/../x.ps", "-label", "x.ps"}, "", {}, "x.ps"},
        {{"-o", "x.ps", "-label", "sub//../x.ps"}, "x.ps", {}, "sub//../x.ps"},
        {{"-o", "x.ps", "-label", "y.ps"}, "x.ps", {{"y.ps", "x.ps"}}, "y.ps"},  // a link to it
        {{"-o", "y.ps", "-label", "x.ps"}, "x.ps", {{"y.ps", "x.ps"}}, "x.ps"},
        {{"-o", "x.ps", "-label", "y.ps"}, "x.ps", {{"y.ps", ""}}, "y.ps"},  // a hard link
        // standard output by two names
        {{"-o", "out", "-label", "so"}, "", {{"out", "/proc/self/fd/1"}, {"so", "/dev/stdout"}}, "so"},
        // the picture on standard output, and the labels there too
        {{"-label", "so"}, "", {{"so", "/dev/stdout"}}, "so"},
        {{"-label", ".stdout"}, "", {}, ".stdout"},
    };
    // The cases reach one file by the same word, by another spelling of the path, by a symbolic
    // link, by a hard link and by two names for standard output. Comparing the two names as text
    // would find only the first kind. In the last two cases no -o is given, so the picture goes to
    // standard output, which the harness collects in .stdout.
    for (const Case& c : cases) {
        std::string what;
        for (const std::string& a : c.args) what += a + " ";
        std::map<std::string, std::string> files;
        if (!c.existing.empty()) files[c.existing] = earlier;
        qvtest::Run run{scene, c.args, {}, files};
        run.in_child = [&c] {
            mkdir("sub", 0755);
            for (const auto& l : c.links)
                if (l.second.empty() ? link(c.existing.c_str(), l.first.c_str())
                                     : symlink(l.second.c_str(), l.first.c_str()))
                    _exit(126);
        };
        Result r = run_qvdraw(run);
        EXPECT_EQ(r.status, 255) << what << r.err;
        EXPECT_EQ(last_line(r), ">>> Label file " + c.label + " is the picture file") << what;
        // Not a byte of the picture may come out, even where it was bound for standard output: the
        // refusal comes before the drawing is delivered.
        EXPECT_TRUE(r.out.empty()) << what;
        Lines want{"sub"};
        if (!c.existing.empty()) {
            EXPECT_EQ(r.file(c.existing), earlier) << what;
            want.push_back(c.existing);
        }
        for (const auto& l : c.links) want.push_back(l.first);
        std::sort(want.begin(), want.end());
        EXPECT_EQ(names_in(r), want) << what;
    }
    // Two names in one directory, two files.
    Result r = run_qvdraw({scene, {"-o", "x.ps", "-label", "x.ps.ps"}});
    // The label name begins with the whole picture name, so a comparison of leading characters
    // alone would refuse this pair wrongly. The picture is JPEG data whatever its suffix says.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(complete(r.file("x.ps.ps")));
    EXPECT_EQ(r.file("x.ps").substr(0, 2), "\xFF\xD8");
}
TEST(Labels, TextRunsFromItsFirstToItsLastNonBlank) {
    struct Case {
        const char* name;
        std::string text;
        Lines written;
    } cases[] = {
        {"leading blanks", "   CA", {"(CA) Center  show"}},
        {"blanks both sides", "  H_2O   ", {"(H) show", "0 FontHeight -0.3 mul rmoveto", "ShrinkFont", "(2) show",
                                              "RestoreFont", "0 FontHeight 0.3 mul rmoveto", "(O) Center  show"}},
        {"inner blanks kept", "  a  b", {"(a  b) Center  show"}},
        {"all blank", "    ", {"() Center  show"}},
    };
    for (const Case& c : cases) {
        std::string scene = default_header() + SPHERE + font("Helvetica 12 Centre") + label("0 0 0 1 1 1", c.text);
        Result r = run_qvdraw({scene, {"-label", "labels.ps"}});
        ASSERT_EQ(r.status, 0) << c.name << "\n" << r.err;
        Lines b = body(r);
        // Lets the range below start at index 3. The lines before it are the font line, the move
        // to the anchor and LabelStart; the pieces of text follow. An all-blank text still writes
        // one piece, the empty string.
        ASSERT_GE(b.size(), 3u) << c.name;
        EXPECT_EQ(Lines(b.begin() + 3, b.end()), c.written) << c.name;
    }
}
