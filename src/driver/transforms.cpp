// Scene-to-view transform, perspective, isolated objects, the light
// rotation, the 4 x 4 matrix routines and the inverse matrices of qsetup.
#include "driver/transforms.h"

#include <cmath>
#include <string>

#include "driver/diagnostics.h"
#include "driver/run_state.h"

namespace qv {

// Row-by-column product p times q with 1-based indices. The sum is built in t, so r may be the
// same matrix as p or q.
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
void ludcmp(RunState& st, float* a, int n, int* piv, float& d) {
    // One scale per row, so n may be at most 4.
    float vv[4];
    d = 1.0f;
    for (int i = 0; i < n; ++i) {
        float big = 0;
        for (int j = 0; j < n; ++j) big = std::fmax(big, std::fabs(a[i * n + j]));
        // A row of zeros has no largest element to scale by, and 1 / big would divide by zero.
        assert_that(st, big != 0.0f, "Singular matrix");
        vv[i] = 1.0f / big;
    }
    for (int j = 0; j < n; ++j) {
        // Above the diagonal the upper factor replaces a. The loop below leaves the lower factor's
        // column, whose diagonal of ones is not stored.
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
            // Whole rows move, including multipliers already found. Only vv[imax] needs updating,
            // as vv[j] is not read again.
            for (int k = 0; k < n; ++k) std::swap(a[imax * n + k], a[j * n + k]);
            d = -d;
            vv[imax] = vv[j];
        }
        // piv[j] is the row exchanged with j at this step, not a finished permutation, so lubksb
        // has to replay the exchanges in the same order.
        piv[j] = imax;
        assert_that(st, a[j * n + j] != 0.0f, "Singular matrix");
        if (j != n - 1) {
            float dum = 1.0f / a[j * n + j];
            for (int i = j + 1; i < n; ++i) a[i * n + j] *= dum;
        }
    }
}

// Solves for one right-hand side, using a and piv as ludcmp left them. w holds the right-hand side
// on entry and the solution on return.
void lubksb(const float* a, int n, const int* piv, float* w) {
    int ii = -1;
    for (int i = 0; i < n; ++i) {
        int ip = piv[i];
        float sum = w[ip];
        w[ip] = w[i];
        if (ii >= 0) {
            for (int j = ii; j < i; ++j) sum -= a[i * n + j] * w[j];
        } else if (sum != 0.0f) {
            // Leading zeros add nothing to the sums. With no exchanges, w = (0, 0, 1, 0) sets ii
            // to 2, and only row 3 subtracts a term.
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

// Inverts through a copy, so r may be p, and returns the determinant: the product of the pivots,
// negated for an odd number of row exchanges.
float tinv4(RunState& st, Mat4& r, const Mat4& p) {
    float a[16];
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) a[(i - 1) * 4 + (j - 1)] = p(i, j);
    int piv[4];
    float d;
    ludcmp(st, a, 4, piv, d);
    float det = d;
    for (int i = 0; i < 4; ++i) det *= a[i * 4 + i];
    Mat4 inv;
    // Solving for column j of the identity gives column j of the inverse.
    for (int j = 1; j <= 4; ++j) {
        float col[4] = {0, 0, 0, 0};
        col[j - 1] = 1.0f;
        lubksb(a, 4, piv, col);
        for (int i = 1; i <= 4; ++i) inv(i, j) = col[i - 1];
    }
    r = inv;
    return det;
}

// Works in place: the point is a row vector for tmat, whose row 4 is the translation, then a
// column vector for prot, with ptrans added last. The divisor w comes from tmat alone.
void transf(RunState& st, float& x, float& y, float& z) {
    const Matrices& m = st.matrices;
    float a[4];
    for (int j = 1; j <= 4; ++j) a[j - 1] = x * m.tmat(1, j) + y * m.tmat(2, j) + z * m.tmat(3, j) + m.tmat(4, j);
    float w = a[3];
    float b[3];
    for (int i = 1; i <= 3; ++i)
        b[i - 1] = m.prot(i, 1) * a[0] + m.prot(i, 2) * a[1] + m.prot(i, 3) * a[2] + m.ptrans[i - 1];
    assert_that(st, w != 0.0f, "infinite vector");
    x = b[0] / w;
    y = b[1] / w;
    z = b[2] / w;
}

float persp(const Matrices& m, float z) {
    float q = z / m.eyepos;
    // The cap meets the formula at q = 0.999, where it gives 1000, and also covers points at or
    // behind the eye. Halfway to the eye the factor is 2.
    if (q > 0.999f) return 1000.0f;
    return 1.0f / (1.0f - q);
}

void isolate(RunState& st, float& x, float& y) {
    if (st.options.yflip) y = -y;
    // Stretches the longer axis: a ratio of 1.5 multiplies x by 1.5, a ratio of 0.5 doubles y.
    if (st.niceties.isolation == 2) {
        float q = st.matrices.xcent / st.matrices.ycent;
        if (q > 1) x = q * x;
        if (q < 1) y = y / q;
    }
}

// For a source of unit length, row 3 equals the source, so the product takes it to (0, 0, 1).
Mat4 light_rotation(const float source[3]) {
    float x = source[0], y = source[1], z = source[2];
    float r = std::sqrt(x * x + y * y);
    float A = -x, B = y;
    // With the light along z there is no direction to normalise. A and B stay zero, and (0, 0, 1)
    // gives the identity.
    if (r > 0) {
        A = -x / r;
        B = y / r;
    }
    Mat4 s;
    s(1, 1) = B * B + (1 - B * B) * z;
    s(1, 2) = A * B * (1 - z);
    s(1, 3) = r * A;
    s(2, 1) = A * B * (1 - z);
    s(2, 2) = A * A + (1 - A * A) * z;
    s(2, 3) = -r * B;
    s(3, 1) = -r * A;
    s(3, 2) = r * B;
    s(3, 3) = z;
    s(4, 4) = 1;
    return s;
}

void qsetup(RunState& st) {
    Matrices& m = st.matrices;
    Mat4 M;
    trnsp4(M, m.tmat);
    // After the transpose the translation sits in column 4. It is dropped, so the inverse covers
    // only the linear part.
    M(1, 4) = M(2, 4) = M(3, 4) = 0;
    Mat4 P;
    tmul4(P, m.prot, M);
    float p = tinv4(st, m.tinv, P);
    // Divides out the overall scale in tmat(4, 4), which would otherwise count in the determinant.
    float d = p / m.tmat(4, 4);
    trnsp4(m.tinvt, m.tinv);
    // The sign is ignored, so a mirror image passes. Scaling each axis by 1.01 gives about 1.03
    // and warns.
    if (std::fabs(1 - std::fabs(d)) > 0.02f)
        fixed_line(st.err, ">>> Warning: Determinant of rotation matrix =" + fmt_f(std::fabs(d), 7, 3) + " <<<");
    // Such terms make w in transf vary from point to point.
    if (m.tmat(1, 4) != 0 || m.tmat(2, 4) != 0 || m.tmat(3, 4) != 0)
        fixed_line(st.err, ">>> Warning: Non-zero cross terms in 4th column of TMAT <<<");
    // srot has to be filled in before this call.
    float e = tinv4(st, m.sinv, m.srot);
    trnsp4(m.sinvt, m.sinv);
    if (std::fabs(1 - std::fabs(e)) > 0.02f)
        fixed_line(st.err, ">>> Warning: Determinant of shadow matrix =" + fmt_f(std::fabs(e), 7, 3) + " <<<");
}

}  // namespace qv
