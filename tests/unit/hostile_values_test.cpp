// Values that the readers accept but single precision cannot carry through
// the arithmetic: coordinates and radii of 1e30 and more, products that
// overflow, NaN made from infinities, extreme view matrices, an eye just
// beyond a vertex.  Such an object is not seen (the picture is the one
// without it, shadows included) or the run stops with its check; the
// sanitizer build also fails on any undefined conversion on the way.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "draw_fixture.h"
#include "inproc.h"
#include "prepare/binning.h"
#include "scene.h"

using namespace qvtest;

namespace {

// 32 x 32 pixels, shadows on, a background whose three output values
// differ: 256 sqrt(0.25, 0.5, 0.75) = 128, 181.02, 221.70.
Header small_header() {
    Header h;
    h.tiles = "4 4";
    h.pixels = "8 8";
    h.bkgnd = "0.25 0.5 0.75";
    h.shadow = "T";
    return h;
}

// Two spheres and a triangle that the light from the upper right shades
// and shadows.
const std::string control =
    "2\n0.1 0.1 0 0.15 1 0 0\n"
    "2\n0.3 -0.3 0.2 0.08 1 1 0\n"
    "1\n-0.45 0.4 -0.2 0 0.4 -0.2 -0.45 -0.1 -0.2 0 0 1\n";

bool same_picture(const InProc& a, const InProc& b) { return a.pic.rgb == b.pic.rgb; }

}  // namespace

TEST(HostileScene, ObjectsBeyondSinglePrecisionAreNotSeen) {
    const std::string head = small_header().str();
    const InProc base = run_inproc(head + control);
    ASSERT_EQ(base.status, 0) << base.err;
    ASSERT_EQ(base.pic.rgb.size(), 32u);
    // The corner is background, the middle is not.
    EXPECT_EQ(base.pic.at(0, 0, 0), 128);
    EXPECT_EQ(base.pic.at(0, 0, 1), 181);
    EXPECT_EQ(base.pic.at(0, 0, 2), 221);
    EXPECT_NE(base.pic.at(19, 13, 1), 181);

    const char* const hostile[] = {
        "2\n1e30 0 0 0.1 0 1 0\n",                               // centre far off the picture
        "2\n0 0 0 1e20 0 1 0\n",                                 // radius whose square overflows
        "2\n0 0 0 -0.3 0 1 0\n",                                 // negative radius
        "2\n0 0 0 0 0 1 0\n",                                    // no radius
        "2\n1e39 0 0 0.1 0 1 0\n",                               // infinite x: NaN y and z
        "2\n0 0 1e39 0.1 0 1 0\n",                               // infinitely near
        "3\n0 0 0 1e30 0.1 0 0 1e30 0 1 0\n",                    // cylinder of huge radius
        "3\n-3e38 0 0 0.1 3e38 0 0 0.1 0 1 0\n",                 // ends that overflow in pixels
        "5\n0 0 -1e30 0.1 0 0 1e30 0.1 0 1 0\n",                 // flat ends along the view, far apart
        "3\n-0.3 0 0 -0.1 0.3 0 0 0 0 1 0\n",                    // negative radius
        "1\n-3e38 -3e38 0 3e38 -3e38 0 0 3e38 0 0 1 0\n",        // vertices that overflow in pixels
        "1\n-0.3 -0.3 3e38 0.3 -0.3 -3e38 0 0.3 0 0 1 0\n",      // plane of inf - inf
        "6\n0 0 0 1e30 0 1e30 0 1e30 0 0 1 0\n",                 // plane coefficients not numbers
        "14\n0 0 0 1e30 0 1 0 1e30 1e30 1e30 0 0 0 0 0 0 -1e30\n",  // quadric of huge terms
        "14\n0 0 0 0.3 0 1 0 1e39 -1e39 1 0 0 0 0 0 0 -1\n",     // quadric of infinite terms
        "16\nTRANSLATION\n1e39 -1e39 0\n2\n0 0 0 0.2 0 1 0\n16\nTRANSLATION\n0 0 0\n",
    };
    for (const char* h : hostile) {
        SCOPED_TRACE(h);
        const InProc r = run_inproc(head + h + control);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(same_picture(r, base));
        // Behind the control objects too.
        const InProc after = run_inproc(head + control + h);
        EXPECT_EQ(after.status, 0) << after.err;
        EXPECT_TRUE(same_picture(after, base));
    }
}

