// The label file as a whole: the prologue line by line, the background
// adjustment, the trailer, the removal of a file without labels, write
// errors, released descriptors, and a real PostScript interpreter reading
// what the writer made, hostile texts included.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver/run_state.h"
#include "ghostscript.h"
#include "label_file.h"
#include "stop_status.h"
#include "core/replaced_file.h"

using namespace qv;
using qvtest::complete;
using qvtest::Lines;
using qvtest::split;

namespace {

// A file that cannot be opened gives an empty string, so comparing with a text that is not empty
// also proves that the file is there.
std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// stat follows symbolic links, so a dangling link counts as absent; the test of links uses lstat
// instead.
bool exists(const std::string& path) {
    struct stat sb;
    return stat(path.c_str(), &sb) == 0;
}

// The names in a directory, sorted.
Lines entries(const std::string& dir) {
    Lines v;
    for (const auto& e : std::filesystem::directory_iterator(dir)) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
}

// The count includes "." and ".." and the descriptor that opendir itself holds. These are the same
// in each call, so only differences between two counts mean anything.
int open_descriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

// Pads with blanks to exactly n characters, and cuts a longer string. The titles and the file
// names in messages are such fixed fields.
std::string pad(const std::string& s, size_t n) {
    std::string t = s;
    t.resize(n, ' ');
    return t;
}

// A run state as the header leaves it for a 300 x 201 picture, with the
// label file in a fresh directory.
struct LabelFile {
    // The sinks are declared before st, which is built on them; members are destroyed in reverse
    // order, so they also outlive it.
    StringSink out, err;
    std::unique_ptr<RunState> st{new RunState(out, err, nullptr)};
    std::string dir, path;
    float bkgnd[3] = {0.25f, 0.36f, 0.5f};
    InputFile in;
    // Holds the text given to attach_memory, so that its bytes live as long as the fixture.
    std::string input;

    LabelFile() {
        // mkdtemp writes the generated name over the X's, so the template has to be a writable
        // array.
        char tmpl[] = "/tmp/qvlabels-XXXXXX";
        dir = mkdtemp(tmpl);
        path = dir + "/labels.ps";
        Options& o = st->options;
        st->raster.outwid = 300;
        st->raster.outhgt = 201;
        o.yflip = 0;
        Matrices& m = st->matrices;
        m.tmat = Mat4::identity();
        m.xcent = 150;
        m.ycent = 100;
        m.scale = 200;
        st->limits.backclip = -201;
    }
    ~LabelFile() {
        // The run state goes first: it releases the label file and its temporary before the
        // directory is deleted.
        st.reset();
        std::filesystem::remove_all(dir);
    }
    void open(const std::string& name) { lopen(st->labels, st->err, name, st->options.fontscale); }
    void setup(const std::string& title = "My scene") {
        // lsetup may change bkgnd in place, which BackgroundAdjustment checks afterwards.
        lsetup(st->labels, st->options, st->raster, 200, bkgnd, pad(title, 80).c_str());
    }
    // Feeds the text to the record readers in the order of kinds: 10 reads a font record, 11 a
    // label record. The text carries no type numbers, so kinds must match it record by record;
    // other values are skipped and read nothing.
    void records(const std::string& text, std::vector<int> kinds) {
        input = text;
        in.attach_memory(input.data(), input.size(), "labels");
        static const float none[3] = {0, 0, 0};
        for (int k : kinds) {
            if (k == 10) st->labels.font_record(*st, in);
            if (k == 11) st->labels.label_record(*st, in, false, none);
        }
    }
    // What the file under its temporary name holds so far.
    Lines written() {
        // The sink has to be flushed before the file is read back, and the text is still under the
        // temporary name because the final one appears only at lclose.
        st->labels.sink->flush();
        return split(slurp(st->labels.file->temp_name()));
    }
};

}  // namespace

