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

// What one record of a kind reads and occupies in the store, and what it
// is called in read errors.
struct KindRow {
    Kind kind;
    int values;        // values a record reads (0: none, or not read as a record)
    int image;         // image-view entries it takes in detail
    int light;         // light-view entries it takes in sdtail, with shadows on
    const char* name;  // the record's name in read errors
    // Its first entries describe a solid in both views: found by a pixel's
    // search (as planes are) and casting shadows.
    bool solid;
    // Stored only for the solid before it or for the whole scene: never in
    // a tile list, never casting a shadow.
    bool attachment;
};

// One row per kind, in the order of the type codes.
constexpr KindRow kind_rows[NKINDS] = {
    {Kind::none, 0, 0, 0, "object record", false, false},
    {Kind::triangle, 12, 16, 13, "triangle record", true, false},
    {Kind::sphere, 7, 7, 4, "sphere record", true, false},
    {Kind::cylinder, 11, 11, 8, "cylinder record", true, false},
    {Kind::pearl, 0, 0, 0, "object record", false, false},
    {Kind::flat_cylinder, 0, 0, 0, "object record", false, false},  // read and stored as a cylinder
    {Kind::plane, 12, 7, 1, "plane record", false, false},
    {Kind::normals, 9, 9, 1, "normals record", false, true},
    {Kind::material, 10, 17, 1, "material record", false, true},
    {Kind::end_material, 0, 0, 0, "object record", false, false},
    {Kind::font, 0, 0, 0, "object record", false, false},
    {Kind::label, 0, 0, 0, "object record", false, false},
    {Kind::refused12, 0, 0, 0, "object record", false, false},
    {Kind::glow, 10, 10, 1, "glow light record", false, true},
    {Kind::quadric, 17, 17, 14, "quadric record", true, false},
    {Kind::isolation1, 0, 0, 0, "object record", false, false},
    {Kind::global_property, 0, 0, 0, "object record", false, false},
    {Kind::vertex_colours, 9, 9, 1, "vertex colour record", false, true},
    {Kind::vertex_transparency, 3, 3, 1, "vertex transparency record", false, true},
    {Kind::isolation2, 0, 0, 0, "object record", false, false},
};

// The row of a kind; a code outside the table has the row of none.
constexpr const KindRow& kind_row(Kind k) {
    return code_of(k) >= 0 && code_of(k) < NKINDS ? kind_rows[code_of(k)] : kind_rows[0];
}

constexpr bool rows_in_code_order() {
    for (int c = 0; c < NKINDS; ++c)
        if (code_of(kind_rows[c].kind) != c) return false;
    return true;
}
static_assert(rows_in_code_order(), "kind_rows holds the kinds in the order of their codes");

constexpr int values_read(Kind k) { return kind_row(k).values; }
constexpr int detail_entries(Kind k) { return kind_row(k).image; }
constexpr int shadow_entries(Kind k) { return kind_row(k).light; }
constexpr const char* record_name(Kind k) { return kind_row(k).name; }
constexpr bool is_solid(Kind k) { return kind_row(k).solid; }
constexpr bool is_attachment(Kind k) { return kind_row(k).attachment; }

}  // namespace qv
