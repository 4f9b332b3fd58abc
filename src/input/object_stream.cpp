// The object stream after the header (not built yet).
#include "driver/phases.h"
#include "driver/run_state.h"

namespace qv {

void object_input(RunState& st) { (void)st; }

}  // namespace qv