// The numbers follow from the fixture: the box is 300 by 201, half of it in whole pixels is 150 by
// 100, and the fill colour is the square root of the background, so 0.25, 0.36 and 0.5 give 0.500,
// 0.600 and 0.707.
TEST(LabelProlog, LineByLine) {
    LabelFile lf;
    lf.open(lf.path);
    lf.setup();
    Lines want = {
        "%!PS-Adobe-3.0 EPSF-3.0",
        "%%Creator: Quorvane V2.5f    rendering program",
        "%%Title: My scene" + std::string(72, ' '),
        "%%Pages: 1",
        "%%BoundingBox: 0 0   300   201",
        "%%DocumentFonts: (atend)",
        "%%EndComments",
        "%%BeginProlog",
        "% These are the only control parameters",
        "/FontSize  3.000 def",
        "/UnitHeight    100 def",
        "/UnitWidth     150 def",
        "% ",
        "% This should be dynamic, but how???",
        "/FontHeight 30 def",
        "/FontWidth  30 def",
        "% ",
        "/FontScale { FontSize mul scalefont } bind def",
        "/Center {",
        " dup stringwidth exch -2 div exch -2 div rmoveto",
        " } bind def",
        "/Right {",
        " dup stringwidth exch -1 mul exch -1 mul rmoveto",
        " } bind def",
        "/Skip { stringwidth 1.1 mul rmoveto } bind def",
        "/ShrinkFont {",
        "  CurrentFont findfont CurrentSize 0.8 mul FontScale setfont",
        " } bind def",
        "/RestoreFont {",
        "  CurrentFont findfont CurrentSize FontScale setfont",
        " } bind def",
        "/XYZmove { pop moveto } bind def",
        "/XYZrmove { pop rmoveto } bind def",
        "%",
        "% Switch common fonts to iso-8859-1 encoding",
        "%",
        "/Latin1 {",
        "  findfont dup length dict begin",
        "    {1 index /FID ne {def} {pop pop} ifelse} forall",
        "    /Encoding ISOLatin1Encoding def",
        "    currentdict",
        "  end",
        "} def",
        "/Times-Roman           dup Latin1 definefont pop",
        "/Times-Bold            dup Latin1 definefont pop",
        "/Times-Italic          dup Latin1 definefont pop",
        "/Times-BoldItalic      dup Latin1 definefont pop",
        "/Helvetica             dup Latin1 definefont pop",
        "/Helvetica-Bold        dup Latin1 definefont pop",
        "/Helvetica-Narrow      dup Latin1 definefont pop",
        "/Helvetica-Narrow-Bold dup Latin1 definefont pop",
        "/Helvetica-Oblique     dup Latin1 definefont pop",
        "/Helvetica-BoldOblique dup Latin1 definefont pop",
        "% End Re-encoding",
        "%",
        "%%EndProlog",
        "%%BeginSetup",
        "gsave",
        "UnitWidth UnitHeight translate",
        " 0.500 0.600 0.707 setrgbcolor",
        "UnitWidth -1 mul dup UnitHeight -1 mul newpath moveto",
        "UnitWidth UnitHeight -1 mul lineto UnitWidth UnitHeight lineto",
        "UnitHeight lineto closepath fill",
        "/CurrentFont /Times-Bold def /CurrentSize  10.00 def RestoreFont",
        "/LabelStart gstate def",
        "%%Endsetup",
        "%%Page: 1 1",
    };
    Lines got = lf.written();
    // An assertion, because the loop below indexes both lists by the length of want.
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) EXPECT_EQ(got[k], want[k]) << "line " << k + 1;
    EXPECT_EQ(lf.st->labels.psscale, 200.0f);
}

