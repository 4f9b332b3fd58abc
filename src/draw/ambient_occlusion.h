// Ambient occlusion: how much of the sky above a surface point is open,
// seen from a fixed set of directions spread evenly over the sphere in the
// scene's own coordinates (so the set turns with the view).  Each
// direction is a view like the light's: the casters, turned so that the
// direction is +z, give a depth map of their surface nearest the sky, and
// a point is shut off from that direction when a caster lies above it.
#pragma once

#include <vector>

#include "scene/scene_state.h"

namespace qv {

struct SkyView {
    float rot[3][3];       // rows: the view's x, y and z (toward the sky) in image space
    float x0 = 0, y0 = 0;  // the map's first texel's corner in the view
    float texel = 1;       // texel size in drawn pixels
    // An image point's texel column and row: tx . p + tx0, ty . p + ty0
    // (rounded down), and its depth rot[2] . p + tz0.
    float tx[3], ty[3], tx0, ty0, tz0;
    size_t at = 0;         // the view's first texel in SkyMaps::depth
};

// Four views side by side, for the lookups to take together: the rows
// of their z (toward the sky), texel column and row, z's offset and texel
// size, lane by lane.  A lane past the last view has z = 0: never above.
struct alignas(16) SkyQuad {
    float z[3][4], tx[4][4], ty[4][4], tz0[4], texel[4];
    size_t at[4];
};

struct SkyMaps {
    int side = 0;  // texels a side of every map
    float ox = 0, oy = 0;  // image point the views turn about
    std::vector<SkyView> views;
    std::vector<SkyQuad> quads;  // the views four by four
    std::vector<float> depth;  // side x side texels a view, row by row
    bool ok() const { return !views.empty(); }
};

// The N fixed directions (unit vectors in scene coordinates), a spherical
// Fibonacci set: evenly spread, the same for every run.
void sky_directions(int n, std::vector<float>& xyz);

// The maps of st.options.ao directions, built on up to threads threads;
// empty maps (every point open) when the option is off or memory is short.
void build_sky(const SceneState& st, int threads, SkyMaps& maps);

// V: the cosine-weighted share of the directions above the image-space
// point p with unit normal n that no caster shuts off; 1 with nothing
// above it.
float open_sky(const SkyMaps& maps, const float p[3], const float n[3]);

}  // namespace qv
