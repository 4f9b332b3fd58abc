// The 4 x 4 matrix routines, the view transform, perspective, isolated
// objects, the light rotation and the inverse matrices with their warnings.
#include <gtest/gtest.h>

#include <cmath>

#include "driver/run_state.h"
#include "mat4_rows.h"
#include "stop_status.h"

using namespace qv;
using qvtest::from_rows;

namespace {

// Each test builds its own, starting from identity matrices, so changes made in one test cannot
// leak into another. The sinks are declared before st because members are built in order and the
// RunState is constructed from them.
struct Fixture {
    StringSink out, err;
    std::unique_ptr<RunState> st{new RunState(out, err, nullptr)};
    Fixture() {
        Matrices& m = st->matrices;
        m.tmat = Mat4::identity();
        m.xcent = m.ycent = 64;
        m.scale = 128;
        m.srot = Mat4::identity();
    }
};

// The inverse and determinant, the way qsetup stops on a singular matrix.
float tinv4(RunState& st, Mat4& r, const Mat4& p) {
    float det = 0;
    // The inverse goes to r and the determinant to det; a false result becomes a Stop with this
    // message, so the return is reached only for a matrix that could be inverted.
    assert_that(st, qv::tinv4(r, p, det), "Singular matrix");
    return det;
}

}  // namespace

