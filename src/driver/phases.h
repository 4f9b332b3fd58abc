// The phases of a run, in the order the driver calls them.
#pragma once

#include <string>
#include <vector>

namespace qv {

struct RunState;

void options_phase(RunState& st, const std::vector<std::string>& words);
void header_phase(RunState& st);
void write_banner(RunState& st);
void object_input(RunState& st);
void end_of_input(RunState& st);
void tile_binning(RunState& st);
void shadow_binning(RunState& st);
void pixel_loop(RunState& st);
void finish_run(RunState& st);

// Re-tiles each axis whose requested size is above zero.
void autotile(RunState& st, int width, int height);

}  // namespace qv
