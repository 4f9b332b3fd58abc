// The two label records of the object stream (a font record, a label
// record) are read by whoever writes the labels; the object stream only
// hands them over, or skips their lines when no labels are wanted.
#pragma once

namespace qv {

struct SceneState;
class InputFile;

class LabelRecords {
public:
    virtual ~LabelRecords() = default;
    // Reads one font record from f.
    virtual void font_record(SceneState& st, InputFile& f) = 0;
    // Reads one label record from f; with use_material the open
    // material's SOLID colour rgb replaces the record's.
    virtual void label_record(SceneState& st, InputFile& f, bool use_material, const float rgb[3]) = 0;
};

}  // namespace qv
