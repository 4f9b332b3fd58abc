// The record handlers of the object stream.  Each is called with the
// record's values once its object has been allocated (materials, glow
// lights) or, for the types that read their own lines, at the type line.
#pragma once

#include <cmath>

#include "core/input_file.h"
#include "core/vec3.h"

namespace qv {

struct SceneState;
class InputFile;

// Solids (v: the record as read, colour last).
// worked: what was worked out ahead on the record's line (image_point_at).
void triangle(SceneState& st, const float* v, const Worked& worked = {});
void sphere(SceneState& st, const float* v, const Worked& worked = {});
void cylinder(SceneState& st, const float* v, bool flatend, const Worked& worked = {});
// Their light-view entries, which they leave in view coordinates
// (view_point), turned into the light's view with the triangles' planes;
// at the end of the input, when no record can ask for them any more.
void light_view_entries(SceneState& st);

// Planes and the attachment records of the solid before them.
void plane(SceneState& st, const float* v);
void normals(SceneState& st, const float* v);
void vertex_colours(SceneState& st, const float* v);
void vertex_transparency(SceneState& st, const float* v);

// Material record: false when an end of file among its option lines ends
// the current file.
bool material(SceneState& st, const float* v, InputFile& f);
void end_of_block(SceneState& st);

// Global property: false when the keyword line is missing (end of file).
bool global_property(SceneState& st, InputFile& f);

void glow(SceneState& st, const float* v);

// Quadric surface: centre, limiting radius, colour, ten coefficients.
void quadric(SceneState& st, const float* v);

// The colour check: the first component outside 0..1 (or NaN) stops the
// run with the message.
void chkrgb(SceneState& st, float r, float g, float b, const char* msg);

// The plane z = kx*x + ky*y + k0 through three points, and twice the
// signed area of their projection (kx = ky = k0 = 0 when that is 0).
struct PlaneFit {
    float kx, ky, k0, area2;
};
PlaneFit planer(Vec3 p1, Vec3 p2, Vec3 p3);
// A plane fit into the four entries that hold it.
void put_plane(float& kx, float& ky, float& k0, float& area2, const PlaneFit& f);

// A value truncated toward zero to a whole number that fits a 32-bit
// integer (NaN gives 0), so that no later integer conversion overflows.
inline float whole_number(float v) {
    if (std::isnan(v)) return 0;
    constexpr float big = 2147483520.0f;  // the largest float below 2^31
    if (v > big) return big;
    if (v < -big) return -big;
    return std::trunc(v);
}

// Where the keyword of an option or property line begins (0-based), -1
// for a blank line; and whether the text there begins with keyword kw.
int keyword_start(const char* line80);
bool keyword_is(const char* line80, int k, const char* kw);

// The values of such a line: from the character after the keyword and its
// one separator up to position last (1-based, inclusive).
struct OptionText {
    const char* text;
    unsigned long len;
};
OptionText values_after(const char* line80, int k, const char* kw, int last);

// Which way vertex normals face, from their three view z components; the
// z components may be adjusted (mixed signs).
struct Facing {
    bool away;      // the triangle faces away from the viewer
    bool hidden;    // the normals are inconsistent: the record is HIDDEN
};
Facing facing(float z[3]);

}  // namespace qv
