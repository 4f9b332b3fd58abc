// The object store's capacities at their boundaries, checked before
// anything is written, and what allocate, commit and reject leave behind.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "driver/run_state.h"
#include "input/store_ops.h"
#include "stop_status.h"

using namespace qv;

namespace {

struct Fixture {
    StringSink out, err;
    std::unique_ptr<RunState> st{new RunState(out, err, nullptr)};
    int stop(const std::function<void()>& f) { return qvtest::stop_status(f); }
};

}  // namespace

// The store's arrays start at the old capacities and grow past them; a
// ceiling that lets nothing grow stops the run at them, before anything of
// the new object is written.
TEST(Allocate, DetailPoolGrowsPastItsStartOrStopsAtTheCeiling) {
    Fixture fx;
    Store& s = fx.st->store;
    s.ndet = MAXDET - 16;  // room for exactly one triangle
    EXPECT_EQ(fx.stop([&] { allocate(*fx.st, Kind::triangle); }), 0);
    commit(*fx.st, Kind::triangle);
    EXPECT_EQ(s.ndet, MAXDET);
    EXPECT_EQ(s.detail.size(), static_cast<size_t>(MAXDET));
    // Each triangle needs 16 entries more (4 bytes each).  The pool takes
    // first the rest of its last page (8 000 000 bytes in 1954 pages of
    // 4096), then what it needs rounded up to a multiple of the power of two
    // between a sixty-fourth and a thirty-second of it, 256 KiB at least:
    // 8 003 648 bytes to 31 * 2^18, 8 126 528 to 32 * 2^18, 20 000 064 to
    // 39 * 2^19.
    const struct {
        int ndet;
        size_t size;
    } steps[] = {{MAXDET, 8003584 / 4},
                 {8003584 / 4, (31u << 18) / 4},
                 {(31 << 18) / 4, (32u << 18) / 4},
                 {5000000, (39u << 19) / 4}};
    int n = 1;
    for (const auto& step : steps) {
        s.ndet = step.ndet;
        EXPECT_EQ(fx.stop([&] { n = allocate(*fx.st, Kind::triangle); }), 0) << step.ndet;
        EXPECT_EQ(s.detail.size(), step.size) << step.ndet;
        s.det(n)[15] = 1;  // the new entries are there to write
        commit(*fx.st, Kind::triangle);
    }

    // A ceiling at what the arrays hold: the pool stays as it is (but for
    // the rest of its last page).
    Fixture low;
    low.st->ceiling.set_limit(low.st->ceiling.held());
    low.st->store.ndet = MAXDET - 16;
    EXPECT_EQ(low.stop([&] { allocate(*low.st, Kind::triangle); }), 0);
    commit(*low.st, Kind::triangle);
    low.st->store.ndet = MAXDET + 4096;
    EXPECT_EQ(low.stop([&] { allocate(*low.st, Kind::triangle); }), -1);
    EXPECT_EQ(low.err.text, " ERROR >>>>>> too many object details\n");
    EXPECT_EQ(low.st->store.nobj, 1);
}

TEST(Allocate, ShadowPoolOnlyWithShadows) {
    Fixture fx;
    fx.st->ceiling.set_limit(fx.st->ceiling.held());
    fx.st->store.mdet = MAXSDT + 4096;
    EXPECT_EQ(fx.stop([&] { allocate(*fx.st, Kind::triangle); }), 0);  // shadows off: the pool is not used
    fx.st->header.shadow = true;
    EXPECT_EQ(fx.stop([&] { allocate(*fx.st, Kind::triangle); }), -1);
    EXPECT_EQ(fx.err.text, " ERROR >>>>>> too many shadow object details\n");
    EXPECT_EQ(fx.st->store.nobj, 1);
}

