// 4 x 4 matrices, the view and light transforms that carry scene points
// into image space and shadow space, and the inverse matrices that the
// quadric surfaces need.
#pragma once

namespace qv {

struct RunState;

// Single-precision 4 x 4 matrix stored column by column; m(i, j) is row i,
// column j, both counted from 1.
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

// Everything the mapping from scene to image and shadow space needs.
struct Matrices {
    float xcent = 0, ycent = 0;  // image centre in drawn pixels
    float scale = 0;             // pixels per view unit
    float eyepos = 0;            // eye distance in view units, 0 = no perspective
    float sxcent = 0, sycent = 0;  // shadow-raster centre
    Mat4 tmat;                   // view matrix, applied to row vectors
    Mat4 tinv, tinvt;            // inverse of prot * tmat' without translation, transpose
    Mat4 srot;                   // light rotation, applied to column vectors
    Mat4 sinv, sinvt;            // inverse of srot, transpose
    Mat4 prot = Mat4::identity();  // post-rotation (upper-left 3 x 3 used)
    float ptrans[4] = {};        // post-translation (first three used)
};

void tmul4(Mat4& r, const Mat4& p, const Mat4& q);
void trnsp4(Mat4& r, const Mat4& p);
// r = inverse of p; returns the determinant of p.  Stops the run with
// "Singular matrix" when p has no inverse.
float tinv4(RunState& st, Mat4& r, const Mat4& p);
// LU decomposition in place (n x n, row-major a[i*n + j]); stops with
// "Singular matrix".
void ludcmp(RunState& st, float* a, int n, int* piv, float& d);
void lubksb(const float* a, int n, const int* piv, float* w);

// Scene point to view coordinates (in place); stops with "infinite vector"
// when the homogeneous coordinate is 0.
void transf(RunState& st, float& x, float& y, float& z);
// Perspective factor of a view depth (called only when eyepos > 0).
float persp(const Matrices& m, float z);
// Isolated objects: view coordinates given directly.
void isolate(RunState& st, float& x, float& y);
// The light rotation that turns the normalised source direction onto +z.
Mat4 light_rotation(const float source[3]);
// Derives tinv, tinvt, sinv, sinvt and prints the three matrix warnings.
void qsetup(RunState& st);

}  // namespace qv
