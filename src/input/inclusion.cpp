// Inclusion of scene files: the name on the "@" line, the plain, ".qvn" and
// library lookups, compressed files through the decompressor, the nesting
// limit, the closing of an included file at its end, and the refusal of a
// scene file that an output of the run would replace.
#include "input/inclusion.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "core/decompress.h"
#include "core/replaced_file.h"
#include "input/image_point.h"
#include "input/scene_input.h"
#include "scene/scene_state.h"
#include "scene/stop_messages.h"

namespace qv {

namespace {

bool ends_with(const std::string& s, const char* tail) {
    const std::string t(tail);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// From the first non-blank at position 2 up to a "#", "!" or NUL (or
// position 80), trailing blanks removed.
std::string inclusion_name(const char* line) {
    int b = 1;
    while (b < 80 && line[b] == ' ') ++b;
    int e = 1;
    while (e < 80 && line[e] != '#' && line[e] != '!' && line[e] != '\0') ++e;
    while (e > b && line[e - 1] == ' ') --e;
    return e > b ? std::string(line + b, static_cast<size_t>(e - b)) : std::string();
}

// The library directory: QVN_LIB up to its last non-blank among the first
// 80 characters; empty when unset or blank.
std::string library_dir(const SceneInput& in) {
    const char* v = getenv_of(in.env, "QVN_LIB");
    if (!v) return std::string();
    std::string d(v);
    if (d.size() > 80) d.resize(80);
    while (!d.empty() && d.back() == ' ') d.pop_back();
    return d;
}

void cannot_open(SceneState& st, const std::string& name) { warning_line(st.err, " >> Cannot open file " + name); }


}  // namespace

void check_scene_file(SceneState& st, const SceneInput& in, dev_t dev, ino_t ino) {
    const ReplacedFile* lab = in.label_file;
    if (lab && lab->was_target(dev, ino)) {
        failure_line(st.err, ">>> Label file " + lab->target() + " is a scene file being read");
        stop_run(-1);
    }
    const ReplacedFile* pic = in.picture_file;
    if (pic && pic->was_target(dev, ino)) {
        failure_line(st.err, ">>> Picture file " + pic->target() + " is a scene file being read");
        stop_run(-1);
    }
}

void check_scene_file(SceneState& st, const SceneInput& in, const InputFile& f) {
    dev_t dev;
    ino_t ino;
    if (f.identity(dev, ino)) check_scene_file(st, in, dev, ino);
}

void include_file(SceneState& st, SceneInput& input, const char* line80) {
    std::string name = inclusion_name(line80);
    if (name.empty()) return;
    InputStack& in = input.stack;
    in.top().settle();  // its reading ahead may share the decompression budget
    // A sixth level is opened and reported before the run stops.
    InputFile spare;
    InputFile& slot = in.level < MAXLEVEL ? in.files[in.level + 1] : spare;
    std::string shown = name;

    struct stat packed;
    bool packed_exists = false;
    if (ends_with(name, "Z") || ends_with(name, "gz")) {
        // A directory, FIFO or device is no scene file, compressed or not
        // (the decompressor would wait forever on a FIFO); a file that is
        // missing or cannot be read is reported as a plain one is, before
        // any decompressor is started.
        packed_exists = stat(name.c_str(), &packed) == 0 && S_ISREG(packed.st_mode) && access(name.c_str(), R_OK) == 0;
        if (!packed_exists) {
            cannot_open(st, name);
            return;
        }
        int cause = 0;
        if (!slot.open_compressed(name, input.unzip, cause)) {
            warning_line(st.err, " >> Cannot start the decompressor for " + name + ": " + std::strerror(cause));
            return;
        }
        if (st.verbose()) FreeLine(st.err).text("Decompressing through a pipe: ").text(name);
    } else if (!slot.open_path(name)) {
        bool opened = false;
        if (!ends_with(name, ".qvn")) {
            name += ".qvn";
            opened = slot.open_path(name);
        }
        shown = name;
        if (!opened) {
            const std::string dir = library_dir(input);
            const std::string path = dir.empty() ? name : dir + "/" + name.substr(0, name.find(' '));
            if (!slot.open_path(path)) {
                cannot_open(st, name);
                return;
            }
            shown = path;
        }
    }
    slot.set_threads(input.threads);
    slot.set_converting(true);
    if (input.threads > 1) slot.set_work(points_source(st, input));
    fixed_line(st.err, "  + Opening input file " + shown);
    if (packed_exists)
        check_scene_file(st, input, packed.st_dev, packed.st_ino);
    else
        check_scene_file(st, input, slot);
    assert_that(st, in.level < MAXLEVEL, stop::inclusions_too_deep);
    ++in.level;
}

bool end_of_file(SceneState& st, SceneInput& input, const std::string& warning) {
    InputStack& in = input.stack;
    if (in.level == 0) {
        if (!warning.empty()) warning_line(st.err, warning);
        return true;
    }
    InputFile& f = in.files[in.level];
    if (Unzipper* u = f.decompressor()) {
        const std::string said = u->finish();
        if (!said.empty()) {
            ProblemLines warning(st.err, true);  // what went wrong in decompressing
            st.err.put(said.back() == '\n' ? said : said + "\n");
        }
        // The decompressed data ends at the budget, like the output of a
        // decompressor that failed there.
        if (u->cut()) warning_line(st.err, u->cut_line(f.name()));
        // Data that ends where reading failed is never taken as the whole.
        if (u->failure()) {
            failure_line(st.err, " >> Cannot read file " + f.name() + ": " + std::strerror(u->failure()));
            stop_run(-1);
        }
    }
    if (!warning.empty()) warning_line(st.err, warning);
    if (st.verbose()) FreeLine(st.err).text(" - closing indirect input file");
    f.close();
    --in.level;
    return false;
}

}  // namespace qv
