// Pictures by value: pixels of small scenes placed by hand, against the
// lighting formulas worked out in double precision in the tests (one
// output level of slack for the single-precision rounding).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "draw/candidates.h"
#include "draw/lighting.h"
#include "draw/shadow_test.h"
#include "draw_fixture.h"

using namespace qvtest;

namespace {

// The header's lighting: strait, ambien, speclr 0.25 each, iphong 25.
struct Light {
    double strait = 0.25, ambien = 0.25, speclr = 0.25, diffuse = 0.5;
    int iphong = 25;
    double src[3] = {0, 0, 1};  // image space (y down)
    double phongcut() const { return iphong ? std::pow(0.1, 9.0 / iphong) : 0; }

    // Lit and shadowed colour without a material, unit normal n, opacity o.
    void plain(const double n[3], const double col[3], double lit[3], double shad[3], double o = 1) const {
        const double nz = n[2];
        const double d1 = nz * strait * diffuse;
        const double s1 = 2 * nz * nz - 1;
        double spec1 = s1 >= phongcut() && iphong ? std::pow(s1, iphong) * strait * speclr : 0;
        const double cl = src[0] * n[0] + src[1] * n[1] + src[2] * n[2];
        double d2 = 0, spec2 = 0;
        if (cl > 0) {
            d2 = cl * (1 - strait) * diffuse;
            const double s2 = 2 * cl * nz - src[2];
            spec2 = s2 >= phongcut() && iphong ? std::pow(s2, iphong) * (1 - strait) * speclr : 0;
        }
        const double k = 0.8 * std::sqrt(0.299 * col[0] + 0.587 * col[1] + 0.114 * col[2]) + 0.2;
        spec1 *= k;
        spec2 *= k;
        for (int c = 0; c < 3; ++c) {
            shad[c] = (d1 + ambien) * o * col[c] + spec1;
            lit[c] = shad[c] + d2 * o * col[c] + spec2;
        }
    }
    void plain_lit(const double n[3], const double col[3], double lit[3], double o = 1) const {
        double shad[3];
        plain(n, col, lit, shad, o);
    }
};

// Opacity of a clear surface facing the viewer at angle nz.
double opacity(double clarity, double nz) {
    const double c = std::cos(3.1416 * clarity * nz);
    return 0.25 * (1 + c) * (1 + c);
}

void expect_pixel(const Picture& p, int x, int y, const double v[3]) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(p.at(x, y, c), V(v[c]), 1) << "pixel " << x << "," << y << " c " << c;
}

Header header(const char* source = "0 0 1") {
    Header h;
    h.source = source;
    return h;
}

}  // namespace

TEST(Shading, SphereCentreAndRimFollowTheLightingModel) {
    for (const char* source : {"0 0 1", "1 -1 1"}) {
        SCOPED_TRACE(source);
        Header h = header(source);
        h.bkgnd = "0.1 0.2 0.3";
        DrawScene d{h};
        d.sphere(64.5f, 64.5f, 0, 20, {0.5f, 0.25f, 0.125f});
        ASSERT_EQ(d.draw(), 0) << d.err.text;
        Light L;
        if (source[0] == '1')  // (1, 1, 1) after the vertical flip, normalised
            for (double& c : L.src) c = 1 / std::sqrt(3.0);
        const double col[3] = {0.5, 0.25, 0.125};
        double lit[3];
        const double centre[3] = {0, 0, 1};
        L.plain_lit(centre, col, lit);
        expect_pixel(d.pic, 64, 64, lit);
        const double rim[3] = {0.6, 0, 0.8};  // dx = 12 of r = 20
        L.plain_lit(rim, col, lit);
        expect_pixel(d.pic, 76, 64, lit);
        const double bk[3] = {0.1, 0.2, 0.3};
        expect_pixel(d.pic, 100, 64, bk);
        expect_pixel(d.pic, 5, 5, bk);
    }
}

