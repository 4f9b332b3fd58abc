// Quadric surfaces: the record handler qinp and the hit test qtest.
#pragma once

namespace qv {

struct RunState;

// Stores a type-14 record (17 values) whose object has been allocated;
// false when the depth limits reject it.
bool qinp(RunState& st, float* buf, int det, bool shadow, int sdt);

// Hit test at (x, y) of the quadric with the given centre and ten
// coefficients A..J, in image or shadow space.  On a hit sets z and, unless
// nonorm, the (unnormalised) normal.  back selects the farther root.
bool qtest(float scale, const float centre[3], const float coef[10], float x, float y, float& z, float normal[3],
           bool nonorm, bool back);

}  // namespace qv
