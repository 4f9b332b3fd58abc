// Material records with their option lines, the end of a material block,
// and the material state that the material step applies to new objects.
// Also the keyword-line helpers that global properties share.
#include <cstring>
#include <string>

#include "core/field_reading.h"
#include "input/handlers.h"
#include "input/store_ops.h"
#include "scene/scene_state.h"
#include "scene/stop_messages.h"
#include "scene/views.h"

namespace qv {

// Keywords are matched in capitals exactly, from the first non-blank.
int keyword_start(const char* line80) {
    for (int k = 0; k < 80; ++k)
        if (line80[k] != ' ') return k;
    // All 80 columns are blank; keyword_is() answers false for -1.
    return -1;
}

// Compares only the keyword's own length, so "SOLIDS" matches SOLID too. A k of -1, or a keyword
// that would run past column 80, gives false before the line is touched.
bool keyword_is(const char* line80, int k, const char* kw) {
    const size_t n = std::strlen(kw);
    return k >= 0 && static_cast<size_t>(80 - k) >= n && std::memcmp(line80 + k, kw, n) == 0;
}

// Skips one character after the keyword and stops before index last. SOLID at k = 0 with last = 72
// gives from = 6 and 66 characters; BACKFACE at k = 64 gives from = 73, hence an empty text.
OptionText values_after(const char* line80, int k, const char* kw, int last) {
    const int from = k + static_cast<int>(std::strlen(kw)) + 1;
    if (from >= last) return {line80, 0};
    return {line80 + from, static_cast<unsigned long>(last - from)};
}

namespace {

// Reads n reals of an option line; false when they run out.  A malformed
// number ends the run through the reader.
bool option_reals(SceneState& st, InputFile& f, const char* line80, int k, const char* kw, float* const* out, int n) {
    // Room for the longest option, BACKFACE with its five values; n must not exceed it.
    FreeTarget t[5];
    for (int i = 0; i < n; ++i) t[i] = FreeTarget::r(*out[i]);
    const OptionText ov = values_after(line80, k, kw, 72);
    ReadResult r = free_read_text(ov.text, ov.len, t, n);
    if (r.status == ReadStatus::error) {
        r.line = f.text_line();
        read_fault(st.err, r, &f, "MATERIAL option");
    }
    return r.ok();
}

void unrecognized(SceneState& st, const char* line80) {
    warning_line(st.err, "Unrecognized or incomplete MATERIAL option " + std::string(line80, 80));
}

void option_line(SceneState& st, InputFile& f, const char* line, int n) {
    Materials& m = st.mat;
    const Material d(st.store.det(n));
    const float depth_scale = st.matrices.scale;
    const int k = keyword_start(line);
    if (keyword_is(line, k, "SOLID")) {
        m.matsolid = 1;
        // The colour goes into the material state, not object n's entry; label records take it
        // from there.
        float* out[3] = {&m.solidrgb[0], &m.solidrgb[1], &m.solidrgb[2]};
        if (!option_reals(st, f, line, k, "SOLID", out, 3)) unrecognized(st, line);
    } else if (keyword_is(line, k, "BACKFACE")) {
        st.store.flag[n] |= INSIDE;
        float b[5] = {0, 0, 0, 0, 0};
        float* out[5] = {&b[0], &b[1], &b[2], &b[3], &b[4]};
        if (!option_reals(st, f, line, k, "BACKFACE", out, 5)) {
            unrecognized(st, line);
            return;
        }
        for (int c = 0; c < 3; ++c) d.back_rgb()[c] = b[c];
        // Out-of-range values select the header's defaults, as in material(): a power of -1 gives
        // iphong, a specular value of -1 or 1.5 gives speclr.
        d.back_phong() = b[3] < 0 ? static_cast<float>(st.header.iphong) : whole_number(b[3]);
        d.back_spec() = (b[4] < 0 || b[4] > 1) ? st.header.speclr : b[4];
    } else if (keyword_is(line, k, "FRONTCLIP") || keyword_is(line, k, "BACKCLIP")) {
        const bool front = keyword_is(line, k, "FRONTCLIP");
        m.matcut = 1;
        // The plane is scaled to image depth before it is stored: with scale 500 and tmat(4,4) =
        // 2, a z of 0.1 becomes 25.
        float z = 0;
        float* out[1] = {&z};
        if (!option_reals(st, f, line, k, front ? "FRONTCLIP" : "BACKCLIP", out, 1)) {
            unrecognized(st, line);
            return;
        }
        (front ? d.frontclip() : d.backclip()) = z * depth_scale / st.matrices.tmat(4, 4);
    } else if (keyword_is(line, k, "BUMPMAP")) {
        ProblemLines warning(st.err, true);
        FreeLine(st.err).text("Sorry, no bumpmaps (dont you wish!)");
    } else {
        unrecognized(st, line);
    }
}

}  // namespace

// Fills the entry at nobj and the material state first and commits last. False means that the file
// ended among the option lines, before the commit and before matopen is set.
bool material(SceneState& st, const float* v, InputFile& f) {
    Materials& m = st.mat;
    const SceneHeader& sc = st.header;
    const int n = st.store.nobj;
    const Material d(st.store.det(n));
    // Cleared here so that SOLID or clipping from the previous material does not carry over; the
    // option lines may set them again.
    m.matsolid = 0;
    m.matcut = 0;
    d.phong() = v[0] < 0 ? static_cast<float>(sc.iphong) : v[0];
    d.specular() = (v[1] < 0 || v[1] > 1) ? sc.speclr : v[1];
    assert_that(st, v[2] <= 1, stop::material_red_above_1);
    assert_that(st, v[3] <= 1, stop::material_green_above_1);
    assert_that(st, v[4] <= 1, stop::material_blue_above_1);
    for (int c = 0; c < 3; ++c) d.specular_rgb()[c] = v[2 + c];
    m.matclar = v[5];
    assert_that(st, m.matclar >= 0, stop::clarity_below_0);
    assert_that(st, m.matclar <= 1, stop::clarity_above_1);
    d.clarity() = m.matclar;
    m.matopt = v[6];
    d.option() = v[6];
    d.value8() = v[7];
    d.value9() = v[8];
    // The scene's limits serve as defaults and must be stored before the option lines, since
    // FRONTCLIP and BACKCLIP overwrite them.
    d.frontclip() = st.limits.frontclip;
    d.backclip() = st.limits.backclip;

    // A count of 0 or less reads no lines. Otherwise exactly that many are consumed, recognized or
    // not, so that the stream resumes at the next type line.
    const float count = v[9] > 0 ? whole_number(v[9]) : 0;
    char line[80];
    for (long i = 0; i < static_cast<long>(count); ++i) {
        if (line_read(f, line, 80) != ReadStatus::ok) return false;
        option_line(st, f, line, n);
    }

    commit(st, Kind::material);
    m.matopen = 1;
    // The new material takes index nmat + 1, which needs nmat + 2 entries: with nmat = 3,
    // matobj[4] is written and five entries are required.
    assert_that(st, st.mat.matobj.fit(static_cast<size_t>(st.counters.nmat) + 2), stop::too_many_materials);
    st.counters.nmat += 1;
    m.matobj[st.counters.nmat] = n;
    return true;
}

// Also ends an isolation mode, wherever it was switched on. solidrgb keeps its old values, which
// label records ignore while matopen or matsolid is 0.
void end_of_block(SceneState& st) {
    Materials& m = st.mat;
    m.matopen = 0;
    m.matclar = 0;
    m.matopt = 0;
    m.matsolid = 0;
    m.matcut = 0;
    st.limits.isolation = 0;
}

}  // namespace qv