TEST(HostileScene, AGlowTooFarToMeasureAddsNothing) {
    // A glow at x = 1e38: its x overflows in pixels, and with it the
    // distance.  It still dims the other light by its strength, exactly
    // like one far enough to add nothing visible (at 1e4 its falloff 1/q^2
    // is below 1e-8).
    const std::string head = small_header().str();
    const InProc near = run_inproc(head + "13\n1e4 0 0 1 0.5 0 5 1 1 1\n" + control);
    const InProc far = run_inproc(head + "13\n1e38 0 0 1 0.5 0 5 1 1 1\n" + control);
    ASSERT_EQ(near.status, 0) << near.err;
    EXPECT_EQ(far.status, 0) << far.err;
    EXPECT_TRUE(same_picture(near, far));
    EXPECT_FALSE(same_picture(near, run_inproc(head + control)));
}

TEST(HostileScene, AGlowOfNoSizeLightsNothing) {
    // Radius 0 gives every falloff 0, and -0 is taken the same way.  Found
    // by the fuzzer as -0 on a black sphere: inf * 0.  A negative radius
    // lights as its size does, never with a pole in 1/(1 + q) or 1/(1 + q)^2
    // or a light growing with distance in 1 - q.
    const std::string head = small_header().str();
    for (const char* kind : {"0", "1", "2", "3"}) {
        SCOPED_TRACE(kind);
        auto glow = [&](const char* radius) {
            return run_inproc(head + "13\n0 0 0.5 " + radius + " 0.6 " + kind + " 5 1 1 0\n" + control +
                              "2\n-0.2 0.3 0 0.1 0 0 0\n");
        };
        const InProc zero = glow("0");
        ASSERT_EQ(zero.status, 0) << zero.err;
        const InProc minus_zero = glow("-0");
        EXPECT_EQ(minus_zero.status, 0) << minus_zero.err;
        EXPECT_TRUE(same_picture(minus_zero, zero));
        // The nearest surface is about 0.36 from the glow: kind 3 of radius
        // 0.1 does not reach it, every other glow here lights it.
        const struct {
            const char* radius;
            bool short_of_it;
        } sizes[] = {{"0.1", kind[0] == '3'}, {"0.7", false}, {"1e39", false}};
        for (const auto& g : sizes) {
            const InProc plus = glow(g.radius);
            const InProc minus = glow((std::string("-") + g.radius).c_str());
            ASSERT_EQ(plus.status, 0) << plus.err;
            EXPECT_EQ(minus.status, 0) << minus.err;
            EXPECT_EQ(same_picture(plus, zero), g.short_of_it) << g.radius;
            EXPECT_TRUE(same_picture(minus, plus)) << g.radius;
        }
    }
}

TEST(HostileScene, HugeHighlightPowersSaturate) {
    // A glow's Phong power of -1e9 makes (1/r)^1e9 overflow; it saturates,
    // so a colour channel of 0 in the glow still adds exactly nothing:
    // green and blue are those of the same glow without a highlight.
    const std::string head = small_header().str();
    auto glow = [&](const char* power) {
        return run_inproc(head + "13\n0 0 2 1 0.5 2 " + power + " 1 0 0\n" + control);
    };
    const InProc plain = glow("0");
    const InProc huge = glow("-1e9");
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(huge.status, 0) << huge.err;
    ASSERT_EQ(huge.pic.rgb.size(), 32u);
    int brighter = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            EXPECT_EQ(huge.pic.at(x, y, 1), plain.pic.at(x, y, 1)) << x << " " << y;
            EXPECT_EQ(huge.pic.at(x, y, 2), plain.pic.at(x, y, 2)) << x << " " << y;
            EXPECT_GE(huge.pic.at(x, y, 0), plain.pic.at(x, y, 0)) << x << " " << y;
            if (huge.pic.at(x, y, 0) > plain.pic.at(x, y, 0)) ++brighter;
        }
    EXPECT_GT(brighter, 0);
}