TEST(Shading, PixelsOfARowMeetingOneSphereOrCylinder) {
    // Radius 3 about a pixel centre: the centres 3 away along the row and
    // the column lie on the rim and miss, 2 away they see the sphere, its
    // normal (2, 0, sqrt 5) / 3; behind it a darker plane.
    Light L;
    const double col[3] = {0.5, 0.5, 0.5}, dim[3] = {0.25, 0.25, 0.25};
    double on[3], off[3];
    const double n[3] = {2 / 3.0, 0, std::sqrt(5.0) / 3}, flat[3] = {0, 0, 1};
    L.plain_lit(n, col, on);
    L.plain_lit(flat, dim, off);
    DrawScene d{header()};
    d.sphere(64.5f, 64.5f, 10, 3, {0.5f, 0.5f, 0.5f});
    d.triangle({-10, -10, 0, 300, -10, 0, -10, 300, 0}, {0.25f, 0.25f, 0.25f});
    ASSERT_EQ(d.draw(), 0) << d.err.text;
    expect_pixel(d.pic, 66, 64, on);
    for (int x : {61, 67}) expect_pixel(d.pic, x, 64, off);
    for (int y : {61, 67}) expect_pixel(d.pic, 64, y, off);

    // A cylinder of radius 3 along a row: a centre 1 off its axis sees the
    // wall with normal (0, 1, sqrt 8) / 3 along the whole row, 4 off the
    // plane behind.
    DrawScene c{header()};
    const float p1[3] = {40.5f, 64.5f, 10}, p2[3] = {90.5f, 64.5f, 10};
    c.cylinder(p1, p2, 3, {0.5f, 0.5f, 0.5f}, qv::FLATEND);
    c.triangle({-10, -10, 0, 300, -10, 0, -10, 300, 0}, {0.25f, 0.25f, 0.25f});
    ASSERT_EQ(c.draw(), 0) << c.err.text;
    const double w[3] = {0, 1 / 3.0, std::sqrt(8.0) / 3};
    L.plain_lit(w, col, on);
    for (int x = 44; x < 88; x += 7) {
        expect_pixel(c.pic, x, 65, on);
        expect_pixel(c.pic, x, 68, off);
    }
}

TEST(Shading, ShadowIsCastByAnOpaqueObjectTowardTheLight) {
    Light L;
    L.src[0] = L.src[2] = 1 / std::sqrt(2.0);
    const double col[3] = {0.8, 0.8, 0.8};
    const double n[3] = {0, 0, 1};
    double lit[3], shad[3];
    L.plain(n, col, lit, shad);
    // Caster, receiver's top point and light on one line: (30, 0, 30) apart.
    for (int caster : {0, 1, 2}) {
        SCOPED_TRACE(caster);
        Header h = header("1 0 1");
        h.shadow = "T";
        DrawScene d{h};
        d.sphere(64.5f, 64.5f, 0, 30, {0.8f, 0.8f, 0.8f});
        if (caster == 1) d.sphere(94.5f, 64.5f, 60, 6, {1, 1, 1});
        if (caster == 2) d.sphere(94.5f, 64.5f, 60, 6, {1, 1, 1}, qv::TRANSP);  // clear: casts none
        ASSERT_EQ(d.draw(), 0) << d.err.text;
        expect_pixel(d.pic, 64, 64, caster == 1 ? shad : lit);
    }
}

TEST(Shading, CasterCloserThanTheEdgeToleranceCastsNoShadow) {
    Light L;
    L.src[0] = L.src[2] = 1 / std::sqrt(2.0);
    const double col[3] = {0.8, 0.8, 0.8};
    const double n[3] = {0, 0, 1};
    double lit[3], shad[3];
    L.plain(n, col, lit, shad);
    // edgetol = 0.35 * 16 = 5.6; a sphere of radius 1 at distance t along
    // the light reaches t + 1 above the receiver.
    for (float t : {4.0f, 5.0f}) {
        Header h = header("1 0 1");
        h.shadow = "T";
        DrawScene d{h};
        d.triangle({-10, -10, 0, 300, -10, 0, -10, 300, 0}, {0.8f, 0.8f, 0.8f});
        const float s = t / std::sqrt(2.0f);
        d.sphere(64.5f + s, 64.5f, s, 1, {1, 1, 1});
        ASSERT_EQ(d.draw(), 0) << d.err.text;
        expect_pixel(d.pic, 64, 64, t < 4.6f ? lit : shad);
    }
}

TEST(Shading, ClearSphereOverTheBackgroundInSchemeZero) {
    Header h = header();
    h.scheme = "0";
    h.bkgnd = "0.2 0.4 0.6";
    DrawScene d{h};
    DrawScene::Mat m;
    m.phong = 10;
    m.specular = 0.2f;
    m.clarity = 0.5f;
    d.material(m);
    d.sphere(64.5f, 64.5f, 0, 20, {0.6f, 0.3f, 0.9f}, d.in_material(1, m));
    ASSERT_EQ(d.draw(), 0) << d.err.text;
    // The material's share of diffuse light is 1 - 0.2 - 0.25 = 0.55 of 1 - 0.5:
    // at the centre LIT = (0.1375 + 0.25 + 0.4125) o col + 0.05 + 0.15.
    const double o = opacity(0.5, 1);
    const double col[3] = {0.6, 0.3, 0.9}, bk[3] = {0.2, 0.4, 0.6};
    double v[3];
    for (int c = 0; c < 3; ++c) v[c] = 0.8 * o * col[c] + 0.2 + (1 - o) * bk[c];
    expect_pixel(d.pic, 64, 64, v);
    EXPECT_EQ(d.pic.alpha_at(64, 64), static_cast<int>(255 * o));
    EXPECT_EQ(d.pic.alpha_at(64, 100), 0);
    EXPECT_EQ(d.pic.alpha_at(5, 5), 0);
}