TEST(Allocate, ObjectCountGrowsPastItsStartOrStopsAtTheCeiling) {
    for (bool low : {false, true}) {
        Fixture fx;
        if (low) fx.st->ceiling.set_limit(fx.st->ceiling.held());
        Store& s = fx.st->store;
        s.nobj = MAXOBJ - 1;
        EXPECT_EQ(fx.stop([&] { allocate(*fx.st, Kind::sphere); }), 0);
        EXPECT_EQ(s.nobj, MAXOBJ);
        EXPECT_EQ(s.object_capacity(), static_cast<size_t>(MAXOBJ));
        if (low) s.nobj = 2 * MAXOBJ;  // past the rest of the last page too
        const int before = s.nobj;
        EXPECT_EQ(fx.stop([&] { allocate(*fx.st, Kind::sphere); }), low ? -1 : 0);
        if (low) {
            EXPECT_EQ(fx.err.text, " ERROR >>>>>> too many objects\n");
            EXPECT_EQ(s.nobj, before);
        } else {
            EXPECT_EQ(s.nobj, MAXOBJ + 1);
            EXPECT_EQ(s.type[MAXOBJ + 1], Kind::sphere);
            // The rest of the last page of 275 001 entries of 4 bytes (269
            // pages of 4096 bytes); past it, 275 457 entries rounded up to
            // a multiple of 2^18 bytes (the least step), 5 * 2^18.
            EXPECT_EQ(s.object_capacity(), 269u * 4096 / 4 - 1);
            s.nobj = 269 * 4096 / 4 - 1;
            EXPECT_EQ(fx.stop([&] { allocate(*fx.st, Kind::sphere); }), 0);
            EXPECT_EQ(s.object_capacity(), (5u << 18) / 4 - 1);
            EXPECT_EQ(s.type[static_cast<size_t>(s.nobj)], Kind::sphere);
        }
    }
}

TEST(Allocate, MaterialNumberCommitAndReject) {
    Fixture fx;
    RunState& st = *fx.st;
    st.header.shadow = true;
    st.mat.matopen = 1;
    st.counters.nmat = 3;
    st.lists.curtrans = 1;
    const int n = allocate(st, Kind::sphere);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(st.store.flag[1], 3 * 65536);
    EXPECT_EQ(st.store.type[1], qv::Kind::sphere);
    EXPECT_EQ(st.lists.curtrans, 0);
    commit(st, Kind::sphere);
    EXPECT_EQ(st.store.ndet, 7);
    EXPECT_EQ(st.store.mdet, 4);
    allocate(st, Kind::cylinder, INSIDE + FLATEND);
    EXPECT_EQ(st.store.list[2], 7);
    EXPECT_EQ(st.store.mist[2], 4);
    EXPECT_EQ(st.store.flag[2], INSIDE + FLATEND + 3 * 65536);
    reject(st, true);
    EXPECT_EQ(st.store.nobj, 1);
    EXPECT_EQ(st.store.flag[2], 0);
    EXPECT_EQ(st.counters.nzclip, 1);
    allocate(st, Kind::normals);
    reject(st, false);
    EXPECT_EQ(st.counters.nzclip, 1);
    EXPECT_EQ(st.store.ndet, 7);
}

TEST(MaterialStep, FlagsColourAndTransparencyMarker) {
    Fixture fx;
    RunState& st = *fx.st;
    float rgb[3] = {0.1f, 0.2f, 0.3f};
    allocate(st, Kind::sphere);
    material_step(st, 1, rgb);  // no block open: nothing
    EXPECT_EQ(st.store.flag[1], 0);
    EXPECT_EQ(rgb[0], 0.1f);

    Materials& m = st.mat;
    m.matopen = 1;
    m.matclar = 0.0001f;
    m.matopt = 1;
    m.matcut = 1;
    m.matsolid = 1;
    m.solidrgb[0] = 1;
    m.solidrgb[1] = m.solidrgb[2] = 0;
    st.counters.nmat = 1;
    const int n = allocate(st, Kind::sphere);
    material_step(st, n, rgb);
    EXPECT_EQ(st.store.flag[n], INMAT | TRANSP | TRANSOPT1 | MATCLIP | 65536);
    EXPECT_EQ(st.lists.curtrans, 1);
    EXPECT_EQ(st.counters.ntransp, 1);
    EXPECT_EQ(rgb[0], 1);
    EXPECT_EQ(rgb[2], 0);

    m.matclar = 0;
    m.matopt = 1.5f;
    const int k = allocate(st, Kind::sphere);
    material_step(st, k, rgb);
    EXPECT_EQ(st.store.flag[k], INMAT | MATCLIP | 65536);
    EXPECT_EQ(st.lists.curtrans, 0);
}