// Pure white and a background with no red have their red moved slightly, 1 to 0.99 and 0 to
// 0.0001, and the change is seen by the caller. The file gets the square roots: 0.995 and 0.010.
// In the last row red is 0.5, so the 1 and 0 in the other channels stay.
TEST(LabelProlog, BackgroundAdjustment) {
    struct Case {
        float in[3];
        float out[3];
        const char* line;
    } cases[] = {
        {{1, 1, 1}, {0.99f, 1, 1}, " 0.995 1.000 1.000 setrgbcolor"},
        {{0, 0.5f, 0}, {0.0001f, 0.5f, 0}, " 0.010 0.707 0.000 setrgbcolor"},
        {{0.5f, 1, 0}, {0.5f, 1, 0}, " 0.707 1.000 0.000 setrgbcolor"},
    };
    for (const Case& c : cases) {
        LabelFile lf;
        std::memcpy(lf.bkgnd, c.in, sizeof c.in);
        lf.open(lf.path);
        lf.setup();
        for (int k = 0; k < 3; ++k) EXPECT_EQ(lf.bkgnd[k], c.out[k]) << c.line;
        // Index 59 is the setrgbcolor line, the sixtieth of the prologue.
        EXPECT_EQ(lf.written().at(59), c.line);
    }
}

// Carriage return and form feed end a PostScript comment, so the words after them would run as
// operators. Each becomes one blank, which keeps the title at 80 characters: 15 of text and 65 of
// padding.
TEST(LabelProlog, TitleCannotLeaveItsComment) {
    LabelFile lf;
    lf.open(lf.path);
    lf.setup("a\rshowpage\fquit");
    EXPECT_EQ(lf.written().at(2), "%%Title: a showpage quit" + std::string(65, ' '));
}

TEST(LabelClose, TrailerKeptOrNameRemoved) {
    LabelFile lf;
    lf.open(lf.path);
    lf.setup();
    lf.records("0 0 0 1 1 1\nlabel\n", {11});
    EXPECT_FALSE(exists(lf.path));  // nothing at the name before the close
    // The last argument is the number of labels. With 1 the trailer is written and the temporary
    // takes the final name. No font record was read, so the trailer lists only Times-Bold, the
    // font set in the prologue.
    lclose(lf.st->labels, lf.st->err, 1);
    Lines l = split(slurp(lf.path));
    ASSERT_GE(l.size(), 5u);
    EXPECT_EQ(Lines(l.end() - 5, l.end()), (Lines{"%", "showpage", "%%Trailer", "%%DocumentFonts: Times-Bold", "%%EOF"}));
    EXPECT_EQ(lf.st->labels.sink, nullptr);
    EXPECT_EQ(entries(lf.dir), (Lines{"labels.ps"}));

    // No labels: an earlier label file goes, and nothing is made.
    LabelFile none;
    { std::ofstream(none.path) << "earlier labels\n"; }
    none.open(none.path);
    none.setup();
    lclose(none.st->labels, none.st->err, 0);
    EXPECT_FALSE(exists(none.path));
    EXPECT_EQ(none.st->labels.sink, nullptr);
    EXPECT_EQ(entries(none.dir), Lines{});
}

// Runs both kinds of link with and without labels. Opening the name for writing would reach the
// other file through either kind, so its text must be unchanged in all four runs.
TEST(LabelClose, ALinkAtTheNameIsReplacedNeverWrittenThrough) {
    for (bool hard : {false, true})
        for (int nlabel : {0, 1}) {
            LabelFile lf;
            const std::string other = lf.dir + "/other";
            { std::ofstream(other) << "someone else's\n"; }
            ASSERT_EQ(hard ? link(other.c_str(), lf.path.c_str()) : symlink(other.c_str(), lf.path.c_str()), 0);
            lf.open(lf.path);
            lf.setup();
            lf.records("0 0 0 1 1 1\nlabel\n", {11});
            // A label record was written in each run, yet a count of 0 still removes the name: the
            // count decides, not the content.
            lclose(lf.st->labels, lf.st->err, nlabel);
            EXPECT_EQ(slurp(other), "someone else's\n") << hard << nlabel;
            struct stat sb;
            if (nlabel == 0) {
                // lstat looks at the name itself, so even a link left dangling would be noticed.
                EXPECT_NE(lstat(lf.path.c_str(), &sb), 0) << hard;
            } else {
                ASSERT_EQ(lstat(lf.path.c_str(), &sb), 0);
                EXPECT_TRUE(S_ISREG(sb.st_mode)) << hard;
                // One link means that the name no longer shares its file with "other".
                EXPECT_EQ(sb.st_nlink, 1u) << hard;
                EXPECT_TRUE(complete(slurp(lf.path)));
            }
            EXPECT_EQ(entries(lf.dir), nlabel ? (Lines{"labels.ps", "other"}) : (Lines{"other"}));
        }
}