TEST(Shading, TwoClearLayersAndSingleLayerTransparency) {
    Light L;
    const double n[3] = {0, 0, 1};
    const double ca[3] = {1, 0, 0}, cb[3] = {0, 0, 1}, bk[3] = {0, 0.5, 0};
    double la[3], lb[3];
    const double o = opacity(0.5, 1);
    for (float option : {0.0f, 1.0f}) {
        SCOPED_TRACE(option);
        Header h = header();
        h.scheme = "0";
        h.bkgnd = "0 0.5 0";
        DrawScene d{h};
        DrawScene::Mat m;
        m.clarity = 0.5f;
        m.option = option;
        m.specular = 0.25f;  // same as the header: the material changes no term
        m.phong = 25;
        d.material(m);
        d.sphere(64.5f, 64.5f, 20, 10, {1, 0, 0}, d.in_material(1, m));
        d.sphere(64.5f, 64.5f, -20, 10, {0, 0, 1}, d.in_material(1, m));
        ASSERT_EQ(d.draw(), 0) << d.err.text;
        L.plain_lit(n, ca, la, o);
        L.plain_lit(n, cb, lb, o);
        // With a material the highlight has no brightness factor.
        const double specular = 0.25 * 0.25 + 0.75 * 0.25;
        const double ka = 0.8 * std::sqrt(0.299) + 0.2, kb = 0.8 * std::sqrt(0.114) + 0.2;
        double v[3];
        for (int c = 0; c < 3; ++c) {
            const double a = la[c] - specular * ka + specular, b = lb[c] - specular * kb + specular;
            v[c] = option == 0 ? a + (1 - o) * (b + (1 - o) * bk[c]) : a + (1 - o) * bk[c];
        }
        expect_pixel(d.pic, 64, 64, v);
        const double alpha = option == 0 ? 1 - (1 - o) * (1 - o) : o;
        EXPECT_EQ(d.pic.alpha_at(64, 64), static_cast<int>(255 * alpha));
    }
}

TEST(Shading, OpaqueSurfaceBehindTwoClearOnesIsTheThirdLayer) {
    Header h = header();
    DrawScene d{h};
    DrawScene::Mat m;
    m.clarity = 0.5f;
    m.specular = 0.25f;
    m.phong = 25;
    d.material(m);
    d.sphere(64.5f, 64.5f, 40, 10, {1, 0, 0}, d.in_material(1, m));
    d.sphere(64.5f, 64.5f, 10, 10, {0, 0, 1}, d.in_material(1, m));
    d.sphere(64.5f, 64.5f, -20, 10, {1, 1, 1}, d.in_material(1, m));  // a third clear one: never shown
    d.sphere(64.5f, 64.5f, -60, 10, {0, 1, 0});
    ASSERT_EQ(d.draw(), 0) << d.err.text;
    Light L;
    const double n[3] = {0, 0, 1};
    const double o = opacity(0.5, 1);
    const double specular = 0.25;
    double c0[3], c1[3], c2[3];
    const double red[3] = {1, 0, 0}, blue[3] = {0, 0, 1}, green[3] = {0, 1, 0};
    L.plain_lit(n, red, c0, o);
    L.plain_lit(n, blue, c1, o);
    L.plain_lit(n, green, c2, 1);
    const double ka = 0.8 * std::sqrt(0.299) + 0.2, kb = 0.8 * std::sqrt(0.114) + 0.2;
    double v[3];
    for (int c = 0; c < 3; ++c) {
        const double a = c0[c] - specular * ka + specular, b = c1[c] - specular * kb + specular;
        v[c] = a + (1 - o) * (b + (1 - o) * c2[c]);
    }
    expect_pixel(d.pic, 64, 64, v);
}

TEST(Shading, PlaneFadesIntoTheBackgroundWithDepth) {
    Light L;
    const double n[3] = {0, 0, 1};
    const double own[3] = {0.8, 0.6, 0.4}, bk[3] = {0.2, 0.2, 0.2};
    for (float z : {-128.0f, -384.0f, 64.0f}) {
        SCOPED_TRACE(z);
        Header h = header();
        h.bkgnd = "0.2 0.2 0.2";
        DrawScene d{h};
        d.s().limits.backclip = -500;
        d.plane(0, 0, z, {0.8f, 0.6f, 0.4f});
        ASSERT_EQ(d.draw(), 0) << d.err.text;
        // f = (z + 3 scale) / (4 scale): 0.5 at -128, 0 at -384, 0.875 at 64.
        const double f = (z + 384.0) / 512.0;
        double col[3], lit[3];
        for (int c = 0; c < 3; ++c) col[c] = f * own[c] + (1 - f) * bk[c];
        L.plain_lit(n, col, lit);
        expect_pixel(d.pic, 10, 100, lit);
    }
}

