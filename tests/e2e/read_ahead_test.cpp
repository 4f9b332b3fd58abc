// Scenes larger than the blocks the input is read and converted in: on one
// thread (the reader alone) and on several (lines of plain numbers
// converted ahead), the picture, the messages and the line a fault names
// are the same, also where records, comments and faulty lines straddle a
// block's end, and through inclusions of every kind anywhere in the scene.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "harness.h"
#include "report.h"
#include "scene.h"

using namespace qvtest;

namespace {

// About 9 MB of records (n = 210000): blocks of every size the input reads.  Spheres and
// cylinders in free format with the odd line that only the reader itself
// takes: blanks and tabs, a repeat count, a comment, values over two
// lines, an exponent, a value that no line holds whole.
std::string body(int n) {
    std::string s;
    s.reserve(static_cast<size_t>(n) * 64);
    char line[160];
    for (int k = 0; k < n; ++k) {
        const double x = (k % 997) / 997.0 - 0.5, y = (k % 389) / 389.0 - 0.5, z = (k % 101) / 101.0 - 0.5;
        switch (k % 50) {
            case 7: std::snprintf(line, sizeof line, "2\n\t%.4f  %.4f %.4f 0.004 2*0.5 1\n", x, y, z); break;
            case 13: std::snprintf(line, sizeof line, "# a comment %d\n2\n%.4f %.4f\n%.4f 0.004 1 0 0\n", k, x, y, z); break;
            case 21: std::snprintf(line, sizeof line, "2\n%.4fE0 %.4f %.4f 4.0e-3 0 1 0\n", x, y, z); break;
            case 33:
                std::snprintf(line, sizeof line, "5\n%.4f %.4f %.4f 0.002 %.4f %.4f %.4f 0 0.3 0.6 0.9\n", x, y, z, y, z, x);
                break;
            default: std::snprintf(line, sizeof line, "2\n%.4f %.4f %.4f 0.004 0.8 0.8 0.8\n", x, y, z); break;
        }
        s += line;
    }
    return s;
}

Result draw(const std::string& scene, const char* threads, std::map<std::string, std::string> files = {}) {
    Run r{scene, {"-threads", threads}};
    r.files = std::move(files);
    return run_qvdraw(r);
}

// Standard input as a pipe that another process fills from the scene file.
void stdin_through_pipe() {
    int p[2];
    if (pipe(p) != 0) _exit(126);
    if (fork() == 0) {
        close(p[0]);
        char buf[65536];
        for (ssize_t k; (k = read(0, buf, sizeof buf)) > 0;)
            if (write(p[1], buf, static_cast<size_t>(k)) != k) break;
        _exit(0);
    }
    close(p[1]);
    dup2(p[0], 0);
    close(p[0]);
}

void expect_same(const Result& one, const Result& many) {
    EXPECT_EQ(many.status, one.status);
    EXPECT_EQ(many.err, one.err);
    EXPECT_TRUE(many.out == one.out) << "the pictures differ";
}

}  // namespace

TEST(ReadAhead, ScenesOfSeveralBlocksReadAlike) {
    Header h;
    h.shadow = "T";
    const std::string scene = h.str() + body(210000);
    ASSERT_GT(scene.size(), size_t{8} << 20);
    const Result one = draw(scene, "1");
    ASSERT_EQ(one.status, 0) << last_line(one);
    expect_same(one, draw(scene, "4"));
    expect_same(one, draw(scene, "15"));
}

TEST(ReadAhead, StandardInputFromAPipeOrFromPartWayIntoAFile) {
    // The scene is read from where standard input stands, as one read
    // after another would; a pipe is read as it comes.
    Header h;
    const std::string scene = h.str() + body(210000);
    const Result one = draw(scene, "1");
    ASSERT_EQ(one.status, 0) << last_line(one);

    qvtest::Run piped{scene, {"-threads", "8"}};
    piped.in_child = stdin_through_pipe;
    expect_same(one, run_qvdraw(piped));

    const std::string skipped(size_t{5} << 20, 'x');  // no scene at all
    qvtest::Run part_way{skipped + scene, {"-threads", "8"}};
    part_way.in_child = [n = skipped.size()] {
        if (lseek(0, static_cast<off_t>(n), SEEK_SET) < 0) _exit(126);
    };
    expect_same(one, run_qvdraw(part_way));
}

