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
#include "scene/stop_messages.h"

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
    warning_line(st.err, "Unrecognized line: " + std::string(line80, 80));
}

// The record's name in messages, also for the types that read their own lines.
const char* record_of(Kind k) {
    switch (k) {
        case Kind::font: return "font record";
        case Kind::label: return "label record";
        case Kind::global_property: return "global property record";
        default: return record_name(k);
    }
}

// Where a fatal check stopped the run: the record that begins at line at.
void place(SceneState& st, const InputFile& f, long at, const char* what) {
    failure_line(st.err, " Input: " + f.name() + ", line " + std::to_string(at) + "; " + what);
}

// Lines holding more than blanks from here to the end of the file; they are
// read and dropped.
long lines_left(InputFile& f) {
    long n = 0;
    bool any = false;
    for (int c; (c = f.get()) != InputFile::END;) {
        if (c == '\n') {
            n += any;
            any = false;
        } else if (c != ' ' && c != '\t') {
            any = true;
        }
    }
    return n + any;
}

// How the reading of a file came to its end.
enum class End { file, blank, zero, zeros, cut, cut_options };

// The end of the current file, with a warning when input is dropped there;
// true when standard input itself has ended.  at is the line of the record
// or type line that ended it; after_unknown: that line came right after an
// unrecognized one, whose values it probably is.
bool file_end(SceneState& st, SceneInput& in, End why, long at, Kind kind, bool after_unknown) {
    std::string said;
    if (why != End::file) {
        InputFile& f = in.stack.top();
        const std::string where =
            " >> " + (in.stack.level == 0 ? std::string("standard input") : f.name()) + ", line " + std::to_string(at);
        const char* whole = in.stack.level == 0 ? "scene" : "file";
        if (why == End::cut) {
            said = where + ": the " + record_of(kind) + " is cut short by the end of the file, not read";
        } else if (why == End::cut_options) {
            said = where + ": the " + record_of(kind) + "'s option lines are cut short by the end of the file";
        } else {
            const long n = lines_left(f);
            std::string what = why == End::blank  ? "a blank line"
                               : why == End::zero ? "a type line of 0"
                                                  : std::string("an all-zero ") + record_of(kind);
            if (after_unknown && why == End::zero) what = "the line after an unrecognized line, read as a type line of 0,";
            if (n > 0 || (after_unknown && why == End::zero))
                said = where + ": " + what + " ends the " + whole +
                       (n == 0   ? std::string()
                        : n == 1 ? std::string("; 1 more non-blank line is not read")
                                 : "; " + std::to_string(n) + " more non-blank lines are not read");
        }
    }
    return end_of_file(st, in, said);
}

bool blank(const char* line80) {
    for (int k = 0; k < 80; ++k)
        if (line80[k] != ' ' && line80[k] != '\t') return false;
    return true;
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

// What a line did: a record follows, nothing more to read, an unrecognized
// line, the file ends (a blank or zero type line), or the file ended inside
// the lines that the type reads itself.
enum class Line { record, done, unknown, file_end, cut };

Line coded_line(SceneState& st, LabelRecords* labels, InputFile& f, int32_t code, Kind& kind, bool& flatend);

// A line that is not a record of its own: comments, inclusions and the
// types handled at once.  kind gets the record's type when one follows.
Line type_line(SceneState& st, SceneInput& in, LabelRecords* labels, InputFile& f, const char* line, Kind& kind,
               bool& flatend) {
    if (line[0] == '#') return Line::done;
    if (line[0] == '@') {
        try {
            include_file(st, in, line);
        } catch (Stop s) {
            if (s.check) place(st, f, f.text_line(), "inclusion line");
            s.check = false;
            throw s;
        }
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
        return Line::unknown;
    }
    return coded_line(st, labels, f, code, kind, flatend);
}

// A type line's code (0 to 19): what it ends or reads at once, or the
// record that follows.
Line coded_line(SceneState& st, LabelRecords* labels, InputFile& f, int32_t code, Kind& kind, bool& flatend) {
    if (code == 0) return Line::file_end;  // also a line without a value
    const Kind k = static_cast<Kind>(code);
    kind = k;
    switch (k) {
        case Kind::pearl: assert_that(st, false, stop::pearl_record); break;
        case Kind::refused12: assert_that(st, false, stop::refused_record); break;
        case Kind::end_material: end_of_block(st); return Line::done;
        case Kind::isolation1: st.limits.isolation = 1; return Line::done;
        case Kind::isolation2: st.limits.isolation = 2; return Line::done;
        case Kind::global_property: return global_property(st, f) ? Line::done : Line::cut;
        case Kind::font:
            if (labels) {
                labels->font_record(st, f);
                return Line::done;
            }
            return skip_lines(f, 1) ? Line::done : Line::cut;
        case Kind::label:
            st.counters.nlabel += 1;
            if (labels) {
                labels->label_record(st, f, st.mat.matopen && st.mat.matsolid, st.mat.solidrgb);
                return Line::done;
            }
            return skip_lines(f, 2) ? Line::done : Line::cut;
        default: break;
    }
    flatend = k == Kind::flat_cylinder;
    kind = flatend ? Kind::cylinder : k;
    return Line::record;
}

}  // namespace

