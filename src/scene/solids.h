// What binning needs of a solid (triangle, sphere, cylinder, quadric):
// the nearest depth it reaches and the x and y range it covers.  Both read
// the solid's first entries, which have the same layout in the image view
// and in the light's view.
#pragma once

#include "scene/kinds.h"

namespace qv {

struct Extent {
    float xlo, xhi, ylo, yhi;
};

// The nearest z that the solid reaches (greater z nearer); a key that is
// not a number comes out as minus infinity, so that it sorts last.
float solid_key(Kind k, const float* w);

// The range the solid covers; false for a kind that is no solid.
bool solid_extent(Kind k, const float* w, Extent& e);

}  // namespace qv
