// What the end of input leaves for the drawing: the ambient share raised
// by the strongest glow light, the fog limits, and the ribbon and surface
// marks on the triangles that carry them.
#include <gtest/gtest.h>

#include "prepare/fog.h"
#include "scene.h"
#include "scene_run.h"

using namespace qv;
using namespace qvtest;

TEST(EndOfInput, StrongestGlowRaisesTheAmbientShare) {
    Header h;
    h.ambien = "0.4";
    h.speclr = "0.2";
    SceneRun s(h.str() + "13\n0 0 0 0.3 0.2 0 10 1 1 1\n13\n0 0 0 0.3 0.5 2.7 -3.9 1 1 1\n", true);
    ASSERT_EQ(s.status, 0) << s.err.text;
    EXPECT_FLOAT_EQ(s.st->header.ambien, 0.6f);
    EXPECT_EQ(s.st->mat.glowobj[2], 2);
    // Option and power are stored as whole numbers.
    EXPECT_EQ(s.det(2)[5], 2);
    EXPECT_EQ(s.det(2)[6], -3);

    SceneRun none(Header().str(), true);
    EXPECT_EQ(none.st->header.ambien, 0.25f);
}

TEST(EndOfInput, FogLimitsInImageDepth) {
    const std::string pair = "2\n0 0 0.25 0.1 1 1 1\n2\n0 0 -0.5 0.1 1 1 1\n";
    SceneRun a(Header().str() + "16\nFOG\n" + pair, true);
    EXPECT_EQ(a.st->fog.fogtype, 0);
    EXPECT_EQ(a.st->fog.fogbackz, -64);
    EXPECT_EQ(a.st->fog.fogfrontz, 32);
    EXPECT_FLOAT_EQ(foggy(a.st->fog, 48), 0.25f);  // 0.5 * 48 / 96

    SceneRun b(Header().str() + "16\nFRONTCLIP 0.5\n16\nFOG 1 0.5 0.5 0.25\n" + pair, true);
    EXPECT_EQ(b.st->fog.fogtype, 1);
    EXPECT_EQ(b.st->fog.fogbackz, -64.5f);  // half of -129
    EXPECT_EQ(b.st->fog.fogfrontz, 32);      // half of the front limit 64
    EXPECT_EQ(b.st->fog.fogden, 0.25f);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(b.st->fog.fogrgb[c], 0);

    SceneRun off(Header().str() + pair, true);
    EXPECT_EQ(off.st->fog.fogtype, -1);
    EXPECT_EQ(foggy(off.st->fog, 10), 0);
}

TEST(EndOfInput, MarksRibbonAndSurfaceTriangles) {
    const std::string records =
        "1\n0 0 0  0.1 0 0  0 0.1 0  1 1 1\n"
        "1\n0.1 0 0  0.1 0.1 0  0 0.1 0  1 1 1\n"
        "1\n0 0.1 0  0.1 0.1 0  0 0.2 0  1 1 1\n"
        "7\n0 0 1 0 0 1 0 0 1\n"
        // coordinates of vertex 1 may match different vertices of the neighbour
        "1\n0.1 0.1 0.5  0.2 0.2 0.7  0.3 0.4 0.6  1 1 1\n"
        "1\n0.3 0.2 0.7  0.5 0.4 0.6  0.2 0.2 0.6  1 1 1\n"
        "1\n0.3 0.2 0.6  0.2 0.4 0.6  0 0 0  1 1 1\n";
    SceneRun s(Header().str() + records, true);
    ASSERT_EQ(s.status, 0) << s.err.text;
    const Store& st = s.store();
    EXPECT_EQ(st.flag[1], 0);        // first object: never a ribbon
    EXPECT_EQ(st.flag[2], RIBBON);
    EXPECT_EQ(st.flag[3], SURFACE);  // its normals follow it
    EXPECT_EQ(st.flag[5], 0);        // the normals record before it is no triangle
    EXPECT_EQ(st.flag[6], RIBBON);
    EXPECT_EQ(st.flag[7], 0);        // last object
}
