// Typed views over an object's entries in the store: what each entry of a
// triangle, sphere, cylinder, plane, attachment, material, glow light or
// quadric holds.  The only code that knows entry offsets.  A view of T =
// float writes, one of T = const float reads; both cost nothing once
// inlined.
#pragma once

namespace qv {

// Triangle: three vertices (x, y, z each), the plane z = kx x + ky y + k0
// with twice the signed area of the projection, then (image view only)
// the colour.  The light's view holds the first thirteen.
template <class T>
class TriangleOf {
public:
    explicit TriangleOf(T* d) : d_(d) {}
    T* vertices() const { return d_; }  // x1 y1 z1 x2 y2 z2 x3 y3 z3
    T* vertex(int v) const { return d_ + 3 * v; }
    T& kx() const { return d_[9]; }
    T& ky() const { return d_[10]; }
    T& k0() const { return d_[11]; }
    T& area2() const { return d_[12]; }
    T* rgb() const { return d_ + 13; }

private:
    T* d_;
};

// Sphere: centre, radius, then (image view only) the colour.
template <class T>
class SphereOf {
public:
    explicit SphereOf(T* d) : d_(d) {}
    T* centre() const { return d_; }
    T& x() const { return d_[0]; }
    T& y() const { return d_[1]; }
    T& z() const { return d_[2]; }
    T& r() const { return d_[3]; }
    T* rgb() const { return d_ + 4; }

private:
    T* d_;
};

// Cylinder: end 1 and its radius, end 2 and its radius, then (image view
// only) the colour.
template <class T>
class CylinderOf {
public:
    explicit CylinderOf(T* d) : d_(d) {}
    T* end1() const { return d_; }
    T& r1() const { return d_[3]; }
    T* end2() const { return d_ + 4; }
    T& r2() const { return d_[7]; }
    T* rgb() const { return d_ + 8; }

private:
    T* d_;
};

// Plane: z = kx x + ky y + k0 and twice the area of the three points'
// projection (0: seen edge-on), then the colour.
template <class T>
class PlaneOf {
public:
    explicit PlaneOf(T* d) : d_(d) {}
    T& kx() const { return d_[0]; }
    T& ky() const { return d_[1]; }
    T& k0() const { return d_[2]; }
    T& area2() const { return d_[3]; }
    T* rgb() const { return d_ + 4; }

private:
    T* d_;
};

// Attachments of the solid before them: three vertex normals, three
// vertex colours, three vertex clarities.
template <class T>
class NormalsOf {
public:
    explicit NormalsOf(T* d) : d_(d) {}
    T* normal(int v) const { return d_ + 3 * v; }

private:
    T* d_;
};

template <class T>
class VertexColoursOf {
public:
    explicit VertexColoursOf(T* d) : d_(d) {}
    T* colour(int v) const { return d_ + 3 * v; }

private:
    T* d_;
};

template <class T>
class VertexClaritiesOf {
public:
    explicit VertexClaritiesOf(T* d) : d_(d) {}
    T& clarity(int v) const { return d_[v]; }

private:
    T* d_;
};

// Material: highlight power and share, highlight colour (negative: the
// surface's own), clarity and its option, two values kept as read, the
// back-face colour, power and share, and the material's own clipping
// limits in image depth.
template <class T>
class MaterialOf {
public:
    explicit MaterialOf(T* d) : d_(d) {}
    T& phong() const { return d_[0]; }
    T& specular() const { return d_[1]; }
    T* specular_rgb() const { return d_ + 2; }
    T& clarity() const { return d_[5]; }
    T& option() const { return d_[6]; }
    T& value8() const { return d_[7]; }
    T& value9() const { return d_[8]; }
    T* back_rgb() const { return d_ + 10; }
    T& back_phong() const { return d_[13]; }
    T& back_spec() const { return d_[14]; }
    T& frontclip() const { return d_[15]; }
    T& backclip() const { return d_[16]; }

private:
    T* d_;
};

// Glow light: position, radius, strength, falloff kind, highlight power,
// colour.
template <class T>
class GlowOf {
public:
    explicit GlowOf(T* d) : d_(d) {}
    T* centre() const { return d_; }
    T& x() const { return d_[0]; }
    T& y() const { return d_[1]; }
    T& z() const { return d_[2]; }
    T& radius() const { return d_[3]; }
    T& strength() const { return d_[4]; }
    T& falloff() const { return d_[5]; }
    T& power() const { return d_[6]; }
    T* rgb() const { return d_ + 7; }

private:
    T* d_;
};

// Quadric: centre, limiting radius, colour and the ten coefficients A..J
// in the image view; centre, radius and the coefficients in the light's.
template <class T>
class QuadricOf {
public:
    explicit QuadricOf(T* d) : d_(d) {}
    T* centre() const { return d_; }
    T& r() const { return d_[3]; }
    T* rgb() const { return d_ + 4; }
    T* coef() const { return d_ + 7; }

private:
    T* d_;
};

template <class T>
class ShadowQuadricOf {
public:
    explicit ShadowQuadricOf(T* d) : d_(d) {}
    T* centre() const { return d_; }
    T& r() const { return d_[3]; }
    T* coef() const { return d_ + 4; }

private:
    T* d_;
};

using Triangle = TriangleOf<float>;
using Sphere = SphereOf<float>;
using Cylinder = CylinderOf<float>;
using Plane = PlaneOf<float>;
using Normals = NormalsOf<float>;
using VertexColours = VertexColoursOf<float>;
using VertexClarities = VertexClaritiesOf<float>;
using Material = MaterialOf<float>;
using Glow = GlowOf<float>;
using Quadric = QuadricOf<float>;
using ShadowQuadric = ShadowQuadricOf<float>;

using CTriangle = TriangleOf<const float>;
using CSphere = SphereOf<const float>;
using CCylinder = CylinderOf<const float>;
using CPlane = PlaneOf<const float>;
using CNormals = NormalsOf<const float>;
using CVertexColours = VertexColoursOf<const float>;
using CVertexClarities = VertexClaritiesOf<const float>;
using CMaterial = MaterialOf<const float>;
using CGlow = GlowOf<const float>;
using CQuadric = QuadricOf<const float>;
using CShadowQuadric = ShadowQuadricOf<const float>;

}  // namespace qv
