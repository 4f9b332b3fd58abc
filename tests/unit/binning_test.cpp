// Tile and shadow binning: the heap sort's order of ties, the tile counts,
// the list layout and its order, clamping at the image edges, and the list
// capacities at their exact limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include <random>

#include "draw_fixture.h"
#include "prepare/heap_sort.h"

using namespace qvtest;

namespace {

std::vector<int> tile_list(qv::RunState& st, int i, int j) {
    std::vector<int> v;
    const size_t q = st.lists.k(i, j);
    for (int k = st.bins.kstart[q]; k <= st.bins.kstop[q]; ++k) v.push_back(st.bins.kshort[static_cast<size_t>(k)]);
    return v;
}

std::vector<int> shadow_list(qv::RunState& st, int i, int j) {
    std::vector<int> v;
    const size_t q = qv::Lists::m(i, j);
    for (int k = st.bins.mstart[q]; k <= st.bins.mstop[q]; ++k) v.push_back(st.bins.mshort[static_cast<size_t>(k)]);
    return v;
}

int bin(DrawScene& d) {
    try {
        qv::tile_binning(d.s());
        if (d.s().header.shadow) qv::shadow_binning(d.s());
    } catch (const qv::Stop& s) {
        return s.status;
    }
    return 0;
}

}  // namespace

TEST(HeapSort, OrdersKeysAndKeepsItsOwnOrderOfTies) {
    // Three equal keys, sorted by hand through the sift steps: 2, 3, 1.
    float key[4] = {0, 1, 1, 1};
    int32_t index[4] = {};
    qv::hsortd(3, key, index);
    EXPECT_EQ(std::vector<int>(index + 1, index + 4), (std::vector<int>{2, 3, 1}));

    // n = 0 and n = 1 move nothing.
    int32_t one[2] = {0, 0};
    qv::hsortd(1, key, one);
    EXPECT_EQ(one[1], 1);
    qv::hsortd(0, key, one);

    // Many ties or few, odd and even lengths, negative keys with both zeros
    // and the infinities, and keys with a NaN among them: the result equals
    // the textbook sift steps run on the index itself.
    const float inf = std::numeric_limits<float>::infinity();
    for (int case_ = 0; case_ < 9; ++case_) {
        std::mt19937 rng(7 + case_);
        std::uniform_int_distribution<int> pick(0, case_ % 2 ? 20 : 100000);
        const int n = 4999 + case_ * 1001;
        std::vector<float> k(n + 1);
        for (auto& v : k) v = static_cast<float>(pick(rng));
        if (case_ >= 6) {
            const float odd[] = {-0.0f, 0.0f, -inf, inf, -1e-40f, 1e-40f, -3.5f};
            for (size_t i = 1; i < k.size(); ++i) {
                k[i] = (k[i] - 10) / 4;
                if (i % 5 == 0) k[i] = odd[i / 5 % 7];
            }
        }
        if (case_ == 8) k[static_cast<size_t>(n / 3)] = std::numeric_limits<float>::quiet_NaN();
        std::vector<int32_t> idx(n + 1), ref(n + 1);
        qv::hsortd(n, k.data(), idx.data());
        for (int i = 1; i <= n; ++i) ref[static_cast<size_t>(i)] = i;
        int l = n / 2 + 1, ir = n;
        while (l > 1) qv::hsiftd(n, k.data(), ref.data(), --l, ir);
        while (ir > 1) {
            std::swap(ref[1], ref[static_cast<size_t>(ir)]);
            qv::hsiftd(n, k.data(), ref.data(), l, --ir);
        }
        EXPECT_EQ(idx, ref) << n;
        if (case_ == 8) continue;  // no order with a NaN
        for (int i = 2; i <= n; ++i)
            ASSERT_LE(k[static_cast<size_t>(idx[static_cast<size_t>(i - 1)])], k[static_cast<size_t>(idx[static_cast<size_t>(i)])]);
    }
}

