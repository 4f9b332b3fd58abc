// A picture drawn as a PNG by a run that must succeed, and its levels.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "png_decode.h"

namespace qvtest {

inline DecodedPng drawn_png(const std::string& scene, std::vector<std::string> args) {
    args.push_back("-png");
    Result r = run_qvdraw({scene, args});
    EXPECT_EQ(r.status, 0) << r.err;
    DecodedPng p = decode_png(r.out);
    EXPECT_TRUE(p.ok);
    return p;
}

// Channel c of the pixel in column x of row y (row 0 at the top).
inline int level(const DecodedPng& p, int x, int y, int c = 0) {
    return p.rows[static_cast<size_t>(y)][static_cast<size_t>(x * p.channels + c)];
}

}  // namespace qvtest
