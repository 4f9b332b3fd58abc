// Inclusion lines of the object stream and the end of an included file.
#pragma once

namespace qv {

struct SceneState;
struct SceneInput;

// An "@" line: opens the file it names (plain, with ".qvn" appended, from
// the library directory, or through the decompressor) on top of the input
// stack; a file that cannot be opened is reported and skipped.
void include_file(SceneState& st, SceneInput& in, const char* line80);

// The end of the current file: an included file is closed and reading
// resumes below it; true when standard input itself has ended.
bool end_of_file(SceneState& st, SceneInput& in);

}  // namespace qv
