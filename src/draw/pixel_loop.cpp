// The pixel loop (not built yet).
#include "driver/phases.h"
#include "driver/run_state.h"

namespace qv {

void pixel_loop(RunState& st) { (void)st; }
void finish_run(RunState& st) { (void)st; }

}  // namespace qv
