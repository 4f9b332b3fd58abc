// The external decompressor for compressed inclusions.
#pragma once

#include <string>

namespace qv {

// Creates a new temporary file (name beginning "QVN%%", mode 0600) in
// tmpdir (the platform's default when null or empty) and runs the
// decompressor on name with its output going there, waiting for it to end.
// False when the file cannot be made or the decompressor cannot be
// started; its exit status is not examined.  tmpname gets the file's path.
bool decompress(const std::string& name, const char* tmpdir, std::string& tmpname);

}  // namespace qv
