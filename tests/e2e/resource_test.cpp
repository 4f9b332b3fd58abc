// Inclusions that could hold the run forever or without bound: a file that
// includes itself, a FIFO that nobody writes, devices and directories.
// Each ends with its message, promptly, and the run goes on or stops as
// the nesting limit says.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "harness.h"
#include "report.h"
#include "scene.h"

using namespace qvtest;

namespace {

const std::string sphere = "2\n0 0 0 0.1 1 1 1\n";

}  // namespace

TEST(Resources, AFileThatIncludesItselfStopsAtTheNestingLimit) {
    qvtest::Run run;
    run.scene = Header().str() + "@self\n" + sphere;
    run.files = {{"self.qvn", sphere + "@self.qvn\n"}};
    Result r = run_qvdraw(run);
    EXPECT_EQ(r.status, 255);
    // Five levels open, the sixth is opened and reported, then the stop.
    int opened = 0;
    for (const std::string& l : r.lines) opened += l == "  + Opening input file self.qvn";
    EXPECT_EQ(opened, 6);
    EXPECT_EQ(last_lines(r, 2), (std::vector<std::string>{error_line("Too many levels of indirection"),
                                                           " Input: self.qvn, line 3; inclusion line"}));
}

TEST(Resources, FifosDevicesAndDirectoriesAreNoSceneFiles) {
    TempDir td;
    const std::string fifo = td.path + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir((td.path + "/dir").c_str(), 0755), 0);
    qvtest::Run run;
    // Nobody ever writes the FIFO: opening it must not wait for a writer.
    run.scene = Header().str() + "@" + fifo + "\n@/dev/zero\n@/dev/null\n@" + td.path + "/dir\n@" + td.path +
                "/dir/\n" + sphere;
    const auto t0 = std::chrono::steady_clock::now();
    Result r = run_qvdraw(run);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_LT(secs, 20.0);
    EXPECT_TRUE(has_lines(r, {" >> Cannot open file " + fifo + ".qvn", " >> Cannot open file /dev/zero.qvn",
                              " >> Cannot open file /dev/null.qvn", " >> Cannot open file " + td.path + "/dir.qvn",
                              " >> Cannot open file " + td.path + "/dir/.qvn"}));
    EXPECT_TRUE(lacks_text(r, "Opening input file"));
    EXPECT_TRUE(has_block(r, {SEP, count("spheres           =", 1), count("total objects     =", 1), SEP}));
}
