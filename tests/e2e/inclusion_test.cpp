// Inclusion lines: plain files, the ".qvn" suffix, the library directory,
// compressed files through the decompressor (names that a shell would
// misread included, nothing of them on disk, even when the run is killed),
// unreadable names, the end of an included file and the nesting limit.
#include <gtest/gtest.h>
#include <signal.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "harness.h"
#include "report.h"
#include "scene.h"

using namespace qvtest;

namespace {

const std::string sphere = "2\n0 0 0 0.1 1 1 1\n";

std::string spheres_line(int n) { return count("spheres           =", n); }

// A fresh directory, removed with everything in it when the test ends.

// Compressed data that expands to members x 8 MiB of comment lines: gzip
// members one after the other, as the decompressor reads them.
std::string bomb(int members) {
    std::string lines;
    const std::string line = "#" + std::string(78, 'x') + "\n";
    while (lines.size() + line.size() <= (size_t{8} << 20)) lines += line;
    TempDir td;
    spit(td.path + "/plain", lines);
    const std::string cmd = "gzip -9 -n -c " + td.path + "/plain > " + td.path + "/packed";
    if (std::system(cmd.c_str()) != 0) return std::string();
    const std::string member = slurp(td.path + "/packed");
    std::string all;
    for (int k = 0; k < members; ++k) all += member;
    return all;
}

// Processes still running "gzip" in the directory.
int decompressors_in(const std::string& dir) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = e.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string cmd = slurp("/proc/" + pid + "/cmdline");
        std::error_code ec;
        const auto cwd = std::filesystem::read_symlink("/proc/" + pid + "/cwd", ec);
        if (!ec && cmd.rfind("gzip", 0) == 0 && cwd == dir) ++n;
    }
    return n;
}

// Files of the temporary directory whose names begin with the prefix.
std::vector<std::string> temporaries(const std::string& dir) {
    std::vector<std::string> v;
    std::string cmd = "ls -A " + dir;
    FILE* p = popen(cmd.c_str(), "r");
    char name[512];
    while (p && fgets(name, sizeof name, p)) {
        std::string s(name);
        if (!s.empty() && s.back() == '\n') s.pop_back();
        if (s.rfind("QVN%%", 0) == 0) v.push_back(dir + "/" + s);
    }
    if (p) pclose(p);
    return v;
}

}  // namespace

TEST(Inclusion, PlainSuffixedAndUnreadableNames) {
    // A directory is not a scene file, whatever its name.
    TempDir td;
    const std::string dir = td.path + "/d.qvn";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    qvtest::Run run;
    run.scene = Header().str() +
                "@ cube  # the cube\n"
                "@   \n"
                "@ ball.qvn!\n"
                "@ nothere\n"
                "@" + dir + "\n" +
                sphere;
    run.files = {{"cube.qvn", sphere + sphere}, {"ball.qvn", sphere}};
    run.args = {"-debug"};
    Result r = run_qvdraw(run);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_lines(r, {"  + Opening input file cube.qvn", "  - closing indirect input file",
                              "  + Opening input file ball.qvn", "  - closing indirect input file",
                              " >> Cannot open file nothere.qvn", " >> Cannot open file " + dir}));
    EXPECT_TRUE(lacks_text(r, "Cannot open file \n"));
    EXPECT_TRUE(has_block(r, {SEP, spheres_line(4), count("total objects     =", 4), SEP}));
}

TEST(Inclusion, LibraryDirectoryWhenTheNameIsNotFound) {
    TempDir td;
    const std::string& lib = td.path;
    spit(lib + "/cube.qvn", sphere);
    spit(lib + "/ring.qvn", sphere + sphere);
    qvtest::Run run;
    run.scene = Header().str() + "@cube\n@ring.qvn\n@cone\n" + sphere;
    run.files = {{"ring.qvn", sphere}};  // found here first
    run.env = {{"QVN_LIB", lib + "   "}};
    Result r = run_qvdraw(run);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_lines(r, {"  + Opening input file " + lib + "/cube.qvn", "  + Opening input file ring.qvn",
                              " >> Cannot open file cone.qvn"}));
    EXPECT_TRUE(has_block(r, {SEP, spheres_line(3), count("total objects     =", 3), SEP}));

    qvtest::Run blank = run;
    blank.env = {{"QVN_LIB", "   "}};
    Result b = run_qvdraw(blank);
    EXPECT_TRUE(has_lines(b, {" >> Cannot open file cube.qvn", "  + Opening input file ring.qvn"}));
}

