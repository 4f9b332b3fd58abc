// A run ended through its cancel flag: the drawing stops at the next strip
// and the run returns the cancelled status with its message, on one
// thread and on several.
#include <gtest/gtest.h>

#include <string>

#include "core/cancel.h"
#include "driver/run.h"
#include "inproc.h"
#include "prepare/binning.h"
#include "scene.h"
#include "scene_run.h"

namespace {

// Sets the flag when the first row reaches the image writer.
struct CancelOnFirstRow : qvtest::Picture {
    int* flag = nullptr;
    void row(const unsigned char* p, const int16_t* a, int w) override {
        Picture::row(p, a, w);
        __atomic_store_n(flag, 1, __ATOMIC_RELAXED);
    }
};

TEST(Cancel, TheDrawingStopsAtTheNextStrip) {
    qvtest::Header h;
    h.tiles = "20 40";  // 40 strips of 4 rows
    h.pixels = "4 4";
    const std::string scene = h.str() + "2\n0 0 0 0.4 1 0.5 0\n";
    for (const char* threads : {"1", "4"}) {
        int flag = 0;
        CancelOnFirstRow tap;
        tap.flag = &flag;
        qv::StringSink out, err;
        qv::RunIO io;
        io.args = {"-threads", threads};
        io.stdin_text = &scene;
        io.out = &out;
        io.err = &err;
        io.tap = &tap;
        io.cancel = &flag;
        EXPECT_EQ(qv::run(io), qv::CANCELLED_STATUS) << err.text;
        // The first strip went out whole; nothing after it.
        EXPECT_EQ(tap.rgb.size(), 4u) << threads;
        EXPECT_EQ(err.text.substr(err.text.size() - 16), "\n Run cancelled\n");
    }
}

// On one thread the shadow pass is not begun; on several it runs beside
// the tile pass, and the run stops when both are through.
TEST(Cancel, TheBinningStopsAfterTheTilePass) {
    qvtest::Header h;
    h.shadow = "T";
    for (const char* threads : {"1", "4"}) {
        qvtest::SceneRun run(h.str() + "2\n0 0 0 0.2 1 0.5 0\n2\n0.2 0.2 0.2 0.1 0 1 0\n", true, {"-threads", threads});
        ASSERT_EQ(run.status, 0) << run.err.text;
        int flag = 1;
        run.st->cancel.flag = &flag;
        int status = 0;
        try {
            qv::binning(*run.st);
        } catch (const qv::Stop& s) {
            status = s.status;
        }
        EXPECT_EQ(status, qv::CANCELLED_STATUS) << threads;
        if (std::string(threads) == "1") {
            EXPECT_EQ(run.st->bins.mnttot, 0);  // no shadow list laid out
        }
    }
}

TEST(Cancel, AFlagLeftAtZeroChangesNothing) {
    const std::string scene = qvtest::default_header() + "2\n0 0 0 0.4 1 0.5 0\n";
    std::string got[2];
    for (int k = 0; k < 2; ++k) {
        int flag = 0;
        qv::StringSink out, err;
        qv::RunIO io;
        io.stdin_text = &scene;
        io.out = &out;
        io.err = &err;
        io.cancel = k ? &flag : nullptr;
        EXPECT_EQ(qv::run(io), 0) << err.text;
        got[k] = out.text + err.text;
    }
    EXPECT_EQ(got[0], got[1]);
}

}  // namespace
