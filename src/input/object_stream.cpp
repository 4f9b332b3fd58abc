// The object stream after the header: type lines, comment and inclusion
// lines, the records' values in free or fixed format, the dispatch to the
// record handlers, and what ends a file and the whole stream (the solids'
// light-view entries).  The store's pages are made present beside it.
#include <cstdint>
#include <string>

#include "input/object_stream.h"

#include "core/field_reading.h"
#include "input/handlers.h"
#include "input/image_point.h"
#include "input/inclusion.h"
#include "input/label_records.h"
#include "input/scene_input.h"
#include "input/store_ops.h"
#include "scene/scene_state.h"

namespace qv {

namespace {

constexpr int MAXVAL = 17;  // values of the longest record (quadric)

// Reads and drops n lines; false at an end of file.
bool skip_lines(InputFile& f, int n) {
    char line[80];
    for (int k = 0; k < n; ++k)
        if (line_read(f, line, 80) != ReadStatus::ok) return false;
    return true;
}

void unrecognized(SceneState& st, const char* line80) {
    fixed_line(st.err, "Unrecognized line: " + std::string(line80, 80));
}

// Hands a record to its handler; false when it ends the current file.
bool store_record(SceneState& st, InputFile& f, Kind kind, bool flatend, const float* v, const Worked& worked) {
    allocate(st, kind);
    switch (kind) {
        case Kind::triangle: triangle(st, v, worked); break;
        case Kind::sphere: sphere(st, v, worked); break;
        case Kind::cylinder: cylinder(st, v, flatend, worked); break;
        case Kind::plane: plane(st, v); break;
        case Kind::normals: normals(st, v); break;
        case Kind::material: return material(st, v, f);
        case Kind::glow: glow(st, v); break;
        case Kind::quadric: quadric(st, v); break;
        case Kind::vertex_colours: vertex_colours(st, v); break;
        case Kind::vertex_transparency: vertex_transparency(st, v); break;
        default: break;
    }
    return true;
}

enum class Line { record, done, file_end };

Line coded_line(SceneState& st, LabelRecords* labels, InputFile& f, int32_t code, Kind& kind, bool& flatend);

// A line that is not a record of its own: comments, inclusions and the
// types handled at once.  kind gets the record's type when one follows.
Line type_line(SceneState& st, SceneInput& in, LabelRecords* labels, InputFile& f, const char* line, Kind& kind,
               bool& flatend) {
    if (line[0] == '#') return Line::done;
    if (line[0] == '@') {
        include_file(st, in, line);
        return Line::done;
    }
    int32_t code = 0;
    FreeTarget t = FreeTarget::i(code);
    ReadResult r = free_read_text(line, 80, &t, 1);
    if (r.status == ReadStatus::error) {
        r.line = f.text_line();
        read_fault(st.err, r, &f, "object type line");
    }
    if (code < 0 || code > 19) {
        unrecognized(st, line);
        return Line::done;
    }
    return coded_line(st, labels, f, code, kind, flatend);
}

// A type line's code (0 to 19): what it ends or reads at once, or the
// record that follows.
Line coded_line(SceneState& st, LabelRecords* labels, InputFile& f, int32_t code, Kind& kind, bool& flatend) {
    if (code == 0) return Line::file_end;  // also a line without a value
    const Kind k = static_cast<Kind>(code);
    switch (k) {
        case Kind::pearl: assert_that(st, false, "sorry, no pearls yet"); break;
        case Kind::refused12: assert_that(st, false, "crash 50"); break;
        case Kind::end_material: end_of_block(st); return Line::done;
        case Kind::isolation1: st.limits.isolation = 1; return Line::done;
        case Kind::isolation2: st.limits.isolation = 2; return Line::done;
        case Kind::global_property: return global_property(st, f) ? Line::done : Line::file_end;
        case Kind::font:
            if (labels) {
                labels->font_record(st, f);
                return Line::done;
            }
            return skip_lines(f, 1) ? Line::done : Line::file_end;
        case Kind::label:
            st.counters.nlabel += 1;
            if (labels) {
                labels->label_record(st, f, st.mat.matopen && st.mat.matsolid, st.mat.solidrgb);
                return Line::done;
            }
            return skip_lines(f, 2) ? Line::done : Line::file_end;
        default: break;
    }
    flatend = k == Kind::flat_cylinder;
    kind = flatend ? Kind::cylinder : k;
    return Line::record;
}

}  // namespace

void object_input(SceneState& st, SceneInput& in, LabelRecords* labels) {
    // The store's pages made present beside the reading while it lasts.
    PagesAhead pages;
    struct Held {
        Store& s;
        ~Held() { s.ahead = nullptr; }
    } held{st.store};
    if (in.threads > 1 && pages.start()) st.store.ahead = &pages;
    // The records' points worked out ahead with the matrices in force.
    struct Ahead {
        InputStack& stack;
        ~Ahead() {
            for (InputFile& f : stack.files) f.set_work(nullptr);
        }
    } ahead{in.stack};
    if (in.threads > 1)
        for (InputFile& f : in.stack.files) f.set_work(points_source(st, in));

    const int inmode = st.header.inmode;
    const bool typed = inmode != 1 && inmode != 2;
    // One buffer for every record: a null value keeps what the previous
    // record left in its place.
    float buf[MAXVAL] = {};
    FreeTarget targets[MAXVAL];
    for (int k = 0; k < MAXVAL; ++k) targets[k] = FreeTarget::r(buf[k]);
    char line[80];

    for (unsigned polled = 0;; ++polled) {
        if ((polled & 4095) == 0) check_cancel(st.cancel, st.err);
        InputFile& f = in.stack.top();
        Kind kind = static_cast<Kind>(inmode);
        bool flatend = false;
        if (typed) {
            int32_t code = 0;
            Line l;
            if (f.take_integer_line(code, 80, 0, 19)) {
                l = coded_line(st, labels, f, code, kind, flatend);  // converted ahead
            } else {
                if (line_read(f, line, 80) != ReadStatus::ok) {
                    if (end_of_file(st, in)) break;
                    continue;
                }
                l = type_line(st, in, labels, f, line, kind, flatend);
            }
            if (l == Line::done) continue;
            if (l == Line::file_end) {
                if (end_of_file(st, in)) break;
                continue;
            }
        }

        const int n = values_read(kind);
        const FormatEntry& fe = st.header.fmt[typed ? code_of(kind) : inmode];
        const ReadResult r = fe.freefmt ? free_read(f, targets, n) : fixed_read(f, fe.text, 80, buf, n);
        bool ends = r.status == ReadStatus::end;
        if (r.status == ReadStatus::error)
            read_fault(st.err, r, &f, record_name(kind), fe.freefmt ? nullptr : fe.text, 80);
        if (!ends) {
            ends = true;
            for (int k = 0; k < n; ++k) ends = ends && buf[k] == 0;
        }
        if (!ends) ends = !store_record(st, f, kind, flatend, buf, r.worked);
        if (ends && end_of_file(st, in)) break;
    }
    light_view_entries(st);
}

}  // namespace qv
