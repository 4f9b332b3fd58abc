// A run state for drawing tests: the header read from a scene text, then
// objects placed by hand directly in image space (with their light-view
// words and transparency counts as the scene input would make them),
// then the binning passes, the pixel loop and the finish, with every
// output row captured.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "driver/run.h"
#include "input/handlers.h"
#include "inproc.h"
#include "draw/strip.h"
#include "prepare/binning.h"
#include "scene.h"
#include "scene/tile_counts.h"
#include "scene/views.h"

namespace qvtest {

struct DrawScene {
    qv::StringSink out, err;
    std::unique_ptr<qv::RunState> st;
    std::string text;
    Picture pic;
    int status = 0;
    std::unique_ptr<qv::Strip> strip = std::make_unique<qv::Strip>();  // for tests of the reduction alone

    explicit DrawScene(const Header& h, std::vector<std::string> args = {}) : text(h.str()) {
        st = std::make_unique<qv::RunState>(out, err, [](const char*) -> const char* { return nullptr; });
        st->writer.set_tap(&pic);
        st->input.stack.files[0].attach_memory(text.data(), text.size(), "(unnamed)");
        qv::options_phase(*st, args);
        qv::header_phase(*st);
    }

    qv::RunState& s() { return *st; }

    // Light-view point of an image-space point, as the shadow test finds it.
    void light(float X, float Y, float Z, float* o) const { qv::light_view(st->matrices, X, Y, Z, o); }

    // The tile counts of a solid stored by hand, as the scene input makes
    // them: a transparent one into ktrans; binning counts them all.
    void count(qv::Kind k, int n) {
        if (!st->lists.curtrans) return;
        qv::Extent e;
        qv::solid_extent(k, st->store.det(n), e);
        qv::transparent_census(st->raster, st->lists, e);
    }

    // A new object of kind t; its entries are set through the views.
    int add(qv::Kind t, int flag) {
        qv::Store& s = st->store;
        int n = ++s.nobj;
        s.type[n] = t;
        s.flag[n] = flag;
        s.list[n] = s.ndet;
        s.mist[n] = s.mdet;
        s.ndet += qv::detail_entries(t);
        if (st->header.shadow) s.mdet += qv::shadow_entries(t);
        if (flag & qv::TRANSP) ++st->counters.ntransp;
        st->lists.curtrans = (flag & qv::TRANSP) ? 1 : 0;
        return n;
    }

    static void set3(float* to, const float* from) {
        for (int c = 0; c < 3; ++c) to[c] = from[c];
    }
    static void set3(float* to, std::initializer_list<float> from) { std::copy(from.begin(), from.end(), to); }

    int sphere(float X, float Y, float Z, float R, std::initializer_list<float> rgb, int flag = 0) {
        int n = add(qv::Kind::sphere, flag);
        const qv::Sphere d(st->store.det(n));
        d.x() = X, d.y() = Y, d.z() = Z, d.r() = R;
        set3(d.rgb(), rgb);
        if (st->header.shadow) {
            const qv::Sphere l(st->store.sdt(n));
            light(X, Y, Z, l.centre());
            l.r() = R;
        }
        count(qv::Kind::sphere, n);
        return n;
    }

    int cylinder(const float P1[3], const float P2[3], float R, std::initializer_list<float> rgb, int flag = 0) {
        int n = add(qv::Kind::cylinder, flag);
        const qv::Cylinder d(st->store.det(n));
        set3(d.end1(), P1);
        set3(d.end2(), P2);
        d.r1() = d.r2() = R;
        set3(d.rgb(), rgb);
        if (st->header.shadow) {
            const qv::Cylinder l(st->store.sdt(n));
            light(P1[0], P1[1], P1[2], l.end1());
            light(P2[0], P2[1], P2[2], l.end2());
            l.r1() = l.r2() = R;
        }
        count(qv::Kind::cylinder, n);
        return n;
    }

    static void plane_of(const qv::Triangle& t) {
        const qv::PlaneFit f = qv::planer(qv::to_vec3(t.vertex(0)), qv::to_vec3(t.vertex(1)), qv::to_vec3(t.vertex(2)));
        qv::put_plane(t.kx(), t.ky(), t.k0(), t.area2(), f);
    }

    // v: the three vertices, x y z each, in image space.
    int triangle(std::initializer_list<float> v9, std::initializer_list<float> rgb, int flag = 0) {
        std::vector<float> v(v9);
        int n = add(qv::Kind::triangle, flag);
        const qv::Triangle d(st->store.det(n));
        for (int p = 0; p < 3; ++p) set3(d.vertex(p), &v[3 * static_cast<size_t>(p)]);
        plane_of(d);
        set3(d.rgb(), rgb);
        if (st->header.shadow) {
            const qv::Triangle l(st->store.sdt(n));
            for (int p = 0; p < 3; ++p) light(v[3 * p], v[3 * p + 1], v[3 * p + 2], l.vertex(p));
            plane_of(l);
        }
        count(qv::Kind::triangle, n);
        return n;
    }

