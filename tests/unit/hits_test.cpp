// Hit tests at one pixel: cyl1's wall, rounded and flat ends and far side
// (their depths to the last bit), the cylinder's axial fraction, the sphere's rim, and rank's layers.
#include <gtest/gtest.h>

#include <cmath>

#include "draw/hits.h"
#include "draw/layers.h"
#include "draw_fixture.h"

using namespace qvtest;
using qv::cyl1;

namespace {

struct Cyl {
    float x1, y1, z1, x2, y2, z2, r;
    int flag;
    float xp, yp;
    int hit;
    float z, nx, ny, nz;  // expected depth and normal (xp - ax, yp - ay, z - az)
};

}  // namespace

TEST(Cyl1, WallEndsAndFarSide) {
    const float s3 = std::sqrt(3.0f);
    const int FAR = qv::TRANSP | qv::INSIDE;
    const Cyl cases[] = {
        // Along x from 0 to 10, radius 2: the wall at y = 1 is sqrt(3) high.
        {0, 0, 0, 10, 0, 0, 2, 0, 5, 1, 1, s3, 0, 1, s3},
        {0, 0, 0, 10, 0, 0, 2, FAR, 5, 1, 1, -s3, 0, 1, -s3},
        // Beyond either end the rounded cap is a sphere around the end point.
        {0, 0, 0, 10, 0, 0, 2, 0, 11, 0, 1, s3, 1, 0, s3},
        {0, 0, 0, 10, 0, 0, 2, 0, -1, 0, 1, s3, -1, 0, s3},
        {0, 0, 0, 10, 0, 0, 2, 0, 12.5f, 0, 0, 0, 0, 0, 0},
        // A flat end seen edge-on is not seen.
        {0, 0, 0, 10, 0, 0, 2, qv::FLATEND, 11, 0, 0, 0, 0, 0, 0},
        // Axis toward the viewer: only the near end shows, a hemisphere or a disc.
        {0, 0, 0, 0, 0, 10, 2, 0, 0.5f, 0, 1, 10 + std::sqrt(3.75f), 0.5f, 0, std::sqrt(3.75f)},
        {0, 0, 0, 0, 0, 10, 2, qv::FLATEND, 0.5f, 0, 1, 10, 0, 0, 10},
        {0, 0, 10, 0, 0, 0, 2, qv::FLATEND, 0.5f, 0, 1, 10, 0, 0, 10},
        {0, 0, 0, 0, 0, 10, 2, qv::FLATEND, 2.5f, 0, 0, 0, 0, 0, 0},
        // Zero length, rounded: a sphere.
        {3, 3, 0, 3, 3, 0, 2, 0, 4, 3, 1, s3, 1, 0, s3},
        {3, 3, 0, 3, 3, 0, 2, qv::FLATEND, 4, 3, 0, 0, 0, 0, 0},
    };
    for (const Cyl& c : cases) {
        const std::optional<qv::CylinderHit> hit = cyl1(c.flag, {c.x1, c.y1, c.z1}, {c.x2, c.y2, c.z2}, c.r, c.xp, c.yp);
        SCOPED_TRACE(testing::Message() << "pixel " << c.xp << "," << c.yp << " flag " << c.flag);
        ASSERT_EQ(hit.has_value(), c.hit != 0);
        if (!hit) continue;
        EXPECT_NEAR(hit->z, c.z, 1e-4);
        EXPECT_NEAR(c.xp - hit->a.x, c.nx, 1e-4);
        EXPECT_NEAR(c.yp - hit->a.y, c.ny, 1e-4);
        EXPECT_NEAR(hit->z - hit->a.z, c.nz, 1e-4);
    }
}