TEST(Shading, FinalFogOnSurfacesAndOnBackgroundOfOccupiedTilesOnly) {
    Light L;
    const double n[3] = {0, 0, 1};
    const double col[3] = {0.5, 0.5, 0.5}, fogc[3] = {1, 0, 0}, bk[3] = {0.2, 0.3, 0.4};
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        Header h = header();
        h.bkgnd = "0.2 0.3 0.4";
        DrawScene d{h};
        qv::Fog& f = d.s().fog;
        f.fogtype = type;
        f.fogden = 0.5f;
        f.fogbackz = -128;
        f.fogfrontz = 128;
        f.fogrgb[0] = 1;  // unlike a scene's fog, not the background: the background's fog shows
        f.fogrgb[1] = f.fogrgb[2] = 0;
        d.sphere(64.5f, 64.5f, 0, 20, {0.5f, 0.5f, 0.5f});
        ASSERT_EQ(d.draw(), 0) << d.err.text;
        auto frac = [&](double fz) {
            double v = type == 0 ? 0.5 * fz / 256 : 1 - std::exp(-0.5 * fz / 256);
            return std::min(1.0, std::max(0.0, v));
        };
        double lit[3], v[3];
        L.plain_lit(n, col, lit);
        double fr = frac(128 - 20);
        for (int c = 0; c < 3; ++c) v[c] = (1 - fr) * lit[c] + fr * fogc[c];
        expect_pixel(d.pic, 64, 64, v);
        fr = frac(128 + 129);  // background at backclip
        for (int c = 0; c < 3; ++c) v[c] = (1 - fr) * bk[c] + fr * fogc[c];
        expect_pixel(d.pic, 64, 90, v);
        expect_pixel(d.pic, 5, 5, bk);  // a tile no object reaches gets no fog
    }
}

TEST(Shading, GlowLightOfEachAttenuationKind) {
    struct G {
        int kind;
        float R;
        double w;
    } cases[] = {{3, 40, 0.5}, {3, 10, 0}, {2, 40, 1 / 1.5}, {1, 40, 1 / 2.25}, {0, 10, 0.25}, {0, 40, 1},
                 // A negative radius: 1 / (dist / R)^2 squares its sign away,
                 // and the other kinds take its size too (no pole at dist = -R
                 // in 2 and 1, no growth with distance in 3).
                 {0, -10, 0.25}, {0, -40, 1}, {3, -40, 0.5}, {3, -10, 0}, {2, -40, 1 / 1.5}, {2, -20, 0.5},
                 {1, -40, 1 / 2.25}, {1, -20, 0.25}};
    Light L;
    const double n[3] = {0, 0, 1};
    const double col[3] = {0.5, 0.5, 0.5}, gc[3] = {1, 0.5, 0.25};
    double lit[3];
    L.plain_lit(n, col, lit);
    for (const G& g : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << g.kind << " R " << g.R);
        DrawScene d{header()};
        d.triangle({-10, -10, 0, 300, -10, 0, -10, 300, 0}, {0.5f, 0.5f, 0.5f});
        d.glow(64.5f, 64.5f, 20, g.R, 0.4f, g.kind, 5, {1, 0.5f, 0.25f});  // 20 above the point
        ASSERT_EQ(d.draw(), 0) << d.err.text;
        // Straight above: gd = 1, mirror cosine 1, highlight speclr.
        double v[3];
        for (int c = 0; c < 3; ++c) v[c] = (1 - 0.4) * lit[c] + (col[c] + 0.25) * g.w * gc[c];
        expect_pixel(d.pic, 64, 64, v);
    }
}

TEST(Shading, MaterialFrontClipOpensASphereOnItsBackFace) {
    for (bool clip : {true, false}) {
        SCOPED_TRACE(clip);
        DrawScene d{header()};
        DrawScene::Mat m;
        m.phong = 10;
        m.specular = 0;
        m.backface = true;
        m.back[1] = 1;
        m.clip = clip;
        m.frontclip = 10;
        d.material(m);
        d.sphere(64.5f, 64.5f, 0, 30, {1, 0, 0}, d.in_material(1, m));
        ASSERT_EQ(d.draw(), 0) << d.err.text;
        // Without highlights the diffuse share is 1 - 0.25 of 1 - 0.5:
        // straight on, LIT = (0.1875 + 0.25 + 0.5625) col = col.
        const double green[3] = {0, 1, 0}, red[3] = {1, 0, 0};
        expect_pixel(d.pic, 64, 64, clip ? green : red);
        // At dx = 29 the near side (z = 7.68) is inside the slab.
        const double nz = std::sqrt(900.0 - 841.0) / 30;
        const double v = nz * 0.125 * 1.5 + 0.25 + nz * 0.375 * 1.5;
        const double rim[3] = {v, 0, 0};
        expect_pixel(d.pic, 93, 64, rim);
    }
}

