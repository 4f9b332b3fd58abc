// Inclusion lines of the object stream and the end of an included file.
#pragma once

#include <sys/types.h>

#include <string>

namespace qv {

struct SceneState;
struct SceneInput;
class InputFile;

// A scene file that is also the label file or the picture file of this
// run would be replaced by it: the run stops (status -1) before anything
// is written there.
void check_scene_file(SceneState& st, const SceneInput& in, dev_t dev, ino_t ino);
void check_scene_file(SceneState& st, const SceneInput& in, const InputFile& f);

// An "@" line: opens the file it names (plain, with ".qvn" appended, from
// the library directory, or through the decompressor) on top of the input
// stack; a file that cannot be opened is reported and skipped.
void include_file(SceneState& st, SceneInput& in, const char* line80);

// The end of the current file: an included file is closed and reading
// resumes below it; true when standard input itself has ended.  A warning
// about the file's end comes after what its decompressor said.
bool end_of_file(SceneState& st, SceneInput& in, const std::string& warning = std::string());

}  // namespace qv