namespace {

// cyl1's depths worked in single precision with every product and sum
// grouped as the formulas are written: the wall's
// gamma = (dy px - py dx)^2 + (px^2 + py^2) dz^2 - R^2 L^2, and a rounded
// end's az + sqrt(R^2 - px^2 - py^2).  regrouped: (px^2 + py^2) dz dz and
// R^2 - (px^2 + py^2), to show that a case tells the two apart.
float wall_depth(const float P1[3], const float P2[3], float r, bool far, float xp, float yp, bool regrouped) {
    const float dx = P2[0] - P1[0], dy = P2[1] - P1[1], dz = P2[2] - P1[2];
    const float px = xp - P1[0], py = yp - P1[1];
    const float L2 = dx * dx + dy * dy + dz * dz, R2 = r * r;
    const float alpha = dx * dx + dy * dy;
    const float beta = -2 * dz * (px * dx + py * dy);
    const float c = dy * px - py * dx;
    const float gamma =
        regrouped ? c * c + (px * px + py * py) * dz * dz - R2 * L2 : c * c + (px * px + py * py) * (dz * dz) - R2 * L2;
    float q = std::sqrt(beta * beta - 4 * gamma * alpha);
    if (far) q = -q;
    return P1[2] + (q - beta) / (2 * alpha);
}

float end_depth(const float P[3], float r, bool far, float xp, float yp, bool regrouped) {
    const float px = xp - P[0], py = yp - P[1];
    const float h = std::sqrt(regrouped ? r * r - (px * px + py * py) : r * r - px * px - py * py);
    return far ? P[2] - h : P[2] + h;
}

}  // namespace

TEST(Cyl1, DepthsGroupTheirTermsAsTheFormulasAreWritten) {
    const int FAR = qv::TRANSP | qv::INSIDE;
    struct C {
        float z2, r;
        int flag;
        float xp, yp;
    } walls[] = {
        {2.1f, 1.8f, 0, 13.5f, 13.5f},
        {2.1f, 1.8f, FAR, 13.5f, 13.5f},
        {2.1f, 3.6f, 0, 12.5f, 14.5f},
        {1.4f, 1.8f, FAR, 18.5f, 14.5f},
    };
    for (const C& c : walls) {
        SCOPED_TRACE(testing::Message() << "wall z2 " << c.z2 << " r " << c.r << " flag " << c.flag);
        const float P1[3] = {10, 10, 0}, P2[3] = {30, 20, c.z2};
        const float want = wall_depth(P1, P2, c.r, c.flag != 0, c.xp, c.yp, false);
        ASSERT_NE(want, wall_depth(P1, P2, c.r, c.flag != 0, c.xp, c.yp, true));
        const std::optional<qv::CylinderHit> hit = cyl1(c.flag, qv::to_vec3(P1), qv::to_vec3(P2), c.r, c.xp, c.yp);
        ASSERT_TRUE(hit.has_value());
        EXPECT_EQ(hit->z, want);
    }
    // The axis toward the viewer: the rounded end at P2.
    C ends[] = {{5, 1.2f, 0, 9.5f, 21.5f}, {5, 1.5f, 0, 9.5f, 19.5f}, {5, 1.5f, FAR, 9.5f, 19.5f}};
    for (const C& c : ends) {
        SCOPED_TRACE(testing::Message() << "end r " << c.r << " flag " << c.flag);
        const float P1[3] = {10.3f, 20.7f, 0}, P2[3] = {10.3f, 20.7f, c.z2};
        const float want = end_depth(P2, c.r, c.flag != 0, c.xp, c.yp, false);
        ASSERT_NE(want, end_depth(P2, c.r, c.flag != 0, c.xp, c.yp, true));
        const std::optional<qv::CylinderHit> hit = cyl1(c.flag, qv::to_vec3(P1), qv::to_vec3(P2), c.r, c.xp, c.yp);
        ASSERT_TRUE(hit.has_value());
        EXPECT_EQ(hit->z, want);
    }
}

