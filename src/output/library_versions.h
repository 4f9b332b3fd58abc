// The versions of the image libraries: those qvdraw was built with, and
// libpng's as it runs.  Read from the libraries' headers and libpng itself.
#pragma once

#include <string>

namespace qv {

// One line without a line feed, for the version answer.
std::string library_versions();

}  // namespace qv
