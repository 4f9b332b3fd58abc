// Triangles, spheres and cylinders as stored: image-space and light-view
// entries worked out from the transform rules, the tiles reached, the
// material's colour, the inner surfaces, planer on its own, and the
// light-view entries of every solid when the input ends.
#include <gtest/gtest.h>

#include "input/handlers.h"
#include "scene.h"
#include "scene_run.h"

using namespace qv;
using namespace qvtest;

namespace {

// 8 x 8 tiles of 16 pixels: scale 128, xcent = ycent = 64; y is flipped.
std::string scene(const std::string& records, Header h = Header()) { return h.str() + records; }

// Compares just the leading entries that want lists, so a shorter list leaves the rest of the
// record unchecked. Failure messages number entries from 1, while d is indexed from 0.
void expect_entries(const float* d, std::vector<float> want, const char* what) {
    for (size_t k = 0; k < want.size(); ++k) EXPECT_FLOAT_EQ(d[k], want[k]) << what << " entry " << k + 1;
}

// Sums the per-tile object counts over columns 1..ntx and rows 1..nty. An object that reaches
// several tiles counts once in each, so the result is tile entries, not objects.
long tiles_counted(RunState& st) {
    long n = 0;
    for (int j = 1; j <= st.raster.nty; ++j)
        for (int i = 1; i <= st.raster.ntx; ++i) n += st.lists.kount[st.lists.k(i, j)];
    return n;
}

}  // namespace

