// The messages of the fatal checks, each under a name that says what went
// wrong.  The texts are written as they stand (after " ERROR >>>>>> ") and
// are part of what the program writes, word for word: many keep the
// format's own short names of the values they test ("ntx.le.0"), and the
// checks that no scene should reach are numbered ("crash 60").
#pragma once

namespace qv::stop {

// The scene header.
inline constexpr char not_a_scene[] = ">>> This doesnt look like a Quorvane input file! <<<";
inline constexpr char no_tiles_across[] = "ntx.le.0";
inline constexpr char no_tiles_down[] = "nty.le.0";
inline constexpr char no_pixels_across[] = "npx.le.0";
inline constexpr char no_pixels_down[] = "npy.le.0";
inline constexpr char unknown_scheme[] = "bad scheme";
inline constexpr char scheme2_odd_npx[] = "scheme 2 requires NPX even";
inline constexpr char scheme2_odd_npy[] = "scheme 2 requires NPY even";
inline constexpr char tile_grid_too_large[] = "too many tiles";  // beyond the memory ceiling
inline constexpr char too_many_tiles_across[] = "ntx>maxntx";
inline constexpr char too_many_tiles_down[] = "nty>maxnty";
inline constexpr char tile_too_wide[] = "npx>maxnpx";
inline constexpr char tile_too_tall[] = "npy>maxnpy";
inline constexpr char background_red_below_0[] = "bkgnd(1) < 0";
inline constexpr char background_green_below_0[] = "bkgnd(2) < 0";
inline constexpr char background_blue_below_0[] = "bkgnd(3) < 0";
inline constexpr char background_red_above_1[] = "bkgnd(1) > 1";
inline constexpr char background_green_above_1[] = "bkgnd(2) > 1";
inline constexpr char background_blue_above_1[] = "bkgnd(3) > 1";
inline constexpr char phong_power_negative[] = "iphong < 0";
inline constexpr char straight_light_below_0[] = "strait < 0";
inline constexpr char straight_light_above_1[] = "strait > 1";
inline constexpr char ambient_below_0[] = "ambien < 0";
inline constexpr char ambient_above_1[] = "ambien > 1";
inline constexpr char specular_below_0[] = "speclr < 0";
inline constexpr char specular_above_1[] = "speclr > 1";
inline constexpr char ambient_and_specular_above_1[] = "ambien+speclr > 1";
inline constexpr char eye_distance_negative[] = "eyepos.lt.0";
inline constexpr char light_direction_zero[] = "light source direction has zero length";
inline constexpr char unknown_input_mode[] = "bad inmode";

// The input stack and the transforms.
inline constexpr char inclusions_too_deep[] = "Too many levels of indirection";
inline constexpr char point_at_infinity[] = "infinite vector";
inline constexpr char singular_matrix[] = "Singular matrix";

// The store's capacities (as far as the memory ceiling lets them grow).
inline constexpr char too_many_objects[] = "too many objects";
inline constexpr char too_many_details[] = "too many object details";
inline constexpr char too_many_shadow_details[] = "too many shadow object details";
inline constexpr char too_many_materials[] = "too many materials";
inline constexpr char too_many_glow_lights[] = "too many glow lights";  // a limit of the format

// The records.
inline constexpr char pearl_record[] = "sorry, no pearls yet";  // type 4
inline constexpr char refused_record[] = "crash 50";           // type 12
inline constexpr char triangle_colour[] = "invalid triangle color";
inline constexpr char sphere_colour[] = "invalid sphere color";
inline constexpr char cylinder_colour[] = "invalid cylinder color";
inline constexpr char vertex_colour[] = "invalid vertex color";
inline constexpr char glow_colour[] = "invalid glow light color";
inline constexpr char fog_colour[] = "invalid fog color";
inline constexpr char label_colour[] = "invalid label color";
inline constexpr char orphan_normals[] = "orphan normals";
inline constexpr char orphan_vertex_colours[] = "orphan vertex colours";
inline constexpr char orphan_vertex_transparency[] = "orphan vertex transparency";
inline constexpr char glow_value[] = "illegal glow value";
inline constexpr char material_red_above_1[] = "red > 1 in material";
inline constexpr char material_green_above_1[] = "grn > 1 in material";
inline constexpr char material_blue_above_1[] = "blu > 1 in material";
inline constexpr char clarity_below_0[] = "clarity < 0 in material";
inline constexpr char clarity_above_1[] = "clarity > 1 in material";
inline constexpr char quadric_radius_negative[] = "limiting radius < 0 in quadric";
inline constexpr char quadric_red_below_0[] = "red < 0 in quadric";
inline constexpr char quadric_red_above_1[] = "red > 1 in quadric";
inline constexpr char quadric_green_below_0[] = "grn < 0 in quadric";
inline constexpr char quadric_green_above_1[] = "grn > 1 in quadric";
inline constexpr char quadric_blue_below_0[] = "blu < 0 in quadric";
inline constexpr char quadric_blue_above_1[] = "blu > 1 in quadric";

// Binning.
inline constexpr char kind_without_tile_rule[] = "crash 60";
inline constexpr char kind_without_shadow_key[] = "crash 160";

// The checks of one binning pass's lists, the tile pass's or the shadow
// pass's.
struct ListMessages {
    const char* overflow;      // the lists need more entries than can be had
    const char* total;         // the lists' lengths do not add up to their total
    const char* object_low;    // an object number below 1 in the key order
    const char* object_high;   // one above the object count
    const char* entries_low;   // an object's entries start below 0
    const char* entries_high;  // or past the entries in use
    const char* count;         // a list's length is not its tile's count
    const char* start;         // a list starts outside the lists
    const char* stop;          // or ends outside them
};

inline constexpr ListMessages tile_lists = {
    "short list overflow", "k.ne.knttot", "ind<1", "ind>n", "k<0", "k>=ndet", "k2-k1.ne.kount(i,j)-1",
    "kstart(i,j)",         "kstop(i,j)",
};
inline constexpr ListMessages shadow_lists = {
    "shadow short list overflow", "k.ne.mnttot", "ind.lt.1", "ind.gt.n", "k.lt.0", "k.ge.mdet",
    "k2-k1.ne.mount(i,j)-1",      "mstart(i,j)", "mstop(i,j)",
};

// The drawing: the stored objects' own consistency.
inline constexpr char kind_without_hit_test[] = "crash 240";
inline constexpr char kind_without_shadow_test[] = "shadow tile error, crash 260";
inline constexpr char kind_without_colour[] = "crash 270";
inline constexpr char lost_normals[] = "lost normals";
inline constexpr char lost_ribbon_neighbour[] = "lost triangle";
inline constexpr char lost_vertex_colours[] = "lost vertex colors";
inline constexpr char lost_vertex_transparency[] = "lost vertex transp";
inline constexpr char lost_material[] = "lost material definition";
inline constexpr char clarity_out_of_range[] = "illegal transp";
inline constexpr char kind_without_vertex_transparency[] = "illegal vertex transp";
inline constexpr char strip_overflow[] = "k>outsiz";
inline constexpr char scheme_without_reduction[] = "crash 500";

}  // namespace qv::stop