TEST(Shading, SurfaceAndRibbonTrianglesBlendTheirNormals) {
    Light L;
    L.src[0] = L.src[1] = L.src[2] = 1 / std::sqrt(3.0);
    const double col[3] = {0.7, 0.7, 0.7};
    auto unit = [](double x, double y, double z, double* n) {
        const double l = std::sqrt(x * x + y * y + z * z);
        n[0] = x / l, n[1] = y / l, n[2] = z / l;
    };
    // At the pixel (35.5, 60.5) of the triangle (10,10) (110,10) (10,110):
    // a = 0.255, b = 0.505.
    const double a = 0.255, b = 0.505;
    {
        DrawScene d{header("1 -1 1")};
        d.triangle({10, 10, 0, 110, 10, 0, 10, 110, 0}, {0.7f, 0.7f, 0.7f}, qv::SURFACE);
        d.normals({0, 0, 1, 1, 0, 1, 0, 1, 1});
        ASSERT_EQ(d.draw(), 0) << d.err.text;
        double n[3], lit[3];
        unit(a, b, 1, n);
        L.plain_lit(n, col, lit);
        expect_pixel(d.pic, 35, 60, lit);
        unit(a + 0.01, b, 1, n);  // one pixel to the right
        L.plain_lit(n, col, lit);
        expect_pixel(d.pic, 36, 60, lit);
    }
    {
        DrawScene d{header("1 -1 1")};
        // Neighbours off in a corner: z = 0.5 (x - 115) and z = 0.5 (y - 115).
        d.triangle({115, 115, 0, 127, 115, 6, 115, 127, 0}, {0.7f, 0.7f, 0.7f});
        d.triangle({10, 10, 0, 110, 10, 0, 10, 110, 0}, {0.7f, 0.7f, 0.7f}, qv::RIBBON);
        d.triangle({115, 115, -1, 127, 115, -1, 115, 127, 5}, {0.7f, 0.7f, 0.7f});
        ASSERT_EQ(d.draw(), 0) << d.err.text;
        // Q0 = (-0.5, 0, 1), Q1 = (0, 0, 1), Q2 = (0, -0.5, 1).
        double n[3], lit[3];
        unit(-0.5 + a * 0.5 + b * 0.5, -0.5 * b, 1, n);
        L.plain_lit(n, col, lit);
        expect_pixel(d.pic, 35, 60, lit);
    }
}

TEST(Shading, ClarityFromAVertexTransparencyRecordOnASphere) {
    // A sphere's vertex-transparency record gives it the first value as its
    // clarity, also past a vertex-colour record standing between them.
    for (bool colours : {false, true}) {
        SCOPED_TRACE(colours);
        Header h = header();
        h.scheme = "0";
        h.bkgnd = "0.2 0.4 0.6";
        DrawScene d{h};
        d.sphere(64.5f, 64.5f, 0, 20, {0.6f, 0.3f, 0.9f}, qv::TRANSP | qv::VTRANSP);
        if (colours) d.s().store.type[++d.s().store.nobj] = qv::Kind::vertex_colours;  // a sphere's colour record holds no words
        if (colours) d.s().store.list[d.s().store.nobj] = d.s().store.ndet;
        d.vertex_clarities({0.5f, 0.9f, 0.9f});
        d.s().counters.nvtrans = 1;
        ASSERT_EQ(d.draw(), 0) << d.err.text;
        Light L;
        const double n[3] = {0, 0, 1}, col[3] = {0.6, 0.3, 0.9}, bk[3] = {0.2, 0.4, 0.6};
        const double o = opacity(0.5, 1);
        double lit[3];
        L.plain_lit(n, col, lit, o);
        for (int c = 0; c < 3; ++c) lit[c] += (1 - o) * bk[c];
        expect_pixel(d.pic, 64, 64, lit);
        EXPECT_EQ(d.pic.alpha_at(64, 64), static_cast<int>(255 * o));
    }
}

TEST(Shading, MaterialDrawsWhenTheHeaderLeavesNoDiffuseShare) {
    Header h = header();
    h.ambien = "0.5";
    h.speclr = "0.5";
    DrawScene d{h};
    DrawScene::Mat m;
    m.phong = 10;
    m.specular = 0.2f;
    d.material(m);
    d.sphere(64.5f, 64.5f, 0, 20, {0.5f, 0.25f, 1}, d.in_material(1, m));
    ASSERT_EQ(d.draw(), 0) << d.err.text;
    // Diffuse share 1 - 0.2 - 0.5 = 0.3: LIT = (0.25 + 0.75) 0.3 col + 0.5 col + 0.2.
    const double v[3] = {0.8 * 0.5 + 0.2, 0.8 * 0.25 + 0.2, 0.8 + 0.2};
    expect_pixel(d.pic, 64, 64, v);
}

TEST(Shading, CoincidentSurfacesShowTheFirstInTheList) {
    // Two triangles in one plane share the diagonal x = y, which runs
    // through pixel centres: those pixels are inside both, and the first
    // in the list (the first stored, for two equal keys) wins.
    Header h = header();
    h.iphong = "0";  // no highlights: pure colours
    for (bool swap : {false, true}) {
        DrawScene d{h};
        auto upper = [&] { d.triangle({0, 0, 0, 128, 0, 0, 128, 128, 0}, {1, 0, 0}); };
        auto lower = [&] { d.triangle({0, 0, 0, 128, 128, 0, 0, 128, 0}, {0, 1, 0}); };
        if (swap) {
            lower();
            upper();
        } else {
            upper();
            lower();
        }
        ASSERT_EQ(d.draw(), 0) << d.err.text;
        EXPECT_GT(d.pic.at(40, 20, 0), 0);
        EXPECT_GT(d.pic.at(20, 40, 1), 0);
        EXPECT_GT(d.pic.at(30, 30, swap ? 1 : 0), 0);
        EXPECT_EQ(d.pic.at(30, 30, swap ? 0 : 1), 0);
    }
}

