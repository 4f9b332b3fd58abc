// Ambient occlusion (-ao N): the open share of the sky scales the ambient
// term alone, matches the form factor of a sphere over a floor, darkens a
// contact, and is the same picture on any number of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "drawn_png.h"
#include "harness.h"
#include "png_decode.h"
#include "scene.h"

using namespace qvtest;

namespace {

// Only the ambient share: a picture level is 255 sqrt(V) on a white surface.
Header ambient_only() {
    Header h;
    h.tiles = "32 32";  // 512 x 512
    h.strait = "0";
    h.ambien = "1";
    h.speclr = "0";
    return h;
}

// A floor of two triangles across the picture at z = 0, seen from above,
// and a sphere of radius 0.1 resting on it at the centre.
const char* const floor_and_sphere =
    "1\n-0.5 -0.5 0 0.5 -0.5 0 0.5 0.5 0 1 1 1\n"
    "1\n-0.5 -0.5 0 0.5 0.5 0 -0.5 0.5 0 1 1 1\n"
    "2\n0 0 0.1 0.1 1 1 1\n";


}  // namespace

TEST(AmbientOcclusion, FloorBesideASphereSeesTheSpheresFormFactor) {
    // The sphere (r = 51.2 pixels) seen from a floor point at d from its
    // foot: centre at distance D = sqrt(d^2 + r^2), at angle cos = r / D to
    // the floor's normal, so V = 1 - (r / D)^2 cos = 1 - (r / D)^3.
    const std::string scene = ambient_only().str() + floor_and_sphere;
    const DecodedPng plain = drawn_png(scene, {}), ao = drawn_png(scene, {"-ao", "64"});
    ASSERT_TRUE(plain.ok && ao.ok);
    const float r = 51.2f;
    const int dx[4] = {1, 0, -1, 0}, dy[4] = {0, 1, 0, -1};
    for (int a = 0; a < 4; ++a) {
        float last = 0;
        for (float k : {1.5f, 2.0f, 3.0f}) {
            const int x = static_cast<int>(256 + k * r * static_cast<float>(dx[a]));
            const int y = static_cast<int>(256 + k * r * static_cast<float>(dy[a]));
            const float ratio = static_cast<float>(level(ao, x, y)) / static_cast<float>(level(plain, x, y));
            const float V = ratio * ratio, D = std::sqrt(k * k + 1);
            EXPECT_NEAR(V, 1 - 1 / (D * D * D), 0.04f) << "at " << k << " r, direction " << a;
            EXPECT_GT(V, last) << "at " << k << " r, direction " << a;
            last = V;
        }
    }
    // Open sky: the top of the sphere and the floor far from it keep their
    // plain level within one.
    const int open[3][2] = {{256, 256}, {12, 12}, {500, 40}};
    for (const auto& p : open) EXPECT_NEAR(level(ao, p[0], p[1]), level(plain, p[0], p[1]), 1) << p[0] << "," << p[1];
}

TEST(AmbientOcclusion, QuadricsOccludeAsTheSurfacesTheyDescribe) {
    // Over the floor, ambient share only, -ao 64; V at floor points in the
    // four directions about the occluder's foot, from the form factors:
    //  - a sphere of radius 0.1 (51.2 pixels), written with its centre
    //    0.05 off the record's through the linear terms: 1 - (r / D)^3 at
    //    d = k r from its foot, D = sqrt(d^2 + r^2);
    //  - a thin disc (an ellipsoid of half-axes 0.2, 0.2, 0.01) 0.1 above
    //    the floor, seen from a point e off its axis: the factor of a
    //    parallel disc, F = (1 - (h^2 + e^2 - a^2) / sqrt((h^2 + e^2 +
    //    a^2)^2 - 4 e^2 a^2)) / 2, and V = 1 - F.
    struct Case {
        const char* name;
        const char* record;
        float cx;  // the foot, in pixels across
        float d[3];  // floor points: distances from the foot in pixels
        float V[3];
    };
    auto sphere_v = [](float k) { const float D = std::sqrt(k * k + 1); return 1 - 1 / (D * D * D); };
    auto disc_v = [](float e) {
        const float a = 0.2f, h = 0.1f, s = h * h + e * e + a * a;
        return 1 - 0.5f * (1 - (h * h + e * e - a * a) / std::sqrt(s * s - 4 * e * e * a * a));
    };
    const Case cases[] = {
        {"offset sphere", "14\n0 0 0.1 0.2 1 1 1 1 1 1 0 0 0 -0.05 0 0 -0.0075\n", 256 + 25.6f,
         {1.5f * 51.2f, 2 * 51.2f, 3 * 51.2f}, {sphere_v(1.5f), sphere_v(2), sphere_v(3)}},
        {"thin disc", "14\n0 0 0.1 0.25 1 1 1 25 25 10000 0 0 0 0 0 0 -1\n", 256,
         {0.25f * 512, 0.3f * 512, 0.4f * 512}, {disc_v(0.25f), disc_v(0.3f), disc_v(0.4f)}},
    };
    const char* const floor_only =
        "1\n-0.5 -0.5 0 0.5 -0.5 0 0.5 0.5 0 1 1 1\n"
        "1\n-0.5 -0.5 0 0.5 0.5 0 -0.5 0.5 0 1 1 1\n";
    for (const Case& c : cases) {
        const std::string scene = ambient_only().str() + floor_only + c.record;
        const DecodedPng plain = drawn_png(scene, {}), ao = drawn_png(scene, {"-ao", "64"});
        ASSERT_TRUE(plain.ok && ao.ok) << c.name;
        const int dx[4] = {1, 0, -1, 0}, dy[4] = {0, 1, 0, -1};
        for (int a = 0; a < 4; ++a)
            for (int k = 0; k < 3; ++k) {
                const int x = std::min(511, static_cast<int>(c.cx + c.d[k] * static_cast<float>(dx[a])));
                const int y = std::min(511, static_cast<int>(256 + c.d[k] * static_cast<float>(dy[a])));
                const float ratio = static_cast<float>(level(ao, x, y)) / static_cast<float>(level(plain, x, y));
                EXPECT_NEAR(ratio * ratio, c.V[k], 0.04f) << c.name << " at " << c.d[k] << ", direction " << a;
            }
    }
}

