// The options phase: FONTSCALE, the command-line switches with their prefix
// matching, the label file, the picture file, and the words left for the
// image writer.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/options.h"

#include "core/diagnostics.h"
#include "core/field_reading.h"
#include "core/replaced_file.h"
#include "core/worker_pool.h"
#include "driver/run_state.h"
#include "driver/usage.h"
#include "input/header.h"
#include "input/inclusion.h"

namespace qv {

namespace {

constexpr int W = ImageWriter::WORDLEN;

void pad(char* dst, const std::string& s) {
    size_t n = std::min(s.size(), static_cast<size_t>(W));
    std::memcpy(dst, s.data(), n);
    std::memset(dst + n, ' ', static_cast<size_t>(W) - n);
}

bool matches(const char* word, const char* sw) { return std::strncmp(word, sw, std::strlen(sw)) == 0; }

// One value from a word: false on a read error and when the word holds no
// value (a null value or a slash leaves the target as it was, so a read
// into two different start values tells the two apart).
template <class T>
bool read_value(const char* text, size_t len, T& v, FreeTarget (*target)(T&)) {
    T a = 0, b = 1;
    FreeTarget ta = target(a), tb = target(b);
    if (!free_read_text(text, len, &ta, 1).ok() || !free_read_text(text, len, &tb, 1).ok() || a != b) return false;
    v = a;
    return true;
}

bool read_int(const char* text, size_t len, int32_t& v) { return read_value(text, len, v, FreeTarget::i); }

// A side of a picture: at most the JPEG format's 65500 pixels either way.
bool read_side(const char* text, size_t len, int& v) {
    int32_t got = 0;
    if (!read_int(text, len, got) || got > MAXSIDE || got < -MAXSIDE) return false;
    v = got;
    return true;
}

// A value beyond single precision (1e39 becomes infinity) is no value.
bool read_real(const char* text, size_t len, float& v) {
    float got = 0;
    if (!read_value(text, len, got, FreeTarget::r) || !std::isfinite(got)) return false;
    v = got;
    return true;
}

// "R,G,B", each from 0 to 1.
bool colour_word(const std::string& word, float rgb[3]) {
    const char* p = word.c_str();
    for (int c = 0; c < 3; ++c) {
        char* end = nullptr;
        errno = 0;
        const float v = std::strtof(p, &end);
        if (end == p || errno != 0 || !(v >= 0 && v <= 1)) return false;
        rgb[c] = v;
        p = end;
        if (c < 2) {
            if (*p != ',') return false;
            ++p;
        }
    }
    return *p == '\0';
}

// "-size WxH": false when the word cannot be read (it is then examined on
// its own); a width read before a failed height is kept.  A side of 0 is
// no size: it would make an empty picture.
bool read_size(Options& o, const char* w) {
    int xpos = -1;
    for (int k = 1; k < 15; ++k)
        if (w[k] == 'x') {
            xpos = k;
            break;
        }
    if (xpos < 0) return false;
    int width = 0, height = 0;
    if (!read_side(w, static_cast<size_t>(xpos), width) || width == 0) return false;
    o.outwid = width;
    if (!read_side(w + xpos + 1, static_cast<size_t>(15 - xpos - 1), height) || height == 0) return false;
    o.outhgt = height;
    return true;
}

// What a switch with a value takes, as its hints say it.
const char* form_of(const std::string& sw) {
    if (sw == "-qual") return "a whole number, the JPEG quality 1 to 100";
    if (sw == "-size") return "WIDTHxHEIGHT, each side 1 to 65500";
    if (sw == "-fontscale") return "a number, the labels' font scale";
    if (sw == "-threads") return "a whole number 1 or more";
    if (sw == "-maxmem") return "a whole number of MiB, 1 or more";
    if (sw == "-ao") return "a whole number of directions, 1 to 1024";
    if (sw == "-silhouette") return "a width in output pixels, above 0 and at most 20";
    if (sw == "-silcolour") return "R,G,B, each 0 to 1";
    return "a file name";  // -o
}

std::string take_line(const char* sw) { return std::string(" ") + sw + " takes " + form_of(sw) + "\n"; }
std::string need_line(const char* sw) { return std::string(" ") + sw + " needs " + form_of(sw); }

// The writer's message for a word it does not know, with the hint, and the stop.
[[noreturn]] void refuse_word(Sink& err, const char* word64, const std::string& hint) {
    try {
        ImageWriter::unfamiliar(err, word64);
    } catch (const Stop&) {
        if (!hint.empty()) failure_text(err, hint);
        throw;
    }
}

// What the user has not asked for: the switches' defaults, and the font
// scale from FONTSCALE.
void set_defaults(RunState& st) {
    Options& o = st.options;
    st.options.verbose = 0;
    o.outwid = o.outhgt = -1;
    o.schemeopt = NO_SCHEME;
    o.jpegqual = 95;
    o.wantlabels = 0;
    o.nthreads = 0;
    o.maxmem = 0;
    o.ao = 0;
    o.silhouette = 0;
    o.silrgb[0] = o.silrgb[1] = o.silrgb[2] = 0;
    o.labelfile = "label3d.ps";
    o.outfile.clear();
    o.quiet = o.strict = 0;

    const char* fs = getenv_of(st.input.env, "FONTSCALE");
    std::string fstext = fs ? fs : "";
    if (!read_real(fstext.data(), fstext.size(), o.fontscale)) o.fontscale = 3.0f;
}

// The switches without a value; false when the word is none of them.
bool flag_switch(Options& o, const char* w) {
    if (matches(w, "-debug")) {
        o.verbose = 1;
    } else if (matches(w, "-aa")) {
        o.schemeopt = w[3] == '0' ? 0 : w[3] == '1' ? 1 : 4;
    } else if (matches(w, "-draft")) {
        o.schemeopt = 1;
    } else if (matches(w, "-alpha") || matches(w, "-transp")) {
        o.schemeopt = 0;
    } else if (matches(w, "-quiet")) {
        o.quiet = 1;
    } else if (matches(w, "-strict")) {
        o.strict = 1;
    } else {
        return false;
    }
    return true;
}

// The switches followed by their value.  No switch's name begins another's,
// so at most one of them matches a word.
const char* const VALUE_SWITCHES[] = {"-qual", "-size",       "-fontscale", "-threads",
                                      "-ao",   "-silhouette", "-silcolour", "-maxmem"};

// The value of the switch sw from the word after it (padded in next, whole
// in word); false when the word does not hold one the switch takes.
bool take_value(Options& o, const std::string& sw, const char* next, const std::string& word) {
    if (sw == "-qual") {
        int32_t q = 0;
        if (!read_int(next, W, q)) return false;
        o.jpegqual = static_cast<int16_t>((q < 1 || q > 100) ? 95 : q);
    } else if (sw == "-size") {
        if (!read_size(o, next)) return false;
        if (o.schemeopt < 0) o.schemeopt = SIZE_ONLY;
    } else if (sw == "-fontscale") {
        float v;
        if (!read_real(next, W, v)) return false;
        o.fontscale = v;
    } else if (sw == "-threads") {
        int32_t t = 0;
        if (!read_int(next, W, t) || t < 1) return false;
        o.nthreads = t;
    } else if (sw == "-ao") {
        int32_t n = 0;
        if (!read_int(next, W, n) || n < 1 || n > 1024) return false;
        o.ao = n;
    } else if (sw == "-silhouette") {
        float v;
        if (!read_real(next, W, v) || !(v > 0 && v <= 20)) return false;
        o.silhouette = v;
    } else if (sw == "-silcolour") {
        float rgb[3];
        if (!colour_word(word, rgb)) return false;
        for (int c = 0; c < 3; ++c) o.silrgb[c] = rgb[c];
    } else {  // -maxmem
        int32_t mib = 0;
        if (!read_int(next, W, mib) || mib < 1) return false;
        o.maxmem = mib;
    }
    return true;
}

// The command line's words read in turn into the options; what is left for
// the writer and what is to be said about the switches is kept for later.
struct SwitchPass {
    Options& o;
    const std::vector<std::string>& words;
    char left[4][W];          // the words for the writer, padded
    int nleft = 0;            // how many of left are held
    std::string hints[4];     // what the writer's refusal of a left word adds
    std::vector<std::string> needs;  // the warnings of switches left without a value
    std::string fifth;        // a fifth word for the writer, with its hint
    std::string fifth_hint;
    // A switch whose value was not taken: the word after it, examined on
    // its own, is told what the switch takes; with no word left, or a
    // switch after it, a warning says what it needs.
    const char* wanting = nullptr;  // the switch
    size_t wanted_at = 0;           // the word it did not take

