// What reading a scene needs beyond the scene records: the stack of open
// input files (standard input at level 0), the run's budget of
// decompressed bytes, and the environment (QVN_LIB).
#pragma once

#include "core/env.h"
#include "core/input_file.h"
#include "core/decompress.h"

#include <memory>

namespace qv {

constexpr int MAXLEVEL = 5;  // included files above standard input

struct InputStack {
    InputFile files[MAXLEVEL + 1];  // level 0 standard input, 1.. the included files
    int level = 0;                  // the file being read
    InputFile& top() { return files[level]; }
};

class ReplacedFile;

struct SceneInput {
    InputStack stack;  // the open scene files
    Unzip unzip;       // decompression of .gz inclusions, within the run's budget
    EnvLookup env;     // the environment, for QVN_LIB
    int threads = 1;   // that convert scene lines ahead of reading
    // What the converting threads work out ahead for the records: made
    // anew when the matrices change.
    std::shared_ptr<const LineWork> points_ahead;
    // The files this run writes, so that no scene file read is one of them.
    const ReplacedFile* label_file = nullptr;
    const ReplacedFile* picture_file = nullptr;
};

}  // namespace qv