TEST(HostileScene, ColoursBeyondSinglePrecisionGiveBlackWhereUnlit) {
    // SOLID and BACKFACE colours are not range-tested.  Lit only from +x
    // (no straight-on light, no ambient, no highlights), the left half of
    // a sphere of colour 1e39 gets no light and is as black as a sphere of
    // colour 0 there, also seen through a clear sphere in front of it.
    // Found by the fuzzer as a BACKFACE colour of 1e39 behind a clear
    // layer: inf * 0 where the light is 0.
    Header h = small_header();
    h.shadow = "F";
    h.iphong = "0";
    h.strait = "0";
    h.ambien = "0";
    h.speclr = "0";
    h.source = "1 0 0";
    auto scene = [&](const char* solid) {
        return run_inproc(h.str() + "8\n0 0 1 1 1 0 0 0 0 1\nSOLID " + solid +
                          "\n2\n0 0 0 0.4 1 1 1\n9\n"
                          "8\n0 0 1 1 1 0.5 0 0 0 0\n2\n-0.2 0 0.5 0.15 0 1 0\n9\n");
    };
    const InProc dark = scene("0 0 0");
    const InProc huge = scene("1e39 1e39 1e39");
    ASSERT_EQ(dark.status, 0) << dark.err;
    ASSERT_EQ(huge.status, 0) << huge.err;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 15; ++x)
            for (int c = 0; c < 3; ++c) EXPECT_EQ(huge.pic.at(x, y, c), dark.pic.at(x, y, c)) << x << " " << y;
    // The clear sphere shows there, on its own lit side.
    EXPECT_EQ(dark.pic.at(12, 16, 0), 0);
    EXPECT_GT(dark.pic.at(12, 16, 1), 0);
    // The lit half saturates.
    EXPECT_EQ(huge.pic.at(22, 16, 0), 255);
}

TEST(HostileScene, VertexClaritiesBeyondSinglePrecisionAreHeldFinite) {
    // Vertex transparency is not range-tested for spheres and cylinders.
    // An infinite clarity is taken like the largest finite one instead of
    // making cos(inf) an opacity that is not a number.  Found by the
    // fuzzer as a sphere's type 18 record of 1e39.
    const std::string head = small_header().str();
    for (const char* solid : {"2\n0.1 0.1 0 0.3 1 1 0\n", "3\n-0.3 0 0 0.2 0.3 0 0.1 0.2 1 1 0\n"}) {
        SCOPED_TRACE(solid);
        auto clear = [&](const char* v) { return run_inproc(head + control + solid + "18\n" + v + "\n"); };
        const InProc finite = clear("1e30 1e30 1e30");
        ASSERT_EQ(finite.status, 0) << finite.err;
        for (const char* v : {"1e39 1e39 1e39", "-1e39 -1e39 -1e39"}) {
            const InProc r = clear(v);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(same_picture(r, v[0] == '-' ? clear("-1e30 -1e30 -1e30") : finite)) << v;
        }
    }
}

TEST(HostileScene, ExtremeViewMatrices) {
    // Rotation entries of 1e30 with the divisor 1: the sphere at the origin
    // stays where it is with its own radius, everything else is thrown far
    // off the picture: the picture of that sphere alone.
    Header big = small_header();
    big.tmat[0] = "1e30 0 0 0";
    big.tmat[1] = "0 1e30 0 0";
    big.tmat[2] = "0 0 1e30 0";
    const std::string centre = "2\n0 0 0 0.2 1 0 0\n";
    const InProc alone = run_inproc(small_header().str() + centre);
    ASSERT_EQ(alone.status, 0) << alone.err;
    const InProc b = run_inproc(big.str() + centre + control);
    EXPECT_EQ(b.status, 0) << b.err;
    EXPECT_TRUE(same_picture(b, alone));

    // Entries of 1e-30: every point collapses onto the centre, where the
    // largest sphere hides the others.
    Header tiny = small_header();
    tiny.tmat[0] = "1e-30 0 0 0";
    tiny.tmat[1] = "0 1e-30 0 0";
    tiny.tmat[2] = "0 0 1e-30 0";
    const InProc t = run_inproc(tiny.str() + centre + control);
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_TRUE(same_picture(t, alone));

    // A divisor of 1e38 shrinks the scene to nothing, one of 1e-38 blows it
    // up beyond single precision: background only, either way.
    const InProc empty = run_inproc(small_header().str());
    for (const char* w : {"0 0 0 1e38", "0 0 0 1e-38"}) {
        Header h = small_header();
        h.tmat[3] = w;
        const InProc r = run_inproc(h.str() + control);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(same_picture(r, empty)) << w;
    }

    // A fourth column that gives w = 0 stops the run with its check.
    Header wz = small_header();
    wz.tmat[2] = "0 0 1 1";
    const InProc s = run_inproc(wz.str() + "2\n0 0 -1 0.1 1 0 0\n");
    EXPECT_EQ(s.status, -1);
    ASSERT_GE(s.lines().size(), 2u);
    EXPECT_EQ(s.lines()[s.lines().size() - 2], " ERROR >>>>>> infinite vector");
    EXPECT_EQ(s.lines().back(), " Input: (unnamed), line 21; sphere record");
}

