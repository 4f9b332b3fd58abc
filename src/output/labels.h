// The PostScript label writer: an EPS page of the picture's size holding
// the scene's text labels at their projected positions.  The driver opens
// the label file in the options phase and closes it at the end of input;
// in between the object stream hands it the font and label records.
#pragma once

#include <memory>
#include <string>

#include "input/label_records.h"

namespace qv {

class InputFile;
class Sink;
class ReplacedFile;
struct Options;
struct Raster;

class LabelWriter : public LabelRecords {
public:
    LabelWriter();
    ~LabelWriter() override;  // a run that stops early still releases the file
    LabelWriter(const LabelWriter&) = delete;
    LabelWriter& operator=(const LabelWriter&) = delete;

    void font_record(SceneState& st, InputFile& f) override;
    void label_record(SceneState& st, InputFile& f, bool use_material, const float rgb[3]) override;

    std::unique_ptr<Sink> sink;    // the label file, while it is open
    ReplacedFile* file = nullptr;  // the sink, when it is the label file
    std::string name;
    int ialign = 0;          // 0 left, 1 centred, 2 right, 3 offset
    float psscale = 0;       // output pixels per view unit
    float fontsize = 10.0f;  // size of the latest font record
};

// Opens the label file under a temporary name beside name (options phase);
// with text, the label file's text goes there and no file is made.
void lopen(LabelWriter& lw, Sink& err, const std::string& name, float fontscale, Sink* text = nullptr);
// Writes the prologue for the picture's size in r; may adjust bkgnd(1).
void lsetup(LabelWriter& lw, const Options& o, const Raster& r, float scale, float bkgnd[3], const char* title80);
// Writes the trailer and puts the file in place of its name; when nlabel
// is 0 the name is removed instead (a link, never what it points to).
void lclose(LabelWriter& lw, Sink& err, int nlabel);

}  // namespace qv