TEST(LabelClose, NoRegularFileNoLabels) {
    // A device or a directory at the name is never replaced or removed.
    for (const std::string name : {"/dev/null", "/tmp"}) {
        LabelFile lf;
        // The refusal comes at open, before any label is read, and leaves no sink behind.
        EXPECT_EQ(qvtest::stop_status([&] { lf.open(name); }), -1) << name;
        EXPECT_EQ(lf.err.text, ">>> Cannot open " + pad(name, 64) + " for writing labels\n");
        EXPECT_EQ(lf.st->labels.sink, nullptr);
    }
    struct stat sb;
    EXPECT_EQ(stat("/dev/null", &sb), 0);
    EXPECT_TRUE(S_ISCHR(sb.st_mode));
}

// The prologue alone is longer than the limit of 100 bytes, so the text cannot be written out in
// full. The run must stop, drop the temporary and leave the earlier labels as they were.
TEST(LabelClose, WriteErrorsStopTheRunAndKeepTheEarlierFile) {
    LabelFile lf;
    { std::ofstream(lf.path) << "earlier labels\n"; }
    lf.open(lf.path);
    lf.setup();
    lf.records("0 0 0 1 1 1\nlost\n", {11});
    // Cleared so that the comparison below sees only what lclose reports.
    lf.err.text.clear();
    // Files of this process may not grow past 100 bytes: the writes fail
    // (EFBIG) instead of raising SIGXFSZ.
    struct rlimit was;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
    void (*old)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = was;
    // Only the soft limit is lowered; a process may raise that again up to the hard limit without
    // privileges.
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int status = qvtest::stop_status([&] { lclose(lf.st->labels, lf.st->err, 1); });
    // The limit and the signal handler are put back before the first EXPECT, so that a failed
    // check cannot leave them changed for later tests or for the test log.
    setrlimit(RLIMIT_FSIZE, &was);
    signal(SIGXFSZ, old);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(lf.err.text, ">>> Cannot write labels to " + pad(lf.path, 64) + "\n");
    EXPECT_EQ(lf.st->labels.sink, nullptr);
    EXPECT_EQ(slurp(lf.path), "earlier labels\n");
    EXPECT_EQ(entries(lf.dir), (Lines{"labels.ps"}));
}

// A run that stops never reaches lclose, so destroying the run state has to close the descriptor
// and delete the temporary by itself.
TEST(LabelClose, DescriptorAndTemporaryReleasedWhenTheRunStops) {
    int before = open_descriptors();
    {
        LabelFile lf;
        lf.open(lf.path);
        lf.setup();
        EXPECT_EQ(open_descriptors(), before + 1);
        // A red of 2 is out of range and stops the run in the middle of the label file.
        EXPECT_EQ(qvtest::stop_status([&] { lf.records("0 0 0 2 0 0\nbad colour\n", {11}); }), -1);
        lf.st.reset();  // the run's end
        EXPECT_EQ(entries(lf.dir), Lines{});
    }
    EXPECT_EQ(open_descriptors(), before);
    // Opening twice keeps one descriptor and one temporary.
    LabelFile lf;
    lf.open(lf.path);
    // The second open must let go of what the first one made, or the counts below would be one
    // higher.
    lf.open(lf.path);
    EXPECT_EQ(open_descriptors(), before + 1);
    EXPECT_EQ(entries(lf.dir).size(), 1u);
}

