// The external decompressor for compressed inclusions, and the run's
// budget of decompressed bytes.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// Decompressed bytes that one run writes to temporary files, all
// compressed inclusions together.  A real scene holds far less (the store
// takes at most MAXOBJ objects); a small file that expands to gigabytes
// must not fill the disk.
constexpr int64_t MAXUNZIP = int64_t{1} << 30;

struct Unzip {
    int64_t limit = MAXUNZIP;
    int64_t used = 0;  // bytes written so far in this run
};

struct UnzipResult {
    bool started = false;  // the temporary file was made and the decompressor started
    bool cut = false;      // output stopped at the budget
    int64_t bytes = 0;     // bytes written to the temporary file
};

// Creates a new temporary file (name beginning "QVN%%", mode 0600) in
// tmpdir (/tmp when null or empty) and copies the decompressor's output on
// name into it, at most limit bytes; the decompressor is stopped when the
// limit is reached.  Not started when the file cannot be made or the
// decompressor cannot be run; its exit status is not examined.  tmpname
// gets the file's path.
UnzipResult decompress(const std::string& name, const char* tmpdir, int64_t limit, std::string& tmpname);

}  // namespace qv
