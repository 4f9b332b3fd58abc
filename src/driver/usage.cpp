// The usage and version answers, looked for among the command-line words
// before anything else happens, and the two terminal checks: no scene is
// awaited from a terminal on standard input, no picture written to one.
// Writes the answers on standard output, the refusals on standard error.
#include "driver/usage.h"

#include "driver/run_state.h"
#include "output/library_versions.h"

#ifndef QV_VERSION
#error "the build defines QV_VERSION, the program's version"
#endif

namespace qv {

// QV_VERSION has to expand to a string literal, since it initialises a char pointer. The extern
// declaration in usage.h gives this constant external linkage; a const pointer at namespace scope
// would otherwise be private to this source file.
const char* const QVDRAW_VERSION = QV_VERSION;

// A raw string, so line breaks and spacing reach the reader exactly as typed. The text starts
// right after the opening parenthesis to avoid a blank first line, and a closing parenthesis
// directly followed by a double quote would end it early.
const char* const USAGE_TEXT = R"(Usage: qvdraw [switches] < scene.qvn > picture.jpg
       qvdraw -png [switches] < scene.qvn > picture.png

qvdraw reads a scene in the Quorvane scene format on standard input and
writes a progressive JPEG (a PNG with -png) on standard output; every message
goes to standard error.  A word matches a switch when it begins with it
(-quality is -qual); a value that cannot be read is not taken.

Switches:
  -debug                verbose echo of everything read, on standard error
  -aa, -aa0, -aa1       anti-aliasing scheme 4 (drawn 1.5 x larger), 0 or 1
  -draft                scheme 1: no anti-aliasing
  -alpha, -transp       scheme 0: no anti-aliasing, alpha computed
  -qual N               JPEG quality 1-100 (default 95, also for one outside)
  -size WxH             output size in pixels; the header's tiling is replaced
  -label [file]         PostScript labels into file (default label3d.ps)
  -fontscale X          label font scale (default 3, or FONTSCALE)
  -threads N            draw on N threads (default: every processor allowed)
  -maxmem N             hold the scene in at most N MiB (default: what the process may use)
  -ao N                 ambient occlusion from N directions, 1-1024 (64 is usual)
  -silhouette W         silhouette lines W output pixels wide (0 < W <= 20; fractions are thinner)
  -silcolour R,G,B      their colour, each 0-1 (default 0,0,0: black)
  -invert               do not flip the picture vertically
  -png                  write a lossless PNG instead of the JPEG
  -o FILE               write the picture to FILE instead of standard output (PNG when FILE ends in .png)
  -quiet                on standard error only the warnings and errors
  -strict               status 3 for a complete picture whose run gave a warning
  -help, --help, -h     this text, on standard output
  -version, --version   the version and the libraries it was built with

Environment:
  FONTSCALE             label font scale when -fontscale is not given
  QVN_LIB               directory searched for included files not found by name

Exit status:
  0                     the picture was written completely
  3                     with -strict: written completely, with a warning
  255                   a check of the scene or the command line failed
  2                     a number in the scene could not be read
  1                     the JPEG or PNG library or the output failed
  141                   killed by SIGPIPE: the reader of the output went away
)";

// Neither terminal message carries a newline of its own; the leading space is part of the text.
const char* const STDIN_TERMINAL = " Standard input is a terminal; give a scene: qvdraw < scene.qvn > picture.jpg";
const char* const STDOUT_TERMINAL = " The picture is not written to a terminal: use > picture.jpg or -o FILE";

// The leading std::string makes each + a concatenation; two bare char pointers could not be added.
std::string version_text() {
    return std::string("qvdraw ") + QVDRAW_VERSION + " (Quorvane scene format V2.5f)\n" + library_versions() + "\n";
}

// Words are taken in order and the first request wins: "-png -version -help" writes the version
// alone. An empty list, or one without a request, writes nothing and gives false.
bool answer_request(const std::vector<std::string>& words, Sink& out) {
    for (const std::string& w : words) {
        // Whole words are compared here, not beginnings, so "-h" does not catch every word that
        // starts with it.
        if (w == "-help" || w == "--help" || w == "-h") {
            out.put(USAGE_TEXT);
            return true;
        }
        if (w == "-version" || w == "--version") {
            out.put(version_text());
            return true;
        }
    }
    return false;
}

// Needs the switches already read into st.options, because a file named by -o lifts the refusal.
void refuse_terminal_output(RunState& st) {
    // An empty outfile means standard output; with a name set, the terminal question is not even
    // asked.
    if (!st.options.outfile.empty() || !st.out.is_terminal()) return;
    failure_line(st.err, STDOUT_TERMINAL);
    // The message must be written before this stop. A shell sees status -1 as 255, because only
    // the low eight bits are kept, which is the usage table's row for a failed check.
    stop_run(-1);
}

}  // namespace qv
