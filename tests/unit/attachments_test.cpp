// Planes and the attachment records: the facing test's branches, normals
// carried into the view, the marks on the parent, vertex colours on a
// sphere, and records dropped with a clipped parent.
#include <gtest/gtest.h>

#include "input/handlers.h"
#include "scene.h"
#include "scene_run.h"

using namespace qv;
using namespace qvtest;

namespace {

std::string scene(const std::string& records, Header h = Header()) { return h.str() + records; }
const std::string tri = "1\n0 0 0 0.25 0 0 0 0.25 0 1 1 1\n";

}  // namespace

TEST(Facing, AllFrontAllBackAndMixedSigns) {
    struct Case {
        float z[3];
        bool away, hidden;
        float after[3];
    } cases[] = {
        {{0.1f, 0, 0.2f}, false, false, {0.1f, 0, 0.2f}},              // all >= 0: as they are
        {{-0.1f, 0, -0.2f}, true, false, {-0.1f, 0, -0.2f}},           // all <= 0: faces away
        {{0.3f, 0.2f, -0.1f}, false, false, {0.3f, 0.2f, 0}},          // sum > 0, none below -0.25
        {{-0.375f, -0.125f, 0.5f}, false, true, {0, 0, 0.5f}},         // sum exactly 0: second branch
        {{0.5f, 0.1f, -0.3f}, false, true, {0.5f, 0.1f, 0}},           // sum > 0, one below -0.25
        {{-0.5f, -0.4f, 0.3f}, true, true, {-0.5f, -0.4f, 0}},         // sum < 0, one above 0.25
        {{-0.2f, -0.1f, 0.2f}, true, false, {-0.2f, -0.1f, 0}},        // sum < 0, none above 0.25
    };
    for (const Case& c : cases) {
        float z[3] = {c.z[0], c.z[1], c.z[2]};
        const Facing f = facing(z);
        EXPECT_EQ(f.away, c.away) << c.z[0] << " " << c.z[1] << " " << c.z[2];
        EXPECT_EQ(f.hidden, c.hidden) << c.z[0] << " " << c.z[1] << " " << c.z[2];
        for (int k = 0; k < 3; ++k) EXPECT_EQ(z[k], c.after[k]) << c.z[0] << " " << c.z[1] << " " << c.z[2];
    }
}

TEST(Plane, StoredFromItsImagePointsAndCountedEverywhere) {
    Header h;
    h.shadow = "T";
    SceneRun s(scene("6\n0 0 0 1 0 0 0 1 0.5 1 1 1\n", h));
    ASSERT_EQ(s.status, 0) << s.err.text;
    // Image points (64,64,0), (192,64,0), (64,-64,64): z = -0.5 y + 32.
    const float* d = s.det(1);
    EXPECT_EQ(d[0], 0);
    EXPECT_EQ(d[1], -0.5f);
    EXPECT_EQ(d[2], 32);
    EXPECT_EQ(d[3], -16384);
    EXPECT_EQ(s.store().ndet, 7);
    EXPECT_EQ(s.store().mdet, 1);  // reserved, never written
    qv::binning_phase(*s.st);
    for (int j = 1; j <= 8; ++j)
        for (int i = 1; i <= 8; ++i) EXPECT_EQ(s.st->lists.kount[s.st->lists.k(i, j)], 1);
    long shadow_tiles = 0;
    for (int k = 0; k < NSXMAX * NSYMAX; ++k) shadow_tiles += s.st->lists.mount[static_cast<size_t>(k)];
    EXPECT_EQ(shadow_tiles, 0);
    EXPECT_EQ(s.st->counters.nplane, 1);
}

TEST(Normals, CarriedByTheViewAndThePostRotation) {
    // The post-rotation as read, rows 0 1 0 / -1 0 0 / 0 0 1, is stored
    // flipped: rows 0 -1 0 / 1 0 0 / 0 0 1.
    SceneRun s(scene("16\nROTATION\n0 1 0 -1 0 0 0 0 1\n" + tri + "7\n1 0 0 0 1 0 0 2 1\n"));
    ASSERT_EQ(s.status, 0) << s.err.text;
    ASSERT_EQ(s.store().type[2], qv::Kind::normals);
    const float* d = s.det(2);
    // (1,0,0) -> view (1,0,0) -> (0,1,0); (0,1,0) -> (0,-1,0) -> (1,0,0); (0,2,1) -> (0,-2,1) -> (2,0,1).
    const float want[9] = {0, 1, 0, 1, 0, 0, 2, 0, 1};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(d[k], want[k]) << k;
    EXPECT_EQ(s.store().flag[1], 0);
    EXPECT_EQ(s.store().flag[2], 0);
}