// area2 is twice the signed area in x and y. For the first case the edges are (2, 0) and (0, 3),
// giving 2 * 3 - 0 * 0 = 6; swapping two vertices flips its sign but leaves the plane alone.
// Points in line give zero area and an all-zero fit instead of a division by zero. The inputs are
// small integers, so exact equality holds.
TEST(Planer, PlaneThroughThreePointsAndDegenerateProjection) {
    const struct {
        const char* what;
        Vec3 p1, p2, p3;
        float area2, kx, ky, k0;
    } cases[] = {
        {"z = 2x - 3y + 5", {1, 1, 4}, {3, 1, 8}, {1, 4, -5}, 6, 2, -3, 5},
        {"the other winding", {1, 4, -5}, {3, 1, 8}, {1, 1, 4}, -6, 2, -3, 5},
        {"a line seen end on", {0, 0, 1}, {1, 1, 2}, {2, 2, 3}, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const PlaneFit f = planer(c.p1, c.p2, c.p3);
        EXPECT_EQ(f.area2, c.area2) << c.what;
        EXPECT_EQ(f.kx, c.kx) << c.what;
        EXPECT_EQ(f.ky, c.ky) << c.what;
        EXPECT_EQ(f.k0, c.k0) << c.what;
    }
}

TEST(Triangle, StoredInImageAndLightViewAndCounted) {
    Header h;
    h.shadow = "T";
    h.source = "0 0 1";  // the light's view is the image view moved to the shadow centre
    SceneRun s(scene("1\n0 0 0  0.25 0 0  0 0.25 0.5  1 0.5 0\n", h));
    ASSERT_EQ(s.status, 0) << s.err.text;
    ASSERT_EQ(s.store().nobj, 1);
    EXPECT_EQ(s.store().type[1], qv::Kind::triangle);
    // Vertex 3 is at x = 64 + 128 * 0, y = 64 - 128 * 0.25 = 32, z = 128 * 0.5 = 64. The plane is
    // z = -2y + 128, which gives 0 at y = 64 and 64 at y = 32. Twice the area is 32 * -32 = -1024,
    // negative because y is flipped. The last three entries are the colour.
    expect_entries(s.det(1), {64, 64, 0, 96, 64, 0, 64, 32, 64, 0, -2, 128, -1024, 1, 0.5f, 0}, "detail");
    // Both x and y move by 2816, from 64 to 2880. The slopes and the area stay, but the constant
    // becomes 2 * 2880 = 5760.
    expect_entries(s.sdt(1), {2880, 2880, 0, 2912, 2880, 0, 2880, 2848, 64, 0, -2, 5760, -1024}, "sdtail");
    EXPECT_EQ(s.store().ndet, 16);
    // Three entries fewer than the image record, because the light view carries no colour.
    EXPECT_EQ(s.store().mdet, 13);
    // x 64..96 and y 32..64 reach columns 5..7 and rows 3..5 (boundaries count).
    qv::binning_phase(*s.st);
    EXPECT_EQ(tiles_counted(*s.st), 9);
    EXPECT_EQ(s.st->lists.kount[s.st->lists.k(5, 3)], 1);
    EXPECT_EQ(s.st->lists.kount[s.st->lists.k(7, 5)], 1);
    // Light-view tiles follow the same rule: 2880 / 16 + 1 = 181 and 2912 / 16 + 1 = 183 for
    // columns, 2848 / 16 + 1 = 179 for the first row.
    EXPECT_EQ(s.st->lists.mount[Lists::m(181, 179)], 1);
    EXPECT_EQ(s.st->lists.mount[Lists::m(183, 181)], 1);
}

// With the eye at 2 and z = 1 the factor is 1 / (1 - 1/2) = 2, which scales position and radius
// alike: x = 64 + 128 * 0.25 * 2 = 128, radius 0.125 * 128 * 2 = 32. A last matrix element of 2
// halves everything, except for the isolated sphere, which ignores it and lands where the plain
// one does.
TEST(Sphere, TransformsWithPerspectiveScaleAndIsolation) {
    struct Case {
        const char* name;
        std::string eyepos, tmat44, records;
        std::vector<float> want;
    } cases[] = {
        {"plain", "0", "1", "2\n0.25 0.25 0.125 0.125 0 1 0\n", {96, 32, 16, 16, 0, 1, 0}},
        {"perspective", "2", "1", "2\n0.25 0.25 1 0.125 0 1 0\n", {128, 0, 256, 32, 0, 1, 0}},
        {"halved", "0", "2", "2\n0.5 0.5 0.25 0.25 0 1 0\n", {96, 32, 16, 16, 0, 1, 0}},
        {"isolated", "0", "2", "15\n2\n0.25 0.25 0.125 0.125 0 1 0\n", {96, 32, 16, 16, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        Header h;
        h.eyepos = c.eyepos;
        h.tmat[3] = "0 0 0 " + c.tmat44;
        SceneRun s(scene(c.records, h));
        ASSERT_EQ(s.status, 0) << c.name << s.err.text;
        ASSERT_EQ(s.store().nobj, 1) << c.name;
        expect_entries(s.det(1), c.want, c.name);
    }
}

TEST(Sphere, IsolatedObjectsStayOutOfTheSceneBox) {
    SceneRun s(scene("15\n2\n0.25 0.25 0.125 0.125 0 1 0\n9\n2\n0.5 0 0 0.1 0 1 0\n"));
    ASSERT_EQ(s.status, 0);
    // Both limits equal the second sphere's centre: the radius does not widen the box, and the
    // isolated sphere at 0.25 has left no trace.
    EXPECT_EQ(s.st->limits.xmin, 0.5f);
    EXPECT_EQ(s.st->limits.xmax, 0.5f);
    EXPECT_EQ(s.st->limits.zlo, 0.0f);   // the depth range takes both
    EXPECT_EQ(s.st->limits.zhi, 16.0f);
}

TEST(Sphere, IsolationTwoSpansTheWholeWideImage) {
    Header h;
    h.tiles = "16 8";  // 256 x 128: xcent 128, ycent 64, scale 128
    SceneRun s(scene("19\n2\n0.5 0.5 0 0.125 0 1 0\n", h), false, {"-invert"});
    ASSERT_EQ(s.status, 0) << s.err.text;
    // Here x is scaled by the full width, 128 + 0.5 * 256 = 256, so 0.5 reaches the right edge.
    // With -invert y grows the other way, 64 + 0.5 * 128 = 128. The radius keeps the scale of 128.
    expect_entries(s.det(1), {256, 128, 0, 16}, "mode 2");
}

TEST(Cylinder, EachEndHasItsOwnPerspectiveFactor) {
    Header h;
    h.eyepos = "4";
    h.shadow = "T";
    h.source = "0 0 1";
    SceneRun s(scene("3\n0 0 0 0.125 0.25 0 2 0.5 0 0 1\n", h));
    ASSERT_EQ(s.status, 0) << s.err.text;
    // End 2 at z = 2 has the factor 1 / (1 - 2/4) = 2; the second radius is not used.
    expect_entries(s.det(1), {64, 64, 0, 16, 128, 64, 512, 32, 0, 0, 1}, "detail");
    expect_entries(s.sdt(1), {2880, 2880, 0, 16, 2944, 2880, 512, 32}, "sdtail");
    EXPECT_EQ(s.store().flag[1] & FLATEND, 0);
    EXPECT_EQ(s.st->counters.ncylind, 1);
}

TEST(Cylinder, ZeroLengthRoundedOneIsASphereFlatOneStays) {
    SceneRun r(scene("3\n1 2 3 0.5 1 2 3 0.9 0 0 1\n"));
    ASSERT_EQ(r.store().nobj, 1);
    EXPECT_EQ(r.store().type[1], qv::Kind::sphere);
    // The pool advances by a sphere's 7 entries, so the next object must follow the converted
    // type, not the record's.
    EXPECT_EQ(r.store().ndet, 7);
    expect_entries(r.det(1), {192, -192, 384, 64, 0, 0, 1}, "sphere");
    EXPECT_EQ(r.st->counters.nsphere, 1);
    EXPECT_EQ(r.st->counters.ncylind, 0);

    SceneRun f(scene("5\n1 2 3 0.5 1 2 3 0.9 0 0 1\n"));
    ASSERT_EQ(f.store().nobj, 1);
    EXPECT_EQ(f.store().type[1], qv::Kind::cylinder);
    EXPECT_EQ(f.store().flag[1], FLATEND);
    EXPECT_EQ(f.st->counters.ncylind, 1);
}

TEST(InnerSurfaces, TransparentSphereAndFlatCylinderGetACopy) {
    const std::string mat = "8\n20 0.5 1 1 1 0.5 2 0 0 0\n";
    SceneRun s(scene(mat + "2\n0 0 0 0.1 1 0 0\n3\n0 0 0 0.1 0.2 0 0 0.1 1 0 0\n5\n0 0 0 0.1 0.2 0 0 0.1 1 0 0\n"));
    ASSERT_EQ(s.status, 0) << s.err.text;
    Store& st = s.store();
    ASSERT_EQ(st.nobj, 6);  // material, sphere, its copy, cylinder, flat cylinder, its copy
    // The material number sits above the low 16 flag bits; this is material 1.
    const int base = INMAT | TRANSP | (1 << 16);
    EXPECT_EQ(st.flag[2], base);
    EXPECT_EQ(st.flag[3], base | INSIDE);
    EXPECT_EQ(st.type[3], qv::Kind::sphere);
    EXPECT_EQ(st.flag[4], base);
    EXPECT_EQ(st.flag[5], base | FLATEND);
    EXPECT_EQ(st.flag[6], base | FLATEND | INSIDE);
    // The copy has its own 7 detail entries straight after the original's.
    EXPECT_EQ(st.list[3], st.list[2] + 7);
    EXPECT_EQ(s.st->counters.ninside, 2);
    // Inner copies count as transparent objects too: two spheres and three cylinders.
    EXPECT_EQ(s.st->counters.ntransp, 5);
    EXPECT_EQ(s.st->counters.nsphere, 2);
    EXPECT_EQ(s.st->counters.ncylind, 3);

    // Without option 2 only the flat-ended cylinder gets its far side.
    SceneRun o(scene("8\n20 0.5 1 1 1 0.5 0 0 0 0\n2\n0 0 0 0.1 1 0 0\n5\n0 0 0 0.1 0.2 0 0 0.1 1 0 0\n"));
    ASSERT_EQ(o.store().nobj, 4);
    EXPECT_EQ(o.store().type[3], qv::Kind::cylinder);
    EXPECT_EQ(o.store().flag[4] & (INSIDE | FLATEND), INSIDE | FLATEND);
    EXPECT_EQ(o.st->counters.ninside, 1);
}

TEST(Material, SolidColourReplacesTheRecordsAfterItsCheck) {
    SceneRun s(scene("8\n20 0.5 1 1 1 0 0 0 0 1\nSOLID 1 0 0\n1\n0 0 0 0.25 0 0 0 0.25 0 0 1 0\n9\n"
                       "1\n0 0 0 0.25 0 0 0 0.25 0 0 1 0\n"));
    ASSERT_EQ(s.status, 0) << s.err.text;
    EXPECT_EQ(s.store().flag[2], INMAT | (1 << 16));
    // A triangle's colour starts at offset 13, after nine coordinates and four plane entries.
    // Object 1 is the material itself.
    expect_entries(s.det(2) + 13, {1, 0, 0}, "in block");
    EXPECT_EQ(s.store().flag[3], 0);
    expect_entries(s.det(3) + 13, {0, 1, 0}, "after block");

    // The green of 1.2 would be replaced by the solid colour, yet it still stops the run, since
    // the record is checked first.
    SceneRun bad(scene("8\n20 0.5 1 1 1 0 0 0 0 1\nSOLID 1 0 0\n1\n0 0 0 0.25 0 0 0 0.25 0 0 1.2 0\n"));
    EXPECT_EQ(bad.status, -1);
    EXPECT_NE(bad.err.text.find(" ERROR >>>>>> invalid triangle color"), std::string::npos);
}

TEST(LightView, EntriesOfEverySolidAreInTheLightsViewWhenTheInputEnds) {
    // A light from (1, 1, 1): the light's view is a true rotation of the
    // image view.  Every solid's light-view points are those of its image
    // points (worked out from the image entries by the drawing's own rule),
    // triangles carry the plane of their light-view vertices, and one
    // thread or several give the same entries to the bit.
    Header h;
    h.shadow = "T";
    std::string records = "8\n20 0.5 1 1 1 0.5 2 0 0 0\n";  // inner copies of spheres and flat cylinders
    for (int k = 0; k < 60; ++k) {
        const std::string x = std::to_string(-0.4 + 0.013 * k), y = std::to_string(0.3 - 0.009 * k);
        records += "2\n" + x + " " + y + " 0.1 0.05 1 0 0\n";
        records += "5\n" + x + " 0 0 0.02 " + y + " 0.2 -0.1 0 0 1 0\n";
        records += "1\n" + x + " " + y + " 0  0.3 0 0.1  0 0.2 0.3  0 0 1\n";
        if (k % 10 == 0) records += "3\n" + x + " 0 0 0.03 " + x + " 0 0 0 0 0 1\n";  // no length: a sphere
        if (k % 20 == 0) records += "14\n" + x + " 0 0 0.1 1 1 1 1 1 1 0 0 0 0 0 0 -0.01\n";
    }
    SceneRun one(scene(records, h), false, {"-threads", "1"});
    SceneRun four(scene(records, h), false, {"-threads", "4"});
    ASSERT_EQ(one.status, 0) << one.err.text;
    ASSERT_EQ(four.status, 0) << four.err.text;
    const Store& s = one.store();
    ASSERT_EQ(s.nobj, four.store().nobj);
    ASSERT_EQ(s.mdet, four.store().mdet);
    for (int k = 0; k < s.mdet; ++k)
        ASSERT_EQ(s.sdtail[static_cast<size_t>(k)], four.store().sdtail[static_cast<size_t>(k)]) << "entry " << k;

    const Matrices& m = one.st->matrices;
    // Applies light_view to an image point and compares with the stored one. The tolerance is
    // needed because coordinates in the thousands carry float rounding.
    auto same_point = [&m](const float* image, const float* light, int n) {
        float want[3];
        light_view(m, image[0], image[1], image[2], want);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(light[c], want[c], 0.01f) << "object " << n << " coordinate " << c;
    };
    int seen[3] = {0, 0, 0};
    for (int n = 1; n <= s.nobj; ++n) {
        const float *d = s.det(n), *l = s.sdt(n);
        switch (s.type[n]) {
            case Kind::sphere:
                same_point(d, l, n);
                ++seen[0];
                break;
            case Kind::cylinder:
                same_point(d, l, n);
                // The second end follows the first end's x, y, z and radius.
                same_point(d + 4, l + 4, n);
                ++seen[1];
                break;
            case Kind::triangle: {
                for (int v = 0; v < 3; ++v) same_point(d + 3 * v, l + 3 * v, n);
                // Exact comparison works because planer is rerun on the very floats that were
                // stored.
                const PlaneFit f = planer(to_vec3(l), to_vec3(l + 3), to_vec3(l + 6));
                EXPECT_EQ(l[9], f.kx) << n;
                EXPECT_EQ(l[10], f.ky) << n;
                EXPECT_EQ(l[11], f.k0) << n;
                EXPECT_EQ(l[12], f.area2) << n;
                ++seen[2];
                break;
            }
            case Kind::quadric:
                same_point(d, l, n);
                break;
            default:
                break;
        }
    }
    // The six zero-length cylinders were turned into spheres and so gained copies as well, making
    // 132. These totals also keep the loop from passing without having checked anything.
    EXPECT_EQ(seen[0], 60 * 2 + 6 * 2);  // with their inner copies
    EXPECT_EQ(seen[1], 60 * 2);
    EXPECT_EQ(seen[2], 60);
}
