// What qvdraw says when asked rather than run: the usage and the version,
// and the checks that no scene is awaited from a terminal and no picture
// written to one.
#pragma once

#include <string>
#include <vector>

namespace qv {

class Sink;
struct RunState;

// The version of this program, as the build gives it.
extern const char* const QVDRAW_VERSION;

// The full usage (switches, environment, exit statuses).
extern const char* const USAGE_TEXT;
// The version and the libraries, two lines.
std::string version_text();

// When the words ask for the usage or the version, writes it on out and
// returns true; the run then reads and writes nothing else.
bool answer_request(const std::vector<std::string>& words, Sink& out);

// The line written instead of waiting for a scene typed at a terminal.
extern const char* const STDIN_TERMINAL;
// The line written instead of a picture on a terminal.
extern const char* const STDOUT_TERMINAL;

// Stops the run (status -1) when the picture would go to standard output
// and standard output is a terminal.
void refuse_terminal_output(RunState& st);

}  // namespace qv
