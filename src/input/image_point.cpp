// One point of a record from scene space into image space and the light's
// view.  Reads the matrices and the isolation mode; writes the scene
// bounds and the depth range.
#include "input/image_point.h"

#include "driver/run_state.h"

namespace qv {

ImagePoint image_point(RunState& st, float x, float y, float z, bool book) {
    Niceties& nc = st.niceties;
    const Matrices& m = st.matrices;
    if (nc.isolation == 0) {
        if (book) {
            if (x < nc.xmin) nc.xmin = x;
            if (y < nc.ymin) nc.ymin = y;
            if (z < nc.zmin) nc.zmin = z;
            if (x > nc.xmax) nc.xmax = x;
            if (y > nc.ymax) nc.ymax = y;
            if (z > nc.zmax) nc.zmax = z;
        }
        transf(st, x, y, z);
    } else {
        isolate(st, x, y);
    }
    ImagePoint ip;
    ip.p = m.eyepos > 0 ? persp(m, z) : 1.0f;
    ip.u = ip.p * x;
    ip.v = ip.p * y;
    ip.w = ip.p * z;
    ip.X = ip.u * m.scale + m.xcent;
    ip.Y = ip.v * m.scale + m.ycent;
    ip.Z = ip.w * m.scale;
    if (book) depth_range(ip.Z, nc.zlo, nc.zhi);
    return ip;
}

float image_radius(const RunState& st, float r, float p) {
    const Matrices& m = st.matrices;
    if (st.niceties.isolation == 0) r = r / m.tmat(4, 4);
    return r * p * m.scale;
}

void shadow_point(const RunState& st, const ImagePoint& ip, float& SX, float& SY, float& SZ) {
    const Matrices& m = st.matrices;
    const Mat4& s = m.srot;
    const float sx = s(1, 1) * ip.u + s(1, 2) * ip.v + s(1, 3) * ip.w;
    const float sy = s(2, 1) * ip.u + s(2, 2) * ip.v + s(2, 3) * ip.w;
    const float sz = s(3, 1) * ip.u + s(3, 2) * ip.v + s(3, 3) * ip.w;
    SX = sx * m.scale + m.sxcent;
    SY = sy * m.scale + m.sycent;
    SZ = sz * m.scale;
}

}  // namespace qv
