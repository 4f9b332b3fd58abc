// The object stream after the header: type lines, comment and inclusion
// lines, the records' values in free or fixed format, the dispatch to the
// record handlers, and what ends a file and the whole stream.
#include <cstdint>
#include <string>

#include "driver/phases.h"
#include "driver/run_state.h"
#include "input/field_reading.h"
#include "input/handlers.h"
#include "input/inclusion.h"
#include "input/store_ops.h"
#include "output/labels.h"
#include "prepare/quadric.h"

namespace qv {

namespace {

constexpr int MAXVAL = 17;  // values of the longest record (quadric)

const char* record_context(int kind) {
    switch (kind) {
        case 1: return "triangle record";
        case 2: return "sphere record";
        case 3: return "cylinder record";
        case 6: return "plane record";
        case 7: return "normals record";
        case 8: return "material record";
        case 13: return "glow light record";
        case 14: return "quadric record";
        case 17: return "vertex colour record";
        case 18: return "vertex transparency record";
        default: return "object record";
    }
}

// Reads and drops n lines; false at an end of file.
bool skip_lines(InputFile& f, int n) {
    char line[80];
    for (int k = 0; k < n; ++k)
        if (line_read(f, line, 80) != ReadStatus::ok) return false;
    return true;
}

void unrecognized(RunState& st, const char* line80) {
    fixed_line(st.err, "Unrecognized line: " + std::string(line80, 80));
}

void quadric(RunState& st, const float* v) {
    st.counters.nquad += 1;
    float q[MAXVAL];
    for (int k = 0; k < MAXVAL; ++k) q[k] = v[k];
    material_step(st, st.store.nobj, q + 4);
    if (qinp(st, q, st.store.ndet + 1, st.scene.shadow, st.store.mdet + 1))
        commit(st, 14);
    else
        reject(st, true);
}

// Hands a record to its handler; false when it ends the current file.
bool store_record(RunState& st, InputFile& f, int kind, bool flatend, const float* v) {
    allocate(st, kind);
    switch (kind) {
        case 1: triangle(st, v); break;
        case 2: sphere(st, v); break;
        case 3: cylinder(st, v, flatend); break;
        case 6: plane(st, v); break;
        case 7: normals(st, v); break;
        case 8: return material(st, v, f);
        case 13: glow(st, v); break;
        case 14: quadric(st, v); break;
        case 17: vertex_colours(st, v); break;
        case 18: vertex_transparency(st, v); break;
        default: break;
    }
    return true;
}

enum class Line { record, done, file_end };

// A line that is not a record of its own: comments, inclusions and the
// types handled at once.  kind gets the record's type when one follows.
Line type_line(RunState& st, InputFile& f, const char* line, int& kind, bool& flatend) {
    if (line[0] == '#') return Line::done;
    if (line[0] == '@') {
        include_file(st, line);
        return Line::done;
    }
    int32_t code = 0;
    FreeTarget t = FreeTarget::i(code);
    ReadResult r = free_read_text(line, 80, &t, 1);
    if (r.status == ReadStatus::error) {
        r.line = f.text_line();
        read_fault(st.err, r, &f, "object type line");
    }
    if (code == 0) return Line::file_end;  // also a line without a value
    if (code < 1 || code > 19) {
        unrecognized(st, line);
        return Line::done;
    }
    const bool labels = st.options.wantlabels != 0;
    switch (code) {
        case 4: assert_that(st, false, "sorry, no pearls yet"); break;
        case 12: assert_that(st, false, "crash 50"); break;
        case 9: end_of_block(st); return Line::done;
        case 15: st.niceties.isolation = 1; return Line::done;
        case 19: st.niceties.isolation = 2; return Line::done;
        case 16: return global_property(st, f) ? Line::done : Line::file_end;
        case 10:
            if (labels) {
                linp(st, f, 10, false, st.mat.solidrgb);
                return Line::done;
            }
            return skip_lines(f, 1) ? Line::done : Line::file_end;
        case 11:
            st.counters.nlabel += 1;
            if (labels) {
                linp(st, f, 11, st.mat.matopen && st.mat.matsolid, st.mat.solidrgb);
                return Line::done;
            }
            return skip_lines(f, 2) ? Line::done : Line::file_end;
        default: break;
    }
    flatend = code == 5;
    kind = flatend ? 3 : code;
    return Line::record;
}

}  // namespace

void object_input(RunState& st) {
    const int inmode = st.scene.inmode;
    const bool typed = inmode != 1 && inmode != 2;
    // One buffer for every record: a null value keeps what the previous
    // record left in its place.
    float buf[MAXVAL] = {};
    FreeTarget targets[MAXVAL];
    for (int k = 0; k < MAXVAL; ++k) targets[k] = FreeTarget::r(buf[k]);
    char line[80];

    for (;;) {
        InputFile& f = st.input.top();
        int kind = inmode;
        bool flatend = false;
        if (typed) {
            if (line_read(f, line, 80) != ReadStatus::ok) {
                if (end_of_file(st)) return;
                continue;
            }
            const Line l = type_line(st, f, line, kind, flatend);
            if (l == Line::done) continue;
            if (l == Line::file_end) {
                if (end_of_file(st)) return;
                continue;
            }
        }

        const int n = idet[kind];
        const FormatEntry& fe = st.scene.fmt[typed ? kind : inmode];
        const ReadResult r = fe.freefmt ? free_read(f, targets, n) : fixed_read(f, fe.text, 80, buf, n);
        bool ends = r.status == ReadStatus::end;
        if (r.status == ReadStatus::error)
            read_fault(st.err, r, &f, record_context(kind), fe.freefmt ? nullptr : fe.text, 80);
        if (!ends) {
            ends = true;
            for (int k = 0; k < n; ++k) ends = ends && buf[k] == 0;
        }
        if (!ends) ends = !store_record(st, f, kind, flatend, buf);
        if (ends && end_of_file(st)) return;
    }
}

}  // namespace qv