TEST(HostileScene, EyeJustBeyondTheCentre) {
    // eyepos 2, centre at z 1.999: z/eyepos = 0.9995 > 0.999, so the factor
    // is 1000 and the radius 0.2 becomes 6400 pixels: the sphere fills the
    // picture, seen face on.  Face on, with strait = ambien = speclr = 0.25
    // (diffuse 0.5), source (1, -1, 1)/sqrt 3 after the flip, iphong 25:
    // red = ambien + strait diffuse + cl srcshare diffuse + kb strait speclr
    //     = 0.25 + 0.125 + 0.57735 0.75 0.5 + 0.6374 0.0625 = 0.6313 -> 203;
    // green = blue = 0.03984 -> 51 (kb = 0.8 sqrt(0.299) + 0.2).
    Header h = small_header();
    h.eyepos = "2";
    const InProc r = run_inproc(h.str() + "2\n0 0 1.999 0.2 1 0 0\n"
                                          // vertices just short of the eye and behind it
                                          "1\n-0.3 -0.3 1.9999 0.3 -0.3 1.998 0 0.3 5 0 1 0\n"
                                          "3\n0.3 0.3 1.99999 0.1 -0.3 0.3 -3 0.1 1 1 1\n");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.pic.rgb.size(), 32u);
    int red = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (r.pic.at(x, y, 0) == 203 && r.pic.at(x, y, 1) == 51 && r.pic.at(x, y, 2) == 51) ++red;
    // The triangle and the cylinder are far behind the sphere's surface.
    EXPECT_EQ(red, 32 * 32);
}

TEST(HostileScene, ColoursAtTheirLimits) {
    const std::string head = small_header().str();
    struct Case {
        const char* record;
        const char* error;  // null: accepted
    } cases[] = {
        {"2\n0 0 0 0.1 1 1 1\n", nullptr},
        {"2\n0 0 0 0.1 0 0 0\n", nullptr},
        {"2\n0 0 0 0.1 -0 0 0\n", nullptr},
        {"2\n0 0 0 0.1 1.0000001 1 1\n", "invalid sphere color"},  // the next float above 1
        {"2\n0 0 0 0.1 0 1e39 0\n", "invalid sphere color"},
        {"1\n0 0 0 1 0 0 0 1 0 0 0 -1e-45\n", "invalid triangle color"},  // the least denormal below 0
        {"3\n0 0 0 0.1 1 0 0 0.1 0 0 -1e39\n", "invalid cylinder color"},
        {"13\n0 0 0 1 1 0 0 1 1 1e39\n", "invalid glow light color"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        const InProc r = run_inproc(head + c.record);
        if (!c.error) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.pic.rgb.size(), 32u);
        } else {
            EXPECT_EQ(r.status, -1);
            ASSERT_GE(r.lines().size(), 2u);
            EXPECT_EQ(r.lines()[r.lines().size() - 2], std::string(" ERROR >>>>>> ") + c.error);
            EXPECT_EQ(r.lines().back().rfind(" Input: (unnamed), line 21; ", 0), 0u) << r.lines().back();
        }
    }
}

TEST(HostileBinning, KeysThatAreNotNumbersLeaveTheOrderIntact) {
    // Spheres of many depths in one tile with NaN depths among them: the
    // others still come out nearest first, the NaN ones last.
    DrawScene d{Header()};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<int> nans;
    for (int k = 0; k < 60; ++k) {
        if (k % 7 == 3)
            nans.push_back(d.sphere(20, 20, nan, 4, {1, 1, 1}));
        else
            d.sphere(20, 20, static_cast<float>((k * 37) % 61), 4, {1, 1, 1});
    }
    qv::tile_binning(d.s());
    const qv::Binning& b = d.s().bins;
    const size_t q = d.s().lists.k(2, 2);
    std::vector<float> keys;
    std::vector<int> tail;
    for (int k = b.kstart[q]; k <= b.kstop[q]; ++k) {
        const int n = b.kshort[static_cast<size_t>(k)];
        const float z = d.s().store.det(n)[2];
        if (std::isnan(z))
            tail.push_back(n);
        else {
            ASSERT_TRUE(tail.empty()) << "object " << n << " after a NaN key";
            keys.push_back(z);
        }
    }
    EXPECT_EQ(keys.size(), 60u - nans.size());
    EXPECT_EQ(tail.size(), nans.size());
    for (size_t k = 1; k < keys.size(); ++k) EXPECT_GE(keys[k - 1], keys[k]) << k;
}
