// The object stream after the header: type lines, comment and inclusion
// lines, every record read and handed to its handler, until standard
// input ends.
#pragma once

namespace qv {

struct SceneState;
struct SceneInput;
class LabelRecords;

// Reads the object stream; labels gets the label records (null: they are
// skipped).
void object_input(SceneState& st, SceneInput& in, LabelRecords* labels);

}  // namespace qv