    SwitchPass(Options& opts, const std::vector<std::string>& ws) : o(opts), words(ws) {
        std::memset(left, ' ', sizeof left);
    }

    void refuse(const char* sw, size_t k) {
        if (k + 1 < words.size()) {
            wanting = sw;
            wanted_at = k + 1;
        } else {
            needs.push_back(need_line(sw));
        }
    }

    // Word k as a switch; false when it is none.  k moves past a value taken.
    bool read_switch(const char* w, size_t& k) {
        if (flag_switch(o, w)) return true;
        const bool has_next = k + 1 < words.size();
        char next[W];
        if (has_next) pad(next, words[k + 1]);
        for (const char* sw : VALUE_SWITCHES) {
            if (!matches(w, sw)) continue;
            if (has_next && take_value(o, sw, next, words[k + 1])) {
                ++k;
            } else {
                refuse(sw, k);
            }
            return true;
        }
        if (matches(w, "-label")) {
            o.wantlabels = 1;
            if (has_next && !words[k + 1].empty() && words[k + 1][0] != '-') {
                o.labelfile = words[k + 1];  // the name whole, as given
                ++k;
            }
            return true;
        }
        if (matches(w, "-o") && has_next && !words[k + 1].empty()) {
            o.outfile = words[k + 1];  // the name whole, as given
            ++k;
            return true;
        }
        return false;
    }

