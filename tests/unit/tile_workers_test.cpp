// The worker pool of the pixel loop: strips passed on in image order, every
// tile drawn once, also when workers cannot be started, and the earliest
// tile's fault reported after exactly the strips a one-thread run passes on.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>

#include "draw/tile_workers.h"

using namespace qv;

namespace {

struct Trace {
    std::mutex m;
    std::set<std::pair<int, int>> drawn;
    std::vector<int> passed;
    std::vector<int> first_values;  // strip element 1 of each passed strip
};

// Runs the pool; a tile's "drawing" writes its row number into its column
// of the strip.  fault(ix, iy) names tiles that fail.
// startable: workers the system lets start.
std::string run_pool(int nthreads, int ntx, int nty, Trace& tr, bool (*fault)(int, int), int startable = 1 << 30) {
    TilePool pool;
    EXPECT_TRUE(make_tile_pool(pool, nthreads, nty));
    pool.startable = startable;
    try {
        draw_tiles(
            pool, ntx, nty,
            [&](DrawContext&, Strip& s, int ix, int iy) {
                if (fault && fault(ix, iy)) throw DrawFault{ix == 1 ? "fault at column 1" : "fault elsewhere"};
                s.plane(1)[ix - 1] = static_cast<int16_t>(iy);
                std::lock_guard<std::mutex> lk(tr.m);
                tr.drawn.insert({ix, iy});
            },
            [&](const Strip& s, int iy) {
                tr.passed.push_back(iy);
                tr.first_values.push_back(s.plane(1)[0]);
                for (int ix = 1; ix <= ntx; ++ix) EXPECT_EQ(s.plane(1)[ix - 1], iy);
            },
            [](int) {});
    } catch (const DrawFault& f) {
        return f.msg;
    }
    return "";
}

}  // namespace

TEST(TileWorkers, EveryTileOnceAndStripsInOrder) {
    for (int n : {1, 2, 3, 7, 16}) {
        Trace tr;
        EXPECT_EQ(run_pool(n, 5, 23, tr, nullptr), "") << n;
        EXPECT_EQ(tr.drawn.size(), 5u * 23u) << n;
        ASSERT_EQ(tr.passed.size(), 23u) << n;
        for (int k = 0; k < 23; ++k) EXPECT_EQ(tr.passed[static_cast<size_t>(k)], k + 1) << n;
    }
}

TEST(TileWorkers, WorkersThatCannotStartAreDoneWithout) {
    // None, one or some of seven start: the same tiles, the same strips.
    for (int startable : {0, 1, 3}) {
        Trace tr;
        EXPECT_EQ(run_pool(7, 5, 23, tr, nullptr, startable), "") << startable;
        EXPECT_EQ(tr.drawn.size(), 5u * 23u) << startable;
        ASSERT_EQ(tr.passed.size(), 23u) << startable;
        for (int k = 0; k < 23; ++k) EXPECT_EQ(tr.passed[static_cast<size_t>(k)], k + 1) << startable;
    }
    auto fault = [](int ix, int iy) { return ix == 2 && iy == 4; };
    for (int startable : {0, 2}) {
        Trace tr;
        EXPECT_EQ(run_pool(7, 4, 12, tr, fault, startable), "fault elsewhere") << startable;
        EXPECT_EQ(tr.passed, (std::vector<int>{1, 2, 3})) << startable;
    }
}

TEST(TileWorkers, TheEarliestFaultWinsAfterTheRowsBeforeIt) {
    // Faults in row 9 (column 4) and row 6 (column 1): a one-thread run stops
    // at (1, 6) after passing rows 1 to 5.
    auto fault = [](int ix, int iy) { return (ix == 4 && iy == 9) || (ix == 1 && iy == 6); };
    for (int n : {1, 2, 7}) {
        Trace tr;
        EXPECT_EQ(run_pool(n, 4, 12, tr, fault), "fault at column 1") << n;
        EXPECT_EQ(tr.passed, (std::vector<int>{1, 2, 3, 4, 5})) << n;
    }
}
