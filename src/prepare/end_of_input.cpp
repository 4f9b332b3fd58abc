// End-of-input preparation (not built yet).
#include "driver/phases.h"
#include "driver/run_state.h"

namespace qv {

void end_of_input(RunState& st) { (void)st; }

}  // namespace qv
