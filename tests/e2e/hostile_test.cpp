// Values far outside single precision, and the record types fed such
// values: the run ends normally or with a check's message, never through
// a signal (the sanitizer build also fails on any undefined conversion).
#include <gtest/gtest.h>

#include "harness.h"
#include "report.h"
#include "scene.h"

using namespace qvtest;

TEST(Hostile, OverflowingValuesInEveryRecordType) {
    const std::string big = "1e39", neg = "-1e39";
    const std::string records =
        "1\n" + big + " 0 0 0 " + neg + " 0 0 0 " + big + " 1 1 1\n" +
        "7\n" + big + " 0 " + neg + " 0 0 " + big + " 1 1 1\n" +
        "2\n" + big + " " + neg + " 0 " + big + " 1 1 1\n" +
        "3\n0 0 " + big + " 0.1 " + neg + " 0 0 0.1 1 1 1\n" +
        "6\n" + big + " 0 0 0 " + big + " 0 0 0 " + neg + " 1 1 1\n" +
        "13\n" + big + " 0 0 " + big + " 0.5 " + big + " " + neg + " 1 1 1\n" +
        "14\n0 0 0 " + big + " 1 1 1 " + big + " 1 1 0 0 0 0 0 0 " + neg + "\n" +
        "8\n" + big + " " + big + " " + neg + " 0 0 0 " + big + " 0 0 3\nBACKFACE 1 1 1 " + big + " " + big +
        "\nFRONTCLIP " + neg + "\nBACKCLIP " + big + "\n" +
        "2\n0 0 0 0.1 1 1 1\n" + "16\nFOG " + big + " " + big + " " + neg + " " + big + "\n" +
        "16\nTRANSLATION\n" + big + " 0 0\n" + "2\n0.1 0.1 0 0.1 1 1 1\n" + "16\nFRONTCLIP " + big + "\n" +
        "2\n0.2 0.1 0 0.1 1 1 1\n";
    Header h;
    h.shadow = "T";
    Result r = run_qvdraw({h.str() + records});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_lines(r, {CENTRE, SEP, count("total objects     =", 11)}));

    // A post-rotation without an inverse stops the run with its check.
    Result rot = run_qvdraw({h.str() + "16\nROTATION\n" + big + " 0 0 0 " + big + " 0 0 0 1\n"});
    EXPECT_EQ(rot.status, 255);
    EXPECT_EQ(last_lines(rot, 2), (std::vector<std::string>{error_line("Singular matrix"),
                                                             " Input: (unnamed), line 21; global property record"}));

    // A material asking for an enormous number of option lines simply
    // reads to the end of the input.
    Result m = run_qvdraw({Header().str() + "8\n20 0.5 1 1 1 0 0 0 0 3e9\nSOLID 1 0 0\n2\n0 0 0 0.1 1 1 1\n"});
    EXPECT_EQ(m.status, 0) << m.err;
    EXPECT_TRUE(has_block(m, {SEP, count("total objects     =", 1), SEP}));
}
