// Quadric records: the centre, radius and coefficient matrix carried into image space
// and the light's view, the depth limits and the tiles reached; qtest: the
// near and far roots (to the last bit), the normal and the misses.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "draw/hits.h"
#include "driver/run_state.h"
#include "input/handlers.h"
#include "input/store_ops.h"
#include "prepare/binning.h"
#include "mat4_rows.h"
#include "stop_status.h"

using namespace qv;
using qvtest::from_rows;

namespace {

// An 8 x 8 raster of 16-pixel tiles as the header leaves it: scale 128,
// centre 64, 64; no clipping in front, back limit -129.
struct Quad {
    StringSink out, err;
    std::unique_ptr<RunState> st{new RunState(out, err, nullptr)};
    Quad(const Mat4& tmat, const Mat4& srot = Mat4::identity()) {
        RunState& s = *st;
        s.raster.ntx = s.raster.nty = 8;
        s.raster.npx = s.raster.npy = 16;
        s.lists.ncol = 8;
        Matrices& m = s.matrices;
        m.xcent = m.ycent = 64;
        m.scale = 128;
        m.sxcent = m.sycent = 2880;
        m.tmat = tmat;
        m.srot = srot;
        qsetup(m, s.err);
        s.limits.backclip = -129;
        s.limits.frontclip = 1.0e37f;
    }
    // Stores the record as object 1 at entry 1; false when it is rejected.
    bool put(std::initializer_list<float> rec, bool shadow = false) {
        float b[17];
        int k = 0;
        for (float v : rec) b[k++] = v;
        st->header.shadow = shadow;
        allocate(*st, Kind::quadric);
        quadric(*st, b);
        return st->store.nobj == 1;
    }
    // The binning passes, which count the stored quadric into its tiles.
    void bin() { binning(*st); }
    const float* d() const { return &st->store.detail[0]; }
    const float* sd() const { return &st->store.sdtail[0]; }
};

// The stored coefficients A..J of the image view (entries 8..17).
void expect_coef(const float* c, std::initializer_list<float> want, const char* what) {
    int k = 0;
    for (float w : want) {
        EXPECT_NEAR(c[k], w, 1e-6) << what << " coefficient " << "ABCDEFGHIJ"[k];
        ++k;
    }
}

}  // namespace

