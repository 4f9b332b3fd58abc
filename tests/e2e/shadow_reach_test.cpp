// Shadows wherever the picture reaches: the light's grid of shadow tiles
// grows with the scene, so a poster and a scene far in front of the centre
// plane keep the shadows of the plain picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <array>
#include <string>
#include <vector>

#include "drawn_png.h"
#include "harness.h"
#include "png_decode.h"
#include "scene.h"

using namespace qvtest;

namespace {

std::string spheres(const std::vector<std::array<float, 7>>& s) {
    std::string t;
    char line[200];
    for (const auto& v : s) {
        std::snprintf(line, sizeof line, "2\n%g %g %g %g %g %g %g\n", v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
        t += line;
    }
    return t;
}

// A row of large spheres alternately far behind and far in front of the
// centre plane, each with a small one above it casting a shadow on it.
std::string deep_row() {
    std::vector<std::array<float, 7>> s;
    for (int k = 0; k < 9; ++k) {
        const float t = -0.4f + 0.1f * static_cast<float>(k), z = k % 2 ? 0.5f : -0.5f;
        s.push_back({t, t, z, 0.08f, 1, 1, 1});
        s.push_back({t + 0.06f, t - 0.06f, z + 0.12f, 0.03f, 1, 0.5f, 0.5f});
    }
    return spheres(s);
}


}  // namespace

TEST(ShadowReach, APosterHasTheShadowsOfTheSmallerPicture) {
    // Drawn at 9000 x 9000 the light's view of this scene runs past 360
    // tiles of 32 pixels.  Reduced 4 x 4, the poster must match the
    // 1500 x 1500 picture except along edges (of objects and of shadows),
    // where the sampling differs.
    Header h;
    h.shadow = "T";
    h.scheme = "4";
    const std::string scene = h.str() + deep_row();
    Result big = run_qvdraw({scene, {"-png", "-size", "6000x6000"}});
    Result small = run_qvdraw({scene, {"-png", "-size", "1500x1500"}});
    ASSERT_EQ(big.status, 0) << big.err;
    ASSERT_EQ(small.status, 0) << small.err;
    EXPECT_TRUE(lacks_text(big, "Possible shadow error"));
    const DecodedPng b = decode_png(big.out), s = decode_png(small.out);
    ASSERT_TRUE(b.ok && s.ok);
    ASSERT_EQ(b.width, 6000);
    ASSERT_EQ(s.width, 1500);
    long off = 0, shaded = 0;
    for (int y = 1; y + 1 < 1500; ++y)
        for (int x = 1; x + 1 < 1500; ++x) {
            // An edge pixel: a neighbour differs by more than 24 levels.
            bool edge = false;
            for (int dy = -1; dy <= 1 && !edge; ++dy)
                for (int dx = -1; dx <= 1 && !edge; ++dx)
                    for (int c = 0; c < 3; ++c)
                        if (std::abs(level(s, x + dx, y + dy, c) - level(s, x, y, c)) > 24) edge = true;
            if (edge) continue;
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int k = 0; k < 16; ++k) sum += level(b, 4 * x + k % 4, 4 * y + k / 4, c);
                if (std::abs(sum / 16 - level(s, x, y, c)) > 12) {
                    ++off;
                    break;
                }
            }
            shaded += level(s, x, y, 0) > 0;
        }
    EXPECT_GT(shaded, 50000);
    EXPECT_LT(off, 50) << "of " << shaded;
}

TEST(ShadowReach, SpheresFarInFrontOfTheCentrePlaneDrawAsAtIt) {
    // Without perspective a shift along the view leaves the picture as it
    // was: the light's view moves by 40 x 512 pixels and still holds the
    // shadow of the small sphere on the large one.
    Header h;
    h.shadow = "T";
    h.tiles = "32 32";
    auto scene = [&h](float z) {
        return h.str() + spheres({{0, 0, z, 0.3f, 1, 1, 1}, {0.15f, 0.15f, z + 0.4f, 0.1f, 1, 0.5f, 0.5f}});
    };
    Result at = run_qvdraw({scene(0), {"-png"}});
    Result before = run_qvdraw({scene(40), {"-png"}});
    Header lit = h;
    lit.shadow = "F";
    Result plain = run_qvdraw({lit.str() + spheres({{0, 0, 0, 0.3f, 1, 1, 1}, {0.15f, 0.15f, 0.4f, 0.1f, 1, 0.5f, 0.5f}}),
                               {"-png"}});
    ASSERT_EQ(at.status, 0) << at.err;
    ASSERT_EQ(before.status, 0) << before.err;
    EXPECT_TRUE(lacks_text(before, "Possible shadow error"));
    const DecodedPng a = decode_png(at.out), f = decode_png(before.out), p = decode_png(plain.out);
    ASSERT_TRUE(a.ok && f.ok && p.ok);
    long differ = 0, shadow = 0;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            differ += level(a, x, y, 1) != level(f, x, y, 1);
            shadow += level(a, x, y, 1) + 8 < level(p, x, y, 1);
        }
    EXPECT_GT(shadow, 2000);  // the shadow is there at all
    EXPECT_LT(differ, 20);
}