TEST(HeapSort, PastTheOldCapacityEqualKeysStayInObjectOrder) {
    // Keys with ties, both zeros and negative ones: sorted by key, equal keys
    // by index, the same for every thread count; at the old capacity or
    // below, the heap sort itself.
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> pick(-50, 50);
    const int n = 30000;
    std::vector<float> k(n + 1);
    for (int i = 1; i <= n; ++i) k[static_cast<size_t>(i)] = i % 7 == 0 ? -0.0f : static_cast<float>(pick(rng)) / 4;
    std::vector<int32_t> want(n + 1);
    for (int i = 1; i <= n; ++i) want[static_cast<size_t>(i)] = i;
    std::stable_sort(want.begin() + 1, want.end(),
                     [&](int32_t a, int32_t b) { return k[static_cast<size_t>(a)] < k[static_cast<size_t>(b)]; });
    for (int threads : {1, 3, 8}) {
        std::vector<int32_t> got(n + 1);
        qv::order_by_key(n, k.data(), got.data(), n - 1, threads);
        EXPECT_EQ(got, want) << threads;
    }
    std::vector<int32_t> heap(n + 1), got(n + 1);
    qv::hsortd(n, k.data(), heap.data());
    qv::order_by_key(n, k.data(), got.data(), n, 8);
    EXPECT_EQ(got, heap);
}

TEST(TileBinning, EmptySceneLaysOutEmptyLists) {
    DrawScene d{Header()};
    ASSERT_EQ(bin(d), 0);
    EXPECT_EQ(d.s().bins.knttot, 0);
    for (int j = 1; j <= 8; ++j)
        for (int i = 1; i <= 8; ++i) {
            EXPECT_EQ(d.s().bins.kstart[d.s().lists.k(i, j)], 1);
            EXPECT_EQ(d.s().bins.kstop[d.s().lists.k(i, j)], 0);
        }
}

long image_counts(qv::RunState& st) {
    long n = 0;
    for (int j = 1; j <= st.raster.nty; ++j)
        for (int i = 1; i <= st.raster.ntx; ++i) n += st.lists.kount[st.lists.k(i, j)];
    return n;
}

long shadow_counts(qv::RunState& st) {
    long n = 0;
    for (size_t k = 0; k < st.lists.sgrid.tiles(); ++k) n += st.lists.mount[k];
    return n;
}

// The count of the light view's tile (i, j), numbered from 1 at the light
// view's origin whatever the grid has grown to.
int32_t shadow_count(qv::RunState& st, int i, int j) {
    const qv::ShadowGrid& g = st.lists.sgrid;
    return st.lists.mount[g.at(i - g.i0 + 1, j - g.j0 + 1)];
}

TEST(TileBinning, CountsEveryObjectIntoTheTilesItReaches) {
    DrawScene d{Header()};
    d.sphere(40, 40, 0, 10, {1, 1, 1});                          // 30..50: columns and rows 2..4
    d.plane(0, 0, -50, {1, 1, 1});                               // every tile
    d.vertex_colours({1, 1, 1, 1, 1, 1, 1, 1, 1});               // none
    d.sphere(200, 64, 0, 10, {1, 1, 1});                         // right of the image
    d.triangle({2, 2, 5, 14, 2, 5, 2, 14, 12}, {1, 1, 1});       // tile (1, 1)
    d.sphere(64, 64, 0, 1, {1, 1, 1}, qv::TRANSP);               // 63..65: columns and rows 4..5
    ASSERT_EQ(bin(d), 0);
    qv::Lists& l = d.s().lists;
    EXPECT_EQ(image_counts(d.s()), 9 + 64 + 1 + 4);
    EXPECT_EQ(l.kount[l.k(1, 1)], 2);
    EXPECT_EQ(l.kount[l.k(2, 2)], 2);
    EXPECT_EQ(l.kount[l.k(4, 4)], 3);
    EXPECT_EQ(l.kount[l.k(5, 5)], 2);
    EXPECT_EQ(l.kount[l.k(8, 8)], 1);
    // Transparency stays as the input counted it.
    EXPECT_EQ(l.ktrans[l.k(4, 4)], 1);
    EXPECT_EQ(l.ktrans[l.k(3, 3)], 0);
    EXPECT_EQ(d.s().bins.knttot, image_counts(d.s()));
}

