// One whole run of qvdraw as a function of its streams, command-line words
// and environment.  Every fatal stop unwinds to it; it returns the exit
// status (0, -1, or the status of the reader or the JPEG library).
#pragma once

#include <string>
#include <vector>

#include "driver/run_state.h"

namespace qv {

class RowTap;

struct RunIO {
    std::vector<std::string> args;  // the words after the program name
    EnvLookup env;                  // null: no variables set
    int stdin_fd = -1;              // the scene from a descriptor ...
    const std::string* stdin_text = nullptr;  // ... or from memory
    Sink* out = nullptr;
    Sink* err = nullptr;
    RowTap* tap = nullptr;          // sees every output row (tests)
};

int run(RunIO& io);

}  // namespace qv