TEST(Inclusion, IncludedFileEndsAndReadingGoesOnBelow) {
    qvtest::Run run;
    // A blank line, a zero type and an all-zero record each end only the
    // included file; a material block opened there stays open.
    run.scene = Header().str() + "@a\n" + sphere + "@b\n" + sphere + "@c\n" + sphere;
    run.files = {{"a", sphere + "\n" + sphere},
                 {"b", "8\n20 0.5 1 1 1 0.5 0 0 0 0\n0\n" + sphere},
                 {"c", "1\n0 0 0 0 0 0 0 0 0 0 0 0\n" + sphere}};
    Result r = run_qvdraw(run);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_block(r, {SEP, spheres_line(4), count("special materials =", 1),
                              count("transparent objs  =", 2), count("total objects     =", 5), SEP}));
}

TEST(Inclusion, CompressedFilesAreReadFromTheDecompressor) {
    TempDir td;
    const std::string& tmp = td.path;
    const std::string packed = gzipped(sphere + sphere);
    ASSERT_FALSE(packed.empty()) << "gzip is needed for this test";
    qvtest::Run run;
    const std::string odd = "we ird;$(touch PWNED) `touch PWNED2`.gz";
    const std::string fifo = tmp + "/pipe.gz";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    run.scene = Header().str() + "@model.gz\n@" + odd + "\n@-v.gz\n@broken.gz\n@missing.Z\n@" + fifo + "\n@" + tmp +
                "/dir.gz\n" + sphere;
    ASSERT_EQ(mkdir((tmp + "/dir.gz").c_str(), 0755), 0);
    run.files = {{"model.gz", packed}, {odd, packed}, {"-v.gz", packed}, {"broken.gz", "not compressed"}};
    run.env = {{"TMPDIR", tmp}};
    run.args = {"-debug"};
    Result r = run_qvdraw(run);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_lines(r, {"  + Opening input file model.gz", "  + Opening input file " + odd,
                              "  + Opening input file -v.gz", "  + Opening input file broken.gz",
                              " >> Cannot open file missing.Z", " >> Cannot open file " + fifo,
                              " >> Cannot open file " + tmp + "/dir.gz"}));
    EXPECT_TRUE(has_block(r, {SEP, spheres_line(7), count("total objects     =", 7), SEP}));
    EXPECT_FALSE(r.exists("PWNED"));
    EXPECT_FALSE(r.exists("PWNED2"));
    EXPECT_TRUE(lacks_text(r, "pipe: missing.Z"));  // no decompressor for a missing file

    // Straight from the decompressor, nothing on disk; its messages where
    // the file they concern ends.
    EXPECT_TRUE(has_lines(r, {" Decompressing through a pipe: model.gz", "  + Opening input file model.gz",
                              "  - closing indirect input file", " Decompressing through a pipe: broken.gz",
                              "  + Opening input file broken.gz", "gzip: broken.gz: not in gzip format",
                              "  - closing indirect input file"}));
    EXPECT_EQ(temporaries(tmp), std::vector<std::string>{});
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp), std::filesystem::directory_iterator()), 2);
}

TEST(Inclusion, FiveLevelsAcceptedTheSixthStops) {
    qvtest::Run five;
    five.scene = Header().str() + "@l1\n" + sphere;
    five.files = {{"l1", "@l2\n"}, {"l2", "@l3\n"}, {"l3", "@l4\n"}, {"l4", "@l5\n"}, {"l5", sphere}};
    Result r = run_qvdraw(five);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_block(r, {SEP, spheres_line(2), count("total objects     =", 2), SEP}));

    qvtest::Run six = five;
    six.files["l5"] = "@l6\n";
    six.files["l6"] = sphere;
    Result s = run_qvdraw(six);
    EXPECT_EQ(s.status, 255);
    EXPECT_TRUE(has_block(s, {"  + Opening input file l6", error_line("Too many levels of indirection")}));

    // A file that the header was read from counts as a level.
    qvtest::Run head;
    head.scene = "@head\n";
    head.files = {{"head", Header().str() + "@l2\n"}, {"l2", "@l3\n"}, {"l3", "@l4\n"}, {"l4", "@l5\n"},
                  {"l5", "@l6\n"}, {"l6", sphere}};
    Result h = run_qvdraw(head);
    EXPECT_EQ(h.status, 255);
    EXPECT_EQ(last_lines(h, 2),
              (std::vector<std::string>{error_line("Too many levels of indirection"), " Input: l5, line 1; inclusion line"}));
}

TEST(Inclusion, ACompressedInclusionIsReadWholeWhateverTheDisk) {
    // 3001 spheres, the last value of each cut anywhere would still be a
    // number; the temporary directory is missing, or files may not grow
    // past 32 KiB (the writes fail; SIGXFSZ is ignored).
    std::string spheres;
    for (int k = 0; k < 3001; ++k)
        spheres += "2\n" + std::to_string((k % 61) / 100.0 - 0.3) + " " + std::to_string((k / 61) / 100.0 - 0.25) +
                   " 0 0.004 1 1 0.999\n";
    const std::string packed = gzipped(spheres);
    ASSERT_FALSE(packed.empty()) << "gzip is needed for this test";
    for (bool small_files : {false, true}) {
        TempDir td;
        qvtest::Run run;
        run.scene = Header().str() + "@spheres.gz\n";
        run.files = {{"spheres.gz", packed}};
        run.env = {{"TMPDIR", small_files ? td.path : td.path + "/missing"}};
        if (small_files) run.in_child = qvtest::file_size_limit(32768);
        Result r = run_qvdraw(run);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(has_lines(r, {"  + Opening input file spheres.gz"}));
        EXPECT_TRUE(has_block(r, {SEP, spheres_line(3001), count("total objects     =", 3001), SEP})) << small_files;
    }
}