TEST(CylinderHit, AxialFractionOnWallAndEnds) {
    DrawScene d{Header()};
    const float P1[3] = {20, 40, 0}, P2[3] = {60, 40, 0};
    int n = d.cylinder(P1, P2, 4, {1, 1, 1}, qv::VCOLOR);
    const float A[3] = {80, 80, 0}, B[3] = {80, 80, 20};
    int m = d.cylinder(A, B, 4, {1, 1, 1}, qv::VCOLOR | qv::FLATEND);
    qv::HitOut h;
    ASSERT_EQ(qv::cylinder_hit(d.s(), n, qv::VCOLOR, 30.5f, 40.5f, -100, h), qv::Probe::hit);
    EXPECT_NEAR(h.w.a, 10.5f / 40, 1e-5);
    ASSERT_EQ(qv::cylinder_hit(d.s(), n, qv::VCOLOR, 61.5f, 40.5f, -100, h), qv::Probe::hit);
    EXPECT_EQ(h.w.a, 1.0f);  // the rounded end: exactly 1
    // On the flat disc at end 2 the fraction is |Q - P2| / |P2 - P1|.
    ASSERT_EQ(qv::cylinder_hit(d.s(), m, qv::VCOLOR | qv::FLATEND, 81.5f, 80.5f, -100, h), qv::Probe::hit);
    EXPECT_FLOAT_EQ(h.z, 20);
    EXPECT_NEAR(h.w.a, std::sqrt(1.5f * 1.5f + 0.5f * 0.5f) / 20, 1e-6);
    // Behind zbest: skipped; wholly behind: the walk stops.
    EXPECT_EQ(qv::cylinder_hit(d.s(), n, qv::VCOLOR, 30.5f, 40.5f, 3.98f, h), qv::Probe::skip);  // wall at 3.968
    EXPECT_EQ(qv::cylinder_hit(d.s(), n, qv::VCOLOR, 30.5f, 40.5f, 4, h), qv::Probe::stop);
}

TEST(SphereHit, RimMissesAndWalkStops) {
    DrawScene d{Header()};
    int n = d.sphere(64.5f, 64.5f, 0, 3, {1, 1, 1});
    qv::HitOut h;
    EXPECT_EQ(qv::sphere_hit(d.s(), n, 0, 67.5f, 64.5f, -100, h), qv::Probe::skip);  // d^2 = r^2
    ASSERT_EQ(qv::sphere_hit(d.s(), n, 0, 64.5f, 64.5f, -100, h), qv::Probe::hit);
    EXPECT_EQ(h.z, 3);
    EXPECT_EQ(h.norm[2], 3);
    ASSERT_EQ(qv::sphere_hit(d.s(), n, qv::TRANSP | qv::INSIDE, 64.5f, 64.5f, -100, h), qv::Probe::hit);
    EXPECT_EQ(h.z, -3);  // the inner, far surface
    EXPECT_EQ(qv::sphere_hit(d.s(), n, 0, 64.5f, 64.5f, 3, h), qv::Probe::stop);
}

TEST(TriangleHit, EdgeOnAndDegenerateTrianglesAreNotSeen) {
    DrawScene d{Header()};
    int flat = d.triangle({10, 10, 0, 10, 10, 5, 10, 10, 9}, {1, 1, 1});          // a point in projection
    int steep = d.triangle({10, 10, 0, 10.001f, 30, 0, 10, 50, 500}, {1, 1, 1});  // seen almost edge-on
    qv::HitOut h;
    EXPECT_EQ(qv::triangle_hit(d.s(), flat, 0, 10.5f, 10.5f, -100, h), qv::Probe::skip);
    EXPECT_EQ(qv::triangle_hit(d.s(), steep, 0, 10.0005f, 30.5f, -100, h), qv::Probe::skip);
}

namespace {

// The layers as (object, depth) pairs.
std::vector<std::pair<int, float>> slots(const qv::Layers& t) {
    std::vector<std::pair<int, float>> v;
    for (int s = 0; s < 3; ++s) v.emplace_back(t.ilayer[s], t.zlayer[s]);
    return v;
}

}  // namespace