TEST(Shading, HiddenTrianglesAreNeverSeen) {
    Header h = header();
    h.iphong = "0";
    DrawScene d{h};
    d.triangle({0, 0, 10, 128, 0, 10, 0, 128, 10}, {1, 1, 1}, qv::HIDDEN);
    d.s().counters.nhidden = 1;
    d.sphere(40.5f, 40.5f, 0, 20, {0, 1, 0});
    ASSERT_EQ(d.draw(), 0) << d.err.text;
    EXPECT_EQ(d.pic.at(40, 40, 0), 0);
    EXPECT_GT(d.pic.at(40, 40, 1), 0);
    EXPECT_EQ(d.pic.at(5, 100, 0), 0);
}

TEST(Shading, ConsistencyChecksOfAttachedRecords) {
    struct C {
        const char* msg;
        void (*make)(DrawScene&);
    } cases[] = {
        {"lost vertex colors", [](DrawScene& d) { d.sphere(64.5f, 64.5f, 0, 20, {1, 1, 1}); d.triangle({0, 0, 30, 128, 0, 30, 0, 128, 30}, {1, 1, 1}, qv::VCOLOR); }},
        {"lost vertex transp", [](DrawScene& d) { d.sphere(64.5f, 64.5f, 0, 20, {1, 1, 1}, qv::TRANSP | qv::VTRANSP); d.s().counters.nvtrans = 1; }},
        {"lost normals", [](DrawScene& d) { d.triangle({0, 0, 30, 128, 0, 30, 0, 128, 30}, {1, 1, 1}, qv::SURFACE); }},
        {"lost material definition", [](DrawScene& d) { d.sphere(64.5f, 64.5f, 0, 20, {1, 1, 1}, qv::INMAT); }},
        {"illegal transp", [](DrawScene& d) { d.triangle({0, 0, 30, 128, 0, 30, 0, 128, 30}, {1, 1, 1}, qv::TRANSP | qv::VTRANSP); d.vertex_clarities({1.5f, 1.5f, 1.5f}); d.s().counters.nvtrans = 1; }},
    };
    for (const C& c : cases) {
        DrawScene d{header()};
        c.make(d);
        EXPECT_EQ(d.draw(), -1);
        EXPECT_EQ(d.last_err_line(), std::string(" ERROR >>>>>> ") + c.msg);
    }
}

TEST(Walk, ContinuesPastThePackedPartOfALongList) {
    // More nearer candidates than the packed part holds, none of them at
    // the pixel: the surface behind them is still found, in the image and
    // in the light's view.
    Light L;
    L.src[0] = L.src[2] = 1 / std::sqrt(2.0);
    const double col[3] = {0.8, 0.8, 0.8}, n[3] = {0, 0, 1};
    double lit[3], shad[3];
    L.plain(n, col, lit, shad);
    Header h = header("1 0 1");
    h.shadow = "T";
    DrawScene d{h};
    const float s50 = 50 / std::sqrt(2.0f);
    for (int k = 0; k < qv::MAXPACK + 60; ++k) {
        d.sphere(70.5f, 70.5f, 50, 1, {1, 1, 1});            // near the viewer, off the pixel
        d.sphere(64.5f + s50, 69.5f, 30 + s50, 1, {1, 1, 1});  // near the light, off the point's line
    }
    d.sphere(64.5f, 64.5f, 0, 30, {0.8f, 0.8f, 0.8f});
    d.sphere(94.5f, 64.5f, 60, 6, {1, 1, 1});  // the caster, behind the decoys in the light's list
    ASSERT_EQ(d.draw(), 0) << d.err.text;
    expect_pixel(d.pic, 64, 64, shad);
}

