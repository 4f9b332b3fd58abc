// Scene text for tests: a header with sane defaults whose lines a test
// can change one by one.
#pragma once

#include <string>
#include <vector>

namespace qvtest {

// Keeps each header entry as plain text, and str() joins them in a fixed order, one per line.
// Nothing is checked here, so a test can also set malformed values. The result ends with a
// newline, so object records can be appended directly.
struct Header {
    std::string title = "test scene";
    std::string tiles = "8 8";
    std::string pixels = "16 16";
    std::string scheme = "1";
    std::string bkgnd = "0 0 0";
    std::string shadow = "F";
    std::string iphong = "25";
    std::string strait = "0.25";
    std::string ambien = "0.25";
    std::string speclr = "0.25";
    std::string eyepos = "0";
    std::string source = "1 1 1";
    std::string tmat[4] = {"1 0 0 0", "0 1 0 0", "0 0 1 0", "0 0 0 1"};
    std::string inmode = "3";
    std::vector<std::string> formats = {"*", "*", "*"};

    std::string str() const {
        std::string s = title + "\n" + tiles + "\n" + pixels + "\n" + scheme + "\n" + bkgnd + "\n" + shadow + "\n" +
                        iphong + "\n" + strait + "\n" + ambien + "\n" + speclr + "\n" + eyepos + "\n" + source + "\n";
        for (const auto& r : tmat) s += r + "\n";
        s += inmode + "\n";
        // The vector's length sets how many lines follow inmode; the three defaults make a header
        // of 20 lines.
        for (const auto& f : formats) s += f + "\n";
        return s;
    }
};

inline std::string default_header() { return Header().str(); }

}  // namespace qvtest
