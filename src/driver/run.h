// One whole run of qvdraw as a function of its streams, command-line words
// and environment.  Every fatal stop unwinds to it; it returns the exit
// status (0, -1, or the status of the reader or the JPEG library).  The
// phases are declared here too, so that tests can run them one by one.
#pragma once

#include <string>
#include <vector>

#include "driver/options.h"
#include "driver/run_state.h"

namespace qv {

class RowTap;

struct RunIO {
    std::vector<std::string> args;  // the words after the program name
    EnvLookup env;                  // null: no variables set
    int stdin_fd = -1;              // the scene from a descriptor ...
    const std::string* stdin_text = nullptr;  // ... or from memory
    const char* stdin_data = nullptr;         // ... or from the caller's bytes, not copied
    size_t stdin_size = 0;
    std::string stdin_name = "(unnamed)";     // its name in messages
    Sink* out = nullptr;
    Sink* err = nullptr;
    RowTap* tap = nullptr;          // sees every output row (tests, the library)
    Sink* label_text = nullptr;     // the label file's text goes here, no file is made
    const int* cancel = nullptr;    // nonzero: end the run early (CANCELLED_STATUS)
    // After the run: the labels the scene held, and the picture's encoding.
    int nlabel = 0;
    bool png = false;
    int quality = 0;
};

int run(RunIO& io);

// The status of a complete picture whose run warned of something, with -strict.
constexpr int WARNINGS_STATUS = 3;

// The phases after the options, in their order.
void header_phase(RunState& st);   // the header, with the image writer opened halfway
void write_banner(RunState& st);
void label_setup(RunState& st);    // the label file's prologue
void clearing(RunState& st);
void input_phase(RunState& st);    // the object stream
void end_phase(RunState& st);      // end of input, with the label file closed
void binning_phase(RunState& st);
void drawing_phase(RunState& st);  // the pixel loop, its rows to the image writer
void release_scene(RunState& st);  // the drawn scene's memory given back beside what follows
void finish_run(RunState& st);

}  // namespace qv
