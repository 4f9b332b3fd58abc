// The tile worker pool: strips passed on in image order, every tile drawn
// once, and the earliest tile's fault reported after exactly the strips a
// one-thread run passes on.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/worker_pool.h"

using namespace qv;

namespace {

struct Trace {
    std::mutex m;
    std::set<std::pair<int, int>> drawn;
    std::vector<int> passed;
    std::vector<int> first_values;  // strip element 1 of each passed strip
};

// Runs the pool; a tile's "drawing" writes its row number into its column
// of the strip in its slot.  fault(ix, iy) names tiles that fail.
std::string run_pool(int nthreads, int ntx, int nty, Trace& tr, bool (*fault)(int, int)) {
    std::vector<std::vector<int>> strips(static_cast<size_t>(strip_slots(nthreads, nty)),
                                         std::vector<int>(static_cast<size_t>(ntx)));
    try {
        draw_tiles(
            nthreads, ntx, nty,
            [&](int, int slot, int ix, int iy) {
                if (fault && fault(ix, iy)) throw TileFault{ix == 1 ? "fault at column 1" : "fault elsewhere"};
                strips[static_cast<size_t>(slot)][static_cast<size_t>(ix - 1)] = iy;
                std::lock_guard<std::mutex> lk(tr.m);
                tr.drawn.insert({ix, iy});
            },
            [&](int slot, int iy) {
                const std::vector<int>& s = strips[static_cast<size_t>(slot)];
                tr.passed.push_back(iy);
                tr.first_values.push_back(s[0]);
                for (int ix = 1; ix <= ntx; ++ix) EXPECT_EQ(s[static_cast<size_t>(ix - 1)], iy);
            },
            [](int) {});
    } catch (const TileFault& f) {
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