    // The plane z = kx x + ky y + k0, reaching every tile.
    int plane(float kx, float ky, float k0, std::initializer_list<float> rgb, int flag = 0) {
        int n = add(qv::Kind::plane, flag);
        const qv::Plane d(st->store.det(n));
        d.kx() = kx, d.ky() = ky, d.k0() = k0, d.area2() = 1;
        set3(d.rgb(), rgb);
        for (int j = 1; j <= st->raster.nty; ++j)
            for (int i = 1; i <= st->raster.ntx; ++i) st->lists.ktrans[st->lists.k(i, j)] += st->lists.curtrans;
        return n;
    }

    // A material record; the objects stored after it carry its number.
    struct Mat {
        float phong = 0, specular = 0, hl[3] = {1, 1, 1}, clarity = 0, option = 0;
        bool backface = false;
        float back[3] = {0, 0, 0};
        float backphong = 0, backspec = 0;
        float frontclip = 1.0e37f, backclip = -1.0e37f;
        bool clip = false;
    };
    int nmat = 0;
    int material(const Mat& m) {
        int n = add(qv::Kind::material, m.backface ? qv::INSIDE : 0);
        const qv::Material d(st->store.det(n));
        d.phong() = m.phong;
        d.specular() = m.specular;
        set3(d.specular_rgb(), m.hl);
        d.clarity() = m.clarity;
        d.option() = m.option;
        set3(d.back_rgb(), m.back);
        d.back_phong() = m.backphong;
        d.back_spec() = m.backspec;
        d.frontclip() = m.clip ? m.frontclip : st->limits.frontclip;
        d.backclip() = m.clip ? m.backclip : st->limits.backclip;
        ++nmat;
        st->mat.matobj[nmat] = n;
        st->counters.nmat = nmat;
        return n;
    }
    // Flag bits of an object stored inside material m.
    int in_material(int m, const Mat& mm, int extra = 0) const {
        int f = qv::INMAT | m * qv::MATSHIFT | extra;
        if (mm.clarity > 0) f |= qv::TRANSP;
        if (mm.clarity > 0 && mm.option == 1) f |= qv::TRANSOPT1;
        if (mm.clip) f |= qv::MATCLIP;
        return f;
    }

    int glow(float X, float Y, float Z, float R, float strength, int kind, int phong, std::initializer_list<float> rgb) {
        int n = add(qv::Kind::glow, 0);
        const qv::Glow d(st->store.det(n));
        d.x() = X, d.y() = Y, d.z() = Z, d.radius() = R, d.strength() = strength;
        d.falloff() = static_cast<float>(kind);
        d.power() = static_cast<float>(phong);
        set3(d.rgb(), rgb);
        int g = ++st->counters.nglow;
        st->mat.glowobj[g] = n;
        st->mat.glowmax = std::max(st->mat.glowmax, strength);
        return n;
    }

    // Attachment records of the solid before them.
    int normals(std::initializer_list<float> v9) {
        int n = add(qv::Kind::normals, 0);
        std::copy(v9.begin(), v9.end(), qv::Normals(st->store.det(n)).normal(0));
        return n;
    }
    int vertex_colours(std::initializer_list<float> v9) {
        int n = add(qv::Kind::vertex_colours, 0);
        std::copy(v9.begin(), v9.end(), qv::VertexColours(st->store.det(n)).colour(0));
        return n;
    }
    int vertex_clarities(std::initializer_list<float> v3) {
        int n = add(qv::Kind::vertex_transparency, 0);
        const qv::VertexClarities d(st->store.det(n));
        int k = 0;
        for (float c : v3) d.clarity(k++) = c;
        return n;
    }

    // Binning, pixel loop and finish; the status a run would end with.
    int draw() {
        try {
            qv::tile_binning(*st);
            if (st->header.shadow) qv::shadow_binning(*st);
            qv::drawing_phase(*st);
            qv::finish_run(*st);
            status = 0;
        } catch (const qv::Stop& s) {
            status = s.status;
        }
        return status;
    }

    std::string last_err_line() const {
        std::string e = err.text;
        while (!e.empty() && e.back() == '\n') e.pop_back();
        size_t p = e.rfind('\n');
        return p == std::string::npos ? e : e.substr(p + 1);
    }
};

// 8-bit output value of a linear intensity, worked out in double.
inline int V(double v) {
    if (v <= 0) return 0;
    double x = std::floor(256 * std::sqrt(v));
    return x > 255 ? 255 : static_cast<int>(x);
}

}  // namespace qvtest
