// The end-of-input report and the steps around it: depth values in scene
// units, the triangle classification and the table of counts.
#pragma once

namespace qv {

struct RunState;

// An image-space depth in scene units: v * tmat(4,4) / scale.
float unscaled(const RunState& st, float v);

// Marks ribbon and surface triangles (only when iphong is not 0).
void classify_triangles(RunState& st);

// The table of object counts, glow lights and labels (closing the label
// file when labels were requested), and in verbose mode the pool usage.
void stats_report(RunState& st);

}  // namespace qv