    // A word that is no switch, kept for the writer.  The writer stops the
    // run on a word it does not know: what the word was meant for is said
    // after its message.
    void leave_word(const char* w, size_t k, const char* refused_by) {
        std::string hint;
        if (refused_by) hint += take_line(refused_by);
        if (matches(w, "-o")) hint += need_line("-o");
        struct stat sb;
        if (stat(words[k].c_str(), &sb) == 0 && S_ISREG(sb.st_mode))
            hint += " The scene is read from standard input: qvdraw [switches] < " + words[k] + " > picture.jpg\n";
        if (nleft < 4) {
            hints[nleft] = hint;
            std::memcpy(left[nleft++], w, W);
        } else if (fifth.empty()) {
            // Only four words can be held for the writer: a fifth is
            // reported the way the writer reports a word it does not know.
            fifth.assign(w, W);
            fifth_hint = hint;
        }
    }

    void read_all() {
        for (size_t k = 0; k < words.size(); ++k) {
            char w[W];
            pad(w, words[k]);
            const char* refused_by = wanting && wanted_at == k ? wanting : nullptr;
            if (!read_switch(w, k)) {
                leave_word(w, k, refused_by);
            } else if (refused_by) {
                needs.push_back(need_line(refused_by));
            }
        }
    }
};

// The words left for the writer's own option pass; a word it refuses gets
// its hint after the writer's message.
void writer_words(RunState& st, SwitchPass& pass) {
    try {
        st.options.wflags = static_cast<int16_t>(st.writer.option_pass(pass.left));
    } catch (const Stop&) {
        const int k = st.writer.refused();
        if (k >= 0 && !pass.hints[k].empty()) failure_text(st.err, pass.hints[k]);
        throw;
    }
}

// One of the two would be lost, or both written into one.
void refuse_labels_on_picture(RunState& st) {
    dev_t out_dev;
    ino_t out_ino;
    const bool onto_output = st.labels.file && !st.writer.file() && st.out.identity(out_dev, out_ino) &&
                             st.labels.file->was_target(out_dev, out_ino);
    if (onto_output || (st.labels.file && st.writer.file() && st.labels.file->same_file(*st.writer.file()))) {
        failure_line(st.err, ">>> Label file " + st.labels.file->target() + " is the picture file");
        stop_run(-1);
    }
}

// What the reader and the later phases take from the options.
void settle_run(RunState& st) {
    Options& o = st.options;
    st.input.label_file = st.labels.file;
    st.input.picture_file = st.writer.file();
    check_scene_file(st, st.input, st.input.stack.files[0]);
    st.threads = threads_for(o.nthreads);
    st.input.threads = st.threads.helpers;
    st.input.stack.files[0].set_threads(st.input.threads);
    st.input.stack.files[0].set_converting(true);
    o.yflip = (o.wflags & WF_INVERT) ? 0 : 1;
    autotile(st, o.outwid, o.outhgt);
}

}  // namespace

void options_phase(RunState& st, const std::vector<std::string>& words) {
    Options& o = st.options;
    set_defaults(st);
    SwitchPass pass(o, words);
    pass.read_all();
    // Start-up's line, now that the switches say whether the run is quiet.
    if (st.report) st.report->set_quiet(o.quiet != 0);
    FreeLine(st.err).text(" ");
    for (const std::string& l : pass.needs) warning_line(st.err, l);
    if (!pass.fifth.empty()) refuse_word(st.err, pass.fifth.data(), pass.fifth_hint);
    // The memory ceiling: what the process may use, or less with -maxmem.
    size_t ceiling = default_ceiling();
    if (o.maxmem > 0) ceiling = std::min(ceiling, static_cast<size_t>(o.maxmem) << 20);
    st.ceiling.set_limit(ceiling);
    refuse_terminal_output(st);
    if (o.wantlabels) lopen(st.labels, st.err, o.labelfile, o.fontscale, st.label_text);
    writer_words(st, pass);
    if (!o.outfile.empty()) st.writer.to_file(o.outfile);
    refuse_labels_on_picture(st);
    settle_run(st);
}

}  // namespace qv
