// Scene-to-view transform, perspective, isolated objects, the light
// rotation and the inverse matrices of qsetup.
#include "scene/transforms.h"

#include <cmath>
#include <string>

#include "scene/scene_state.h"
#include "scene/stop_messages.h"

namespace qv {

// Multiplies the point as a row vector by tmat, giving a and the homogeneous w, then applies prot
// and ptrans before the division. So ptrans is divided by w too: with w = 2, a ptrans x of 1 moves
// the point by 0.5.
bool transf_to(const Matrices& m, float& x, float& y, float& z) {
    float a[4];
    for (int j = 1; j <= 4; ++j) a[j - 1] = x * m.tmat(1, j) + y * m.tmat(2, j) + z * m.tmat(3, j) + m.tmat(4, j);
    float w = a[3];
    float b[3];
    for (int i = 1; i <= 3; ++i)
        b[i - 1] = m.prot(i, 1) * a[0] + m.prot(i, 2) * a[1] + m.prot(i, 3) * a[2] + m.ptrans[i - 1];
    if (!(w != 0.0f)) return false;
    x = b[0] / w;
    y = b[1] / w;
    z = b[2] / w;
    return true;
}

void transf(const Matrices& m, Sink& err, float& x, float& y, float& z) {
    assert_that(err, transf_to(m, x, y, z), stop::point_at_infinity);
}

// The factor is 1 at z = 0 and 2 halfway to the eye. The cap covers depths at or beyond the eye,
// where 1 - q would reach zero or turn negative.
float persp(const Matrices& m, float z) {
    float q = z / m.eyepos;
    if (q > 0.999f) return 1000.0f;
    return 1.0f / (1.0f - q);
}

void isolate(const SceneState& st, float& x, float& y) {
    if (st.options.yflip) y = -y;
    // Stretches the longer axis only: centres 400 and 200 give q = 2 and double x, while 200 and
    // 400 give q = 0.5 and double y.
    if (st.limits.isolation == 2) {
        float q = st.matrices.xcent / st.matrices.ycent;
        if (q > 1) x = q * x;
        if (q < 1) y = y / q;
    }
}

void light_view(const Matrices& m, float X, float Y, float Z, float out[3]) {
    const Mat4& R = m.srot;
    // The rotation works about the image centre in view units, so centre and scale come off first
    // and go back on afterwards.
    const float sx = (X - m.xcent) / m.scale, sy = (Y - m.ycent) / m.scale, sz = Z / m.scale;
    out[0] = (R(1, 1) * sx + R(1, 2) * sy + R(1, 3) * sz) * m.scale + m.sxcent;
    out[1] = (R(2, 1) * sx + R(2, 2) * sy + R(2, 3) * sz) * m.scale + m.sycent;
    out[2] = (R(3, 1) * sx + R(3, 2) * sy + R(3, 3) * sz) * m.scale;
}

Mat4 light_rotation(const float source[3]) {
    float x = source[0], y = source[1], z = source[2];
    float r = std::sqrt(x * x + y * y);
    float A = -x, B = y;
    // A source along the z axis has r = 0; A and B then stay 0 and nothing is divided by zero.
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

namespace {

float inverse(Sink& err, Mat4& r, const Mat4& p) {
    float det = 0;
    assert_that(err, tinv4(r, p, det), stop::singular_matrix);
    return det;
}

}  // namespace

void qsetup(Matrices& m, Sink& err) {
    Mat4 M;
    trnsp4(M, m.tmat);
    // After the transpose the translation sits in column 4; clearing it leaves the linear part to
    // invert.
    M(1, 4) = M(2, 4) = M(3, 4) = 0;
    Mat4 P;
    tmul4(P, m.prot, M);
    float p = inverse(err, m.tinv, P);
    // p carries tmat(4, 4) as a factor, so dividing leaves the 3 x 3 determinant.
    float d = p / m.tmat(4, 4);
    trnsp4(m.tinvt, m.tinv);
    // The sign is ignored, so a mirroring matrix with determinant -1 raises no warning.
    if (std::fabs(1 - std::fabs(d)) > 0.02f)
        warning_line(err, ">>> Warning: Determinant of rotation matrix =" + fmt_f(std::fabs(d), 7, 3) + " <<<");
    if (m.tmat(1, 4) != 0 || m.tmat(2, 4) != 0 || m.tmat(3, 4) != 0)
        warning_line(err, ">>> Warning: Non-zero cross terms in 4th column of TMAT <<<");
    float e = inverse(err, m.sinv, m.srot);
    trnsp4(m.sinvt, m.sinv);
    if (std::fabs(1 - std::fabs(e)) > 0.02f)
        warning_line(err, ">>> Warning: Determinant of shadow matrix =" + fmt_f(std::fabs(e), 7, 3) + " <<<");
}

}  // namespace qv
