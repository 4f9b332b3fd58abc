// Re-tiling for a requested output size.
#include <gtest/gtest.h>

#include "driver/run.h"
#include "input/header.h"

using namespace qv;

// Requests output sizes from autotile and checks the tile counts and the pixels per tile it leaves
// in the run state's raster, along with the text it writes to err. The product of the two must
// reach the requested side, so it may exceed it slightly. Each test builds its own sinks and
// RunState.
TEST(Autotile, WorkedValues) {
    // For 513, 43 x 12 = 516 is enough. For 65489, 4093 x 16 = 65488 falls one short and 4094
    // tiles pass the limit, so 4678 x 14 = 65492 is taken.
    struct C {
        int w, tiles, pixels;
    } cases[] = {{1, 1, 4},     {7, 1, 8},      {100, 5, 20},   {120, 15, 8},   {128, 16, 8},  {300, 25, 12},
                 {511, 64, 8},  {513, 43, 12},  {1000, 125, 8}, {4096, 256, 16}, {200, 25, 8},
                 // Where the steps end in tiles too large to draw, tiles of 16,
                 // or fewer pixels where 16 would pass 65500: 4094 x 16 = 65504.
                 {5000, 313, 16}, {16000, 1000, 16}, {65488, 4093, 16}, {65489, 4678, 14}, {65500, 6550, 10}};
    StringSink out, err;
    std::unique_ptr<RunState> st(new RunState(out, err, nullptr));
    for (const auto& c : cases) {
        // A fresh Raster keeps one case's result from reaching the next.
        st->raster = Raster();
        autotile(*st, c.w, c.w);
        EXPECT_EQ(st->raster.ntx, c.tiles) << c.w;
        EXPECT_EQ(st->raster.npx, c.pixels) << c.w;
        EXPECT_EQ(st->raster.nty, c.tiles) << c.w;
        EXPECT_EQ(st->raster.npy, c.pixels) << c.w;
    }
    EXPECT_EQ(err.text, "");
}

TEST(Autotile, TheDrawnSideOfSchemeTwoMayBeTwiceTheLargest) {
    StringSink out, err;
    std::unique_ptr<RunState> st(new RunState(out, err, nullptr));
    // The third argument raises the limit on the side; 13100 x 10 meets 131000 exactly.
    autotile(*st, 131000, 131000, 2 * MAXSIDE);
    EXPECT_EQ(st->raster.ntx, 13100);  // 8188 x 16, 9358 x 14 and 10917 x 12 pass 131000
    EXPECT_EQ(st->raster.npx, 10);
}

TEST(Autotile, OnlyRequestedAxesAndTheVerboseReport) {
    StringSink out, err;
    std::unique_ptr<RunState> st(new RunState(out, err, nullptr));
    // Y gets values beforehand so that the -1 request can be seen to leave them alone, though the
    // report still lists 3 x 7 = 21.
    st->raster.nty = 3;
    st->raster.npy = 7;
    st->options.verbose = 1;
    autotile(*st, 513, -1);
    EXPECT_EQ(st->raster.ntx, 43);
    EXPECT_EQ(st->raster.nty, 3);
    EXPECT_EQ(st->raster.npy, 7);
    EXPECT_EQ(err.text, "Autotiling on X:  43 x  12 >=   516\nAutotiling on Y:   3 x   7 >=    21\n");
    // The sink still holds the first report; once it is cleared, the check shows that two negative
    // requests print nothing even when verbose.
    err.text.clear();
    autotile(*st, -1, -1);
    EXPECT_EQ(err.text, "");
}
