// The 4 x 4 matrix routines: product, transpose, and the inverse through
// Crout's LU decomposition and back substitution.
#include "core/mat4.h"

#include <cmath>
#include <utility>

namespace qv {

// Products, transposes and inverses are built in a local matrix and copied to r last, so r may be
// one of the operands. For an inverse, tinv4 copies p into a row-major array, ludcmp factors it in
// place and records its row swaps in piv, and lubksb then solves for one column at a time. lubksb
// relies on the factors and piv of a ludcmp call that returned true.
void tmul4(Mat4& r, const Mat4& p, const Mat4& q) {
    Mat4 t;
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) {
            float s = 0;
            for (int k = 1; k <= 4; ++k) s += p(i, k) * q(k, j);
            t(i, j) = s;
        }
    r = t;
}

void trnsp4(Mat4& r, const Mat4& p) {
    Mat4 t;
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) t(i, j) = p(j, i);
    r = t;
}

// Crout's method with implicit partial pivoting; a is row-major, 0-based.
bool ludcmp(float* a, int n, int* piv, float& d) {
    // One scale per row, so n must not exceed 4.
    float vv[4];
    d = 1.0f;
    for (int i = 0; i < n; ++i) {
        float big = 0;
        for (int j = 0; j < n; ++j) big = std::fmax(big, std::fabs(a[i * n + j]));
        if (big == 0.0f) return false;
        vv[i] = 1.0f / big;
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) {
            float sum = a[i * n + j];
            for (int k = 0; k < i; ++k) sum -= a[i * n + k] * a[k * n + j];
            a[i * n + j] = sum;
        }
        float big = 0;
        int imax = j;
        for (int i = j; i < n; ++i) {
            float sum = a[i * n + j];
            for (int k = 0; k < j; ++k) sum -= a[i * n + k] * a[k * n + j];
            a[i * n + j] = sum;
            float dum = vv[i] * std::fabs(sum);
            if (dum >= big) {  // the later of equally good rows wins
                big = dum;
                imax = i;
            }
        }
        if (j != imax) {
            for (int k = 0; k < n; ++k) std::swap(a[imax * n + k], a[j * n + k]);
            d = -d;
            // vv[j] need not be updated: later columns search only rows below j.
            vv[imax] = vv[j];
        }
        // The row swapped with j at this step, not a finished permutation; lubksb replays the
        // swaps in order.
        piv[j] = imax;
        if (a[j * n + j] == 0.0f) return false;
        if (j != n - 1) {
            float dum = 1.0f / a[j * n + j];
            for (int i = j + 1; i < n; ++i) a[i * n + j] *= dum;
        }
    }
    return true;
}

void lubksb(const float* a, int n, const int* piv, float* w) {
    // Index of the first nonzero value, so leading zeros cost nothing. With no swaps, {0, 0, 1, 0}
    // sets ii to 2, and row 3 subtracts only its j = 2 term.
    int ii = -1;
    for (int i = 0; i < n; ++i) {
        int ip = piv[i];
        float sum = w[ip];
        w[ip] = w[i];
        if (ii >= 0) {
            for (int j = ii; j < i; ++j) sum -= a[i * n + j] * w[j];
        } else if (sum != 0.0f) {
            ii = i;
        }
        w[i] = sum;
    }
    for (int i = n - 1; i >= 0; --i) {
        float sum = w[i];
        for (int j = i + 1; j < n; ++j) sum -= a[i * n + j] * w[j];
        w[i] = sum / a[i * n + i];
    }
}

bool tinv4(Mat4& r, const Mat4& p, float& det) {
    float a[16];
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) a[(i - 1) * 4 + (j - 1)] = p(i, j);
    int piv[4];
    float d;
    if (!ludcmp(a, 4, piv, d)) return false;
    // Each swap flips the sign: one swap and a diagonal of 2, 3, 1, 1 give -6.
    det = d;
    for (int i = 0; i < 4; ++i) det *= a[i * 4 + i];
    Mat4 inv;
    for (int j = 1; j <= 4; ++j) {
        float col[4] = {0, 0, 0, 0};
        col[j - 1] = 1.0f;
        lubksb(a, 4, piv, col);
        for (int i = 1; i <= 4; ++i) inv(i, j) = col[i - 1];
    }
    r = inv;
    return true;
}

}  // namespace qv
