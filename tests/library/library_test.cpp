// libqvdraw against the command: the same status, picture bytes,
// messages and label text for the same scene and words, the pixels those
// of the command's PNG; runs on several threads at once; failures and
// cancellation returned to the caller, nothing on the process's stderr.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "png_decode.h"
#include "qvdraw.h"
#include "scene.h"

namespace {

using qvtest::Result;

// One run's outcome, copied out of the library's result so that it stays usable after the result
// is freed. A status of -1 with empty members means that the call gave no result at all.
struct Drawn {
    int status = -1;
    int width = 0, height = 0, channels = 0;
    std::vector<unsigned char> pixels;
    std::string encoded, messages, labels;
    // Kept apart from the text, since a null label pointer (no labels) and an empty label text
    // would both leave labels empty.
    bool has_labels = false;
    bool has_pixels = false;
};

// Runs the library on a scene in memory and copies the result before freeing it. The word pointers
// are borrowed from words, which outlives the call. A null cancel means a run without a cancel
// flag.
Drawn draw(const std::string& scene, const std::vector<std::string>& words, const int* cancel = nullptr) {
    std::vector<const char*> w;
    for (const std::string& s : words) w.push_back(s.c_str());
    qvdraw_result* r = nullptr;
    Drawn d;
    const int status = qvdraw_render_cancellable(scene.data(), scene.size(), nullptr, w.data(),
                                                 static_cast<int>(w.size()), cancel, &r);
    if (!r) return d;
    d.status = qvdraw_result_status(r);
    // The status returned by the call and the one stored in the result must agree, so each caller
    // of draw checks this too.
    EXPECT_EQ(status, d.status);
    d.width = qvdraw_result_width(r);
    d.height = qvdraw_result_height(r);
    d.channels = qvdraw_result_channels(r);
    const unsigned char* p = qvdraw_result_pixels(r);
    d.has_pixels = p != nullptr;
    // The cast makes the whole product size_t instead of int. A 64 by 48 picture with 3 channels
    // gives 9216 bytes.
    if (p) d.pixels.assign(p, p + static_cast<size_t>(d.width) * d.height * d.channels);
    size_t n = 0;
    const unsigned char* e = qvdraw_result_encoded(r, &n);
    // Encoded bytes may contain zeros, so they are copied by length; messages and labels are read
    // as zero-terminated text.
    if (e) d.encoded.assign(reinterpret_cast<const char*>(e), n);
    d.messages = qvdraw_result_messages(r);
    const char* l = qvdraw_result_labels(r);
    d.has_labels = l != nullptr;
    if (l) d.labels = l;
    qvdraw_result_free(r);
    return d;
}

// Joins the decoded rows from the first to the last with nothing between them, which is the layout
// of the library's pixel buffer, so the two can be compared with ==.
std::vector<unsigned char> flat(const qvtest::DecodedPng& png) {
    std::vector<unsigned char> v;
    for (const auto& row : png.rows) v.insert(v.end(), row.begin(), row.end());
    return v;
}

std::string demo() { return qvtest::slurp(std::string(QV_SOURCE_DIR) + "/examples/demo.qvn"); }

// A scene of every solid kind and labels, from a seed.
std::string generated(unsigned seed, int scheme) {
    // The order in which the operands of + call pt and col is not fixed by the language, so one
    // seed may give different scenes on different compilers. The comparisons still hold, because
    // both sides are given the same finished text.
    std::mt19937 g(seed);
    std::uniform_real_distribution<float> u(-0.45f, 0.45f), c(0.0f, 1.0f);
    auto pt = [&] { return std::to_string(u(g)) + " " + std::to_string(u(g)) + " " + std::to_string(u(g)); };
    auto col = [&] { return std::to_string(c(g)) + " " + std::to_string(c(g)) + " " + std::to_string(c(g)); };
    qvtest::Header h;
    h.tiles = "12 10";
    h.pixels = scheme == 2 ? "8 8" : "6 6";
    h.scheme = std::to_string(scheme);
    // Odd seeds turn shadows on. With the seeds 17 to 21 used in cases, schemes 0, 2 and 4 are
    // shadowed and 1 and 3 are not.
    h.shadow = seed % 2 ? "T" : "F";
    h.bkgnd = col();
    std::string s = h.str();
    for (int k = 0; k < 60; ++k) {
        switch (g() % 5) {
            case 0: s += "2\n" + pt() + " 0.05 " + col() + "\n"; break;
            case 1: s += "3\n" + pt() + " 0.02 " + pt() + " 0.02 " + col() + "\n"; break;
            case 2: s += "5\n" + pt() + " 0.03 " + pt() + " 0 " + col() + "\n"; break;
            case 3: s += "1\n" + pt() + " " + pt() + " " + pt() + " " + col() + "\n"; break;
            // The label text stands on a line of its own after the record and carries the object's
            // number, so a lost or reordered label changes the output.
            default: s += "11\n" + pt() + " " + col() + "\nlabel " + std::to_string(k) + "\n"; break;
        }
    }
    return s;
}

struct Case {
    const char* name;
    std::string scene;
    std::vector<std::string> words;
    int channels;  // of the pixels
};

// Found by GoogleTest through the argument's namespace; without it a failing case would be shown
// as a dump of the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SameAsTheCommand : public ::testing::TestWithParam<Case> {};

TEST_P(SameAsTheCommand, StatusBytesMessagesLabelsAndPixels) {
    const Case& c = GetParam();
    const Result cmd = qvtest::run_qvdraw(qvtest::Run{c.scene, c.words});
    const Drawn lib = draw(c.scene, c.words);
    EXPECT_EQ(lib.status, cmd.status);
    EXPECT_EQ(lib.messages, cmd.err);
    // Compared inside EXPECT_TRUE so that a mismatch prints two sizes, not two whole binary
    // pictures.
    EXPECT_TRUE(lib.encoded == cmd.out) << lib.encoded.size() << " bytes against " << cmd.out.size();
    const bool wants_labels = std::find(c.words.begin(), c.words.end(), "-label") != c.words.end();
    // The command's directory is removed along with cmd, which therefore has to stay alive until
    // the label file has been read.
    const std::string label_file = cmd.dir + "/label3d.ps";
    // Asking is not enough: when -label is given but the command writes no file, the library must
    // return no labels either.
    EXPECT_EQ(lib.has_labels, wants_labels && access(label_file.c_str(), F_OK) == 0);
    if (lib.has_labels) {
        EXPECT_EQ(lib.labels, qvtest::slurp(label_file));
    }

    // The pixels: those of the command's PNG of the same scene.
    std::vector<std::string> png_words = c.words;
    // PNG is lossless, so its decoded rows can be matched exactly whatever format the case itself
    // asks for. The word is added only when the case lacks it.
    if (std::find(png_words.begin(), png_words.end(), "-png") == png_words.end()) png_words.push_back("-png");
    const Result png = qvtest::run_qvdraw(qvtest::Run{c.scene, png_words});
    ASSERT_EQ(png.status, 0) << png.err;
    const qvtest::DecodedPng d = qvtest::decode_png(png.out);
    ASSERT_TRUE(d.ok);
    ASSERT_TRUE(lib.has_pixels);
    EXPECT_EQ(lib.width, d.width);
    EXPECT_EQ(lib.height, d.height);
    EXPECT_EQ(lib.channels, c.channels);
    EXPECT_EQ(d.channels, c.channels);
    EXPECT_TRUE(lib.pixels == flat(d));
}

std::vector<Case> cases() {
    std::vector<Case> v = {
        {"demo", demo(), {}, 3},
        {"demo_png_threads", demo(), {"-png", "-threads", "3"}, 3},
        {"demo_labels_aa_size", demo(), {"-label", "-aa", "-size", "333x171"}, 3},
        {"demo_quality_invert", demo(), {"-quality", "40", "-invert"}, 3},
        {"demo_alpha", demo(), {"-alpha", "-png"}, 4},
        {"guide", qvtest::slurp(std::string(QV_SOURCE_DIR) + "/examples/guide.qvn"), {"-label"}, 3},
    };
    // Case keeps only the pointer to its name. These point to string literals, which outlive this
    // local array.
    const char* names[] = {"gen_s0", "gen_s1", "gen_s2", "gen_s3", "gen_s4"};
    // Scheme 0 is expected to give four channels and the others three.
    for (int scheme = 0; scheme <= 4; ++scheme)
        v.push_back({names[scheme], generated(17u + scheme, scheme), {"-label", "-threads", "2"}, scheme ? 3 : 4});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Scenes, SameAsTheCommand, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

TEST(Library, FourThreadsAtOnceGiveTheBytesOfOneAfterAnother) {
    const std::string scenes[2] = {demo(), generated(5, 4)};
    const std::vector<std::string> words[2] = {{"-threads", "2", "-label"}, {"-png", "-aa"}};
    Drawn alone[2];
    // The references are drawn before any thread starts, and must have succeeded, or the threads
    // could agree with a failure.
    for (int k = 0; k < 2; ++k) alone[k] = draw(scenes[k], words[k]);
    ASSERT_EQ(alone[0].status, 0) << alone[0].messages;
    ASSERT_EQ(alone[1].status, 0) << alone[1].messages;
    std::atomic<int> same{0};
    std::vector<std::thread> threads;
    // Each thread gets its own copy of t, because the loop goes on changing it; everything else is
    // shared by reference and outlives the threads, which are joined below.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                // Alternates the scenes: thread 0 draws 0, 1, 0 and thread 1 draws 1, 0, 1, so
                // different scenes and options can be in progress together.
                const int k = (t + round) % 2;
                const Drawn d = draw(scenes[k], words[k]);
                if (d.status == 0 && d.pixels == alone[k].pixels && d.encoded == alone[k].encoded &&
                    d.messages == alone[k].messages && d.labels == alone[k].labels)
                    ++same;
            }
        });
    for (auto& t : threads) t.join();
    // Four threads times three rounds; one differing or failed drawing leaves the count short.
    EXPECT_EQ(same.load(), 12);
}

