// A 4 x 4 matrix written in tests the way it is read: row by row.
#pragma once

#include <initializer_list>

#include "core/mat4.h"

namespace qvtest {

// The sixteen values fill row 1 first, then rows 2, 3 and 4.
inline qv::Mat4 from_rows(std::initializer_list<float> v) {
    qv::Mat4 m;
    int k = 0;
    for (float x : v) {
        m(k / 4 + 1, k % 4 + 1) = x;
        ++k;
    }
    return m;
}

}  // namespace qvtest
