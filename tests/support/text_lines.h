// The lines of a text, as the tests compare them.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace qvtest {

using Lines = std::vector<std::string>;

// The lines of a text, without their line ends.
inline Lines split(const std::string& s) {
    Lines v;
    std::istringstream is(s);
    std::string l;
    while (std::getline(is, l)) v.push_back(l);
    return v;
}

}  // namespace qvtest