TEST(AmbientOcclusion, TouchingSpheresAreDarkerAtTheContact) {
    // Two spheres side by side touching at the centre: a point of the left
    // one close to the contact sees the right one over much of its sky;
    // the mirror point on its outer side sees open sky.
    const std::string scene = ambient_only().str() + "2\n-0.15 0 0 0.15 1 1 1\n2\n0.15 0 0 0.15 1 1 1\n";
    const DecodedPng plain = drawn_png(scene, {}), ao = drawn_png(scene, {"-ao", "64"});
    ASSERT_TRUE(plain.ok && ao.ok);
    const int inner = 256 - 12, outer = 256 - 2 * 77 + 12;  // 12 pixels in from the contact and from the rim
    const float vin = std::pow(static_cast<float>(level(ao, inner, 256)) / static_cast<float>(level(plain, inner, 256)), 2.0f);
    const float vout = std::pow(static_cast<float>(level(ao, outer, 256)) / static_cast<float>(level(plain, outer, 256)), 2.0f);
    EXPECT_GT(vout, 0.97f);
    EXPECT_LT(vin, vout - 0.2f);
    // The surfaces' plain colour is one level: the difference is the occlusion.
    EXPECT_EQ(level(plain, inner, 256), level(plain, outer, 256));
}

TEST(AmbientOcclusion, TheSamePictureOnOneThreadAndOnMany) {
    Header h = ambient_only();
    h.shadow = "T";
    h.strait = "0.3";
    h.ambien = "0.5";
    h.scheme = "4";
    std::string scene = h.str() + floor_and_sphere;
    for (int k = 0; k < 40; ++k) {
        char line[120];
        std::snprintf(line, sizeof line, "2\n%g %g %g %g 1 0.8 0.6\n", -0.4 + 0.02 * k, 0.3 * std::sin(k), 0.05 + 0.01 * (k % 7), 0.04);
        scene += line;
    }
    scene += "3\n-0.3 -0.3 0.05 0.02 0.3 0.3 0.25 0.02 0.5 0.5 1\n";
    const std::string one = run_qvdraw({scene, {"-png", "-ao", "16", "-threads", "1"}}).out;
    const std::string many = run_qvdraw({scene, {"-png", "-ao", "16", "-threads", "9"}}).out;
    const std::string plain = run_qvdraw({scene, {"-png"}}).out;
    ASSERT_FALSE(one.empty());
    EXPECT_TRUE(one == many);
    EXPECT_FALSE(one == plain);
}

TEST(AmbientOcclusion, OnlyTheAmbientTermIsScaled) {
    // Without ambient light the occlusion has nothing to take away.
    Header h = ambient_only();
    h.ambien = "0";
    h.strait = "0.8";
    const std::string scene = h.str() + floor_and_sphere;
    const std::string plain = run_qvdraw({scene, {"-png"}}).out;
    EXPECT_TRUE(run_qvdraw({scene, {"-png", "-ao", "64"}}).out == plain);
}
