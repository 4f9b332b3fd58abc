// Tile binning (not built yet).
#include "driver/phases.h"
#include "driver/run_state.h"

namespace qv {

void tile_binning(RunState& st) { (void)st; }
void shadow_binning(RunState& st) { (void)st; }

}  // namespace qv