TEST(Normals, FacingAwayMarksTheTriangleInsideOrHidden) {
    const std::string away = "7\n0 0 -0.5 0 0 -0.4 0 0 0.3\n";  // sum < 0 with 0.3 > 0.25
    SceneRun s(scene(tri + away));
    ASSERT_EQ(s.status, 0) << s.err.text;
    EXPECT_EQ(s.store().flag[1], INSIDE);
    EXPECT_EQ(s.store().flag[2], HIDDEN);  // the record's own flag, exactly
    EXPECT_EQ(s.det(2)[8], 0);
    EXPECT_EQ(s.st->counters.ninside, 1);

    Header h4;
    h4.inmode = "4";
    SceneRun m4(scene(tri + away, h4));
    EXPECT_EQ(m4.store().flag[1], HIDDEN);
    EXPECT_EQ(m4.st->counters.nhidden, 1);
    EXPECT_EQ(m4.st->counters.ninside, 0);

    // With a colour and a transparency record between them the mark still
    // goes to the triangle.
    SceneRun between(scene(tri + "17\n1 0 0 0 1 0 0 0 1\n18\n0.5 0.5 0.5\n" + away));
    ASSERT_EQ(between.status, 0) << between.err.text;
    EXPECT_EQ(between.store().flag[1], VCOLOR | TRANSP | VTRANSP | INSIDE);
    EXPECT_EQ(between.store().flag[2], 0);
    EXPECT_EQ(between.store().flag[3], 0);
    EXPECT_EQ(between.store().flag[4], HIDDEN);
}

TEST(VertexColours, ASphereTakesTheFirstColourAndTheRecordHoldsNoEntries) {
    SceneRun s(scene("2\n0 0 0 0.1 1 1 1\n17\n0.5 0.25 0 1 1 1 1 1 1\n2\n0 0 0 0.1 1 1 1\n"));
    ASSERT_EQ(s.status, 0) << s.err.text;
    Store& st = s.store();
    ASSERT_EQ(st.nobj, 3);
    EXPECT_EQ(st.type[2], qv::Kind::vertex_colours);
    EXPECT_EQ(s.det(1)[4], 0.5f);
    EXPECT_EQ(s.det(1)[5], 0.25f);
    EXPECT_EQ(s.det(1)[6], 0.0f);
    EXPECT_EQ(st.list[2], 7);
    EXPECT_EQ(st.list[3], 7);  // the record took nothing
    EXPECT_EQ(st.ndet, 14);
    EXPECT_EQ(st.flag[1], 0);
}

TEST(VertexTransparency, MarksTheParentAndCountsItOnce) {
    SceneRun s(scene("8\n20 0.5 1 1 1 0.5 0 0 0 0\n" + tri + "18\n0.1 0.2 0.3\n9\n" + tri + "18\n0.1 0.2 0.3\n"));
    ASSERT_EQ(s.status, 0) << s.err.text;
    EXPECT_EQ(s.st->counters.nvtrans, 2);
    EXPECT_EQ(s.st->counters.ntransp, 2);  // the first triangle was transparent already
    EXPECT_EQ(s.store().flag[2] & (TRANSP | VTRANSP), TRANSP | VTRANSP);
    EXPECT_EQ(s.store().flag[4], TRANSP | VTRANSP);
    EXPECT_EQ(s.det(5)[2], 0.3f);
    // A triangle made transparent here was counted as opaque into its tiles.
    EXPECT_EQ(s.st->lists.ktrans[s.st->lists.k(5, 5)], 1);
}

TEST(Attachments, DroppedWithTheirClippedParent) {
    SceneRun s(scene("16\nFRONTCLIP 0.5\n1\n0 0 1 0.25 0 1 0 0.25 1 1 1 1\n7\n0 0 1 0 0 1 0 0 1\n"
                       "17\n1 0 0 0 1 0 0 0 1\n18\n0.5 0.5 0.5\n2\n0 0 0 0.1 1 1 1\n"));
    ASSERT_EQ(s.status, 0) << s.err.text;
    ASSERT_EQ(s.store().nobj, 1);
    EXPECT_EQ(s.store().type[1], qv::Kind::sphere);
    EXPECT_EQ(s.store().ndet, 7);
    EXPECT_EQ(s.st->counters.nzclip, 1);
    EXPECT_EQ(s.st->counters.nvtrans, 0);
}
