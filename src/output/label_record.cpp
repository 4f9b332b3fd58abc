// The two label records of the object stream: a font record sets the font,
// size and alignment of the labels after it; a label record is placed at
// its anchor's projected position (or moved relative to the last one),
// clipped by depth, coloured and written with its text.
#include <cmath>
#include <cstring>

#include "core/field_reading.h"
#include "output/label_text.h"
#include "output/labels.h"
#include "output/ps_line.h"
#include "scene/scene_state.h"
#include "scene/stop_messages.h"

namespace qv {

namespace {

constexpr int FONTNAME = 80;  // characters of a font name
constexpr int ALIGNWORD = 80;

void unrecognized(SceneState& st) {
    ProblemLines warning(st.err, true);
    FreeLine(st.err).text(">>> Unrecognized label command");
}

// A failed read leaves the rest of its line unread; the next record starts
// on a fresh line.
bool read_ok(InputFile& f, const ReadResult& r) {
    if (r.status == ReadStatus::error) f.skip_line();
    return r.ok();
}

int trimmed_length(const char* s, int n) {
    while (n > 0 && s[n - 1] == ' ') --n;
    return n;
}

// A font name is written as a PostScript name: white space or a delimiter
// in it would end the name and run the rest as code.
bool fits_name(const char* s, int n) {
    for (int k = 0; k < n; ++k)
        if (s[k] == '\0' || std::strchr(" \t\r\n\f()<>[]{}/%", s[k])) return false;
    return true;
}

void write_font(SceneState& st, LabelWriter& lw, InputFile& f) {
    char name[FONTNAME], word[ALIGNWORD];
    std::memset(name, ' ', sizeof name);
    std::memset(word, ' ', sizeof word);
    float size = lw.fontsize;
    FreeTarget t[3] = {FreeTarget::t(name, FONTNAME), FreeTarget::r(size), FreeTarget::t(word, ALIGNWORD)};
    bool ok = read_ok(f, free_read(f, t, 3));
    int n = trimmed_length(name, FONTNAME);
    if (!ok || !std::isfinite(size) || !fits_name(name, n)) {
        unrecognized(st);
        return;
    }
    lw.ialign = word[0] == 'C' ? 1 : word[0] == 'R' ? 2 : word[0] == 'O' ? 3 : 0;
    lw.fontsize = size;
    PsLine()
        .add("/CurrentFont /")
        .add(std::string_view(name, static_cast<size_t>(n)))
        .add(" def /CurrentSize ")
        .add(ps_field(size, 6, 2))
        .add(" def RestoreFont")
        .write(*lw.sink);
}

void write_label(SceneState& st, LabelWriter& lw, InputFile& f, bool use_material, const float rgb[3]) {
    const Matrices& m = st.matrices;
    const SceneLimits& nic = st.limits;
    float v[6] = {0, 0, 0, 0, 0, 0};
    FreeTarget t[6];
    for (int k = 0; k < 6; ++k) t[k] = FreeTarget::r(v[k]);
    char text[MAXLTEXT];
    if (!read_ok(f, free_read(f, t, 6)) || line_read(f, text, MAXLTEXT) != ReadStatus::ok) {
        unrecognized(st);
        return;
    }
    float x = v[0], y = v[1], z = v[2];
    float colour[3] = {v[3], v[4], v[5]};
    if (use_material) std::memcpy(colour, rgb, sizeof colour);

    // Anchor in PostScript units about the page centre, y up.
    if (nic.isolation == 1 || nic.isolation == 2) {
        if (st.options.yflip == 0) y = -y;
        if (nic.isolation == 2) {
            if (m.xcent > m.ycent) x = x * m.xcent / m.ycent;
            if (m.xcent < m.ycent) y = y * m.ycent / m.xcent;
        }
    } else if (lw.ialign != 3) {
        transf(m, st.err, x, y, z);
        y = -y;
    }
    float p = m.eyepos > 0 ? persp(m, z) : 1.0f;
    x = x * p * lw.psscale;
    y = y * p * lw.psscale;
    z = z * p * lw.psscale;

    float zz = (m.scale / lw.psscale) * z;  // back to drawn pixels
    if (zz < nic.backclip || zz > nic.frontclip) return;
    // A position that is no number cannot be placed on the page.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return;

    for (float c : colour) assert_that(st, c >= 0 && c <= 1, stop::label_colour);
    PsLine line;
    for (float c : colour) line.add(ps_field(std::sqrt(c), 6, 3));
    line.add(" setrgbcolor");
    for (float c : {x, y, z}) line.add(" ").add(ps_field(c, 10, 4));
    line.add(lw.ialign == 3 ? " XYZrmove" : " XYZmove").write(*lw.sink);
    PsLine().add("LabelStart currentgstate pop").write(*lw.sink);

    // The text runs from its first to its last non-blank character.
    const int n = trimmed_length(text, MAXLTEXT);
    int b = 0;
    while (b < n && text[b] == ' ') ++b;
    write_label_text(*lw.sink, text + b, n - b, lw.ialign, lw.fontsize);
}

}  // namespace

void LabelWriter::font_record(SceneState& st, InputFile& f) {
    if (sink) write_font(st, *this, f);
}

void LabelWriter::label_record(SceneState& st, InputFile& f, bool use_material, const float rgb[3]) {
    if (sink) write_label(st, *this, f, use_material, rgb);
}

}  // namespace qv
