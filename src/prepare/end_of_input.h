// The end of input: the centring suggestion, the depth range and clipping
// lines, the fog limits, the triangle classification, the ambient share
// raised by the strongest glow light, and the statistics report, whose
// label lines follow once the label file has been closed.
#pragma once

namespace qv {

struct SceneState;

// Everything up to the table of counts and the glow-light line.
void end_of_input(SceneState& st);

// The label lines of the report (after the label file is closed) and, in
// verbose mode, the pool usage.
void label_report(SceneState& st);

// An image-space depth in scene units: v * tmat(4,4) / scale.
float unscaled(const SceneState& st, float v);

// The table of object counts and the glow-light line.
void count_table(SceneState& st);

// Marks ribbon and surface triangles (only when iphong is not 0).
void classify_triangles(SceneState& st);

}  // namespace qv