TEST(Walk, FourPointsTestedTogetherGetEachTheirOwnVerdict) {
    // Points of one shadow tile walk its casters together, points of
    // others apart: each lane must come out as its own test would, with
    // casters of every kind near and far, a clear sphere that shadows only
    // itself, and lanes not asked or not searched.
    Header h = header("1 0 1");
    h.shadow = "T";
    DrawScene d{h};
    const int ground = d.sphere(64.5f, 64.5f, -200, 220, {0.8f, 0.8f, 0.8f});
    // Over the ground at (40, 90) along the light: the clear sphere, and
    // below it an opaque one that is the top caster where the clear one
    // is not its own.
    const int clear = d.sphere(82.6f, 90, 60, 7, {1, 1, 1}, qv::TRANSP);
    d.sphere(72.6f, 90, 50, 3, {1, 1, 1});
    for (int k = 0; k < 40; ++k) {
        const float x = static_cast<float>((k * 37) % 120) + 4, y = static_cast<float>((k * 53) % 120) + 4;
        d.sphere(x, y, 10 + static_cast<float>(k % 7) * 6, 1.5f + static_cast<float>(k % 3), {1, 1, 1});
    }
    const float p1[3] = {10, 20, 30}, p2[3] = {110, 100, 45};
    d.cylinder(p1, p2, 2, {1, 1, 1});
    ASSERT_EQ(d.draw(), 0) << d.err.text;
    auto one = std::make_unique<qv::DrawContext>();
    auto four = std::make_unique<qv::DrawContext>();
    int dark = 0, lit = 0;
    const float spread[][4] = {{0, 1, 2, 3}, {0, 9, 30, 31}, {0, 40, 1, 80}};
    for (float y = 2.5f; y < 128; y += 5)
        for (const auto& dx : spread)
            for (float x = 0.5f; x + dx[3] < 128; x += 11) {
                float xs[4], zp[4];
                int self[4];
                for (int l = 0; l < 4; ++l) {
                    xs[l] = x + dx[l];
                    const float ex = xs[l] - 64.5f, ey = y - 64.5f;
                    zp[l] = std::sqrt(std::max(0.0f, 220 * 220 - ex * ex - ey * ey)) - 200 + static_cast<float>(l % 2);
                    self[l] = (l % 2 == 1 && std::fabs(xs[l] - 40) < 3) ? clear : ground;
                }
                for (unsigned ask : {15u, 6u, 9u})
                    for (unsigned walk : {15u, 13u}) {
                        unsigned want = 0;
                        for (int l = 0; l < 4; ++l)
                            if ((ask >> l) & 1u) {
                                const bool s = qv::shadowed(d.s(), *one, xs[l], y, zp[l], self[l], (walk >> l) & 1u);
                                want |= s ? 1u << l : 0u;
                                ++(s ? dark : lit);
                            }
                        EXPECT_EQ(qv::shadowed_row(d.s(), *four, xs, 4, y, zp, self, ask, walk), want)
                            << "x " << x << " y " << y << " ask " << ask << " walk " << walk;
                    }
            }
    EXPECT_GT(dark, 100);
    EXPECT_GT(lit, 100);
}

TEST(Shading, PlainSurfacesShadedFourAtATimeAsOneByOne) {
    // Side by side every lane must give the one-by-one shade to the bit:
    // normals turned away, without length or too long to measure, colours
    // beyond single precision, highlights cut off or not, and no Phong
    // power at all.
    const float normals[][3] = {{0, 0, 1},     {0.3f, -0.2f, 0.9f}, {1, 2, -3},     {0, 0, 0},
                                {-4, 1, 0},    {1e-30f, 0, 1e-30f}, {3e38f, 3e38f, 1}, {0.6f, 0.1f, 0.75f},
                                {0, 0, -1e-3f}, {-0.5f, 0.5f, 0.5f}, {2, 0, 1e-6f},   {0.1f, 0.9f, 0.2f}};
    std::vector<std::array<float, 3>> turned;  // and directions all round
    unsigned seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<float>((seed >> 8) % 2001) / 1000 - 1;
    };
    for (int k = 0; k < 64; ++k) turned.push_back({next(), next(), next()});
    for (const char* iphong : {"25", "0", "1000"})
        for (const char* source : {"1 1 1", "0 0 1", "-1 0.5 -0.2", "0 0.2 -1"}) {
            SCOPED_TRACE(testing::Message() << "iphong " << iphong << " source " << source);
            Header h = header(source);
            h.iphong = iphong;
            h.strait = "0.15";
            h.ambien = "0.3";
            h.speclr = "0.3";
            DrawScene d{h};
            const float p1[3] = {10, 20, 30}, p2[3] = {40, 50, 20};
            const int objs[] = {d.sphere(64, 64, 0, 9, {0.2f, 0.5f, 0.9f}), d.sphere(30, 30, 5, 3, {3e38f, -1, 0}),
                                d.sphere(90, 30, 5, 3, {-0.5f, -1, 0.1f}),
                                d.cylinder(p1, p2, 2, {1, 1, 1}),
                                d.triangle({0, 0, 30, 128, 0, 30, 0, 128, 30}, {0.7f, 0, 1e-20f})};
            std::vector<qv::Surface> sf;
            auto add = [&](int n, const float* N) {
                qv::Surface s;
                s.n = n;
                s.zp = 3;
                for (int c = 0; c < 3; ++c) s.N[c] = N[c];
                ASSERT_TRUE(qv::plain_surface(d.s(), s));
                sf.push_back(s);
            };
            for (int n : objs) {
                for (const auto& N : normals) add(n, N);
                for (const auto& N : turned) add(n, N.data());
            }
            for (size_t k = 0; k + 4 <= sf.size(); k += 4) {
                qv::Shade four[4];
                const qv::Surface* in[4] = {&sf[k], &sf[k + 1], &sf[k + 2], &sf[k + 3]};
                qv::Shade* out[4] = {&four[0], &four[1], &four[2], &four[3]};
                qv::shade_plain4(d.s(), in, out);
                for (int l = 0; l < 4; ++l) {
                    qv::Shade one;
                    qv::shade_surface(d.s(), sf[k + l], 1, 2, one);
                    EXPECT_EQ(std::memcmp(one.lit, four[l].lit, sizeof one.lit), 0) << k + l;
                    EXPECT_EQ(std::memcmp(one.shad, four[l].shad, sizeof one.shad), 0) << k + l;
                    EXPECT_EQ(one.o, four[l].o);
                }
            }
        }
    // What the side-by-side form leaves out.
    DrawScene d{header()};
    qv::Surface s;
    s.n = d.sphere(64, 64, 0, 9, {1, 1, 1}, qv::VCOLOR);
    EXPECT_FALSE(qv::plain_surface(d.s(), s));
    s.n = d.plane(0, 0, 1, {1, 1, 1});
    EXPECT_FALSE(qv::plain_surface(d.s(), s));
}

