// A run state for drawing tests: the header read from a scene text, then
// objects placed by hand directly in image space (with their light-view
// words and tile counts as the scene input would make them), then the
// binning passes, the pixel loop and the finish, with every output row
// captured.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "driver/phases.h"
#include "driver/run_state.h"
#include "input/handlers.h"
#include "inproc.h"
#include "prepare/census.h"
#include "scene.h"

namespace qvtest {

// Builds a small picture without scene input for its objects. The constructor runs the options and
// header phases, so raster, matrices and shadow setting are ready before anything is placed. The
// placing methods then go through add(), which appends to the store, and the solids and planes are
// also counted into the tiles they may touch. draw() turns those counts into lists and renders,
// leaving the rows in pic, the messages in err and the outcome in status. Place every object
// before calling draw().
struct DrawScene {
    // Declared ahead of st, which is built on both sinks, so they are destroyed after it.
    qv::StringSink out, err;
    std::unique_ptr<qv::RunState> st;
    std::string text;
    Picture pic;
    int status = 0;

    explicit DrawScene(const Header& h, std::vector<std::string> args = {}) : text(h.str()) {
        // The lookup answers null for every name, so the environment of the machine cannot change
        // a test's picture.
        st = std::make_unique<qv::RunState>(out, err, [](const char*) -> const char* { return nullptr; });
        st->writer.set_tap(&pic);
        st->input.files[0].attach_memory(text.data(), text.size(), "(unnamed)");
        qv::options_phase(*st, args);
        qv::header_phase(*st);
    }

    qv::RunState& s() { return *st; }

    // Light-view point of an image-space point.
    void light(float X, float Y, float Z, float* o) const {
        // Undoes the image centring and scaling, applies the light rotation, then scales again and
        // moves to the light view's centre. The image centre at Z = 0 therefore lands on (sxcent,
        // sycent, 0). Dividing and multiplying by the same scale leaves lengths alone, which is
        // why the solids reuse R unchanged in the light view.
        const qv::Matrices& m = st->matrices;
        const float u = (X - m.xcent) / m.scale, v = (Y - m.ycent) / m.scale, w = Z / m.scale;
        o[0] = (m.srot(1, 1) * u + m.srot(1, 2) * v + m.srot(1, 3) * w) * m.scale + m.sxcent;
        o[1] = (m.srot(2, 1) * u + m.srot(2, 2) * v + m.srot(2, 3) * w) * m.scale + m.sycent;
        o[2] = (m.srot(3, 1) * u + m.srot(3, 2) * v + m.srot(3, 3) * w) * m.scale;
    }

    // A new object of type t with the given detail and light-view words.
    int add(int t, int flag, const std::vector<float>& det, const std::vector<float>& sdt = {}) {
        qv::Store& s = st->store;
        // Objects are numbered from 1.
        int n = ++s.nobj;
        s.type[n] = t;
        s.flag[n] = flag;
        // The offsets are taken before ndet and mdet move on, so they point at this object's first
        // word. With ndet at 7, a sphere of seven words gets list 7 and leaves ndet at 14.
        s.list[n] = s.ndet;
        s.mist[n] = s.mdet;
        for (size_t k = 0; k < det.size(); ++k) s.detail[static_cast<size_t>(s.ndet) + k] = det[k];
        s.ndet += static_cast<int>(det.size());
        if (st->scene.shadow) {
            for (size_t k = 0; k < sdt.size(); ++k) s.sdtail[static_cast<size_t>(s.mdet) + k] = sdt[k];
            // With shadows on, an object without light-view words still takes up one place.
            s.mdet += static_cast<int>(sdt.empty() ? 1 : sdt.size());
        }
        if (flag & qv::TRANSP) ++st->counters.ntransp;
        // Must be set before the tiles are counted, since it decides whether the object also adds
        // to the transparent counts; hence add() comes before the counting in each placing method.
        st->lists.curtrans = (flag & qv::TRANSP) ? 1 : 0;
        return n;
    }

