// The scene header, read in two halves around the opening of the image
// writer: first the title (with comment and inclusion lines before it),
// the raster and the scheme with the sizes derived from them; then the
// lighting, the eye, the light, the view matrix, the input mode and the
// record formats.
#pragma once

#include "scene/settings.h"

namespace qv {

struct SceneState;
struct InputStack;
struct SceneInput;

// Title to the two raster-size lines; fills raster and the output size.
void read_raster_header(SceneState& st, SceneInput& in);

// Background to the formats; fills the header record and the matrices.
void read_view_header(SceneState& st, InputStack& in);

// Re-tiles each axis whose requested size is above zero.
// side: the largest picture side the tiles may make (the drawn raster of
// scheme 2 is twice the picture).
void autotile(SceneState& st, int width, int height, int side = MAXSIDE);

}  // namespace qv
