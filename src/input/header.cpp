// The scene header: title (with comment and inclusion lines before it),
// raster and scheme, output size, the image writer's opening, lighting,
// eye distance, light direction, view matrix, input mode and formats.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "input/header.h"

#include "core/field_reading.h"
#include "input/inclusion.h"
#include "input/scene_input.h"
#include "scene/scene_state.h"
#include "scene/stop_messages.h"

namespace qv {

namespace {

// A field of at least w positions, wider where the number needs it.
std::string wide_i(long v, int w) {
    const int digits = static_cast<int>(std::to_string(v).size());
    return fmt_i(v, std::max(w, digits));
}

int clamp32(int64_t v) { return static_cast<int>(std::min<int64_t>(std::max<int64_t>(v, INT32_MIN), INT32_MAX)); }

// One numeric header line; a read that fails ends the run through the reader.
void header_read(SceneState& st, InputStack& in, FreeTarget* t, int n, const char* what) {
    InputFile& f = in.top();
    ReadResult r = free_read(f, t, n);
    if (!r.ok()) read_fault(st.err, r, &f, what);
}

float read_real(SceneState& st, InputStack& in, const char* what) {
    float v = 0;
    FreeTarget t = FreeTarget::r(v);
    header_read(st, in, &t, 1, what);
    return v;
}

void read_reals(SceneState& st, InputStack& in, float* v, int n, const char* what) {
    FreeTarget t[4];
    for (int k = 0; k < n; ++k) t[k] = FreeTarget::r(v[k]);
    header_read(st, in, t, n, what);
}

int read_int(SceneState& st, InputStack& in, const char* what) {
    int32_t v = 0;
    FreeTarget t = FreeTarget::i(v);
    header_read(st, in, &t, 1, what);
    return v;
}

std::string trimmed(const char* s, int n) {
    while (n > 0 && s[n - 1] == ' ') --n;
    return std::string(s, static_cast<size_t>(n));
}

// Name of an inclusion line: from the first non-blank at position 2 up to
// a "#" or "!" (or position 80), trailing blanks removed.
std::string inclusion_name(const char* line) {
    int b = 1;
    while (b < 80 && line[b] == ' ') ++b;
    int e = 1;
    while (e < 80 && line[e] != '#' && line[e] != '!') ++e;
    if (e < b) e = b;
    return trimmed(line + b, e - b);
}

void read_title(SceneState& st, SceneInput& input) {
    InputStack& in = input.stack;
    char line[80];
    bool pending = false;  // line holds the first line of a file just opened
    for (;;) {
        if (!pending) {
            InputFile& f = in.top();
            if (line_read(f, line, 80) != ReadStatus::ok) {
                ReadResult r;
                r.status = ReadStatus::end;
                read_fault(st.err, r, &f, "scene header (title)", "(A80)", 5);
            }
        }
        pending = false;
        if (line[0] == '#') continue;
        if (line[0] != '@') break;
        std::string name = inclusion_name(line);
        // The message shows the line from position 2 to the end of the name.
        int end = 1;
        while (end < 80 && line[end] != '#' && line[end] != '!') ++end;
        std::string shown = trimmed(line + 1, end - 1);
        assert_that(st, in.level < MAXLEVEL, stop::inclusions_too_deep);
        InputFile& nf = in.files[in.level + 1];
        if (!nf.open_path(name)) {
            failure_line(st.err, " >> Cannot open or read file " + shown);
            stop_run(-1);
        }
        ++in.level;
        fixed_line(st.err, "  + Opening input file " + name);
        check_scene_file(st, input, nf);
        if (line_read(nf, line, 80) != ReadStatus::ok) {
            failure_line(st.err, " >> Cannot open or read file " + shown);
            stop_run(-1);
        }
        pending = true;
    }
    std::memcpy(st.header.title, line, 80);
    fixed_line(st.err, "title=\"" + trimmed(line, 80) + "\"");
}

void read_format_line(SceneState& st, InputStack& in, FormatEntry& e) {
    InputFile& f = in.top();
    char line[80];
    if (line_read(f, line, 80) != ReadStatus::ok) {
        ReadResult r;
        r.status = ReadStatus::end;
        read_fault(st.err, r, &f, "scene header (format line)", "(A80)", 5);
    }
    int b = 0;
    while (b < 80 && line[b] == ' ') ++b;
    std::memset(e.text, ' ', 80);
    std::memcpy(e.text, line + b, static_cast<size_t>(80 - b));
    e.freefmt = e.text[0] == '*';
}

// A side of w pixels in tiles of 16, or of fewer pixels (even) where 16
// would take the tiles past the largest side that w itself keeps within.
void cover(int w, int side, int& nt, int& np) {
    np = 16;
    auto tiles = [&] { return (static_cast<int64_t>(w) + np - 1) / np; };
    while (w <= side && np > 2 && tiles() * np > side) np -= 2;
    nt = static_cast<int>(tiles());
}

// Drawn pixels per tile for schemes 3 and 4: one and a half times the output.
int enlarged(int n) { return clamp32(static_cast<int64_t>(n) + (static_cast<int64_t>(n) + 1) / 2); }

// A requested size whose tiles, once enlarged, would be larger than a tile
// can be drawn is covered by output tiles of 16 on that side (drawn at 24).
void refit_for_enlarging(Raster& r) {
    if (r.outwid > 0 && enlarged(r.npx) > MAXNPX) cover(r.outwid, MAXSIDE, r.ntx, r.npx);
    if (r.outhgt > 0 && enlarged(r.npy) > MAXNPY) cover(r.outhgt, MAXSIDE, r.nty, r.npy);
}

void derive_raster(SceneState& st) {
    Raster& r = st.raster;
    const Options& o = st.options;
    // The picture's size starts as the one asked for; the schemes that
    // re-tile work out their own.
    r.outwid = o.outwid;
    r.outhgt = o.outhgt;
    if (o.schemeopt >= 0) r.scheme = o.schemeopt;
    assert_that(st, r.scheme >= 0 && r.scheme <= 4, stop::unknown_scheme);
    bool size_given = o.schemeopt == SIZE_ONLY;
    switch (r.scheme) {
        case 0:
        case 1:
            r.nox = r.npx;
            r.noy = r.npy;
            break;
        case 2:
            if (size_given) {
                // Drawn at twice the requested size, so the halved raster has it.
                autotile(st, r.outwid > 0 ? 2 * r.outwid : 0, r.outhgt > 0 ? 2 * r.outhgt : 0, 2 * MAXSIDE);
                r.edgetol = 0.35f * static_cast<float>(std::max(r.npx, r.npy));
            }
            r.nox = r.npx / 2;
            r.noy = r.npy / 2;
            assert_that(st, r.nox * 2 == r.npx, stop::scheme2_odd_npx);
            assert_that(st, r.noy * 2 == r.npy, stop::scheme2_odd_npy);
            break;
        default:
            if (r.scheme == 3 && !size_given) {
                r.outwid = clamp32((2 * static_cast<int64_t>(r.ntx) * r.npx + 2) / 3);
                r.outhgt = clamp32((2 * static_cast<int64_t>(r.nty) * r.npy + 2) / 3);
                autotile(st, r.outwid, r.outhgt);
            } else if (r.npx % 2 != 0 || r.npy % 2 != 0) {
                r.outwid = clamp32(static_cast<int64_t>(r.npx) * r.ntx);
                r.outhgt = clamp32(static_cast<int64_t>(r.npy) * r.nty);
                autotile(st, r.outwid, r.outhgt);
            }
            if (size_given) refit_for_enlarging(r);
            r.nox = r.npx;
            r.noy = r.npy;
            r.npx = enlarged(r.npx);
            r.npy = enlarged(r.npy);
            r.scheme = 3;
            break;
    }
}

}  // namespace

void autotile(SceneState& st, int width, int height, int side) {
    Raster& r = st.raster;
    auto axis = [](int w, int& nt, int& np) {
        np = 2;
        nt = (w + 1) / 2;
        for (;;) {
            // Reduction step.
            if (nt % 2 == 0) {
                nt /= 2;
                np *= 2;
            } else if (nt % 3 == 0) {
                nt /= 3;
                np *= 3;
            } else if (nt % 5 == 0) {
                nt /= 5;
                np *= 5;
            } else {
                nt += 1;
            }
            // Check.
            for (;;) {
                if (nt > 256) break;  // reduce again
                if (np > 5) return;
                if (nt % 2 == 0) {
                    nt /= 2;
                    np *= 2;
                    continue;
                }
                if (nt % 3 == 0 || nt % 5 == 0) break;
                return;
            }
        }
    };
    // Beyond 256 tiles of 32 pixels the steps above end in tiles too large
    // to draw: such a side is covered by tiles of 16 (or fewer) instead.
    auto fitting = [&axis, side](int w, int& nt, int& np) {
        axis(w, nt, np);
        if (np <= MAXNPX) return;
        cover(w, side, nt, np);
    };
    if (width > 0) fitting(width, r.ntx, r.npx);
    if (height > 0) fitting(height, r.nty, r.npy);
    if (st.options.verbose && (width > 0 || height > 0)) {
        fixed_line(st.err, "Autotiling on X: " + wide_i(r.ntx, 3) + " x " + wide_i(r.npx, 3) + " >= " +
                               wide_i(static_cast<long>(r.ntx) * r.npx, 5));
        fixed_line(st.err, "Autotiling on Y: " + wide_i(r.nty, 3) + " x " + wide_i(r.npy, 3) + " >= " +
                               wide_i(static_cast<long>(r.nty) * r.npy, 5));
    }
}

namespace {

// Tiles and pixels per tile: a value preset by -size wins over the header's.
void read_tiles(SceneState& st, InputStack& in) {
    Raster& r = st.raster;
    {
        int32_t a = 0, b = 0;
        FreeTarget t[2] = {FreeTarget::i(a), FreeTarget::i(b)};
        ReadResult res = free_read(in.top(), t, 2);
        assert_that(st, res.ok(), stop::not_a_scene);
        if (r.ntx <= 0) r.ntx = a;
        if (r.nty <= 0) r.nty = b;
        assert_that(st, r.ntx > 0, stop::no_tiles_across);
        assert_that(st, r.nty > 0, stop::no_tiles_down);
    }
    {
        int32_t a = 0, b = 0;
        FreeTarget t[2] = {FreeTarget::i(a), FreeTarget::i(b)};
        header_read(st, in, t, 2, "scene header (npx npy)");
        if (r.npx <= 0) r.npx = a;
        if (r.npy <= 0) r.npy = b;
        assert_that(st, r.npx > 0, stop::no_pixels_across);
        assert_that(st, r.npy > 0, stop::no_pixels_down);
        r.edgetol = 0.35f * static_cast<float>(std::max(r.npx, r.npy));
    }
}

// The tile grid of the header's raster, within the memory ceiling.
void size_grid(SceneState& st) {
    const Raster& r = st.raster;
    const size_t tiles = static_cast<size_t>(r.ntx) * static_cast<size_t>(r.nty);
    const bool fits = tiles < (size_t{1} << 31) && st.lists.kount.fit(tiles) && st.lists.ktrans.fit(tiles) &&
                      st.bins.kstart.fit(tiles) && st.bins.kstop.fit(tiles);
    assert_that(st, fits, stop::tile_grid_too_large);
    st.lists.ncol = r.ntx;
}

// The limits of the raster, the output size and the two size lines.
void report_raster(SceneState& st) {
    Raster& r = st.raster;
    assert_that(st, r.ntx <= max_tiles(r.nox), stop::too_many_tiles_across);
    assert_that(st, r.nty <= max_tiles(r.noy), stop::too_many_tiles_down);
    assert_that(st, r.npx <= MAXNPX, stop::tile_too_wide);
    assert_that(st, r.npy <= MAXNPY, stop::tile_too_tall);
    size_grid(st);
    r.nx = r.nox * r.ntx;
    r.ny = r.noy * r.nty;
    if (st.verbose()) {
        FreeLine(st.err).text("ntx=").integer(r.ntx).text(" nty=").integer(r.nty);
        FreeLine(st.err).text("npx=").integer(r.npx).text(" npy=").integer(r.npy);
        FreeLine(st.err).text("scheme=").integer(r.scheme);
        FreeLine(st.err).text("nox=").integer(r.nox).text(" noy=").integer(r.noy);
        FreeLine(st.err).text("nx= ").integer(r.nx).text(" ny= ").integer(r.ny);
    }
    if (r.outwid < 0) r.outwid = r.nx;
    if (r.outhgt < 0) r.outhgt = r.ny;
    fixed_line(st.err, "Rendered raster size =" + fmt_i(r.ntx * r.npx, 6) + " x" + fmt_i(r.nty * r.npy, 6));
    fixed_line(st.err, "  Output raster size =" + fmt_i(r.outwid, 6) + " x" + fmt_i(r.outhgt, 6));
}

// Image and shadow-raster centres, the scale, and the depth limits that
// follow from them.
void raster_geometry(SceneState& st) {
    const Raster& r = st.raster;
    Matrices& m = st.matrices;
    m.xcent = static_cast<float>(r.ntx * r.npx) * 0.5f;
    m.ycent = static_cast<float>(r.nty * r.npy) * 0.5f;
    m.sxcent = static_cast<float>(NSXMAX * r.npx) * 0.5f;
    m.sycent = static_cast<float>(NSYMAX * r.npy) * 0.5f;
    m.scale = 2.0f * std::min(m.xcent, m.ycent);
    st.limits.backclip = -(m.scale + 1);
    st.limits.frontclip = 1.0e37f;
}

void read_background(SceneState& st, InputStack& in) {
    SceneHeader& sc = st.header;
    read_reals(st, in, sc.bkgnd, 3, "scene header (bkgnd)");
    if (st.verbose()) FreeLine(st.err).text("bkgnd=").real(sc.bkgnd[0]).real(sc.bkgnd[1]).real(sc.bkgnd[2]);
    assert_that(st, sc.bkgnd[0] >= 0, stop::background_red_below_0);
    assert_that(st, sc.bkgnd[1] >= 0, stop::background_green_below_0);
    assert_that(st, sc.bkgnd[2] >= 0, stop::background_blue_below_0);
    assert_that(st, sc.bkgnd[0] <= 1, stop::background_red_above_1);
    assert_that(st, sc.bkgnd[1] <= 1, stop::background_green_above_1);
    assert_that(st, sc.bkgnd[2] <= 1, stop::background_blue_above_1);
}

// Shadows, highlight power and the shares of straight-on, ambient and
// specular light.
void read_lighting(SceneState& st, InputStack& in) {
    SceneHeader& sc = st.header;
    {
        FreeTarget t = FreeTarget::l(sc.shadow);
        header_read(st, in, &t, 1, "scene header (shadow)");
    }
    if (st.verbose()) FreeLine(st.err).text("shadow=").logical(sc.shadow);

    float ph = read_real(st, in, "scene header (iphong)");
    sc.iphong = std::fabs(ph) < 2.0e9f ? static_cast<int>(ph) : (ph < 0 ? INT32_MIN : INT32_MAX);
    assert_that(st, sc.iphong >= 0, stop::phong_power_negative);
    sc.phongcut = sc.iphong == 0 ? 0.0f
                                 : static_cast<float>(std::pow(static_cast<double>(0.1f), 9.0 / sc.iphong));

    sc.strait = read_real(st, in, "scene header (strait)");
    assert_that(st, sc.strait >= 0, stop::straight_light_below_0);
    assert_that(st, sc.strait <= 1, stop::straight_light_above_1);
    sc.srcshare = 1 - sc.strait;
    sc.ambien = read_real(st, in, "scene header (ambien)");
    assert_that(st, sc.ambien >= 0, stop::ambient_below_0);
    assert_that(st, sc.ambien <= 1, stop::ambient_above_1);
    sc.speclr = read_real(st, in, "scene header (speclr)");
    assert_that(st, sc.speclr >= 0, stop::specular_below_0);
    assert_that(st, sc.speclr <= 1, stop::specular_above_1);
    if (st.verbose())
        FreeLine(st.err)
            .text("iphong=")
            .integer(sc.iphong)
            .text("   strait=")
            .real(sc.strait)
            .text("   ambien=")
            .real(sc.ambien)
            .text("   speclr=")
            .real(sc.speclr);
    assert_that(st, sc.ambien + sc.speclr <= 1, stop::ambient_and_specular_above_1);
    sc.diffuse = 1 - (sc.ambien + sc.speclr);
}

// The eye distance and the normalised light direction.
void read_eye_and_source(SceneState& st, InputStack& in) {
    SceneHeader& sc = st.header;
    Matrices& m = st.matrices;
    m.eyepos = read_real(st, in, "scene header (eyepos)");
    assert_that(st, m.eyepos >= 0, stop::eye_distance_negative);

    float src[3];
    read_reals(st, in, src, 3, "scene header (source)");
    float len = std::sqrt(src[0] * src[0] + src[1] * src[1] + src[2] * src[2]);
    if (len == 0 || std::isinf(len)) {
        // Squares out of single-precision range: measure the scaled vector.
        float big = std::max({std::fabs(src[0]), std::fabs(src[1]), std::fabs(src[2])});
        assert_that(st, big > 0, stop::light_direction_zero);
        for (float& c : src) c /= big;
        len = std::sqrt(src[0] * src[0] + src[1] * src[1] + src[2] * src[2]);
    }
    for (int k = 0; k < 3; ++k) sc.source[k] = src[k] / len;
    if (st.verbose()) {
        FreeLine(st.err).text("eyepos=").real(m.eyepos);
        FreeLine(st.err).text("source=").real(sc.source[0]).real(sc.source[1]).real(sc.source[2]);
        FreeLine(st.err).text("normalized source=").real(sc.source[0]).real(sc.source[1]).real(sc.source[2]);
    }
}

// The view matrix, flipped for a picture whose first row is the top, and
// the light rotation and inverse matrices derived from it.
void read_view_matrix(SceneState& st, InputStack& in) {
    SceneHeader& sc = st.header;
    Matrices& m = st.matrices;
    for (int i = 1; i <= 4; ++i) {
        float row[4];
        read_reals(st, in, row, 4, "scene header (tmat)");
        for (int j = 1; j <= 4; ++j) m.tmat(i, j) = row[j - 1];
    }
    if (st.verbose()) {
        FreeLine(st.err).text("tmat (v' = v * tmat):");
        for (int i = 1; i <= 4; ++i)
            FreeLine(st.err).real(m.tmat(i, 1)).real(m.tmat(i, 2)).real(m.tmat(i, 3)).real(m.tmat(i, 4));
    }

    if (st.options.yflip) {
        for (int i = 1; i <= 4; ++i) m.tmat(i, 2) = -m.tmat(i, 2);
        sc.source[1] = -sc.source[1];
    }
    m.prot = Mat4::identity();
    m.ptrans[0] = m.ptrans[1] = m.ptrans[2] = m.ptrans[3] = 0;
    m.srot = light_rotation(sc.source);
    qsetup(m, st.err);
}

// The input mode and the format table: one format for modes 1 and 2, else
// three, for triangles (and the records like them), spheres and cylinders.
void read_formats(SceneState& st, InputStack& in) {
    SceneHeader& sc = st.header;
    sc.inmode = read_int(st, in, "scene header (inmode)");
    assert_that(st, sc.inmode > 0, stop::unknown_input_mode);
    for (FormatEntry& e : sc.fmt) {
        std::memset(e.text, ' ', 80);
        e.freefmt = false;
    }
    if (sc.inmode == 1 || sc.inmode == 2) {
        read_format_line(st, in, sc.fmt[sc.inmode]);
    } else {
        for (Kind k : {Kind::triangle, Kind::sphere, Kind::cylinder}) read_format_line(st, in, sc.fmt[code_of(k)]);
        for (Kind k : {Kind::plane, Kind::normals, Kind::vertex_colours, Kind::vertex_transparency})
            sc.fmt[code_of(k)] = sc.fmt[code_of(Kind::triangle)];
        for (Kind k : {Kind::material, Kind::glow, Kind::quadric}) sc.fmt[code_of(k)].freefmt = true;
    }
}

}  // namespace

void read_raster_header(SceneState& st, SceneInput& input) {
    InputStack& in = input.stack;
    read_title(st, input);
    read_tiles(st, in);
    st.raster.scheme = read_int(st, in, "scene header (scheme)");
    derive_raster(st);
    report_raster(st);
}

void read_view_header(SceneState& st, InputStack& in) {
    raster_geometry(st);
    read_background(st, in);
    read_lighting(st, in);
    read_eye_and_source(st, in);
    read_view_matrix(st, in);
    read_formats(st, in);
}

}  // namespace qv
