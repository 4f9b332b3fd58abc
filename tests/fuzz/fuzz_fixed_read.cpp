// Fuzz target: the fixed-field reader on an arbitrary format and lines.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/field_reading.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // First line: the format (at most 80 characters); the rest: the records.
    const char* p = reinterpret_cast<const char*>(data);
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', size));
    size_t flen = nl ? static_cast<size_t>(nl - p) : size;
    if (flen > 80) flen = 80;
    const char* rest = nl ? nl + 1 : p + size;
    size_t rlen = static_cast<size_t>(p + size - rest);
    InputFile f;
    f.attach_memory(rest, rlen, "fuzz");
    float v[17];
    for (int rep = 0; rep < 3; ++rep) {
        int count = 1 + (rep * 7) % 17;
        if (fixed_read(f, p, flen, v, count).status != ReadStatus::ok) break;
    }
    return 0;
}