    int sphere(float X, float Y, float Z, float R, std::initializer_list<float> rgb, int flag = 0) {
        std::vector<float> d = {X, Y, Z, R};
        d.insert(d.end(), rgb);
        float L[3];
        light(X, Y, Z, L);
        int n = add(2, flag, d, {L[0], L[1], L[2], R});
        // The extent is the square around the sphere: X = 20 with R = 5 covers 15 to 25.
        qv::census(*st, X - R, X + R, Y - R, Y + R);
        if (st->scene.shadow) qv::shadow_census(*st, L[0] - R, L[0] + R, L[1] - R, L[1] + R);
        return n;
    }

    int cylinder(const float P1[3], const float P2[3], float R, std::initializer_list<float> rgb, int flag = 0) {
        // The radius is stored after both ends, giving eight words before the colour.
        std::vector<float> d = {P1[0], P1[1], P1[2], R, P2[0], P2[1], P2[2], R};
        d.insert(d.end(), rgb);
        float A[3], B[3];
        light(P1[0], P1[1], P1[2], A);
        light(P2[0], P2[1], P2[2], B);
        int n = add(3, flag, d, {A[0], A[1], A[2], R, B[0], B[1], B[2], R});
        // The box around the two end spheres, which encloses the whole rounded cylinder.
        qv::census(*st, std::min(P1[0] - R, P2[0] - R), std::max(P1[0] + R, P2[0] + R), std::min(P1[1] - R, P2[1] - R),
                   std::max(P1[1] + R, P2[1] + R));
        if (st->scene.shadow)
            qv::shadow_census(*st, std::min(A[0] - R, B[0] - R), std::max(A[0] + R, B[0] + R),
                              std::min(A[1] - R, B[1] - R), std::max(A[1] + R, B[1] + R));
        return n;
    }

    static void planer(const float* v, float* k) {
        qv::planer(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], k[0], k[1], k[2], k[3]);
    }

    // v: the three vertices, x y z each, in image space.
    int triangle(std::initializer_list<float> v9, std::initializer_list<float> rgb, int flag = 0) {
        std::vector<float> v(v9);
        float k[4];
        planer(v.data(), k);
        std::vector<float> d = v;
        // The four plane coefficients follow the nine vertex values, so the colour starts at word
        // 13 counted from 0.
        d.insert(d.end(), k, k + 4);
        d.insert(d.end(), rgb);
        std::vector<float> sd(9);
        // The light view needs its own plane coefficients, so the vertices are turned first and
        // planer is run again on the results. Without shadows add() ignores these words.
        for (int p = 0; p < 3; ++p) light(v[3 * p], v[3 * p + 1], v[3 * p + 2], &sd[3 * p]);
        float sk[4];
        planer(sd.data(), sk);
        sd.insert(sd.end(), sk, sk + 4);
        int n = add(1, flag, d, sd);
        qv::census(*st, std::min({v[0], v[3], v[6]}), std::max({v[0], v[3], v[6]}), std::min({v[1], v[4], v[7]}),
                   std::max({v[1], v[4], v[7]}));
        if (st->scene.shadow)
            qv::shadow_census(*st, std::min({sd[0], sd[3], sd[6]}), std::max({sd[0], sd[3], sd[6]}),
                              std::min({sd[1], sd[4], sd[7]}), std::max({sd[1], sd[4], sd[7]}));
        return n;
    }

    // The plane z = kx x + ky y + k0, counted into every tile.
    int plane(float kx, float ky, float k0, std::initializer_list<float> rgb, int flag = 0) {
        std::vector<float> d = {kx, ky, k0, 1};
        d.insert(d.end(), rgb);
        // No light-view words are given and no shadow tiles are counted, so the plane enters only
        // the image tiles' counts.
        int n = add(6, flag, d);
        for (int j = 1; j <= st->raster.nty; ++j)
            for (int i = 1; i <= st->raster.ntx; ++i) {
                st->lists.kount[qv::Lists::k(i, j)] += 1;
                st->lists.ktrans[qv::Lists::k(i, j)] += st->lists.curtrans;
            }
        return n;
    }

