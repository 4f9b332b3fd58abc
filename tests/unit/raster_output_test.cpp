// From tiles to output rows: the gamma-2 conversion, each scheme's
// reduction, rows beyond the output height, and the end-of-run warnings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "draw/raster_output.h"
#include "draw/shadow_test.h"
#include "draw_fixture.h"

using namespace qvtest;

TEST(OutputConversion, SquareRootTruncatedAndClamped) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct {
        float v;
        int out;
    } cases[] = {{1.0f, 255}, {0.25f, 128}, {0, 0},     {1.7f, 255},  {(255.0f / 256) * (255.0f / 256), 255},
                 {0.01f, 25}, {-0.5f, 0},   {nan, 0},   {inf, 255},   {-inf, 0},
                 {1e-30f, 0}, {3e38f, 255}, {0.992f, 254}};
    // One at a time, and four side by side in every lane.
    for (const auto& c : cases) {
        EXPECT_EQ(qv::out_value(c.v), c.out) << c.v;
        for (int l = 0; l < 4; ++l) {
            float v[4] = {0.5f, 0.5f, 0.5f, 0.5f};
            int32_t o[4];
            v[l] = c.v;
            qv::out_values4(v, o);
            for (int m = 0; m < 4; ++m) EXPECT_EQ(o[m], m == l ? c.out : 181) << c.v << " lane " << l;
        }
    }
    EXPECT_EQ(qv::alpha_value(1), 255);
    EXPECT_EQ(qv::alpha_value(0.5f), 127);
    EXPECT_EQ(qv::alpha_value(0), 0);
    EXPECT_EQ(qv::alpha_value(nan), 0);
    EXPECT_EQ(qv::alpha_value(3), 255);
}

namespace {

// A tile of uniform colour except for one drawn pixel.
void fill(qv::DrawContext& c, int npx, int npy, float v, int si = 0, int sj = 0, float sv = 0) {
    for (int j = 1; j <= npy; ++j)
        for (int i = 1; i <= npx; ++i) {
            const int p = qv::DrawContext::px(i, j);
            for (int k = 0; k < 3; ++k) c.tilebuf[3 * p + k] = (i == si && j == sj) ? sv : v;
            c.alphabuf[p] = (i == si && j == sj) ? 1.0f : 0.5f;
        }
}

int out(DrawScene& d, int plane, int x, int y) { return d.strip->plane(plane)[(y - 1) * d.s().raster.nx + x - 1]; }

}  // namespace

TEST(Reduction, EachSchemeMapsAUniformQuarterTo128) {
    struct S {
        const char* scheme;
        const char* pixels;
        int nox;
    } cases[] = {{"0", "16 16", 16}, {"1", "16 16", 16}, {"2", "16 16", 8}, {"4", "16 16", 16}};
    for (const S& s : cases) {
        SCOPED_TRACE(s.scheme);
        Header h;
        h.scheme = s.scheme;
        h.pixels = s.pixels;
        DrawScene d{h};
        qv::RunState& st = d.s();
        ASSERT_EQ(st.raster.nox, s.nox);
        auto ctx = std::make_unique<qv::DrawContext>();
        fill(*ctx, st.raster.npx, st.raster.npy, 0.25f);
        for (int ix = 1; ix <= st.raster.ntx; ++ix) qv::reduce_tile(st, *ctx, ix, *d.strip);
        for (int y = 1; y <= st.raster.noy; ++y)
            for (int x = 1; x <= st.raster.nx; ++x)
                for (int p = 1; p <= 3; ++p) ASSERT_EQ(out(d, p, x, y), 128) << x << "," << y;
        // Only scheme 0 writes alpha.
        EXPECT_EQ(out(d, 4, 1, 1), s.scheme[0] == '0' ? 127 : 0);
    }
}