TEST(ReadAhead, ViewChangesDeepInTheSceneTakeEffectWhereTheyStand) {
    // The image points are worked out ahead with the view in force: a
    // rotation, a translation and isolated objects read in later blocks
    // count from their own place on, as on one thread.  The light makes
    // every moved point show in the picture.
    Header h;
    h.shadow = "T";
    h.eyepos = "4";  // perspective: the points' factors differ too
    std::string records = body(210000);
    const char* changes[] = {"16\nROTATION\n0 1 0\n-1 0 0\n0 0 1\n", "16\nTRANSLATION\n0.05 -0.03 0\n", "15\n"};
    for (int c = 2; c >= 0; --c) {
        const size_t at = records.find("\n2\n", records.size() * static_cast<size_t>(c + 1) / 4) + 1;
        records.insert(at, changes[c]);
    }
    const std::string scene = h.str() + records;
    const Result one = draw(scene, "1");
    ASSERT_EQ(one.status, 0) << last_line(one);
    expect_same(one, draw(scene, "8"));
}

TEST(ReadAhead, APointWithoutAnImageStopsAsOnOneThread) {
    // A view that sends x = -1 to infinity (w = x + 1): the sphere there,
    // deep in the scene, stops the run with the reader's message on any
    // thread count.
    Header h;
    h.tmat[0] = "1 0 0 1";
    std::string records;
    for (int k = 0; k < 120000; ++k) records += "2\n0.5 0.25 0 0.004 0.8 0.8 0.8\n";
    records += "2\n-1 0.25 0 0.004 0.8 0.8 0.8\n";
    const std::string scene = h.str() + records;
    const Result one = draw(scene, "1");
    EXPECT_NE(one.status, 0);
    EXPECT_TRUE(has_lines(one, {" ERROR >>>>>> infinite vector"})) << last_line(one);
    expect_same(one, draw(scene, "8"));
}

TEST(ReadAhead, AFaultDeepInTheSceneNamesItsLine) {
    // A bad value deep in the scene, and one on a line that straddles the
    // first block's end: the reader's own message, with the same line.
    const std::string head = default_header(), records = body(210000);
    for (size_t at : {records.size() * 3 / 4, (size_t{256} << 10) - head.size() - 10}) {
        std::string scene = head + records;
        const size_t line = scene.find('\n', head.size() + at) + 1;
        scene.insert(line, "x ");  // the type line or the values begin with a bad item
        const Result one = draw(scene, "1");
        EXPECT_EQ(one.status, 2) << last_line(one);
        expect_same(one, draw(scene, "8"));
    }
}

