// Reading a label file back in tests: its lines, and whether it was
// written to its end.
#pragma once

#include <string>

#include "text_lines.h"

namespace qvtest {

// A whole label file ends with its trailer.
inline bool complete(const std::string& ps) {
    const std::string end = "%%EOF\n";
    return ps.size() > end.size() && ps.compare(ps.size() - end.size(), end.size(), end) == 0;
}

}  // namespace qvtest