TEST(Reduction, BoxAndThreeToTwoWeights) {
    {
        Header h;
        h.scheme = "2";
        DrawScene d{h};
        qv::RunState& st = d.s();
        auto ctx = std::make_unique<qv::DrawContext>();
        fill(*ctx, 16, 16, 0, 4, 3, 1.0f);  // one lit drawn pixel of the block (3..4, 3..4)
        qv::reduce_tile(st, *ctx, 2, *d.strip);
        EXPECT_EQ(out(d, 1, 8 + 2, 2), 128);  // 0.25 average
        EXPECT_EQ(out(d, 1, 8 + 1, 2), 0);
        EXPECT_EQ(out(d, 1, 8 + 2, 1), 0);
    }
    {
        Header h;
        h.scheme = "4";  // drawn 24 x 24, output 16 x 16
        DrawScene d{h};
        qv::RunState& st = d.s();
        ASSERT_EQ(st.raster.scheme, 3);
        ASSERT_EQ(st.raster.npx, 24);
        auto ctx = std::make_unique<qv::DrawContext>();
        // The centre pixel of the block in drawn columns 4..6, rows 1..3
        // feeds the four output pixels (3..4, 1..2) with weight 0.25 / 2.25.
        fill(*ctx, 24, 24, 0, 5, 2, 2.25f);
        qv::reduce_tile(st, *ctx, 1, *d.strip);
        for (int x : {3, 4})
            for (int y : {1, 2}) EXPECT_EQ(out(d, 2, x, y), 128);  // 0.25
        EXPECT_EQ(out(d, 2, 5, 1), 0);
        EXPECT_EQ(out(d, 2, 3, 3), 0);
        // An edge-centre pixel feeds two with 0.5 / 2.25.
        fill(*ctx, 24, 24, 0, 5, 1, 1.125f);
        qv::reduce_tile(st, *ctx, 1, *d.strip);
        EXPECT_EQ(out(d, 2, 3, 1), 128);
        EXPECT_EQ(out(d, 2, 4, 1), 128);
        EXPECT_EQ(out(d, 2, 3, 2), 0);
    }
}

TEST(StripOutput, RowsBeyondTheOutputHeightAreDropped) {
    // Scheme 3 on 8 x 8 tiles of 16: 11 tiles of 8 output pixels = 88 rows
    // drawn for an image of 86.
    Header h;
    h.scheme = "3";
    DrawScene d{h};
    ASSERT_EQ(d.s().raster.outhgt, 86);
    ASSERT_EQ(d.s().raster.ny, 88);
    ASSERT_EQ(d.draw(), 0) << d.err.text;
    EXPECT_EQ(d.pic.height, 86);
    EXPECT_EQ(d.pic.rgb.size(), 86u);
}

TEST(EndOfRun, ShadowRangeWarnings) {
    Header h;
    DrawScene d{h};
    d.s().draw.nsxover = 400;
    d.s().draw.nsyover = 366;
    ASSERT_EQ(d.draw(), 0);
    EXPECT_NE(d.err.text.find("\n    >>> WARNINGS <<<\n    Possible shadow error NSXMAX= 400\n"
                              "    Possible shadow error NSYMAX= 366\n"),
              std::string::npos)
        << d.err.text;
}

// A sphere 10^9 pixels away in every light view and outside the picture:
// no grid of shadow tiles can grow to hold it.
void far_caster(DrawScene& d) { d.sphere(-1.0e9f, -1.0e9f, 1.0e9f, 1, {1, 1, 1}); }