TEST(ShadowBinning, CountsSolidsIntoTheShadowTilesOfTheirLightView) {
    Header h;
    h.shadow = "T";
    DrawScene d{h};
    // Image places outside the picture; the light-view entries set by hand.
    // 16-pixel tiles: tile i holds x from 16 (i - 1) to 16 i, rounded down
    // below 0, so x = -150 lies in tile floor(-150 / 16 + 1) = -9.
    auto at = [&d](int n, float X, float Y, float R) {
        const qv::Sphere l(d.s().store.sdt(n));
        l.x() = X, l.y() = Y, l.z() = 0, l.r() = R;
    };
    const float c = 180.0f * 16;
    at(d.sphere(500, 500, 0, 1, {1, 1, 1}), c, c, 5);          // the corner of tiles 180..181
    at(d.sphere(500, 500, 0, 1, {1, 1, 1}), 5800, 0, 50);      // columns 360..366, rows -3..4
    at(d.sphere(500, 500, 0, 1, {1, 1, 1}), -100, 100, 50);    // columns -9..-3, rows 4..10
    d.plane(0, 0, 0, {1, 1, 1});                               // casts nothing
    ASSERT_EQ(bin(d), 0);
    // The grid grows from 360 x 360 to hold them all.
    const qv::ShadowGrid& g = d.s().lists.sgrid;
    EXPECT_TRUE(g.covers);
    EXPECT_EQ(g.i0, -9);
    EXPECT_EQ(g.ncol, 366 + 9 + 1);
    EXPECT_EQ(g.j0, -3);
    EXPECT_EQ(g.nrow, 360 + 3 + 1);
    EXPECT_EQ(shadow_counts(d.s()), 4 + 7 * 8 + 7 * 7);
    for (int j : {180, 181})
        for (int i : {180, 181}) EXPECT_EQ(shadow_count(d.s(), i, j), 1) << i << "," << j;
    for (int j = -3; j <= 4; ++j) EXPECT_EQ(shadow_count(d.s(), 366, j), 1) << j;
    EXPECT_EQ(shadow_count(d.s(), 366, 5), 0);
    EXPECT_EQ(shadow_count(d.s(), 359, 0), 0);
    for (int i = -9; i <= -3; ++i) EXPECT_EQ(shadow_count(d.s(), i, 10), 1) << i;
    EXPECT_EQ(shadow_count(d.s(), -2, 10), 0);
    EXPECT_EQ(shadow_count(d.s(), -9, 11), 0);
    EXPECT_EQ(d.s().bins.mnttot, shadow_counts(d.s()));
    EXPECT_EQ(image_counts(d.s()), 64);
}

TEST(ShadowBinning, GridStaysAsItStartsWhenEveryCasterLiesInIt) {
    // Extents from x = 0 up to the end of tile 360 (5760 pixels) keep the
    // 360 x 360 tiles; one pixel further left or right grows the grid.
    struct C {
        float xlo, xhi;
        int i0, ncol;
    } cases[] = {{0, 5759.5f, 1, 360}, {-0.5f, 100, 0, 361}, {5000, 5760.5f, 1, 361}, {-16.5f, 5776.5f, -1, 364}};
    for (const C& c : cases) {
        Header h;
        h.shadow = "T";
        DrawScene d{h};
        float* v = qv::Triangle(d.s().store.sdt(d.triangle({2, 2, 5, 14, 2, 5, 2, 14, 12}, {1, 1, 1}))).vertices();
        const float light[9] = {c.xlo, 100, 0, c.xhi, 100, 0, c.xlo, 200, 0};
        std::copy(light, light + 9, v);
        ASSERT_EQ(bin(d), 0);
        const qv::ShadowGrid& g = d.s().lists.sgrid;
        EXPECT_TRUE(g.covers) << c.xlo;
        EXPECT_EQ(g.i0, c.i0) << c.xlo;
        EXPECT_EQ(g.ncol, c.ncol) << c.xlo;
        EXPECT_EQ(g.j0, 1) << c.xlo;
        EXPECT_EQ(g.nrow, 360) << c.xlo;
    }
}

