// The record kinds of the object stream, with the numbers a type line
// carries, and what one record of each kind reads and occupies in the
// store.
#pragma once

#include <cstdint>

namespace qv {

enum class Kind : int32_t {
    none = 0,  // also: the end of the current input file
    triangle = 1,
    sphere = 2,
    cylinder = 3,  // rounded ends; a flat-ended one is stored as this with FLATEND
    pearl = 4,     // refused
    flat_cylinder = 5,
    plane = 6,
    normals = 7,
    material = 8,
    end_material = 9,
    font = 10,
    label = 11,
    refused12 = 12,
    glow = 13,
    quadric = 14,
    isolation1 = 15,
    global_property = 16,
    vertex_colours = 17,
    vertex_transparency = 18,
    isolation2 = 19,
};

constexpr int NKINDS = 20;  // kinds 0..19

constexpr int code_of(Kind k) { return static_cast<int>(k); }

// Values read, detail entries and shadow entries per kind (0 = none).
constexpr int idet[NKINDS] = {0, 12, 7, 11, 0, 0, 12, 9, 10, 0, 0, 0, 0, 10, 17, 0, 0, 9, 3, 0};
constexpr int kdet[NKINDS] = {0, 16, 7, 11, 0, 0, 7, 9, 17, 0, 0, 0, 0, 10, 17, 0, 0, 9, 3, 0};
constexpr int sdet[NKINDS] = {0, 13, 4, 8, 0, 0, 1, 1, 1, 0, 0, 0, 0, 1, 14, 0, 0, 1, 1, 0};

constexpr int values_read(Kind k) { return idet[code_of(k)]; }
constexpr int detail_entries(Kind k) { return kdet[code_of(k)]; }
constexpr int shadow_entries(Kind k) { return sdet[code_of(k)]; }

// Kinds whose first entries describe a solid in both views: triangle,
// sphere, cylinder, quadric.  They are the ones found by a pixel's search
// (with planes) and the ones that cast shadows.
constexpr bool is_solid(Kind k) {
    return k == Kind::triangle || k == Kind::sphere || k == Kind::cylinder || k == Kind::quadric;
}

// Kinds stored only for the solid before them or for the whole scene:
// never in a tile list, never casting a shadow.
constexpr bool is_attachment(Kind k) {
    return k == Kind::normals || k == Kind::material || k == Kind::glow || k == Kind::vertex_colours ||
           k == Kind::vertex_transparency;
}

}  // namespace qv
