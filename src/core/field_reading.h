// The three readers that every number of a scene goes through: the line
// reader, the free-format reader (files and texts) and the fixed-field
// reader driven by a format of classic edit descriptors.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/input_file.h"

namespace qv {

class Sink;

enum class ReadStatus { ok, end, error };

struct ReadResult {
    ReadStatus status = ReadStatus::ok;
    Worked worked;                // work done ahead on the line read, if any
    const char* fault = nullptr;  // the fault on error
    long line = 0;                // the line that holds it, when the input has
                                  // moved past it; 0: the input's current line
    bool partial = false;         // at an end: some values came before it
    bool ok() const { return status == ReadStatus::ok; }
};

// One target of a free-format read.  A target that gets no value (a null
// value, a slash, or the end of a failed read) keeps what it held.
struct FreeTarget {
    enum class Kind { real, integer, integer16, logical, text };
    Kind kind;
    void* ptr;
    int len = 0;  // capacity of a text target; the text is blank padded

    static FreeTarget r(float& v) { return {Kind::real, &v}; }
    static FreeTarget i(int32_t& v) { return {Kind::integer, &v}; }
    static FreeTarget i16(int16_t& v) { return {Kind::integer16, &v}; }
    static FreeTarget l(bool& v) { return {Kind::logical, &v}; }
    static FreeTarget t(char* buf, int n) { return {Kind::text, buf, n}; }
};

// Reads one line into buf[0..width), blank padded; the rest of a longer
// line is discarded.  end when no character could be read.  The input
// keeps the line's number (text_line) for a fault found in its text.
ReadStatus line_read(InputFile& f, char* buf, int width);

// Fills n targets from free-form text starting on a fresh line of f; the
// rest of the last line used is discarded.
ReadResult free_read(InputFile& f, FreeTarget* t, int n);
// free_read where target k is the real out[k]: a line converted ahead goes
// straight into out.
ReadResult free_read_reals(InputFile& f, float* out, FreeTarget* t, int n);
// The same from a text; its end acts as the end of input.
ReadResult free_read_text(const char* text, size_t len, FreeTarget* t, int n);

// Fills count reals through a format such as "(3F8.3)" (the format text
// may carry trailing blanks).
ReadResult fixed_read(InputFile& f, const char* format, size_t format_len, float* t, int count);

// The reader's own stop for a read whose caller takes no error: writes the
// fault, the reading context, the input's name and the format in use on
// err, then stops the run with READ_ERROR_STATUS.  A null format means free
// format.
[[noreturn]] void read_fault(Sink& err, const ReadResult& r, InputFile* f, const char* context,
                             const char* format = nullptr, size_t format_len = 0);

// Converts a decimal digit string (no leading zeros, at most a few dozen
// digits) times ten to exp10 into the nearest float.
float decimal_to_float(const char* digits, int nd, long exp10, bool neg);

}  // namespace qv