TEST(ShadowBinning, ACasterTooFarForAnyGridLeavesItAsItStarts) {
    // 10^8 pixels away lie millions of tiles: the grid cannot hold them,
    // keeps its 360 x 360 and clips the casters to it.
    Header h;
    h.shadow = "T";
    DrawScene d{h};
    const qv::Sphere l(d.s().store.sdt(d.sphere(500, 500, 0, 1, {1, 1, 1})));
    l.x() = 1.0e8f, l.y() = 100, l.z() = 0, l.r() = 1.0e8f - 100;  // x from 100: columns 7..
    ASSERT_EQ(bin(d), 0);
    const qv::ShadowGrid& g = d.s().lists.sgrid;
    EXPECT_FALSE(g.covers);
    EXPECT_TRUE(g.standard());
    EXPECT_EQ(shadow_counts(d.s()), 354 * 360);
}

TEST(TileBinning, CountsAndListsAreTheSameOnOneThreadAndOnSeveral) {
    // Spheres of eight sizes over grids of both views, counted by hand from
    // the tile rule (16-pixel tiles, all coordinates positive).  Equal sizes
    // give equal keys: the lists, filled as the sort goes on several
    // threads, hold the order of one pass.
    auto tile = [](float v) { return static_cast<int>(v / 16 + 1); };
    std::vector<std::vector<int32_t>> lists_of_one;
    for (const char* threads : {"1", "3", "8"}) {
        Header h;
        h.shadow = "T";
        h.source = "0 0 1";  // light view: the image view shifted by 2816 pixels
        DrawScene d{h, {"-threads", threads}};
        std::vector<long> want(64, 0), want_shadow(qv::NSXMAX * qv::NSYMAX, 0);
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> pos(20, 108);
        std::uniform_int_distribution<int> size(1, 8);
        for (int k = 0; k < 9000; ++k) {  // past two of the steps the sort reports its progress in
            const float x = pos(rng), y = pos(rng), r = 2.5f * static_cast<float>(size(rng));
            const int n = d.sphere(x, y, 0, r, {1, 1, 1});
            for (int j = tile(y - r); j <= std::min(8, tile(y + r)); ++j)
                for (int i = tile(x - r); i <= std::min(8, tile(x + r)); ++i) ++want[static_cast<size_t>((j - 1) * 8 + i - 1)];
            const qv::CSphere s(d.s().store.sdt(n));
            for (int j = tile(s.y() - r); j <= tile(s.y() + r); ++j)
                for (int i = tile(s.x() - r); i <= tile(s.x() + r); ++i) ++want_shadow[qv::Lists::m(i, j)];
        }
        ASSERT_EQ(bin(d), 0) << threads;
        for (int j = 1; j <= 8; ++j)
            for (int i = 1; i <= 8; ++i)
                ASSERT_EQ(d.s().lists.kount[d.s().lists.k(i, j)], want[static_cast<size_t>((j - 1) * 8 + i - 1)])
                    << threads << ": " << i << "," << j;
        for (size_t q = 0; q < want_shadow.size(); ++q) ASSERT_EQ(d.s().lists.mount[q], want_shadow[q]) << threads << ": " << q;

        const qv::Binning& b = d.s().bins;
        auto part = [](const qv::Grow<int32_t>& g, size_t n) { return std::vector<int32_t>(g.data(), g.data() + n); };
        const std::vector<std::vector<int32_t>> lists{
            part(b.kstart, 64), part(b.kstop, 64), part(b.kshort, static_cast<size_t>(b.knttot) + 1),
            part(b.mstart, want_shadow.size()), part(b.mstop, want_shadow.size()),
            part(b.mshort, static_cast<size_t>(b.mnttot) + 1)};
        if (lists_of_one.empty()) lists_of_one = lists;
        for (size_t k = 0; k < lists.size(); ++k) EXPECT_TRUE(lists[k] == lists_of_one[k]) << threads << ": array " << k;
    }
}