namespace {


}  // namespace

// Each text tries to break out of its PostScript string with an unbalanced parenthesis or a
// backslash at the end, which would escape the closing one. If that worked, the INJECTED words
// would be printed by the interpreter, so its output is searched for them.
TEST(LabelGhostscript, HostileTextsStayText) {
    if (!qvtest::have_ghostscript()) GTEST_SKIP() << "Ghostscript (gs) is not installed: install the ghostscript package";
    LabelFile lf;
    lf.open(lf.path);
    lf.setup();
    lf.records(
        "Helvetica 12 Centre\n"
        "0 0.3 0 1 0 0\nH_2O and x^{10} and \\alpha helix\\nsecond line \\Angstrom\n"
        "Courier 10 Right\n"
        "0 0.1 0 0 1 0\nx) 0 0 moveto (y\n"
        "0 0 0 0 0 1\n) show (INJECTED1) print (\n"
        "Times-Roman 14 Offset\n"
        "0.05 0.05 0 1 1 1\nends in \\\n"
        "Times-Bold 10 L\n"
        "-0.3 -0.2 0 0.5 0.5 0.5\nz\\\\\\) (INJECTED2) print (\n"
        "0.2 -0.3 0 0 0 0\n_( ^) a_{i^{j}} \\b \\v (unclosed\n",
        {10, 11, 10, 11, 11, 10, 11, 10, 11, 11});
    // Six is the number of label records, the 11s in the list above.
    lclose(lf.st->labels, lf.st->err, 6);
    ASSERT_EQ(lf.err.text.find("Unrecognized"), std::string::npos) << lf.err.text;

    std::string out;
    // The nullpage device runs the whole program without drawing, which is enough to find syntax
    // errors and injected operators.
    EXPECT_EQ(qvtest::ghostscript("-sDEVICE=nullpage " + lf.path, out), 0) << out;
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    EXPECT_EQ(out.find("INJECTED"), std::string::npos) << out;

    // The hostile texts are shown on the page as the characters they are.
    std::string txt = lf.dir + "/page.txt";
    // txtwrite extracts the text of the page, which proves that the characters were shown and not
    // merely dropped.
    ASSERT_EQ(qvtest::ghostscript("-sDEVICE=txtwrite -sOutputFile=" + txt + " " + lf.path, out), 0) << out;
    std::string page = slurp(txt);
    for (const char* shown : {"x) 0 0 moveto (y", ") show (INJECTED1) print (", "ends in \\", "(unclosed", "helix"})
        EXPECT_NE(page.find(shown), std::string::npos) << shown << " not in:\n" << page;
}

TEST(LabelGhostscript, BoundingBoxOfAnEmptyPage) {
    if (!qvtest::have_ghostscript()) GTEST_SKIP() << "Ghostscript (gs) is not installed: install the ghostscript package";
    LabelFile lf;
    lf.open(lf.path);
    lf.setup();
    // No label was written, but a count of 0 would remove the file before Ghostscript could read
    // it.
    lclose(lf.st->labels, lf.st->err, 1);
    // The background fill covers the picture from corner to corner (the
    // unit height is half of 201 in whole pixels).
    std::string out;
    ASSERT_EQ(qvtest::ghostscript("-sDEVICE=bbox " + lf.path, out), 0) << out;
    size_t at = out.find("%%HiResBoundingBox:");
    ASSERT_NE(at, std::string::npos) << out;
    float box[4];
    // In a scanf format %% matches one percent sign, so four of them match the two in the output.
    ASSERT_EQ(std::sscanf(out.c_str() + at, "%%%%HiResBoundingBox: %f %f %f %f", &box[0], &box[1], &box[2], &box[3]), 4);
    // The origin lies at (150, 100) and the fill reaches 150 and 100 to each side, which gives 0
    // to 300 and 0 to 200.
    const float want[4] = {0, 0, 300, 200};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(box[k], want[k], 0.05) << out;
}
