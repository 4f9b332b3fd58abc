// Global-property records: fog, the global clipping limits, and the view's
// post-rotation and post-translation for everything read after them.
#include <string>

#include "core/field_reading.h"
#include "input/handlers.h"
#include "scene/scene_state.h"
#include "scene/stop_messages.h"

namespace qv {

namespace {

void unrecognized(SceneState& st, const char* line80) {
    warning_line(st.err, ">> Unrecognized or incomplete GPROP option " + std::string(line80, 80));
}

void fog(SceneState& st, const char* line, int k) {
    Fog& fc = st.fog;
    const OptionText v = values_after(line, k, "FOG", 74);
    FreeTarget t[4] = {FreeTarget::i(fc.fogtype), FreeTarget::r(fc.fogfront), FreeTarget::r(fc.fogback),
                       FreeTarget::r(fc.fogden)};
    free_read_text(v.text, v.len, t, 4);  // a short or faulty line keeps what it set
    for (int c = 0; c < 3; ++c) fc.fogrgb[c] = st.header.bkgnd[c];
    chkrgb(st, fc.fogrgb[0], fc.fogrgb[1], fc.fogrgb[2], stop::fog_colour);
    if (fc.fogtype != 1) fc.fogtype = 0;
    if (fc.fogden <= 0) fc.fogden = 0.5f;
}

void clip_limit(SceneState& st, InputFile& f, const char* line, int k, const char* kw, float& limit) {
    const OptionText text = values_after(line, k, kw, 72);
    float v = 0;
    FreeTarget t = FreeTarget::r(v);
    ReadResult r = free_read_text(text.text, text.len, &t, 1);
    if (!r.ok()) {
        r.line = f.text_line();
        read_fault(st.err, r, &f, kw);
    }
    limit = v * st.matrices.scale / st.matrices.tmat(4, 4);
}

std::string row3(float a, float b, float c) { return fmt_f(a, 10, 4) + fmt_f(b, 10, 4) + fmt_f(c, 10, 4); }

// The matrices' version goes up however the record ends: the points
// worked out ahead with the matrices before it are no longer taken.
struct NewVersion {
    Matrices& m;
    ~NewVersion() { ++m.version; }
};

void rotation(SceneState& st, InputFile& f, const char* line) {
    Matrices& m = st.matrices;
    const NewVersion raised{m};
    FreeTarget t[9];
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) t[(i - 1) * 3 + (j - 1)] = FreeTarget::r(m.prot(i, j));
    const ReadResult r = free_read(f, t, 9);
    if (r.status == ReadStatus::end) read_fault(st.err, r, &f, "ROTATION");
    if (!r.ok()) {
        f.skip_line();  // the rest of the faulty line goes with it
        unrecognized(st, line);
        return;
    }
    fixed_line(st.err, "Post-rotation matrix:  ");
    for (int i = 1; i <= 3; ++i) fixed_line(st.err, row3(m.prot(i, 1), m.prot(i, 2), m.prot(i, 3)));
    if (st.options.yflip) {
        // Conjugated by the vertical flip, as the view matrix was.
        m.prot(1, 2) = -m.prot(1, 2);
        m.prot(2, 1) = -m.prot(2, 1);
        m.prot(2, 3) = -m.prot(2, 3);
        m.prot(3, 2) = -m.prot(3, 2);
    }
    qsetup(st.matrices, st.err);
}

void translation(SceneState& st, InputFile& f, const char* line) {
    Matrices& m = st.matrices;
    const NewVersion raised{m};
    FreeTarget t[3] = {FreeTarget::r(m.ptrans[0]), FreeTarget::r(m.ptrans[1]), FreeTarget::r(m.ptrans[2])};
    const ReadResult r = free_read(f, t, 3);
    if (r.status == ReadStatus::end) read_fault(st.err, r, &f, "TRANSLATION");
    if (!r.ok()) {
        f.skip_line();  // the rest of the faulty line goes with it
        unrecognized(st, line);
        return;
    }
    fixed_line(st.err, "Post-translation:      ");
    fixed_line(st.err, row3(m.ptrans[0], m.ptrans[1], m.ptrans[2]));
    if (st.options.yflip) m.ptrans[1] = -m.ptrans[1];
}

}  // namespace

bool global_property(SceneState& st, InputFile& f) {
    char line[80];
    if (line_read(f, line, 80) != ReadStatus::ok) return false;
    const int k = keyword_start(line);
    if (keyword_is(line, k, "FOG"))
        fog(st, line, k);
    else if (keyword_is(line, k, "FRONTCLIP"))
        clip_limit(st, f, line, k, "FRONTCLIP", st.limits.frontclip);
    else if (keyword_is(line, k, "BACKCLIP"))
        clip_limit(st, f, line, k, "BACKCLIP", st.limits.backclip);
    else if (keyword_is(line, k, "ROTATION"))
        rotation(st, f, line);
    else if (keyword_is(line, k, "TRANSLATION"))
        translation(st, f, line);
    else if (!keyword_is(line, k, "DUMMY"))
        unrecognized(st, line);
    return true;
}

}  // namespace qv