TEST(TileBinning, ListsOfManyEntriesAreTheSameOnOneThreadAndOnSeveral) {
    // Spheres that reach every tile: far more entries than objects, which
    // several threads fill after the sort rather than as it goes.
    std::vector<std::vector<int32_t>> lists_of_one;
    for (const char* threads : {"1", "8"}) {
        Header h;
        h.shadow = "T";
        h.source = "0 0 1";
        DrawScene d{h, {"-threads", threads}};
        std::mt19937 rng(9);
        std::uniform_real_distribution<float> pos(20, 108);
        std::uniform_int_distribution<int> size(1, 4);
        for (int k = 0; k < 2000; ++k) d.sphere(pos(rng), pos(rng), 0, 100.0f * static_cast<float>(size(rng)), {1, 1, 1});
        ASSERT_EQ(bin(d), 0) << threads;
        const qv::Binning& b = d.s().bins;
        ASSERT_GT(b.knttot, 4 * 2000 + 65536);
        auto part = [](const qv::Grow<int32_t>& g, size_t n) { return std::vector<int32_t>(g.data(), g.data() + n); };
        const std::vector<std::vector<int32_t>> lists{part(b.kshort, static_cast<size_t>(b.knttot) + 1),
                                                      part(b.mshort, static_cast<size_t>(b.mnttot) + 1)};
        if (lists_of_one.empty()) lists_of_one = lists;
        for (size_t k = 0; k < lists.size(); ++k) EXPECT_TRUE(lists[k] == lists_of_one[k]) << threads << ": array " << k;
    }
}

TEST(TileBinning, ListsAreNearestFirstWithPlanesAheadAndTiesInHeapOrder) {
    Header h;
    h.shadow = "T";
    h.source = "0 0 1";  // the light's view is the image view
    DrawScene d{h};
    int far = d.sphere(8, 8, -20, 4, {1, 1, 1});   // key -16
    int near = d.sphere(8, 8, 10, 4, {1, 1, 1});   // key 14
    int pl = d.plane(0, 0, -50, {1, 1, 1});        // key scale + 1
    d.vertex_colours({1, 1, 1, 1, 1, 1, 1, 1, 1});     // in no list
    int tri = d.triangle({2, 2, 5, 14, 2, 5, 2, 14, 12}, {1, 1, 1});  // key 12
    ASSERT_EQ(bin(d), 0);
    EXPECT_EQ(tile_list(d.s(), 1, 1), (std::vector<int>{pl, near, tri, far}));
    EXPECT_EQ(tile_list(d.s(), 2, 2), (std::vector<int>{pl}));
    EXPECT_EQ(d.s().bins.knttot, 64 + 3);
    // Lists lie end to end in tile order.
    EXPECT_EQ(d.s().bins.kstart[d.s().lists.k(2, 1)], 5);
    EXPECT_EQ(d.s().bins.kstart[d.s().lists.k(1, 2)], d.s().bins.kstop[d.s().lists.k(8, 1)] + 1);
    // The light's view: no plane, nearest to the light first.
    float L[3];
    d.light(8, 8, 0, L);
    int si = static_cast<int>(L[0] / 16 + 1), sj = static_cast<int>(L[1] / 16 + 1);
    EXPECT_EQ(shadow_list(d.s(), si, sj), (std::vector<int>{near, tri, far}));
}

TEST(TileBinning, EqualKeysComeInTheReverseOfTheSortedOrder) {
    DrawScene d{Header()};
    for (int k = 0; k < 3; ++k) d.sphere(40, 40, 0, 5, {1, 1, 1});
    ASSERT_EQ(bin(d), 0);
    EXPECT_EQ(tile_list(d.s(), 3, 3), (std::vector<int>{1, 3, 2}));
}

