// Pages made present ahead of a writer: the stretch beyond what is written
// becomes resident, no value changes, nothing is done past the capacity or
// without the thread, and an array that moved is followed at its new place.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <vector>

#include "core/growable.h"
#include "core/pages_ahead.h"

using namespace qv;

namespace {

const size_t PAGE = static_cast<size_t>(sysconf(_SC_PAGESIZE));

// Whether the page holding byte offset of array a is resident.
bool resident(const float* a, size_t offset) {
    unsigned char v = 0;
    char* p = const_cast<char*>(reinterpret_cast<const char*>(a)) + offset / PAGE * PAGE;
    if (mincore(p, PAGE, &v) != 0) return false;
    return (v & 1) != 0;
}

}  // namespace

TEST(PagesAhead, MakesTheStretchBeyondTheWritesPresentAndLeavesValuesAlone) {
    Grow<float> g(nullptr, 1 << 20);  // 4 MiB, not yet touched
    ASSERT_TRUE(g.ok());
    for (int k = 0; k < 100; ++k) g[static_cast<size_t>(k)] = static_cast<float>(k) + 0.5f;
    const size_t cap = g.size() * sizeof(float);
    ASSERT_FALSE(resident(g.data(), cap - 1));

    PagesAhead a;
    ASSERT_TRUE(a.start());
    a.reach(0, g.data(), 100 * sizeof(float), cap);
    a.stop();  // after the queue is done
    for (size_t off = 0; off < PagesAhead::STRETCH; off += PAGE) ASSERT_TRUE(resident(g.data(), off)) << off;
    // Far beyond the stretch nothing was asked for.
    EXPECT_FALSE(resident(g.data(), cap - 1));
    for (int k = 0; k < 100; ++k) ASSERT_EQ(g[static_cast<size_t>(k)], static_cast<float>(k) + 0.5f);
    for (size_t k = 100; k < PagesAhead::STRETCH / sizeof(float); ++k) ASSERT_EQ(g[k], 0.0f) << k;
}

TEST(PagesAhead, NothingWithoutTheThreadAndNothingPastTheCapacity) {
    Grow<float> g(nullptr, 1 << 20);
    PagesAhead idle;
    idle.reach(0, g.data(), 0, g.size() * sizeof(float));
    EXPECT_FALSE(resident(g.data(), 0));

    // Three pages and the guard after them: the stretch stops at the end.
    Grow<float> small(nullptr, 3 * PAGE / sizeof(float));
    PagesAhead a;
    ASSERT_TRUE(a.start());
    a.reach(0, small.data(), 0, small.size() * sizeof(float));
    a.stop();
    for (size_t off = 0; off < 3 * PAGE; off += PAGE) EXPECT_TRUE(resident(small.data(), off)) << off;
}

TEST(PagesAhead, FollowsAnArrayToItsNewPlaceAndAsksAgainAsTheWritesGoOn) {
    Grow<float> first(nullptr, 1 << 20), second(nullptr, 1 << 20);
    const size_t cap = first.size() * sizeof(float);
    PagesAhead a;
    ASSERT_TRUE(a.start());
    const size_t at = size_t{1} << 20, S = PagesAhead::STRETCH;
    a.reach(3, first.data(), 0, cap);        // may be dropped before it is done
    a.reach(3, second.data(), at, cap);      // moved, and written to 1 MiB
    a.reach(3, second.data(), at + S, cap);  // at the end of that stretch: the next one
    a.stop();
    EXPECT_FALSE(resident(second.data(), 0));  // before the writes: left to them
    for (size_t off = at; off < at + 2 * S; off += PAGE) ASSERT_TRUE(resident(second.data(), off)) << off;
    EXPECT_FALSE(resident(second.data(), cap - 1));
}