// What the process's standard error receives while f runs.
template <class F>
std::string own_stderr_during(F f) {
    // Text already buffered must go to the real standard error, not into the capture.
    std::fflush(stderr);
    char name[] = "/tmp/qvdraw-libstderr-XXXXXX";
    const int fd = mkstemp(name);
    const int saved = dup(2);
    // Redirecting the descriptor itself also catches output that bypasses the stderr stream.
    dup2(fd, 2);
    f();
    // Flushed before the descriptor is restored, or buffered text from f would escape the capture.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(fd);
    const std::string text = qvtest::slurp(name);
    unlink(name);
    return text;
}

TEST(Library, ABadSceneGivesItsStatusAndMessageAndTheCallerGoesOn) {
    struct Bad {
        std::string scene;
        std::vector<std::string> words;
        int status;
        const char* message;
    };
    qvtest::Header letters;
    letters.tiles = "a b";
    qvtest::Header scheme;
    scheme.scheme = "5";
    const Bad bad[] = {
        {letters.str(), {}, 255, ">>> This doesnt look like a Quorvane input file! <<<"},
        {scheme.str(), {"-png"}, 255, "bad scheme"},
        {qvtest::default_header() + "2\n0 0 0 x 1 1 1\n", {}, 2, "Read error in sphere record"},
        {qvtest::default_header(), {"-nonsense"}, 255, "-nonsense"},
    };
    // Each bad scene is followed by a good one in the same process, so state left behind by a
    // failure would show up in the next drawing.
    for (const Bad& b : bad) {
        Drawn d;
        const std::string leaked = own_stderr_during([&] { d = draw(b.scene, b.words); });
        EXPECT_EQ(leaked, "");
        EXPECT_EQ(d.status, b.status) << d.messages;
        EXPECT_NE(d.messages.find(b.message), std::string::npos) << d.messages;
        EXPECT_FALSE(d.has_pixels);
        EXPECT_EQ(d.width, 0);
        EXPECT_FALSE(d.has_labels);
        // The same as the command says and returns.
        const Result cmd = qvtest::run_qvdraw(qvtest::Run{b.scene, b.words});
        EXPECT_EQ(d.status, cmd.status);
        EXPECT_EQ(d.messages, cmd.err);
        // And the next scene draws.
        const Drawn good = draw(qvtest::default_header() + "2\n0 0 0 0.25 1 0.5 0\n", {});
        EXPECT_EQ(good.status, 0) << good.messages;
        EXPECT_TRUE(good.has_pixels);
        EXPECT_EQ(good.width, 128);
    }
}