TEST(TileBinning, ExtentsAreClampedAndOutsideObjectsEnterNoList) {
    DrawScene d{Header()};
    int wide = d.sphere(-10, 64, 0, 40, {1, 1, 1});  // x -50..30: columns 1..2
    d.sphere(200, 64, 0, 10, {1, 1, 1});             // right of the image
    d.sphere(64, -30, 0, 10, {1, 1, 1});             // above it
    int edge = d.sphere(24, 100, 0, 8, {1, 1, 1});   // x 16..32: columns 2..3
    ASSERT_EQ(bin(d), 0);
    EXPECT_EQ(tile_list(d.s(), 1, 5), (std::vector<int>{wide}));
    EXPECT_EQ(tile_list(d.s(), 2, 4), (std::vector<int>{wide}));
    EXPECT_TRUE(tile_list(d.s(), 3, 4).empty());
    // y 24..104 reaches rows 2..7; the edge sphere rows 6..7.
    EXPECT_EQ(tile_list(d.s(), 2, 7), (std::vector<int>{wide, edge}));
    EXPECT_EQ(tile_list(d.s(), 3, 6), (std::vector<int>{edge}));
    EXPECT_EQ(d.s().bins.knttot, 2 * 6 + 2 * 2);
}

TEST(TileBinning, ShortListGrowsPastAMillionEntriesWithinTheCeiling) {
    // 15624 planes in all 64 tiles and one sphere per tile fill the first
    // 1 000 000 entries; one more sphere and ten planes lie past them (and
    // past the rest of the list's last page).  Under a ceiling that lets
    // nothing grow they stop the run instead.
    for (bool low : {false, true}) {
        DrawScene d{Header({}), {}};
        for (int k = 0; k < 15624; ++k) d.plane(0, 0, -10, {1, 1, 1});
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 8; ++i) d.sphere(16 * i + 8.0f, 16 * j + 8.0f, 0, 2, {1, 1, 1});
        const int extra = d.sphere(8, 8, 0, 2, {1, 1, 1});
        for (int k = 0; k < 10; ++k) d.plane(0, 0, -10, {1, 1, 1});
        if (low) d.s().ceiling.set_limit(d.s().ceiling.held());
        int status = bin(d);
        if (!low) {
            EXPECT_EQ(status, 0) << d.err.text;
            EXPECT_EQ(d.s().bins.knttot, 1000641);
            const std::vector<int> first = tile_list(d.s(), 1, 1);
            EXPECT_EQ(first.size(), 15636u);
            EXPECT_EQ(std::count(first.begin(), first.end(), extra), 1);
            EXPECT_EQ(tile_list(d.s(), 8, 8).size(), 15635u);
        } else {
            EXPECT_EQ(status, -1);
            EXPECT_EQ(d.last_err_line(), " ERROR >>>>>> short list overflow");
        }
    }
}

TEST(ShadowBinning, ShadowListGrowsPastAMillionEntriesWithinTheCeiling) {
    for (bool low : {false, true}) {
        Header h;
        h.shadow = "T";
        h.source = "0 0 1";
        DrawScene d{h};
        // Light view = image view shifted to the shadow centre; radius 192
        // around it reaches 25 x 25 shadow tiles: 1 000 000 entries, and a
        // small sphere and one more large one past them.
        for (int k = 0; k < 1600; ++k) d.sphere(64, 64, 0, 192, {1, 1, 1});
        const int extra = d.sphere(72, 72, 0, 1, {1, 1, 1});
        d.sphere(64, 64, 0, 192, {1, 1, 1});
        if (low) d.s().ceiling.set_limit(d.s().ceiling.held());
        int status = bin(d);
        if (!low) {
            EXPECT_EQ(status, 0) << d.err.text;
            EXPECT_EQ(d.s().bins.mnttot, 1000626);
            EXPECT_EQ(shadow_list(d.s(), 169, 193).size(), 1601u);
            EXPECT_TRUE(shadow_list(d.s(), 194, 193).empty());
            const std::vector<int> centre = shadow_list(d.s(), 181, 181);  // the small one's only tile, 2888 / 16 + 1
            EXPECT_EQ(centre.size(), 1602u);
            EXPECT_EQ(std::count(centre.begin(), centre.end(), extra), 1);
        } else {
            EXPECT_EQ(status, -1);
            EXPECT_EQ(d.last_err_line(), " ERROR >>>>>> shadow short list overflow");
        }
    }
}

