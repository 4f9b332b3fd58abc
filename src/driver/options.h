// The options phase: FONTSCALE, the command-line switches with their
// prefix matching, the label file, and the words left for the image
// writer's own option pass.
#pragma once

#include <string>
#include <vector>

namespace qv {

struct RunState;

void options_phase(RunState& st, const std::vector<std::string>& words);

}  // namespace qv
