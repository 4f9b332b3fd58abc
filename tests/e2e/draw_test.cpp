// Whole runs of the built program: the picture it writes decodes to the
// announced size with the colours the scene asks for.
#include <gtest/gtest.h>

#include <cmath>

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

namespace {

Result png_run(const std::string& scene, std::vector<std::string> args = {}) {
    args.push_back("-png");
    return run_qvdraw({scene, args});
}

int V(double v) {
    if (v <= 0) return 0;
    double x = std::floor(256 * std::sqrt(v));
    return x > 255 ? 255 : static_cast<int>(x);
}

}  // namespace

TEST(Picture, SphereFromTheSceneTextIsLitAsTheModelSays) {
    // A sphere of radius 0.125 at (0.25, 0.25, 0): in the image a disc of
    // radius 16 around (96, 32), upper right (y grows down the picture).
    Header h;
    h.source = "0 0 1";
    Result r = png_run(h.str() + "2\n0.25 0.25 0 0.125 0.5 0.25 0.125\n");
    ASSERT_EQ(r.status, 0) << r.err;
    DecodedPng d = decode_png(r.out);
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.channels, 3);
    // The pixel centre (96.5, 32.5): normal (0.5, 0.5, sqrt(256 - 0.5)) / 16;
    // light straight from the viewer: diffuse 0.5 of which 0.25 straight on.
    const double nz = std::sqrt(256 - 0.5) / 16;
    const double col[3] = {0.5, 0.25, 0.125};
    const double k = 0.8 * std::sqrt(0.299 * 0.5 + 0.587 * 0.25 + 0.114 * 0.125) + 0.2;
    const double s = 2 * nz * nz - 1, cut = std::pow(0.1, 9.0 / 25);
    const double specular = s >= cut ? std::pow(s, 25) * 0.25 * k : 0;  // both lights mirror alike
    for (int c = 0; c < 3; ++c) {
        const double v = (nz * 0.5 + 0.25) * col[c] + specular;
        EXPECT_NEAR(d.rows[32][3 * 96 + c], V(v), 1) << c;
    }
    EXPECT_EQ(d.rows[32][3 * 60], 0);  // background
    EXPECT_EQ(d.rows[96][3 * 96], 0);  // the lower half is empty
}

TEST(Picture, SphereWithAVertexTransparencyRecordDraws) {
    Header h;
    h.source = "0 0 1";
    Result r = png_run(h.str() + "2\n0 0 0 0.25 1 1 1\n18\n0.5 0.5 0.5\n", {"-alpha"});
    ASSERT_EQ(r.status, 0) << r.err;
    DecodedPng d = decode_png(r.out);
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.channels, 4);
    // Clarity 0.5 at the centre pixel (64.5, 64.5) of the disc around (64, 64).
    const double nz = std::sqrt(1024 - 0.5) / 32, c = std::cos(3.1416 * 0.5 * nz);
    const double o = 0.25 * (1 + c) * (1 + c);
    EXPECT_EQ(d.rows[64][4 * 64 + 3], static_cast<int>(255 * o));
    EXPECT_EQ(d.rows[10][4 * 10 + 3], 0);
}

TEST(Picture, VertexClaritiesWithinRangeDrawUpToTheEdges) {
    // The triangle (64, 64), (128, 64), (64, 0): its long edge runs through
    // pixel centres, where the blend of the corners' clarities must not
    // leave their range by rounding and stop the run.
    Header h;
    h.source = "0 0 1";
    const double c[][3] = {{0.9, 0, 0}, {1, 0, 0}, {0, 1, 1}};
    for (const auto& v : c) {
        const std::string rec = std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]);
        SCOPED_TRACE(rec);
        Result r = png_run(h.str() + "1\n0 0 0  0.5 0 0  0 0.5 0  1 1 1\n18\n" + rec + "\n", {"-alpha"});
        ASSERT_EQ(r.status, 0) << r.err;
        DecodedPng d = decode_png(r.out);
        ASSERT_TRUE(d.ok);
        ASSERT_EQ(d.channels, 4);
        // The pixel centre (124.5, 62.5) has the weights 60.5/64 and 1.5/64;
        // a flat triangle facing the viewer: opacity 0.25 (1 + cos(pi clarity))^2.
        const double a = 60.5 / 64, b = 1.5 / 64;
        const double cl = v[0] + a * (v[1] - v[0]) + b * (v[2] - v[0]);
        const double o = 0.25 * std::pow(1 + std::cos(3.1416 * cl), 2);
        EXPECT_NEAR(d.rows[62][4 * 124 + 3], static_cast<int>(255 * o), 1);
    }
}