TEST(Matrices, MultiplyTransposeInvert) {
    Fixture fx;
    // Upper triangular, so the determinant is the product of the diagonal: 2 * 1 * 4 * 1 = 8. The
    // 1 that ends the first row is element (1, 4) and must turn up at (4, 1) in the transpose.
    Mat4 p = from_rows({2, 0, 0, 1, 0, 1, 3, 0, 0, 0, 4, 0, 0, 0, 0, 1});
    Mat4 t;
    trnsp4(t, p);
    EXPECT_EQ(t(1, 4), 0);
    EXPECT_EQ(t(4, 1), 1);
    Mat4 inv;
    float det = tinv4(*fx.st, inv, p);
    EXPECT_FLOAT_EQ(det, 8.0f);
    Mat4 e;
    tmul4(e, p, inv);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) EXPECT_NEAR(e(i, j), i == j ? 1 : 0, 1e-6) << i << "," << j;
    // A row swap is needed here (the first pivot is zero): the determinant keeps its sign.
    Mat4 q = from_rows({0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    EXPECT_FLOAT_EQ(tinv4(*fx.st, inv, q), -1.0f);
    // Swapping the first two rows twice restores them, so this matrix is its own inverse.
    EXPECT_EQ(inv(1, 2), 1);
    EXPECT_EQ(inv(2, 1), 1);
}

TEST(Matrices, SingularStops) {
    Fixture fx;
    Mat4 inv;
    Mat4 zero_row = from_rows({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    EXPECT_EQ(qvtest::stop_status([&] { tinv4(*fx.st, inv, zero_row); }), -1);
    EXPECT_EQ(fx.err.text, " ERROR >>>>>> Singular matrix\n");
    // No row is zero at the start, but the second is twice the first: elimination leaves 4 - 2 * 2
    // = 0 where a pivot is needed.
    Mat4 dependent = from_rows({1, 2, 0, 0, 2, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    EXPECT_EQ(qvtest::stop_status([&] { tinv4(*fx.st, inv, dependent); }), -1);
}

TEST(Transforms, PointsIntoViewSpace) {
    Fixture fx;
    RunState& st = *fx.st;
    float x = 0.25f, y = 0, z = 0;
    transf(st.matrices, st.err, x, y, z);
    EXPECT_EQ(x, 0.25f);
    st.matrices.tmat(4, 4) = 2;  // halves every coordinate
    st.matrices.tmat(4, 1) = 1;  // translation, divided as well
    // Points are row vectors, with the translation in row 4 and w = 2 here: x = (1 + 1) / 2, y = 2
    // / 2, z = 3 / 2.
    x = 1, y = 2, z = 3;
    transf(st.matrices, st.err, x, y, z);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(y, 1.0f);
    EXPECT_EQ(z, 1.5f);
    // Post-translation is divided by w too.
    st.matrices.ptrans[2] = 1;
    // ptrans counts from 0, unlike the matrices, so index 2 is z: (0 + 1) / 2 = 0.5.
    x = y = z = 0;
    transf(st.matrices, st.err, x, y, z);
    EXPECT_EQ(z, 0.5f);
    // A fourth column (0, 0, 1, 1): w = z + 1.
    Fixture g;
    g.st->matrices.tmat(3, 4) = 1;
    // z = -1 makes w zero, and transf must stop rather than divide by it.
    x = 0, y = 0, z = -1;
    EXPECT_EQ(qvtest::stop_status([&] { transf(g.st->matrices, g.st->err, x, y, z); }), -1);
    EXPECT_EQ(g.err.text, " ERROR >>>>>> infinite vector\n");
}

TEST(Transforms, Perspective) {
    Matrices m;
    m.eyepos = 10;
    EXPECT_EQ(persp(m, 5), 2.0f);
    // 10 / (10 - 9.995) would be about 2000; the factor is capped at 1000. The uncapped cases
    // follow the same formula: 10 / 5 = 2 and 10 / 20 = 0.5.
    EXPECT_EQ(persp(m, 9.995f), 1000.0f);
    EXPECT_EQ(persp(m, -10), 0.5f);
    EXPECT_EQ(persp(m, 20), 1000.0f);  // behind the eye
}

TEST(Transforms, IsolatedPoints) {
    Fixture fx;
    RunState& st = *fx.st;
    st.matrices.xcent = 128;
    st.matrices.ycent = 64;
    st.limits.isolation = 2;
    st.options.yflip = 0;
    float x = 0.5f, y = 0.5f;
    isolate(st, x, y);
    // The picture is twice as wide as high, so x becomes 0.5 * 128 / 64 = 1 while y stays.
    EXPECT_EQ(x, 1.0f);  // 0.5 view units span half the width in mode 2
    EXPECT_EQ(y, 0.5f);
    st.options.yflip = 1;
    st.limits.isolation = 1;
    // isolate changed both in place, so they are set again. Mode 1 leaves x unstretched, and yflip
    // negates y.
    x = 0.5f, y = 0.5f;
    isolate(st, x, y);
    EXPECT_EQ(x, 0.5f);
    EXPECT_EQ(y, -0.5f);
}

TEST(LightRotation, TurnsTheSourceOntoZ) {
    const float up[3] = {0, 0, 1};
    Mat4 s = light_rotation(up);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) EXPECT_EQ(s(i, j), i == j ? 1.0f : 0.0f);
    const float side[3] = {1, 0, 0};
    s = light_rotation(side);
    // The matrix acts on column vectors, so the image of (1,0,0) is the first column.
    EXPECT_NEAR(s(3, 1), 1, 1e-7);  // (1,0,0) goes to (0,0,1)
    EXPECT_NEAR(s(1, 1), 0, 1e-7);
    EXPECT_NEAR(s(2, 1), 0, 1e-7);
    // Directly opposite to z the cross product with z vanishes and gives no axis to turn about,
    // hence a case of its own.
    const float behind[3] = {0, 0, -1};
    s = light_rotation(behind);
    EXPECT_EQ(s(1, 1), -1);
    EXPECT_EQ(s(2, 2), -1);
    EXPECT_EQ(s(3, 3), -1);
    // Scales the diagonal to length 1; only a unit vector can land on (0,0,1).
    float r = 1 / std::sqrt(3.0f);
    const float diag[3] = {r, -r, r};
    s = light_rotation(diag);
    for (int i = 1; i <= 3; ++i) {
        float v = s(i, 1) * diag[0] + s(i, 2) * diag[1] + s(i, 3) * diag[2];
        EXPECT_NEAR(v, i == 3 ? 1 : 0, 1e-6);
    }
}

TEST(Qsetup, WarningsAndInverses) {
    Fixture fx;
    RunState& st = *fx.st;
    qsetup(st.matrices, st.err);
    EXPECT_EQ(fx.err.text, "");
    EXPECT_EQ(st.matrices.sinv(1, 1), 1);
    EXPECT_EQ(st.matrices.sinvt(2, 2), 1);
    st.matrices.tmat(1, 1) = 2;  // determinant 2
    qsetup(st.matrices, st.err);
    EXPECT_EQ(fx.err.text, ">>> Warning: Determinant of rotation matrix =  2.000 <<<\n");
    // The warning does not stop the run: the inverse is still filled in, 1 / 2 = 0.5.
    EXPECT_FLOAT_EQ(st.matrices.tinv(1, 1), 0.5f);
    fx.err.text.clear();
    // The determinant is now -0.5, but the warning prints its size without the sign.
    st.matrices.tmat(1, 1) = -0.5f;
    st.matrices.tmat(3, 4) = 1;
    qsetup(st.matrices, st.err);
    EXPECT_EQ(fx.err.text,
              ">>> Warning: Determinant of rotation matrix =  0.500 <<<\n"
              ">>> Warning: Non-zero cross terms in 4th column of TMAT <<<\n");
    fx.err.text.clear();
    // With tmat back to identity, only the shadow matrix, determinant 3, can cause a warning.
    st.matrices.tmat = Mat4::identity();
    st.matrices.srot(3, 3) = 3;
    qsetup(st.matrices, st.err);
    EXPECT_EQ(fx.err.text, ">>> Warning: Determinant of shadow matrix =  3.000 <<<\n");
}