TEST(Library, ASceneFileDrawsAsTheSameTextInMemoryAndAMissingOneIsAStatus) {
    const std::string path = std::string(QV_SOURCE_DIR) + "/examples/demo.qvn";
    const char* words[] = {"-size", "120x90"};
    qvdraw_result* r = nullptr;
    ASSERT_EQ(qvdraw_render_file(path.c_str(), words, 2, &r), 0);
    const Drawn mem = draw(demo(), {"-size", "120x90"});
    ASSERT_EQ(qvdraw_result_width(r), 120);
    ASSERT_EQ(qvdraw_result_height(r), 90);
    // The size was asserted first, so both buffers describe a 120 by 90 picture; with three
    // channels that is 32400 bytes.
    EXPECT_EQ(0, std::memcmp(qvdraw_result_pixels(r), mem.pixels.data(), mem.pixels.size()));
    EXPECT_EQ(std::string(qvdraw_result_messages(r)), mem.messages);
    qvdraw_result_free(r);

    // A reader's fault names the file.
    qvtest::TempDir dir;
    const std::string bad = dir.path + "/bad.qvn";
    qvtest::spit(bad, qvtest::default_header() + "2\n0 0 0 x 1 1 1\n");
    r = nullptr;
    EXPECT_EQ(qvdraw_render_file(bad.c_str(), nullptr, 0, &r), 2);
    // The record's type is on the first line after the header and the bad values on the second, so
    // 22 rests on a header of 20 lines and moves if the header grows.
    EXPECT_NE(std::string(qvdraw_result_messages(r)).find(" Input: " + bad + ", line 22"), std::string::npos)
        << qvdraw_result_messages(r);
    qvdraw_result_free(r);

    // Cleared because the old result has been freed; otherwise the null check below could pass on
    // the stale pointer.
    r = nullptr;
    EXPECT_EQ(qvdraw_render_file("/nonexistent/scene.qvn", nullptr, 0, &r), 255);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(qvdraw_result_pixels(r), nullptr);
    EXPECT_NE(std::string(qvdraw_result_messages(r)).find("/nonexistent/scene.qvn"), std::string::npos);
    qvdraw_result_free(r);
    EXPECT_EQ(qvdraw_render(nullptr, 0, nullptr, 0, nullptr), -1);  // nowhere to put a result
}

