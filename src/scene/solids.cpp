// Depth keys and extents of the solids, in either view.
#include "scene/solids.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "scene/views.h"

namespace qv {

float solid_key(Kind k, const float* w) {
    float key;
    switch (k) {
        case Kind::triangle: {
            const CTriangle t(w);
            key = std::max(std::max(t.vertex(0)[2], t.vertex(1)[2]), t.vertex(2)[2]);
            break;
        }
        case Kind::cylinder: {
            const CCylinder c(w);
            key = std::max(c.end1()[2] + c.r1(), c.end2()[2] + c.r2());
            break;
        }
        default: {  // sphere, quadric: centre z + radius
            const CSphere s(w);
            key = s.z() + s.r();
            break;
        }
    }
    // A key that is not a number would break the order of the whole sort;
    // such an object is never seen, so it goes last.
    return std::isnan(key) ? -std::numeric_limits<float>::infinity() : key;
}

bool solid_extent(Kind k, const float* w, Extent& e) {
    switch (k) {
        case Kind::triangle: {
            const CTriangle t(w);
            const float *a = t.vertex(0), *b = t.vertex(1), *c = t.vertex(2);
            e.xlo = std::min(std::min(a[0], b[0]), c[0]);
            e.xhi = std::max(std::max(a[0], b[0]), c[0]);
            e.ylo = std::min(std::min(a[1], b[1]), c[1]);
            e.yhi = std::max(std::max(a[1], b[1]), c[1]);
            return true;
        }
        case Kind::sphere:
        case Kind::quadric: {
            const CSphere s(w);  // a quadric's limiting sphere has the same place
            e.xlo = s.x() - s.r();
            e.xhi = s.x() + s.r();
            e.ylo = s.y() - s.r();
            e.yhi = s.y() + s.r();
            return true;
        }
        case Kind::cylinder: {
            const CCylinder c(w);
            const float *p = c.end1(), *q = c.end2();
            e.xlo = std::min(p[0] - c.r1(), q[0] - c.r2());
            e.xhi = std::max(p[0] + c.r1(), q[0] + c.r2());
            e.ylo = std::min(p[1] - c.r1(), q[1] - c.r2());
            e.yhi = std::max(p[1] + c.r1(), q[1] + c.r2());
            return true;
        }
        default:
            return false;
    }
}

}  // namespace qv