TEST(ShadowBinning, PlanesOnlyGiveEmptyShadowLists) {
    Header h;
    h.shadow = "T";
    DrawScene d{h};
    d.plane(0, 0, 0, {1, 1, 1});
    ASSERT_EQ(bin(d), 0);
    EXPECT_EQ(d.s().bins.mnttot, 0);
    EXPECT_EQ(d.s().bins.mstart[qv::Lists::m(360, 360)], 1);
    EXPECT_EQ(d.s().bins.mstop[qv::Lists::m(360, 360)], 0);
}

TEST(TileBinning, VerboseReportsTheTotals) {
    Header h;
    h.shadow = "T";
    DrawScene d{h, {"-debug"}};
    d.sphere(64, 64, 0, 4, {1, 1, 1});
    ASSERT_EQ(bin(d), 0);
    EXPECT_NE(d.err.text.find("\n knttot= 4 MAXSHR= 1000000\n"), std::string::npos) << d.err.text;
    EXPECT_NE(d.err.text.find("\n mnttot= 4 MAXSSL= 1000000\n"), std::string::npos) << d.err.text;
}

TEST(Binning, ShadowListsLaidOutAheadReportAfterTheTilePass) {
    // A triangle in the picture's plane reaches all 64 tiles; the light
    // from +x sees it edge on, in one column of shadow tiles.  15 700 of
    // them need 1 004 800 tile entries, more than the 1 000 000 held, and
    // far fewer shadow entries: on several threads the shadow lists are
    // laid out beside the tile pass.  Their report comes after the tile
    // pass's, and none when the tile pass stops.
    Header h;
    h.shadow = "T";
    h.source = "1 0 0";
    for (bool low : {false, true}) {
        DrawScene d{h, {"-debug", "-threads", "4"}};
        for (int k = 0; k < 15700; ++k) d.triangle({-1, -1, 0, 300, -1, 0, -1, 300, 0}, {1, 1, 1});
        if (low) d.s().ceiling.set_limit(d.s().ceiling.held());
        int status = 0;
        try {
            qv::binning(d.s());
        } catch (const qv::Stop& s) {
            status = s.status;
        }
        const size_t tiles = d.err.text.find("\n knttot= 1004800 MAXSHR=");
        ASSERT_NE(tiles, std::string::npos) << d.err.text;
        const size_t shadows = d.err.text.find("\n mnttot=");
        if (!low) {
            EXPECT_EQ(status, 0) << d.err.text;
            ASSERT_NE(shadows, std::string::npos) << d.err.text;
            EXPECT_GT(shadows, tiles);
            const std::string line = d.err.text.substr(shadows + 1, d.err.text.find('\n', shadows + 1) - shadows - 1);
            EXPECT_NE(line.find(" MAXSSL= 1000000"), std::string::npos) << line;  // held from the start
        } else {
            EXPECT_EQ(status, -1);
            EXPECT_EQ(d.last_err_line(), " ERROR >>>>>> short list overflow");
            EXPECT_EQ(shadows, std::string::npos) << d.err.text;
        }
    }
}

TEST(TileBinning, CountsTooLargeForThirtyTwoBitsStillOverflow) {
    // Per-tile counts whose sum wraps in 32 bits (to a small value) must
    // not pass for a short list that fits.
    for (bool shadow : {false, true}) {
        Header h;
        h.shadow = shadow ? "T" : "F";
        DrawScene d{h};
        if (shadow) {
            d.s().lists.mount[qv::Lists::m(1, 1)] = 2147483647;
            d.s().lists.mount[qv::Lists::m(2, 1)] = 2;
        } else {
            d.s().lists.kount[d.s().lists.k(1, 1)] = 2147483647;
            d.s().lists.kount[d.s().lists.k(2, 1)] = 2;
        }
        EXPECT_EQ(bin(d), -1);
        EXPECT_EQ(d.last_err_line(), shadow ? " ERROR >>>>>> shadow short list overflow" : " ERROR >>>>>> short list overflow");
    }
}