TEST(Rank, KeepsTwoClearLayersAndTheOpaqueOneBehindThem) {
    DrawScene d{Header()};
    const float B = d.s().limits.backclip;
    const int T = qv::TRANSP | qv::INMAT | (1 << 16);
    int t1 = d.sphere(10, 10, 0, 5, {1, 1, 1}, T);
    int t2 = d.sphere(10, 10, 0, 5, {1, 1, 1}, T);
    int t3 = d.sphere(10, 10, 0, 5, {1, 1, 1}, T);
    int o1 = d.sphere(10, 10, 0, 5, {1, 1, 1});
    int o2 = d.sphere(10, 10, 0, 5, {1, 1, 1});
    const float N[3] = {0, 0, 1};
    qv::Weights w;
    qv::Layers t;
    using V = std::vector<std::pair<int, float>>;

    qv::reset_layers(t, B);
    qv::rank(d.s(), t, t1, 10, N, w);
    qv::rank(d.s(), t, t2, 5, N, w);
    EXPECT_EQ(qv::rank(d.s(), t, t3, 3, N, w), B);  // a third clear surface is never kept
    EXPECT_EQ(slots(t), (V{{t1, 10}, {t2, 5}, {0, B}}));
    EXPECT_EQ(qv::rank(d.s(), t, o1, 2, N, w), 2);  // an opaque one behind them is
    EXPECT_EQ(slots(t), (V{{t1, 10}, {t2, 5}, {o1, 2}}));
    // A nearer surface pushes the others back; the clear second one drops out.
    qv::rank(d.s(), t, o2, 20, N, w);
    EXPECT_EQ(slots(t), (V{{o2, 20}, {t1, 10}, {o1, 2}}));

    // An opaque second surface is pushed to the third slot.
    qv::reset_layers(t, B);
    qv::rank(d.s(), t, o1, 4, N, w);
    qv::rank(d.s(), t, t1, 8, N, w);
    EXPECT_EQ(slots(t), (V{{t1, 8}, {o1, 4}, {0, B}}));
    qv::rank(d.s(), t, t2, 9, N, w);
    EXPECT_EQ(slots(t), (V{{t2, 9}, {t1, 8}, {o1, 4}}));
}

TEST(Rank, SingleLayerTransparencyKeepsOneSurfacePerMaterial) {
    DrawScene d{Header()};
    const float B = d.s().limits.backclip;
    const int M1 = qv::TRANSP | qv::TRANSOPT1 | qv::INMAT | (1 << 16);
    const int M2 = qv::TRANSP | qv::TRANSOPT1 | qv::INMAT | (2 << 16);
    int a = d.sphere(10, 10, 0, 5, {1, 1, 1}, M1);
    int b = d.sphere(10, 10, 0, 5, {1, 1, 1}, M1);
    int c = d.sphere(10, 10, 0, 5, {1, 1, 1}, M1);
    int e = d.sphere(10, 10, 0, 5, {1, 1, 1}, M2);
    int f = d.sphere(10, 10, 0, 5, {1, 1, 1}, M2);
    const float N[3] = {0, 0, 1};
    qv::Weights w;
    qv::Layers t;
    using V = std::vector<std::pair<int, float>>;
    qv::reset_layers(t, B);
    qv::rank(d.s(), t, a, 5, N, w);
    qv::rank(d.s(), t, b, 8, N, w);  // same material, nearer: replaces, no push
    EXPECT_EQ(slots(t), (V{{b, 8}, {0, B}, {0, B}}));
    qv::rank(d.s(), t, c, 3, N, w);  // same material as the first layer, behind it
    EXPECT_EQ(slots(t), (V{{b, 8}, {0, B}, {0, B}}));
    qv::rank(d.s(), t, e, 4, N, w);
    qv::rank(d.s(), t, f, 6, N, w);  // material of the second layer: replaces it
    EXPECT_EQ(slots(t), (V{{b, 8}, {f, 6}, {0, B}}));
}

TEST(CylinderHit, WithoutRadiusItIsNotSeenEvenOnItsAxis) {
    // The axis runs along the row of pixel centres y = 40.5 and ends on one.
    DrawScene d{Header()};
    const float P1[3] = {20.5f, 40.5f, 0}, P2[3] = {60.5f, 40.5f, 0};
    int n = d.cylinder(P1, P2, 0, {1, 1, 1});
    qv::HitOut h;
    for (float x : {20.5f, 30.5f, 60.5f}) EXPECT_EQ(qv::cylinder_hit(d.s(), n, 0, x, 40.5f, -100, h), qv::Probe::skip);
}