TEST(Picture, MaterialUnderAHeaderWithoutDiffuseShareDraws) {
    Header h;
    h.source = "0 0 1";
    h.ambien = "0.5";
    h.speclr = "0.5";
    Result r = png_run(h.str() + "8\n10 0.2 1 1 1 0 0 0 0 0\n2\n0 0 0 0.25 0.5 0.25 1\n9\n");
    ASSERT_EQ(r.status, 0) << r.err;
    DecodedPng d = decode_png(r.out);
    ASSERT_TRUE(d.ok);
    // Diffuse share 1 - 0.2 - 0.5 = 0.3, near the centre nz = 1:
    // (0.25 + 0.75) 0.3 col + 0.5 col + 0.2.
    const int want[3] = {V(0.8 * 0.5 + 0.2), V(0.8 * 0.25 + 0.2), V(0.8 + 0.2)};
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(d.rows[64][3 * 64 + c], want[c], 1) << c;
}

TEST(Picture, PointsBeyondTheShadowRasterAreReportedAtTheEnd) {
    // Light from +x: the light-view x of a point is its distance behind
    // the shadow centre along z, so a surface 3000 pixels in front lands
    // at shadow column -6.  The grid grows to it; a sphere 10^8 pixels
    // away, outside the picture, keeps it from growing, and the column is
    // then recorded as 367.
    Header h;
    h.shadow = "T";
    h.source = "1 0 0";
    const std::string square = "1\n-1 -1 23.4375 1 -1 23.4375 -1 1 23.4375 1 1 1\n";
    Result r = run_qvdraw({h.str() + square});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(lacks_text(r, "WARNINGS"));
    EXPECT_TRUE(lacks_text(r, "Possible shadow error"));

    r = run_qvdraw({h.str() + square + "2\n-1000000 -1000000 1000000 1 1 1 1\n"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_lines(r, {"    >>> WARNINGS <<<", "    Possible shadow error NSXMAX= 367"}));
    EXPECT_TRUE(lacks_text(r, "NSYMAX"));
    EXPECT_EQ(decode_jpeg(r.out).height, 128);
}

TEST(Picture, TheDemoSceneRenders) {
    Result r = run_qvdraw({slurp(std::string(QV_SOURCE_DIR) + "/examples/demo.qvn")});
    ASSERT_EQ(r.status, 0) << r.err;
    Decoded d = decode_jpeg(r.out);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 640);
    EXPECT_EQ(d.height, 480);
    // The top left corner is sky: the background 0.72 0.78 0.88.
    const int sky[3] = {217, 226, 240};
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(d.pixels[static_cast<size_t>(c)], sky[c], 3);
}

TEST(Picture, QuadricSphereLooksLikeTheSphere) {
    // x^2 + y^2 + z^2 = 0.125^2 around (0.25, 0.25, 0), limited at 0.25:
    // the same surface as the sphere record, so the same pixels inside.
    Header h;
    h.source = "1 1 1";
    Result a = png_run(h.str() + "2\n0.25 0.25 0 0.125 0.5 0.25 0.125\n");
    Result b = png_run(h.str() + "14\n0.25 0.25 0 0.25 0.5 0.25 0.125 1 1 1 0 0 0 0 0 0 -0.015625\n");
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    DecodedPng da = decode_png(a.out), db = decode_png(b.out);
    ASSERT_TRUE(da.ok && db.ok);
    int compared = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const double dx = x + 0.5 - 96, dy = y + 0.5 - 32;
            if (dx * dx + dy * dy > 14 * 14) continue;
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(da.rows[static_cast<size_t>(y)][static_cast<size_t>(3 * x + c)],
                            db.rows[static_cast<size_t>(y)][static_cast<size_t>(3 * x + c)], 1)
                    << x << "," << y;
            ++compared;
        }
    EXPECT_GT(compared, 600);
    EXPECT_EQ(db.rows[32][3 * 120], 0);  // nothing beyond the surface
}