TEST(Library, LabelsOnlyWhenAskedForAndTheSceneHasThem) {
    const std::string plain = qvtest::default_header() + "2\n0 0 0 0.25 1 0.5 0\n";
    const std::string labelled = plain + "11\n0 0 0 1 1 1\nhere\n";
    EXPECT_FALSE(draw(labelled, {}).has_labels);
    EXPECT_FALSE(draw(plain, {"-label"}).has_labels);
    const Drawn d = draw(labelled, {"-label", "somewhere.ps"});
    ASSERT_TRUE(d.has_labels);
    // Searching backwards from position 0 can match only at the very start, so this tests a
    // prefix.
    EXPECT_EQ(d.labels.rfind("%!PS-Adobe-3.0 EPSF-3.0\n", 0), 0u);
    EXPECT_NE(d.labels.find("(here)"), std::string::npos) << d.labels;
    EXPECT_EQ(access("somewhere.ps", F_OK), -1);  // no file is made
}

TEST(Library, ACancelFlagEndsTheRunWithItsStatus) {
    int cancel = 1;
    const Drawn before = draw(qvtest::default_header() + "2\n0 0 0 0.25 1 0.5 0\n", {}, &cancel);
    EXPECT_EQ(before.status, QVDRAW_CANCELLED);
    EXPECT_NE(before.messages.find("Run cancelled"), std::string::npos) << before.messages;
    EXPECT_FALSE(before.has_pixels);

    // Set while the records arrive through a pipe that is never closed
    // while the run lasts: only the flag can end it before all are written.
    signal(SIGPIPE, SIG_IGN);
    qvtest::TempDir dir;
    const std::string fifo = dir.path + "/scene";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    cancel = 0;
    std::atomic<bool> returned{false}, gave_up{false};
    // Opening a pipe blocks until the other end is opened too, so the writer needs its own thread.
    std::thread writer([&] {
        const int fd = open(fifo.c_str(), O_WRONLY);
        if (fd < 0) return;
        const std::string head = qvtest::default_header();
        ssize_t ok = write(fd, head.data(), head.size());
        std::string block;
        for (int k = 0; k < 1000; ++k) block += "# a comment line\n";
        // Bounded only so that a run blind to the flag fails instead of hanging.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (int k = 0; ok > 0 && !returned && std::chrono::steady_clock::now() < until; ++k) {
            // By now 50 blocks of 17000 bytes, 850000 in all, have been written, so the run is
            // well into its reading. The store is atomic because the run reads the flag from
            // another thread.
            if (k == 50) __atomic_store_n(&cancel, 1, __ATOMIC_RELAXED);
            ok = write(fd, block.data(), block.size());
        }
        gave_up = ok > 0 && !returned;  // not ended by the run closing the pipe
        close(fd);
    });
    qvdraw_result* r = nullptr;
    const int status = qvdraw_render_cancellable(nullptr, 0, fifo.c_str(), nullptr, 0, &cancel, &r);
    // Set before the join, since the writer's loop watches it.
    returned = true;
    writer.join();
    EXPECT_FALSE(gave_up) << "the run went on until the scene ended";
    EXPECT_EQ(status, QVDRAW_CANCELLED) << qvdraw_result_messages(r);
    EXPECT_EQ(qvdraw_result_pixels(r), nullptr);
    qvdraw_result_free(r);
}

