// What the tile and shadow binning passes share: the depth key and the
// extent of a solid, read from its first words, which have the same layout
// in the image view (detail) and in the light's view (sdtail).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace qv {

struct RunState;

// Types whose first words describe a solid: triangle, sphere, cylinder,
// quadric.
inline bool is_solid(int type) { return type == 1 || type == 2 || type == 3 || type == 14; }

// The nearest z that the solid reaches (greater z nearer).
float solid_key(int type, const float* w);

// The x and y range that the solid covers.
void solid_extent(int type, const float* w, float& xlo, float& xhi, float& ylo, float& yhi);

// The tiles an object reaches, kept from the key pass for the fill; ilo 0
// when it reaches none.
struct TileSpan {
    int16_t ilo, ihi, jlo, jhi;
};

// One span per object slot 1..n for the duration of a binning pass; stops
// the run when it cannot be had.
std::unique_ptr<TileSpan[]> span_table(RunState& st, int n);

// The shadow pass's keys, order and spans, worked out ahead on another
// thread while the tile pass runs; ok is false when that could not be done
// cleanly, and the shadow pass then works them out itself.
struct ShadowOrder {
    std::vector<float> key;
    std::vector<int32_t> index;
    std::unique_ptr<TileSpan[]> span;
    bool ok = false;
};

// Reads the store only, writes only the order.
void presort_shadow(const RunState& st, ShadowOrder& order);
void shadow_binning(RunState& st, ShadowOrder* order);

// Both binning passes; with more than one thread the shadow keys are
// sorted beside the tile pass.  The result is that of the passes run one
// after the other.
void binning(RunState& st);

}  // namespace qv
