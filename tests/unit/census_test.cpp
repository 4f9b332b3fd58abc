// The tile-range rule at tile boundaries and at the edges of the grid, the
// counts that transparent_census adds, and the solids' extents.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "driver/run_state.h"
#include "scene/tile_counts.h"

using namespace qv;

namespace {

struct RangeCase {
    float xlo, xhi, ylo, yhi;
    bool reaches;
    TileRange r;
};

// Tiles of 16 x 16 pixels, a grid of 8 x 8.
const RangeCase cases[] = {
    {0, 32, 0, 15.9f, true, {1, 3, 1, 1}},           // xhi on a boundary reaches the tile beyond
    {0, 31.99f, 16, 16, true, {1, 2, 2, 2}},         // ylo and yhi on a boundary: row 2
    {-5, 20, -100, 3, true, {1, 2, 1, 1}},           // negative starts clamp to 1
    {-40, 0, 0, 0, true, {1, 1, 1, 1}},              // ends exactly at the left edge: tile 1
    {-40, -0.5f, 0, 10, false, {}},                  // left of the image
    {-40, -16, 0, 10, false, {}},                    // xhi/npx + 1 = 0
    {128, 200, 0, 10, false, {}},                    // starts right of the image
    {127.9f, 200, 0, 10, true, {8, 8, 1, 1}},        // runs past the right edge: clamped
    {10, 20, -30, -0.01f, false, {}},                // above
    {10, 20, 128, 300, false, {}},                   // below
    {10, 20, 100, 1e30f, true, {1, 2, 7, 8}},        // far past the bottom: clamped
    {NAN, 20, 10, 20, true, {1, 2, 1, 2}},           // a NaN start counts as far left
    {10, NAN, 10, 20, false, {}},                    // a NaN end reaches nothing
};

}  // namespace

TEST(TileRange, BoundariesEdgesAndClamping) {
    for (const RangeCase& c : cases) {
        TileRange r{};
        const bool got = tile_range(c.xlo, c.xhi, c.ylo, c.yhi, 16, 16, 8, 8, r);
        EXPECT_EQ(got, c.reaches) << c.xlo << " " << c.xhi << " " << c.ylo << " " << c.yhi;
        if (got && c.reaches) {
            EXPECT_EQ(r.ilo, c.r.ilo) << c.xlo << " " << c.xhi;
            EXPECT_EQ(r.ihi, c.r.ihi) << c.xlo << " " << c.xhi;
            EXPECT_EQ(r.jlo, c.r.jlo) << c.ylo << " " << c.yhi;
            EXPECT_EQ(r.jhi, c.r.jhi) << c.ylo << " " << c.yhi;
        }
    }
}

namespace {

struct Grid {
    StringSink out, err;
    std::unique_ptr<RunState> st{new RunState(out, err, nullptr)};
    Grid() {
        st->raster.ntx = st->raster.nty = 8;
        st->raster.npx = st->raster.npy = 16;
    }
    long kount_sum() const {
        long s = 0;
        for (int j = 1; j <= 8; ++j)
            for (int i = 1; i <= 8; ++i) s += st->lists.kount[st->lists.k(i, j)];
        return s;
    }
};

}  // namespace

TEST(Census, TransparentObjectsCountIntoEveryTileOfTheirRange) {
    Grid g;
    Lists& l = g.st->lists;
    transparent_census(g.st->raster, l, Extent{10, 40, 20, 33});  // columns 1..3, rows 2..3
    transparent_census(g.st->raster, l, Extent{30, 35, 30, 35});  // columns 2..3, rows 2..3
    long sum = 0;
    for (int j = 1; j <= 8; ++j)
        for (int i = 1; i <= 8; ++i) sum += l.ktrans[l.k(i, j)];
    EXPECT_EQ(sum, 6 + 4);
    EXPECT_EQ(l.ktrans[l.k(1, 2)], 1);
    EXPECT_EQ(l.ktrans[l.k(3, 3)], 2);
    EXPECT_EQ(l.ktrans[l.k(4, 2)], 0);
    EXPECT_EQ(l.ktrans[l.k(1, 1)], 0);
    // The counts of all objects are binning's.
    EXPECT_EQ(g.kount_sum(), 0);
}

TEST(Extent, SolidsFromTheirStoredEntries) {
    const float tri[9] = {5, 9, 0, 1, 20, 0, 7, 3, 0};
    const float cyl[8] = {10, 10, 0, 2, 30, 5, 0, 4};
    const float sph[4] = {50, 60, 0, 8};
    Extent e;
    ASSERT_TRUE(solid_extent(Kind::triangle, tri, e));
    EXPECT_EQ(e.xlo, 1);
    EXPECT_EQ(e.xhi, 7);
    EXPECT_EQ(e.ylo, 3);
    EXPECT_EQ(e.yhi, 20);
    ASSERT_TRUE(solid_extent(Kind::cylinder, cyl, e));
    EXPECT_EQ(e.xlo, 8);
    EXPECT_EQ(e.xhi, 34);
    EXPECT_EQ(e.ylo, 1);
    EXPECT_EQ(e.yhi, 12);
    ASSERT_TRUE(solid_extent(Kind::sphere, sph, e));
    EXPECT_EQ(e.xlo, 42);
    EXPECT_EQ(e.yhi, 68);
    EXPECT_FALSE(solid_extent(Kind::plane, sph, e));
    EXPECT_FALSE(solid_extent(Kind::normals, sph, e));
}
