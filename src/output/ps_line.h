// One line of the label file built in a fixed buffer: words, number fields
// that stay valid PostScript, and strings whose contents cannot end the
// string early.  Reads nothing; writes a finished line to a sink.
#pragma once

#include <string>
#include <string_view>

namespace qv {

class Sink;

// A right-aligned field of w characters with d decimals.  A value too wide
// for its field is written in full (after a blank) rather than as
// asterisks, which PostScript would take for an unknown name.
std::string ps_field(double v, int w, int d);

class PsLine {
public:
    // Longest line: a string of 128 characters, every one escaped, with its
    // show words; the prologue lines are far shorter.
    static constexpr int CAP = 512;

    PsLine& add(std::string_view s);
    // "(" text ")": unbalanced parentheses and a backslash that would
    // escape the closing parenthesis are escaped; anything already safe is
    // copied byte for byte.
    PsLine& string(const char* text, int n);
    // Writes the line and a line feed, and starts a new line.
    void write(Sink& out);

private:
    void put(char c);
    char buf_[CAP + 1];  // and the line feed
    int n_ = 0;
};

}  // namespace qv