TEST(ReadAhead, ACompressedInclusionOfSeveralBlocksReadsAlike) {
    if (std::system("gzip --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "gzip is not installed";
    TempDir dir;
    const std::string part = body(210000);
    spit(dir.path + "/part.qvn", part);
    ASSERT_EQ(std::system(("gzip -n -f '" + dir.path + "/part.qvn'").c_str()), 0);
    const std::string gz = slurp(dir.path + "/part.qvn.gz");
    const std::string scene = default_header() + "@part.qvn.gz\n2\n0 0 0 0.1 1 1 0\n";
    const Result one = draw(scene, "1", {{"part.qvn.gz", gz}});
    ASSERT_EQ(one.status, 0) << last_line(one);
    EXPECT_TRUE(has_lines(one, {"  + Opening input file part.qvn.gz"}));
    expect_same(one, draw(scene, "6", {{"part.qvn.gz", gz}}));
}

namespace {

// A scene of sphere records into which lines are put at chosen bytes of it,
// with the number of spheres it holds.
struct Spheres {
    std::string text;
    int count = 0;
    explicit Spheres(std::string head = std::string()) : text(std::move(head)) {}
    void add(int n) {
        char line[96];
        for (int k = 0; k < n; ++k, ++count) {
            const double x = (count % 997) / 997.0 - 0.5, y = (count % 389) / 389.0 - 0.5;
            std::snprintf(line, sizeof line, "2\n%.4f %.4f 0 0.004 0.8 0.8 0.8\n", x, y);
            text += line;
        }
    }
    // Spheres up to byte `at`, the gap below a record's length filled by a
    // comment line.
    void up_to(size_t at) {
        while (text.size() + 64 <= at) add(1);
        const size_t gap = at - text.size();
        text += "#" + std::string(gap - 2, '-') + "\n";
    }
};

}  // namespace

TEST(ReadAhead, AnInclusionAnywhereHandsOnTheLinesOfTheRightFile) {
    // An inclusion line, wherever it stands against the blocks of the
    // scene (the first ends at 256 KiB, the next at 768 KiB) and whatever
    // it names, adds its file's spheres once, and the scene's own go on
    // after it: none lost, none taken twice, on any thread count.
    if (std::system("gzip --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "gzip is not installed";
    constexpr size_t K = 1024;
    Spheres big;  // of several blocks, with an inclusion at its own first block's end
    big.up_to(256 * K);
    big.text += "@one.qvn\n";
    big.add(20000);
    Spheres three;
    three.add(3);
    const std::map<std::string, std::string> files = {
        {"one.qvn", "2\n0.3 0.3 0 0.05 1 1 1\n"},
        {"three.gz", gzipped(three.text)},
        {"nest.qvn", "2\n-0.3 0.3 0 0.05 1 0 0\n@three.gz\n2\n-0.3 -0.3 0 0.05 0 1 0\n"},
        {"big.qvn", big.text}};
    struct Named {
        std::string line, said;
        int spheres;
    };
    const std::string opening = "  + Opening input file ", missing = " >> Cannot open file ";
    const Named names[] = {{"@one.qvn", opening + "one.qvn", 1},
                           {"@one", opening + "one.qvn", 1},
                           {"@three.gz", opening + "three.gz", 3},
                           {"@nest.qvn", opening + "nest.qvn", 5},
                           {"@big.qvn", opening + "big.qvn", big.count + 1},
                           {"@nowhere.qvn", missing + "nowhere.qvn", 0},
                           {"@nowhere.gz", missing + "nowhere.gz", 0}};
    struct Place {
        const char* what;
        long at;  // where the line starts; < 0: after that many spheres
    };
    const long B1 = 256 * K, B2 = 768 * K;
    const char* threads[] = {"3", "16"};  // one of them a case, in turn
    int turn = 0;
    [[maybe_unused]] int each = 0;
    for (const Named& n : names) {
        const long len = static_cast<long>(n.line.size()) + 1;
        const Place places[] = {{"after the tenth sphere", -10}, {"just after the header", 0},
                                {"starting a block", B1},        {"across a block's end", B1 - len / 2},
                                {"ending a block", B2 - len},    {"starting the last block", B2}};
        for (const Place& p : places) {
#ifdef QV_SANITIZED
            if (each++ % 5 != 0) continue;  // every place and every name still met, in a fifth of the time
#endif
            SCOPED_TRACE(n.line + " " + p.what);
            Spheres s(default_header());
            if (p.at < 0) s.add(static_cast<int>(-p.at));
            else if (p.at > 0) s.up_to(static_cast<size_t>(p.at));
            ASSERT_TRUE(p.at <= 0 || s.text.size() == static_cast<size_t>(p.at));
            s.text += n.line + "\n";
            s.up_to(B2 + 100 * K);
            s.add(1);
            const int total = s.count + n.spheres;
            const Result one = draw(s.text, "1", files);
            ASSERT_EQ(one.status, 0) << last_line(one);
            EXPECT_TRUE(has_lines(one, {n.said, count("spheres           =", total)}));
            const char* many = threads[turn++ % 2];
            SCOPED_TRACE(std::string("threads ") + many);
            expect_same(one, draw(s.text, many, files));
        }
    }
    // Standard input from a pipe is read in the same blocks.
    Spheres s(default_header());
    s.up_to(B1);
    s.text += "@nest.qvn\n";
    s.up_to(B2 + 10);
    s.text += "@big.qvn\n";
    s.up_to(B2 + 100 * K);
    const Result one = draw(s.text, "1", files);
    EXPECT_TRUE(has_lines(one, {count("spheres           =", s.count + 5 + big.count + 1)}));
    qvtest::Run piped{s.text, {"-threads", "6"}};
    piped.files = files;
    piped.in_child = stdin_through_pipe;
    expect_same(one, run_qvdraw(piped));
}