TEST(EndOfRun, PointsOutsideTheShadowRasterAreLitAndRecorded) {
    // Light from +x: the light-view x of a point is sxcent - z, so a surface
    // at z = 3000 lies at x = -120, shadow column -6, recorded as 367 where
    // the grid cannot grow to it; where it can, nothing is recorded.
    for (bool pinned : {false, true})
        for (const char* source : {"1 0 0", "0 -1 0"}) {
            SCOPED_TRACE(testing::Message() << source << (pinned ? " pinned" : ""));
            Header h;
            h.source = source;
            h.shadow = "T";
            DrawScene d{h};
            d.triangle({0, 0, 3000, 128, 0, 3000, 0, 128, 3000}, {1, 1, 1});
            if (pinned) far_caster(d);
            ASSERT_EQ(d.draw(), 0) << d.err.text;
            const bool row = source[0] == '0';
            EXPECT_EQ(d.s().draw.nsxover, row || !pinned ? 0 : 367);
            EXPECT_EQ(d.s().draw.nsyover, row && pinned ? 367 : 0);
            if (pinned)
                EXPECT_NE(d.err.text.find(row ? "NSYMAX= 367" : "NSXMAX= 367"), std::string::npos) << d.err.text;
            else
                EXPECT_EQ(d.err.text.find("Possible shadow error"), std::string::npos) << d.err.text;
        }
}

TEST(EndOfRun, FarShadowIndicesAreRecordedAsTheyAre) {
    // Light from +y (after the flip): the light-view y of a point is
    // z + sycent (2880); from -y it is sycent - z.  At z = 2^31 + 2^30 =
    // 3221225472 that is 3221228288 as a float (2880 rounds to 11 * 256),
    // shadow row T(3221228288 / 16 + 1) = 201326768; from -y it is
    // -3221222656, row -201326416, recorded as 361 + 201326416.  Indices
    // beyond 32 bits are held at the largest 32-bit value.
    struct C {
        const char* source;
        float z;
        int row;
    } cases[] = {
        {"0 1 0", 3221225472.0f, 201326768},
        {"0 -1 0", 3221225472.0f, 201326777},
        {"0 1 0", 1e30f, 2147483647},
        {"0 -1 0", 1e30f, 2147483647},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << " z " << c.z);
        Header h;
        h.source = c.source;
        h.shadow = "T";
        DrawScene d{h};
        d.sphere(64, 64, 0, 4, {1, 1, 1});
        far_caster(d);
        ASSERT_EQ(d.draw(), 0);
        // Recorded too where the casters need not be searched (a surface
        // the light does not reach).
        for (bool walk : {true, false}) {
            auto ctx = std::make_unique<qv::DrawContext>();
            EXPECT_FALSE(qv::shadowed(d.s(), *ctx, 64.5f, 64.5f, c.z, 1, walk));
            EXPECT_EQ(ctx->nsyover, c.row) << walk;
            EXPECT_EQ(ctx->nsxover, 0) << walk;
        }
    }
    // And the warning names it.
    Header h;
    h.source = "0 1 0";
    h.shadow = "T";
    DrawScene d{h};
    d.plane(0, 0, 3221225472.0f, {1, 1, 1});
    far_caster(d);
    ASSERT_EQ(d.draw(), 0) << d.err.text;
    EXPECT_NE(d.err.text.find("\n    Possible shadow error NSYMAX= 201326768\n"), std::string::npos) << d.err.text;
}

TEST(EndOfRun, WhenBothShadowIndicesAreOutOfRangeOnlyTheRowIsRecorded) {
    Header h;
    h.source = "0 0 1";  // the light's view is the image view, shifted to the shadow centre
    h.shadow = "T";
    DrawScene d{h};
    d.sphere(64, 64, 0, 4, {1, 1, 1});
    far_caster(d);
    ASSERT_EQ(d.draw(), 0);
    auto ctx = std::make_unique<qv::DrawContext>();
    // x = y = -5000: shadow index T(-2184 / 16 + 1) = -135, recorded as 496.
    EXPECT_FALSE(qv::shadowed(d.s(), *ctx, -5000, -5000, 0, 1));
    EXPECT_EQ(ctx->nsyover, 496);
    EXPECT_EQ(ctx->nsxover, 0);
    EXPECT_FALSE(qv::shadowed(d.s(), *ctx, -5000, 64, 0, 1));
    EXPECT_EQ(ctx->nsxover, 496);
}
