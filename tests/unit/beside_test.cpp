// Work beside the caller: parts on the kept threads that run while the
// caller goes on, also when other such parts hold threads; memory given
// back by a releaser, every job once, the arrays' mappings gone whole and
// the ceiling free of them at once.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/growable.h"
#include "core/parallel.h"

using namespace qv;

namespace {

// A latch the parts wait on, and a count of what arrived.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    int arrived = 0;
    void wait_open() {
        std::unique_lock<std::mutex> l(m);
        cv.wait(l, [&] { return open; });
    }
    void let_go() {
        std::lock_guard<std::mutex> l(m);
        open = true;
        cv.notify_all();
    }
    void arrive() {
        std::lock_guard<std::mutex> l(m);
        ++arrived;
        cv.notify_all();
    }
    // Whether n arrived within a generous time.
    bool wait_arrived(int n) {
        std::unique_lock<std::mutex> l(m);
        return cv.wait_for(l, std::chrono::seconds(20), [&] { return arrived >= n; });
    }
};

// Every page of [p, p + bytes) unmapped.
bool unmapped(const void* p, size_t bytes) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    unsigned char v;
    for (size_t at = 0; at < bytes; at += page) {
        void* a = const_cast<char*>(static_cast<const char*>(p) + at);
        if (mincore(a, page, &v) == 0 || errno != ENOMEM) return false;
    }
    return true;
}

}  // namespace

TEST(PartsBeside, RunWhileTheCallerGoesOnAndWhileOthersHoldThreads) {
    release_idle_threads();  // no thread kept from before: these make their own
    // The first parts hold their threads until the caller lets them go.
    Gate held;
    PartsBeside first;
    struct Opener {
        Gate& g;
        ~Opener() { g.let_go(); }  // however the test ends, before first is waited for
    } opener{held};
    ASSERT_EQ(first.start(3, [&](int) {
        held.arrive();
        held.wait_open();
    }), 3);
    ASSERT_TRUE(held.wait_arrived(3));
    // Others still get threads of their own: they run before anyone joins.
    Gate second_gate;
    std::vector<std::atomic<int>> runs(4);
    PartsBeside second;
    ASSERT_EQ(second.start(4, [&](int k) {
        ++runs[static_cast<size_t>(k)];
        second_gate.arrive();
    }), 4);
    EXPECT_TRUE(second_gate.wait_arrived(4));
    second.join();
    for (const auto& r : runs) EXPECT_EQ(r.load(), 1);
    held.let_go();
    first.join();
}

TEST(PartsBeside, JoinRethrowsWhatAPartThrew) {
    PartsBeside p;
    ASSERT_GT(p.start(2, [](int k) {
        if (k == 1) throw std::runtime_error("part 1");
    }), 0);
    EXPECT_THROW(p.join(), std::runtime_error);
    // And a later start begins anew.
    std::atomic<int> n{0};
    ASSERT_GT(p.start(2, [&](int) { ++n; }), 0);
    p.join();
    EXPECT_EQ(n.load(), 2);
}

TEST(Releaser, EveryJobRunsOnce) {
    std::atomic<int> ran{0};
    {
        Releaser r;
        for (int k = 0; k < 5; ++k) r.add([&] { ++ran; });
        r.start();
        r.add([&] { ++ran; });  // after the start: at once
        r.finish();
        EXPECT_EQ(ran.load(), 6);
    }
    EXPECT_EQ(ran.load(), 6);
    {
        Releaser never_started;
        never_started.add([&] { ++ran; });
        EXPECT_EQ(ran.load(), 6);
    }
    EXPECT_EQ(ran.load(), 7);  // when it went
}

TEST(Releaser, GivenUpArrayLeavesTheCeilingAtOnce) {
    MemoryCeiling c;
    for (size_t n : {size_t{(3u << 20) / 4 + 1000}, size_t{10}}) {
        Grow<int32_t> g(&c, n);
        ASSERT_TRUE(g.ok());
        g[n - 1] = 7;
        ASSERT_TRUE(g.fit(4 * n));  // grown: charged more than the first size
        ASSERT_GT(c.held(), 0u);
        Releaser r;
        g.release_by(r);
        EXPECT_EQ(c.held(), 0u) << n;  // before the releaser has run
        EXPECT_FALSE(g.ok()) << n;
        r.start();
        r.finish();
        ASSERT_TRUE(g.fit(n)) << n;  // and the array can be had again
        g[n - 1] = 1;
        EXPECT_GT(c.held(), 0u) << n;
    }
}

TEST(GrowingArrays, UnmappedGraduallyAsAWhole) {
    // Several pieces and a part piece, one page, and the guard page each time.
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    for (size_t bytes : {size_t{3u << 20} + 4000, size_t{100}}) {
        GrowBlock b = map_grow(bytes);
        ASSERT_NE(b.data, nullptr);
        char* p = static_cast<char*>(b.data);
        const size_t whole = b.bytes + page;
        p[0] = p[b.bytes - 1] = 1;
        EXPECT_FALSE(unmapped(p, whole)) << bytes;
        unmap_grow_gradually(b);
        EXPECT_EQ(b.data, nullptr) << bytes;
        EXPECT_TRUE(unmapped(p, whole)) << bytes;
    }
}
