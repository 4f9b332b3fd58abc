// Single-precision 4 x 4 matrices: product, transpose and inverse (by LU
// decomposition with partial pivoting).  Knows nothing of scenes; the
// callers decide what a singular matrix means.
#pragma once

namespace qv {

// Stored column by column; m(i, j) is row i, column j, both counted from 1.
struct Mat4 {
    float a[16] = {};
    float& operator()(int i, int j) { return a[(j - 1) * 4 + (i - 1)]; }
    float operator()(int i, int j) const { return a[(j - 1) * 4 + (i - 1)]; }
    static Mat4 identity() {
        Mat4 m;
        m(1, 1) = m(2, 2) = m(3, 3) = m(4, 4) = 1.0f;
        return m;
    }
};

void tmul4(Mat4& r, const Mat4& p, const Mat4& q);
void trnsp4(Mat4& r, const Mat4& p);
// r = inverse of p and det its determinant; false (r unchanged) when p
// is singular.
bool tinv4(Mat4& r, const Mat4& p, float& det);
// LU decomposition in place (n x n, row-major a[i*n + j]); false when the
// matrix is singular.
bool ludcmp(float* a, int n, int* piv, float& d);
void lubksb(const float* a, int n, const int* piv, float* w);

}  // namespace qv