namespace {

// What the object stream keeps from one record to the next.
struct StreamState {
    // One buffer for every record: a null value keeps what the previous
    // record left in its place.
    float buf[MAXVAL] = {};
    FreeTarget targets[MAXVAL];
    char line[80];
    long unknown_at = -1;                   // the line of the last unrecognized line
    const InputFile* unknown_in = nullptr;  // and its file
    StreamState() {
        for (int k = 0; k < MAXVAL; ++k) targets[k] = FreeTarget::r(buf[k]);
    }
    StreamState(const StreamState&) = delete;  // the targets point into its own buffer
    StreamState& operator=(const StreamState&) = delete;
};

// What one step of the stream leaves to do.
enum class Step {
    next,    // go on with the next line
    stop,    // the object stream has ended
    record,  // read the record's values
};

// The type line of the next record: a record to read (kind, flatend and
// at set), a line or a file's end dealt with, or the stream's end.
Step type_step(SceneState& st, SceneInput& in, LabelRecords* labels, InputFile& f, StreamState& ss, Kind& kind,
               bool& flatend, long& at) {
    int32_t code = 0;
    Line l;
    bool was_blank = false;
    if (f.take_integer_line(code, 80, 0, 19)) {
        at = f.text_line();
        l = coded_line(st, labels, f, code, kind, flatend);  // converted ahead
    } else {
        if (line_read(f, ss.line, 80) != ReadStatus::ok)
            return file_end(st, in, End::file, 0, kind, false) ? Step::stop : Step::next;
        at = f.text_line();
        was_blank = blank(ss.line);
        l = type_line(st, in, labels, f, ss.line, kind, flatend);
    }
    if (l == Line::unknown) {
        ss.unknown_at = at;
        ss.unknown_in = &f;
    }
    if (l == Line::done || l == Line::unknown) return Step::next;
    if (l != Line::record) {
        const bool after = ss.unknown_in == &f && ss.unknown_at == at - 1;
        const End why = l == Line::cut ? End::cut : was_blank ? End::blank : End::zero;
        return file_end(st, in, why, at, kind, after) ? Step::stop : Step::next;
    }
    return Step::record;
}

// The values of a record of kind, beginning on line at, handed to its
// handler; or the end of the file that an end or a record of zeros makes.
Step record_step(SceneState& st, SceneInput& in, InputFile& f, StreamState& ss, Kind kind, bool flatend, long at) {
    const int inmode = st.header.inmode;
    const bool typed = inmode != 1 && inmode != 2;
    const int n = values_read(kind);
    const FormatEntry& fe = st.header.fmt[typed ? code_of(kind) : inmode];
    // Target k is the real ss.buf[k].
    const ReadResult r = fe.freefmt ? free_read_reals(f, ss.buf, ss.targets, n) : fixed_read(f, fe.text, 80, ss.buf, n);
    if (r.status == ReadStatus::error)
        read_fault(st.err, r, &f, record_name(kind), fe.freefmt ? nullptr : fe.text, 80);
    End why = End::file;
    if (r.status == ReadStatus::end) {
        // Without type lines, an end before the first value is the
        // file's own end.
        if (typed || r.partial) why = End::cut;
    } else {
        bool zeros = true;
        for (int k = 0; k < n; ++k) zeros = zeros && ss.buf[k] == 0;
        if (zeros) why = End::zeros;
        else if (!store_record(st, f, kind, flatend, ss.buf, r.worked)) why = End::cut_options;
        else return Step::next;
    }
    return file_end(st, in, why, at, kind, false) ? Step::stop : Step::next;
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
    StreamState ss;
    for (unsigned polled = 0;; ++polled) {
        if ((polled & 4095) == 0) check_cancel(st.cancel, st.err);
        InputFile& f = in.stack.top();
        Kind kind = static_cast<Kind>(inmode);
        long at = f.line_number();  // where the record begins
        try {
            bool flatend = false;
            Step step = typed ? type_step(st, in, labels, f, ss, kind, flatend, at) : Step::record;
            if (step == Step::record) step = record_step(st, in, f, ss, kind, flatend, at);
            if (step == Step::stop) break;
        } catch (const Stop& s) {
            if (s.check) place(st, f, at, record_of(kind));
            throw;
        }
    }
    light_view_entries(st);
}

}  // namespace qv
