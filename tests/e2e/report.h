// Expected lines of the end-of-input report, built from the layouts (not
// from the program): count lines, the separator, the depth, clipping and
// fog lines; and a check for a block of consecutive stderr lines.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace qvtest {

inline std::string right(const std::string& s, size_t w) { return std::string(w > s.size() ? w - s.size() : 0, ' ') + s; }

// Two blanks, the 19-character label, the count in 8 characters.
inline std::string count(const std::string& label19, long n) { return "  " + label19 + right(std::to_string(n), 8); }

inline const std::string SEP = " -------------------------------";
inline const std::string CENTRE = " To center objects in rendered scene, change translation to:";

inline std::string zlimits(const std::string& lo, const std::string& hi) {
    return " Z limits (unscaled) before clipping:" + right(lo, 10) + right(hi, 10);
}
inline std::string clipping(const std::string& back, const std::string& front = "none") {
    std::string label = "Z-clipping limits:";
    label.resize(36, ' ');
    return " " + label + right(back, 10) + right(front, 10);
}
inline std::string fog_line(bool exponential, const std::string& back, const std::string& front,
                            const std::string& den) {
    std::string label = exponential ? "Fog (exponential) limits, density:" : "Fog (linear) limits, density:";
    label.resize(34, ' ');
    return " " + label + "  " + right(back, 10) + right(front, 10) + right(den, 10);
}

// A line padded with blanks to 80 characters, as messages quote them.
inline std::string line80(const std::string& s) { return s + std::string(80 - s.size(), ' '); }

inline std::string error_line(const std::string& msg) { return " ERROR >>>>>> " + msg; }

// The lines appear in standard error one right after the other.
inline ::testing::AssertionResult has_block(const Result& r, const std::vector<std::string>& block) {
    for (size_t k = 0; k + block.size() <= r.lines.size(); ++k) {
        size_t m = 0;
        while (m < block.size() && r.lines[k + m] == block[m]) ++m;
        if (m == block.size()) return ::testing::AssertionSuccess();
    }
    std::string want;
    for (const auto& l : block) want += "[" + l + "]\n";
    return ::testing::AssertionFailure() << "missing block\n" << want << "in stderr:\n" << r.err;
}

}  // namespace qvtest
