// Drawing on several threads gives the same picture, label file and
// standard error, byte for byte, as drawing on one.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <functional>
#include <random>

#include "harness.h"
#include "scene.h"

using namespace qvtest;

namespace {

// A random scene with every kind of surface and property, in the given scheme.
std::string random_scene(unsigned seed, const char* scheme) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-0.45f, 0.45f), c(0.05f, 1.0f), r(0.01f, 0.08f);
    auto f = [](float v) { return std::to_string(v); };
    auto pt = [&] { return f(u(rng)) + " " + f(u(rng)) + " " + f(u(rng)); };
    auto col = [&] { return f(c(rng)) + " " + f(c(rng)) + " " + f(c(rng)); };
    Header h;
    h.tiles = "9 7";
    h.pixels = "12 12";
    h.scheme = scheme;
    h.shadow = "T";
    h.bkgnd = "0.2 0.25 0.3";
    h.eyepos = seed % 2 ? "4" : "0";
    h.source = "1 1.5 2";
    std::string s = h.str();
    s += "16\nFOG 0 0 0 0.4\n";
    s += "6\n-1 -1 -0.5 1 -1 -0.5 1 1 -0.6 0.5 0.6 0.7\n";
    for (int k = 0; k < 40; ++k) s += "2\n" + pt() + " " + f(r(rng)) + " " + col() + "\n";
    for (int k = 0; k < 30; ++k) s += std::string(k % 2 ? "3" : "5") + "\n" + pt() + " " + f(r(rng) / 2) + " " + pt() + " 0 " + col() + "\n";
    s += "8\n20 0.6 1 1 1 0.6 2 0 0 1\nBACKFACE 1 0 0 10 0.3\n";
    for (int k = 0; k < 6; ++k) s += "2\n" + pt() + " " + f(r(rng) * 1.5f) + " " + col() + "\n";
    s += "5\n" + pt() + " 0.05 " + pt() + " 0 " + col() + "\n9\n";
    s += "8\n10 0.4 -1 -1 -1 0.5 1 0 0 2\nSOLID 0.9 0.8 0.1\nFRONTCLIP 0.1\n";
    for (int k = 0; k < 5; ++k) s += "2\n" + pt() + " " + f(r(rng)) + " 0 0 1\n";
    s += "9\n";
    for (int k = 0; k < 20; ++k) {
        s += "1\n" + pt() + " " + pt() + " " + pt() + " " + col() + "\n";
        if (k % 3 == 0) s += "7\n0 0 1 0.2 0 1 0 0.3 1\n";
        if (k % 4 == 1) s += "17\n" + col() + " " + col() + " " + col() + "\n";
        if (k % 5 == 2) s += "18\n0.2 0.5 0.8\n";
    }
    s += "14\n0.1 0.1 0 0.2 0.8 0.3 0.3 1 1 1 0 0 0 0 0 0 -0.01\n";
    s += "13\n" + pt() + " 0.5 0.6 1 10 1 0.9 0.8\n";
    s += "13\n" + pt() + " 0.3 0.4 3 0 0.2 0.9 0.2\n";
    s += "10\nHelvetica 12 Center\n11\n0.1 0.1 0.1 1 1 1\nH_2O x^{10} \\alpha\n";
    return s;
}

void expect_same_for_threads(const std::string& scene, std::vector<std::string> args, bool labels) {
    std::vector<Result> runs;
    for (const char* t : {"1", "2", "7"}) {
        std::vector<std::string> a = args;
        a.push_back("-threads");
        a.push_back(t);
        if (labels) a.push_back("-label");
        runs.push_back(run_qvdraw({scene, a}));
    }
    ASSERT_EQ(runs[0].status, 0) << runs[0].err;
    ASSERT_GT(runs[0].out.size(), 1000u);
    for (size_t k = 1; k < runs.size(); ++k) {
        EXPECT_EQ(runs[k].status, runs[0].status);
        EXPECT_TRUE(runs[k].out == runs[0].out) << "picture differs with thread count " << k;
        EXPECT_EQ(runs[k].err, runs[0].err);
        if (labels) {
            EXPECT_EQ(runs[k].file("label3d.ps"), runs[0].file("label3d.ps"));
        }
    }
}

}  // namespace

TEST(Threads, TheDemoSceneIsTheSame) {
    std::string demo = slurp(std::string(QV_SOURCE_DIR) + "/examples/demo.qvn");
    ASSERT_FALSE(demo.empty());
    expect_same_for_threads(demo, {}, false);
    expect_same_for_threads(demo, {"-png", "-alpha"}, false);
}

TEST(Threads, RandomScenesOfEveryFeatureAreTheSame) {
    for (unsigned seed = 1; seed <= 4; ++seed)
        for (const char* scheme : {"0", "1", "2", "4"}) expect_same_for_threads(random_scene(seed, scheme), {}, seed == 1);
}

TEST(Threads, ThreadsWordReadLikeTheOtherValues) {
    // A count below 1 or unreadable is no value: the word is examined alone.
    for (const char* bad : {"0", "-2", "many"}) {
        Result r = run_qvdraw({default_header(), {"-threads", bad}});
        EXPECT_EQ(r.status, 255) << bad;
        EXPECT_TRUE(has_lines(r, {" Unfamiliar switch: " + std::string(bad) + std::string(12 - std::string(bad).size(), ' ')}));
    }
    EXPECT_EQ(run_qvdraw({default_header(), {"-threads", "3"}}).status, 0);
}

TEST(Threads, ThreadsThatCannotStartLeaveTheSamePicture) {
    // 256 tiles and shadows (the shadow presort wants a thread of its own
    // too).  No new thread at all under a process limit of 0 (taken as the
    // user nobody, as root is not held to it); some under 150 MB of address
    // space, which the run's own memory fits but not 200 thread stacks.
    Header h;
    h.tiles = "16 16";
    h.pixels = "4 4";
    h.shadow = "T";
    std::string scene = h.str();
    for (int k = 0; k < 20; ++k)
        scene += "2\n" + std::to_string(k / 25.0 - 0.4) + " " + std::to_string((k % 5) / 10.0 - 0.2) + " 0 0.08 1 0.5 0.2\n";
    const Result want = run_qvdraw({scene, {"-threads", "1"}});
    ASSERT_EQ(want.status, 0) << want.err;
    auto no_processes = [] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
        struct rlimit rl = {0, 0};
        setrlimit(RLIMIT_NPROC, &rl);
    };
    auto little_memory = [] {
        struct rlimit rl;
        getrlimit(RLIMIT_AS, &rl);
        rl.rlim_cur = 150u << 20;
        setrlimit(RLIMIT_AS, &rl);
    };
    struct Case {
        const char* name;
        std::function<void()> limit;
        bool address_space;
    } cases[] = {{"processes", no_processes, false}, {"address space", little_memory, true}};
    for (const Case& c : cases) {
#ifdef QV_SANITIZED
        if (c.address_space) continue;  // a sanitizer needs more address space than the limit leaves
#endif
        qvtest::Run run{scene, {"-threads", "200"}};
        run.in_child = c.limit;
        // The leak checker of a sanitizer build works on a thread of its own
        // at exit, which a process limit of 0 refuses.
        run.env["ASAN_OPTIONS"] = "detect_leaks=0";
        Result r = run_qvdraw(run);
        EXPECT_EQ(r.status, 0) << c.name << r.err;
        EXPECT_TRUE(r.out == want.out) << c.name;
        EXPECT_EQ(r.err, want.err) << c.name;
    }
}