TEST(Library, EncodedPicturesHoldThePixels) {
    const Drawn d = draw(demo(), {"-size", "64x48"});
    ASSERT_EQ(d.status, 0);
    size_t n = 0;
    // The argument after the channel count selects PNG when 1 and JPEG when 0; the next one is the
    // JPEG quality.
    unsigned char* png = qvdraw_encode(d.pixels.data(), d.width, d.height, 3, 1, 0, &n);
    ASSERT_NE(png, nullptr);
    const qvtest::DecodedPng back = qvtest::decode_png(std::string(reinterpret_cast<char*>(png), n));
    qvdraw_free(png);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.width, 64);
    EXPECT_EQ(back.height, 48);
    EXPECT_TRUE(flat(back) == d.pixels);

    unsigned char* jpeg = qvdraw_encode(d.pixels.data(), d.width, d.height, 3, 0, 80, &n);
    ASSERT_NE(jpeg, nullptr);
    // JPEG is lossy, so only its opening marker bytes are checked, not the pixels.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(jpeg), 3), "\xff\xd8\xff");
    qvdraw_free(jpeg);
    // What cannot be a picture gives none.
    EXPECT_EQ(qvdraw_encode(d.pixels.data(), 0, 48, 3, 1, 0, &n), nullptr);
    EXPECT_EQ(qvdraw_encode(d.pixels.data(), 64, 48, 2, 1, 0, &n), nullptr);
    EXPECT_EQ(qvdraw_encode(d.pixels.data(), 64, 48, 3, 0, 101, &n), nullptr);
    EXPECT_EQ(n, 0u);
}

TEST(Library, VersionsAreThoseTheCommandGives) {
    const Result v = qvtest::run_qvdraw(qvtest::Run{"", {"-version"}});
    // The library must report the version the build defines, and the command must print that same
    // version and the same list of libraries.
    EXPECT_EQ(std::string(qvdraw_version()), QV_VERSION);
    EXPECT_NE(v.out.find(std::string("qvdraw ") + qvdraw_version()), std::string::npos);
    EXPECT_NE(v.out.find(qvdraw_library_versions()), std::string::npos) << v.out;
    EXPECT_NE(std::string(qvdraw_library_versions()).find("libjpeg"), std::string::npos);
}

}  // namespace