    // A material record; the objects stored after it carry its number.
    struct Mat {
        float phong = 0, specular = 0, hl[3] = {1, 1, 1}, clarity = 0, option = 0;
        bool backface = false;
        float back[3] = {0, 0, 0};
        float backphong = 0, backspec = 0;
        // Used only when clip is set; otherwise material() stores the run's own limits.
        float frontclip = 1.0e37f, backclip = -1.0e37f;
        bool clip = false;
    };
    int nmat = 0;
    int material(const Mat& m) {
        // Words 7 to 9 are not set from Mat and stay zero.
        std::vector<float> d(17, 0.0f);
        d[0] = m.phong;
        d[1] = m.specular;
        for (int k = 0; k < 3; ++k) d[2 + k] = m.hl[k];
        d[5] = m.clarity;
        d[6] = m.option;
        for (int k = 0; k < 3; ++k) d[10 + k] = m.back[k];
        d[13] = m.backphong;
        d[14] = m.backspec;
        d[15] = m.clip ? m.frontclip : st->niceties.frontclip;
        d[16] = m.clip ? m.backclip : st->niceties.backclip;
        int n = add(8, m.backface ? qv::INSIDE : 0, d);
        ++nmat;
        // Materials count from 1, and matobj leads from that number to the object number. The
        // value returned is the object number; the material number stays in nmat.
        st->mat.matobj[nmat] = n;
        st->counters.nmat = nmat;
        return n;
    }
    // Flag bits of an object stored inside material m.
    int in_material(int m, const Mat& mm, int extra = 0) const {
        // The material number sits above the low 16 bits: m = 2 adds 131072. Nothing is looked up
        // in the store, so mm should be the same Mat that was given to material(), or the flags
        // will disagree with the record.
        int f = qv::INMAT | (m << 16) | extra;
        // With this bit add() counts the object as transparent and sets curtrans for the tile
        // counts.
        if (mm.clarity > 0) f |= qv::TRANSP;
        if (mm.clarity > 0 && mm.option == 1) f |= qv::TRANSOPT1;
        if (mm.clip) f |= qv::MATCLIP;
        return f;
    }

    int glow(float X, float Y, float Z, float R, float strength, int kind, int phong, std::initializer_list<float> rgb) {
        std::vector<float> d = {X, Y, Z, R, strength, static_cast<float>(kind), static_cast<float>(phong)};
        d.insert(d.end(), rgb);
        int n = add(13, 0, d);
        // Glows have their own numbering from 1, with glowobj leading to the object. They are not
        // counted into any tile here.
        int g = ++st->counters.nglow;
        st->mat.glowobj[g] = n;
        // Keeps the greatest strength so far, whatever order the glows are added in.
        st->mat.glowmax = std::max(st->mat.glowmax, strength);
        return n;
    }

    // An attachment record (7, 17, 18) with its words.
    int attach(int t, std::initializer_list<float> v) { return add(t, 0, std::vector<float>(v)); }

    // Binning, pixel loop and finish; the status a run would end with.
    int draw() {
        try {
            // Binning must come first, as the pixel loop works from the tile lists; the shadow
            // lists are laid out only when the header asked for shadows.
            qv::tile_binning(*st);
            if (st->scene.shadow) qv::shadow_binning(*st);
            qv::pixel_loop(*st);
            qv::finish_run(*st);
            status = 0;
        } catch (const qv::Stop& s) {
            // A Stop skips the remaining steps and gives its own status; other exceptions pass
            // through to the test.
            status = s.status;
        }
        return status;
    }

    std::string last_err_line() const {
        std::string e = err.text;
        while (!e.empty() && e.back() == '\n') e.pop_back();
        // Trailing line feeds are gone by now, so "a\nb\n\n" gives "b"; a single line is returned
        // whole and empty text stays empty.
        size_t p = e.rfind('\n');
        return p == std::string::npos ? e : e.substr(p + 1);
    }
};

// 8-bit output value of a linear intensity, worked out in double.
inline int V(double v) {
    // Stops a negative value from reaching the square root. Above zero, 0.25 gives 256 * 0.5 =
    // 128, while 1 gives 256 and is held at 255.
    if (v <= 0) return 0;
    double x = std::floor(256 * std::sqrt(v));
    return x > 255 ? 255 : static_cast<int>(x);
}

}  // namespace qvtest
