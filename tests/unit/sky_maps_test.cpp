// The ambient occlusion's sky maps against what they are: each texel holds
// the highest surface, seen along its view, over its centre.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <string>

#include "draw/ambient_occlusion.h"
#include "scene/views.h"
#include "scene.h"
#include "scene_run.h"

namespace {

TEST(SkyMaps, EachTexelHoldsTheHighestSphereOverItsCentre) {
    // Spheres of many sizes, overlapping, some at the scene's edge: a
    // texel that a sphere's disc holds, at its rim or in its middle, and
    // in rows that do or do not fill four texels at a time, gets the top
    // of the highest one; a texel that none holds keeps nothing.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> at(-0.9f, 0.9f), size(0.01f, 0.3f);
    std::string text = qvtest::default_header();
    auto number = [](float v) { return std::to_string(v); };
    for (int k = 0; k < 60; ++k)
        text += "2\n" + number(at(rng)) + " " + number(at(rng)) + " " + number(at(rng)) + " " + number(size(rng)) +
                " 1 1 1\n";
    qvtest::SceneRun run(text, true, {"-ao", "6"});
    ASSERT_EQ(run.status, 0) << run.err.text;
    const qv::Store& s = run.store();
    ASSERT_EQ(s.nobj, 60);
    qv::SkyMaps m;
    qv::build_sky(*run.st, 1, m);
    ASSERT_TRUE(m.ok());
    ASSERT_EQ(m.views.size(), 6u);

    long covered = 0;
    for (const qv::SkyView& v : m.views) {
        const float* map = m.depth.data() + v.at;
        for (int j = 0; j < m.side; ++j) {
            const float Y = v.y0 + (static_cast<float>(j) + 0.5f) * v.texel;
            for (int i = 0; i < m.side; ++i) {
                const float X = v.x0 + (static_cast<float>(i) + 0.5f) * v.texel;
                float top = -FLT_MAX;
                for (int n = 1; n <= s.nobj; ++n) {
                    const qv::CSphere b(s.det(n));
                    const float q[3] = {b.centre()[0] - m.ox, b.centre()[1] - m.oy, b.centre()[2]};
                    float w[3];
                    for (int r = 0; r < 3; ++r) w[r] = v.rot[r][0] * q[0] + v.rot[r][1] * q[1] + v.rot[r][2] * q[2];
                    const float dx = X - w[0], dy = Y - w[1], d2 = dx * dx + dy * dy, rr = b.r() * b.r();
                    if (d2 < rr) top = std::max(top, w[2] + std::sqrt(rr - d2));
                }
                covered += top > -FLT_MAX;
                ASSERT_EQ(map[static_cast<size_t>(j) * m.side + i], top) << "texel " << i << ", " << j;
            }
        }
    }
    EXPECT_GT(covered, 6L * m.side * m.side / 20);  // the spheres fill a good part of every map
}

}  // namespace
