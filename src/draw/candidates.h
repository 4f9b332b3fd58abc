// Candidate lists packed for the walk of a pixel: for each list entry the
// depth at which its test would end the walk and the box of pixel centres
// outside which its test cannot find it, side by side in one small array.
// A pixel then tests in full only the candidates whose box holds it; the
// walk visits and stops exactly as it would on the bare list.
#pragma once

#include <cstdint>

#include "scene/scene_state.h"

namespace qv {

struct Candidate {
    float stop;                // the walk ends here when stop <= zbest (image) or stop < ztop (light)
    float xlo, xhi, ylo, yhi;  // pixel centres outside cannot hit
    int32_t n;                 // object; in the light's view negative for a clear (TRANSP) object
};

constexpr int MAXPACK = 2048;  // packed entries of one list; the rest is walked bare
constexpr int PACK_AHEAD = 8;  // entries packed at a time, ahead of the walk that needs the first

// Whether (x, y) lies outside the entry's box, where its test cannot hit.
inline bool outside(const Candidate& c, float x, float y) {
    return x < c.xlo || x > c.xhi || y < c.ylo || y > c.yhi;
}

// Entry for object n of an image tile list.
void pack_image(const SceneState& st, int n, Candidate& c);

// Entry for object q of a shadow tile list.
void pack_shadow(const SceneState& st, int q, Candidate& c);

// Shadow tile lists packed as far as walks have gone, for the few shadow
// tiles that neighbouring pixels use: the points of a tile of pixels
// fall in several.  A walk in the light's view ends soon, after the
// casters above its point (a few hundred entries even for a million
// atoms), so that a slot holds fewer entries than an image list.
struct ShadowCache {
    static constexpr int SLOTS = 8;
    static constexpr int CAP = MAXPACK / 2;  // packed entries of a slot; the rest is walked bare
    int tile[SLOTS] = {-1, -1, -1, -1, -1, -1, -1, -1};  // shadow tile held in each slot, -1 none
    int filled[SLOTS] = {};               // entries of e packed in each slot
    long long age[SLOTS] = {};            // clock at the slot's last use; the oldest is taken over
    long long clock = 0;                  // lookups so far
    int last = 0;                         // the slot of the last lookup
    Candidate e[SLOTS][CAP];              // the packed entries of each slot

    // The slot of shadow tile t, emptied when it is taken over.
    int slot(int t);
};

}  // namespace qv
