// Whole runs of the built program: the picture it writes decodes to the
// announced size with the colours the scene asks for.
#include <gtest/gtest.h>

#include "harness.h"
#include "jpeg_decode.h"
#include "png_decode.h"
#include "scene.h"

using namespace qvtest;

TEST(Picture, JpegDecodesToTheOutputSizeOfEachScheme) {
    struct S {
        const char* scheme;
        int size;
    } cases[] = {{"0", 128}, {"1", 128}, {"2", 64}, {"3", 86}, {"4", 128}};
    for (const S& s : cases) {
        SCOPED_TRACE(s.scheme);
        Header h;
        h.scheme = s.scheme;
        h.bkgnd = "0.25 0.5 1";
        Result r = run_qvdraw({h.str()});
        ASSERT_EQ(r.status, 0) << r.err;
        Decoded d = decode_jpeg(r.out);
        ASSERT_TRUE(d.ok);
        EXPECT_TRUE(d.progressive);
        EXPECT_EQ(d.width, s.size);
        EXPECT_EQ(d.height, s.size);
        ASSERT_EQ(d.components, 3);
        // 256 sqrt(v): 128, 181, 255, within the JPEG's loss.
        const int want[3] = {128, 181, 255};
        for (size_t p : {size_t{0}, d.pixels.size() / 6 * 3})
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(d.pixels[p + static_cast<size_t>(c)], want[c], 3);
    }
}

TEST(Picture, PngHoldsTheExactValuesAndTheAlphaOfSchemeZero) {
    Header h;
    h.scheme = "0";
    h.bkgnd = "0.25 0 1";
    Result r = run_qvdraw({h.str(), {"-png"}});
    ASSERT_EQ(r.status, 0) << r.err;
    DecodedPng d = decode_png(r.out);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 128);
    EXPECT_EQ(d.height, 128);
    ASSERT_EQ(d.channels, 4);
    const unsigned char* p = d.rows[70].data() + 4 * 33;
    EXPECT_EQ(p[0], 128);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[2], 255);
    EXPECT_EQ(p[3], 0);  // background: no coverage
}