TEST(Shading, WithoutPhongPowerOnlyMaterialsShine) {
    // iphong 0: no highlights and phongcut 0; a material of Phong power 0
    // shines with its full strength wherever the mirror cosine is >= 0.
    Light L;
    L.iphong = 0;
    for (bool mat : {false, true}) {
        SCOPED_TRACE(mat);
        Header h = header();
        h.iphong = "0";
        DrawScene d{h};
        DrawScene::Mat m;
        m.specular = 0.3f;
        if (mat) d.material(m);
        d.sphere(64.5f, 64.5f, 0, 20, {0.5f, 0.5f, 0.5f}, mat ? d.in_material(1, m) : 0);
        ASSERT_EQ(d.draw(), 0) << d.err.text;
        const double n[3] = {0, 0, 1}, col[3] = {0.5, 0.5, 0.5};
        double lit[3];
        L.plain_lit(n, col, lit);
        if (mat) {
            // Diffuse share (1 - 0.3 - 0.25) / 0.5; highlights 0.25 * 0.3 + 0.75 * 0.3.
            for (double& v : lit) v = (0.125 + 0.375) * 0.9 * 0.5 + 0.25 * 0.5 + 0.3;
        }
        expect_pixel(d.pic, 64, 64, lit);
        // At dx = 16 the mirror cosines are 2 * 0.36 - 1 < 0: no highlight at all.
        const double nz = 0.6, rim[3] = {0.8, 0, nz};
        L.plain_lit(rim, col, lit);
        if (mat)
            for (double& v : lit) v = (nz * 0.125 + nz * 0.375) * 0.9 * 0.5 + 0.25 * 0.5;
        expect_pixel(d.pic, 80, 64, lit);
    }
}

TEST(Shading, FogBetweenClearLayers) {
    // Two clear spheres over the background with linear fog: the second
    // layer is fogged over its distance behind the first, stretched by the
    // share of the fog range in front of the first; then the final fog.
    Header h = header();
    h.scheme = "0";
    DrawScene d{h};
    qv::Fog& f = d.s().fog;
    f.fogtype = 0;
    f.fogden = 0.5f;
    f.fogbackz = -128;
    f.fogfrontz = 128;
    f.fogrgb[0] = 1;
    DrawScene::Mat m;
    m.clarity = 0.5f;
    m.specular = 0.25f;
    m.phong = 25;
    d.material(m);
    d.sphere(64.5f, 64.5f, 20, 10, {0, 0, 1}, d.in_material(1, m));   // front at 30
    d.sphere(64.5f, 64.5f, -20, 10, {0, 1, 0}, d.in_material(1, m));  // front at -10
    ASSERT_EQ(d.draw(), 0) << d.err.text;
    Light L;
    const double n[3] = {0, 0, 1}, blue[3] = {0, 0, 1}, green[3] = {0, 1, 0}, fogc[3] = {1, 0, 0};
    const double o = opacity(0.5, 1);
    double c0[3], c1[3];
    L.plain_lit(n, blue, c0, o);
    L.plain_lit(n, green, c1, o);
    const double specular = 0.25, kb = 0.8 * std::sqrt(0.114) + 0.2, kg = 0.8 * std::sqrt(0.587) + 0.2;
    const double f1 = 0.5 * (40 / (1 - 98.0 / 256)) / 256, f0 = 0.5 * 98 / 256;
    double v[3];
    for (int c = 0; c < 3; ++c) {
        const double a = c0[c] - specular * kb + specular, b = c1[c] - specular * kg + specular;
        const double back = (1 - f1) * b + f1 * fogc[c];
        const double comp = a + (1 - o) * (back + (1 - o) * 0.0);
        v[c] = (1 - f0) * comp + f0 * fogc[c];
    }
    expect_pixel(d.pic, 64, 64, v);
}
