// Material records as stored: defaults for out-of-range highlight values,
// the option lines (SOLID, BACKFACE, FRONTCLIP, BACKCLIP), the number of
// option lines, and a block's own clipping.
#include <gtest/gtest.h>

#include "scene.h"
#include "scene_run.h"

using namespace qv;
using namespace qvtest;

namespace {

std::string scene(const std::string& records, Header h = Header()) { return h.str() + records; }

}  // namespace

TEST(Material, EntriesDefaultsAndOptionLines) {
    // iphong 25 and speclr 0.25 come from the header; value 10 = 3.9 reads three lines.
    SceneRun s(scene("8\n-1 1.5 -1 0.5 1 0.25 1 7 8 3.9\n"
                       "  BACKFACE 0 0.5 1 -3 2\n"
                       "FRONTCLIP 2.5\n"
                       "BACKCLIP,-0.5\n"
                       "2\n0 0 0 0.1 1 1 1\n"));
    ASSERT_EQ(s.status, 0) << s.err.text;
    const float* d = s.det(1);
    const float want[17] = {25, 0.25f, -1, 0.5f, 1, 0.25f, 1, 7, 8, 0, 0, 0.5f, 1, 25, 0.25f, 320, -64};
    for (int k = 0; k < 17; ++k)
        if (k != 9) {
            EXPECT_EQ(d[k], want[k]) << "entry " << k + 1;
        }
    EXPECT_EQ(s.store().flag[1], INSIDE);
    EXPECT_EQ(s.store().type[2], qv::Kind::sphere);  // the third line was an option, the record after it a sphere
    EXPECT_EQ(s.store().flag[2], INMAT | TRANSP | TRANSOPT1 | MATCLIP | (1 << 16));
    EXPECT_EQ(s.st->mat.matobj[1], 1);
    EXPECT_EQ(s.st->counters.nmat, 1);
}

TEST(Material, BackfacePowerIsTruncatedAndIncompleteOptionsWriteNothing) {
    SceneRun s(scene("8\n20 0.5 1 1 1 0 0 0 0 2\nBACKFACE 0.2 0.3 0.4 7.9 0.5\nFRONTCLIP\n"));
    ASSERT_EQ(s.status, 0) << s.err.text;
    EXPECT_EQ(s.det(1)[13], 7);
    EXPECT_EQ(s.det(1)[14], 0.5f);
    EXPECT_EQ(s.det(1)[15], 1.0e37f);  // the global limit stays
    EXPECT_EQ(s.st->mat.matcut, 1);
    EXPECT_NE(s.err.text.find("Unrecognized or incomplete MATERIAL option FRONTCLIP"), std::string::npos);
}

TEST(Material, OwnClippingRejectsTrianglesNotSpheres) {
    // FRONTCLIP 0.25 puts the block's front limit at z = 32.
    const std::string block = "8\n20 0.5 1 1 1 0 0 0 0 1\nFRONTCLIP 0.25\n";
    SceneRun s(scene(block + "1\n0 0 0.5 0.25 0 0.5 0 0.25 0.5 1 1 1\n2\n0 0 0.5 0.1 1 1 1\n"
                               "1\n0 0 0.5 0.25 0 0 0 0.25 0.5 1 1 1\n"));
    ASSERT_EQ(s.status, 0) << s.err.text;
    EXPECT_EQ(s.st->counters.nzclip, 1);
    ASSERT_EQ(s.store().nobj, 3);
    EXPECT_EQ(s.store().type[2], qv::Kind::sphere);
    EXPECT_EQ(s.store().type[3], qv::Kind::triangle);
    EXPECT_EQ(s.store().flag[3] & MATCLIP, MATCLIP);
}

TEST(Material, SecondRecordReplacesTheOpenOneAndNumberingGoesOn) {
    const std::string m = "8\n20 0.5 1 1 1 0 0 0 0 0\n";
    SceneRun s(scene(m + m + "2\n0 0 0 0.1 1 1 1\n9\n" + m + "2\n0 0 0 0.1 1 1 1\n"));
    ASSERT_EQ(s.status, 0) << s.err.text;
    EXPECT_EQ(material_of(s.store().flag[2]), 1);  // the second material was stored inside the first block
    EXPECT_EQ(material_of(s.store().flag[3]), 2);
    EXPECT_EQ(material_of(s.store().flag[5]), 3);
    EXPECT_EQ(s.st->mat.matobj[3], 4);
}

TEST(Material, CutShortByTheEndOfAFileOpensNoBlock) {
    // The input ends among the option lines: the object stays, its entries
    // are not committed.
    SceneRun cut(scene("8\n20 0.5 1 1 1 0.5 0 0 0 2\nSOLID 1 0 0\n"));
    ASSERT_EQ(cut.status, 0) << cut.err.text;
    EXPECT_EQ(cut.store().nobj, 1);
    EXPECT_EQ(cut.store().ndet, 0);
    EXPECT_EQ(cut.st->mat.matopen, 0);
    EXPECT_EQ(cut.st->counters.nmat, 0);
}