TEST(Qinp, FlippedViewStoresCentreAndCarriesCoefficients) {
    // The header's flip negates the second column of tmat: y terms change sign.
    Quad q(from_rows({1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    ASSERT_TRUE(q.put({0.25f, 0.25f, 0.125f, 0.5f, 1, 0.5f, 0, 1, 1, 1, 0.5f, 0.25f, 0.125f, 1, 2, 3, -1}));
    const float* d = q.d();
    EXPECT_EQ(d[0], 96);
    EXPECT_EQ(d[1], 32);
    EXPECT_EQ(d[2], 16);
    EXPECT_EQ(d[3], 64);
    EXPECT_EQ(d[4], 1);
    EXPECT_EQ(d[5], 0.5f);
    expect_coef(d + 7, {1, 1, 1, -0.5f, -0.25f, 0.125f, 1, -2, 3, -1}, "flipped");
    EXPECT_EQ(q.st->limits.xmin, 0.25f);
    EXPECT_EQ(q.st->limits.zhi, 16);
    // [32, 160] x [-32, 96] reaches columns 3..8 and rows 1..7.
    q.bin();
    EXPECT_EQ(q.st->lists.kount[q.st->lists.k(3, 1)], 1);
    EXPECT_EQ(q.st->lists.kount[q.st->lists.k(8, 7)], 1);
    EXPECT_EQ(q.st->lists.kount[q.st->lists.k(2, 1)], 0);
    EXPECT_EQ(q.st->lists.kount[q.st->lists.k(3, 8)], 0);
}

TEST(Qinp, ScaleRotationAndHomogeneousDivisor) {
    // tmat scaling by 2: coefficients of the second order by 1/4, first by 1/2.
    Quad s2(from_rows({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}));
    ASSERT_TRUE(s2.put({0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, -1}));
    expect_coef(s2.d() + 7, {0.25f, 0.25f, 0.25f, 0, 0, 0, 0.5f, 0, 0, -1}, "scale 2");
    EXPECT_EQ(s2.d()[3], 128);  // the limiting radius is divided by tmat(4,4) only

    // tmat(4,4) = 2 halves view units: J by 1/4, G by 1/2, the radius by 2.
    Quad w2(from_rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2}));
    ASSERT_TRUE(w2.put({0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, -1}));
    expect_coef(w2.d() + 7, {1, 1, 1, 0, 0, 0, 0.5f, 0, 0, -0.25f}, "w 2");
    EXPECT_EQ(w2.d()[3], 64);

    // A quarter turn about z (scene x -> view y, scene y -> view -x): the
    // ellipsoid x^2 + 4 y^2 = 1 becomes 4 x^2 + y^2 = 1.
    Quad r(from_rows({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    ASSERT_TRUE(r.put({0, 0, 0, 1, 1, 1, 1, 1, 4, 1, 0, 0, 0, 0, 0, 0, -1}));
    expect_coef(r.d() + 7, {4, 1, 1, 0, 0, 0, 0, 0, 0, -1}, "rotated");
}

TEST(Qinp, PerspectiveScalesTheCentreAndRadiusNotTheCoefficients) {
    Quad q(Mat4::identity());
    q.st->matrices.eyepos = 2;
    ASSERT_TRUE(q.put({0.25f, 0, 1, 0.25f, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, -1}));
    EXPECT_EQ(q.d()[0], 128);  // factor 2 at z = 1
    EXPECT_EQ(q.d()[2], 256);
    EXPECT_EQ(q.d()[3], 64);
    expect_coef(q.d() + 7, {1, 1, 1, 0, 0, 0, 0, 0, 0, -1}, "perspective");
}

TEST(Qinp, LightViewCentreAndCoefficients) {
    // A light rotation turning view x to light y: A and B trade places.
    Quad q(Mat4::identity(), from_rows({0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    ASSERT_TRUE(q.put({0.25f, 0, 0.5f, 0.125f, 1, 1, 1, 1, 4, 1, 0, 0, 0, 0, 0, 0, -1}, true));
    const float* s = q.sd();
    EXPECT_EQ(s[0], 2880);       // sx = -y
    EXPECT_EQ(s[1], 2880 + 32);  // sy = x
    EXPECT_EQ(s[2], 64);
    EXPECT_EQ(s[3], 16);
    expect_coef(s + 4, {4, 1, 1, 0, 0, 0, 0, 0, 0, -1}, "light view");
    q.bin();
    EXPECT_EQ(q.st->lists.mount[Lists::m(180, 182)], 1);
    EXPECT_EQ(q.st->lists.mount[Lists::m(181, 183)], 1);
}

TEST(Qinp, LightViewCoefficientsWhereverTheQuadricLies) {
    // The coefficients are taken about the centre, so the same quadric
    // inside the first 360 shadow tiles and 30 view units to the right,
    // beyond them, has the same ones: the shadow grid grows to either.
    std::vector<float> coef[2];
    const float xs[2] = {0, 30};
    for (int c = 0; c < 2; ++c) {
        Quad q(Mat4::identity());
        for (int k = 0; k < 14; ++k) q.st->store.sdtail[static_cast<size_t>(k)] = -7;
        ASSERT_TRUE(q.put({xs[c], 0, 0, 0.125f, 1, 1, 1, 1, 2, 3, 0, 0, 0, 0, 0, 0, -1}, true));
        EXPECT_EQ(q.sd()[0], xs[c] * 128 + 2880);
        coef[c].assign(q.sd() + 4, q.sd() + 14);
    }
    EXPECT_EQ(coef[1], coef[0]);
    EXPECT_NE(coef[1][0], -7);
}

TEST(Qinp, DepthLimitsZeroRadiusAndChecks) {
    Quad q(Mat4::identity());
    EXPECT_FALSE(q.put({0, 0, -1.5f, 2, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, -1}));  // centre behind -129
    EXPECT_EQ(q.st->limits.zlo, -192);
    q.bin();
    EXPECT_EQ(q.st->lists.kount[q.st->lists.k(4, 4)], 0);

    Quad z(Mat4::identity());
    ASSERT_TRUE(z.put({0.25f, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, -1}));
    EXPECT_EQ(z.st->limits.xmin, 1.0e37f);  // no box without a radius
    z.bin();
    long n = 0;
    for (int j = 1; j <= 8; ++j)
        for (int i = 1; i <= 8; ++i) n += z.st->lists.kount[z.st->lists.k(i, j)];
    EXPECT_EQ(n, 1);
    EXPECT_EQ(z.st->lists.kount[z.st->lists.k(7, 5)], 1);

    struct Bad {
        float r, red, grn, blu;
        const char* msg;
    } bad[] = {
        {-1, 0, 0, 0, "limiting radius < 0 in quadric"}, {1, -0.1f, 0, 0, "red < 0 in quadric"},
        {1, 1.1f, 0, 0, "red > 1 in quadric"},          {1, 0, -1, 0, "grn < 0 in quadric"},
        {1, 0, 2, 0, "grn > 1 in quadric"},             {1, 0, 0, -1, "blu < 0 in quadric"},
        {1, 0, 0, NAN, "blu < 0 in quadric"},
    };
    for (const Bad& b : bad) {
        Quad x(Mat4::identity());
        EXPECT_EQ(qvtest::stop_status([&] { x.put({0, 0, 0, b.r, b.red, b.grn, b.blu, 1, 1, 1, 0, 0, 0, 0, 0, 0, -1}); }), -1);
        EXPECT_EQ(x.err.text, std::string(" ERROR >>>>>> ") + b.msg + "\n");
    }
}

TEST(Qtest, UnitSphereRootsNormalsAndMisses) {
    const float centre[3] = {64, 64, 0};
    const float sphere[10] = {1, 1, 1, 0, 0, 0, 0, 0, 0, -1};
    float z = -5, n[3] = {-5, -5, -5};
    ASSERT_TRUE(qtest(128, centre, sphere, 64, 64, z, n, false, false));
    EXPECT_EQ(z, 128);
    EXPECT_EQ(n[0], 0);
    EXPECT_EQ(n[1], 0);
    EXPECT_EQ(n[2], 1);
    ASSERT_TRUE(qtest(128, centre, sphere, 64, 64, z, n, false, true));
    EXPECT_EQ(z, -128);
    EXPECT_EQ(n[2], -1);
    // Half a view unit to the right: Z = sqrt(3)/2.
    ASSERT_TRUE(qtest(128, centre, sphere, 128, 64, z, n, false, false));
    EXPECT_NEAR(z, 128 * std::sqrt(0.75), 1e-3);
    EXPECT_EQ(n[0], 0.5f);
    EXPECT_NEAR(n[2], std::sqrt(0.75), 1e-6);
    // nonorm leaves the normal alone; a miss leaves z alone too.
    n[0] = -5;
    ASSERT_TRUE(qtest(128, centre, sphere, 128, 64, z, n, true, false));
    EXPECT_EQ(n[0], -5);
    z = -5;
    EXPECT_FALSE(qtest(128, centre, sphere, 64 + 200, 64, z, n, false, false));
    EXPECT_EQ(z, -5);
}

TEST(Qtest, SquaresAreFormedBeforeTheirCoefficientsMultiply) {
    // The near root worked in single precision as written:
    // qb = 2 (E Y + F X + I), qc = A X^2 + B Y^2 + 2 (D X Y + G X + H Y) + J,
    // Z = (-qb + sqrt(qb^2 - 4 C qc)) / (2 C).  (A X) X instead of A X^2
    // moves these depths by a bit.
    const float centre[3] = {64.25f, 64.25f, 0};
    const float k[10] = {0.37f, 1.3f, 1, 0, 0, 0, 0, 0, 0, -1};
    const float A = k[0], B = k[1], C = k[2], D = k[3], E = k[4], F = k[5], G = k[6], H = k[7], I = k[8], J = k[9];
    auto depth = [&](float x, float y, bool regrouped) {
        const float X = (x - centre[0]) / 128, Y = (y - centre[1]) / 128;
        const float qb = 2 * (E * Y + F * X + I);
        const float qc = (regrouped ? A * X * X + B * Y * Y : A * (X * X) + B * (Y * Y)) +
                         2 * (D * X * Y + G * X + H * Y) + J;
        return (-qb + std::sqrt(qb * qb - 4 * C * qc)) / (2 * C) * 128 + centre[2];
    };
    const float pixels[][2] = {{5.5f, 12.5f}, {7.5f, 10.5f}};
    for (const auto& p : pixels) {
        SCOPED_TRACE(testing::Message() << p[0] << "," << p[1]);
        const float want = depth(p[0], p[1], false);
        ASSERT_NE(want, depth(p[0], p[1], true));
        float z, n[3];
        ASSERT_TRUE(qtest(128, centre, k, p[0], p[1], z, n, false, false));
        EXPECT_EQ(z, want);
    }
}

TEST(Qtest, NoSquareInZAndNegativeC) {
    const float centre[3] = {64, 64, 10};
    float z, n[3];
    const float tube[10] = {1, 1, 0, 0, 0, 0, 0, 0, 0, -0.25f};  // a cylinder along the view axis
    ASSERT_TRUE(qtest(128, centre, tube, 64, 64, z, n, false, false));
    EXPECT_EQ(z, 9999.0f * 128 + 10);
    const float sheet[10] = {0, 0, -1, 0, 0, 0, 0, 0, 0, 1};  // the planes Z = 1 and Z = -1
    ASSERT_TRUE(qtest(128, centre, sheet, 64, 64, z, n, false, false));
    EXPECT_EQ(z, 128 + 10);
    ASSERT_TRUE(qtest(128, centre, sheet, 64, 64, z, n, false, true));
    EXPECT_EQ(z, -128 + 10);
}
