// Quadric surfaces: hit test (the record handler comes with the scene input).
#include "prepare/quadric.h"

#include <cmath>

namespace qv {

bool qtest(float scale, const float centre[3], const float coef[10], float x, float y, float& z, float normal[3],
           bool nonorm, bool back) {
    const float A = coef[0], B = coef[1], C = coef[2], D = coef[3], E = coef[4], F = coef[5], G = coef[6],
                H = coef[7], I = coef[8], J = coef[9];
    const float X = (x - centre[0]) / scale;
    const float Y = (y - centre[1]) / scale;
    // C Z^2 + qb Z + qc = 0 along the line of sight.
    const float qb = 2 * (E * Y + F * X + I);
    const float qc = A * X * X + B * Y * Y + 2 * (D * X * Y + G * X + H * Y) + J;
    const float q = qb * qb - 4 * C * qc;
    if (q < 0) return false;
    const float s = std::sqrt(q);
    float Z;
    if (C == 0) {
        Z = 9999;
    } else if (!back) {
        Z = C > 0 ? (-qb + s) / (2 * C) : (-qb - s) / (2 * C);
    } else {
        Z = C > 0 ? (-qb - s) / (2 * C) : (-qb + s) / (2 * C);
    }
    z = Z * scale + centre[2];
    if (!nonorm) {
        normal[0] = A * X + D * Y + F * Z + G;
        normal[1] = D * X + B * Y + E * Z + H;
        normal[2] = F * X + E * Y + C * Z + I;
    }
    return true;
}

}  // namespace qv