TEST(Inclusion, NothingDecompressedStaysWhenTheRunIsKilled) {
    const std::string packed = bomb(64);  // 512 MiB of comment lines
    ASSERT_FALSE(packed.empty()) << "gzip is needed for this test";
    for (int sig : {SIGTERM, SIGKILL}) {
        TempDir td;
        qvtest::Run run;
        run.scene = Header().str() + "@bomb.gz\n" + sphere;
        run.files = {{"bomb.gz", packed}};
        run.env = {{"TMPDIR", td.path}};
        if (sig == SIGTERM) run.args = {"-o", "pic.jpg"};
        Result r = run_qvdraw(run, sig, 0.5);
        EXPECT_EQ(r.status, 128 + sig) << r.err;
        EXPECT_TRUE(std::filesystem::is_empty(td.path)) << sig;
        // The decompressor goes too, and a picture begun is no picture.
        int running = 0;
        for (int k = 0; k < 50 && (running = decompressors_in(r.dir)) > 0; ++k) usleep(100000);
        EXPECT_EQ(running, 0) << sig;
        if (sig == SIGTERM) {
            std::vector<std::string> names;
            for (const auto& e : std::filesystem::directory_iterator(r.dir)) names.push_back(e.path().filename());
            std::sort(names.begin(), names.end());
            EXPECT_EQ(names, (std::vector<std::string>{".stderr", ".stdin", ".stdout", "bomb.gz"}));
        }
    }
}

// The run's own threads under a limit on processes: the decompressor still
// starts, in every run, while any room is left; with none, the inclusion is
// dropped with its cause, the same each time.  The limit binds only a user
// other than root, so the run takes one of its own.
TEST(Inclusion, TheDecompressorStartsUnderALimitOnProcesses) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
    const std::string packed = gzipped(sphere + sphere);
    ASSERT_FALSE(packed.empty()) << "gzip is needed for this test";
    const std::string scene = Header().str() + sphere + "@part.gz\n" + sphere;
    const Result free_run = run_qvdraw({scene, {"-threads", "1"}, {}, {{"part.gz", packed}}});
    ASSERT_EQ(free_run.status, 0) << free_run.err;
    ASSERT_TRUE(has_block(free_run, {SEP, spheres_line(4), count("total objects     =", 4), SEP}));
    // A user of this test alone, so that no other process counts.
    const uid_t user = 60000 + static_cast<uid_t>(getpid() % 4000);
    struct Case {
        int nproc;
        const char* threads;
        bool starts;
    } cases[] = {{4, "6", true}, {6, "64", true}, {3, "2", true}, {1, "6", false}, {1, "1", false}};
    for (const Case& c : cases)
        for (int again = 0; again < 3; ++again) {
            int nproc = c.nproc;
#ifdef QV_SANITIZED
            // The sanitizer's own threads count too: no exact margins here.
            if (!c.starts) continue;
            nproc += 2;
#endif
            qvtest::Run run{scene, {"-threads", c.threads}, {}, {{"part.gz", packed}}};
#ifdef QV_SANITIZED
            run.env = {{"ASAN_OPTIONS", "detect_leaks=0"}};  // the leak check at the end wants a process of its own
#endif
            run.in_child = [nproc, user] {
                if (chmod(".", 0755) != 0 || chmod("part.gz", 0644) != 0 || chmod(".stdin", 0644) != 0) _exit(126);
                struct rlimit rl = {static_cast<rlim_t>(nproc), static_cast<rlim_t>(nproc)};
                if (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setrlimit(RLIMIT_NPROC, &rl) != 0 ||
                    setuid(user) != 0)
                    _exit(126);
            };
            const std::string what = std::to_string(c.nproc) + " processes, -threads " + c.threads;
            Result r = run_qvdraw(run);
            ASSERT_EQ(r.status, 0) << what << r.err;
            if (c.starts) {
                EXPECT_EQ(r.err, free_run.err) << what;
                EXPECT_TRUE(r.out == free_run.out) << what;
            } else {
                EXPECT_TRUE(has_lines(r, {" >> Cannot start the decompressor for part.gz: " +
                                          std::string(std::strerror(EAGAIN))}))
                    << what << r.err;
                EXPECT_TRUE(has_block(r, {SEP, spheres_line(2), count("total objects     =", 2), SEP})) << what;
            }
        }
}
