// The PostScript label writer: an EPS page of the picture's size holding
// the scene's text labels at their projected positions.  Owns the label
// file from its opening in the options phase to its close at end of input.
#pragma once

#include <memory>
#include <string>

namespace qv {

struct RunState;
class InputFile;
class Sink;
class ReplacedFile;

struct LabelWriter {
    LabelWriter();
    ~LabelWriter();  // a run that stops early still releases the file
    LabelWriter(const LabelWriter&) = delete;
    LabelWriter& operator=(const LabelWriter&) = delete;

    std::unique_ptr<Sink> sink;  // the label file, while it is open
    ReplacedFile* file = nullptr;  // the sink, when it is the label file
    std::string name;
    int ialign = 0;          // 0 left, 1 centred, 2 right, 3 offset
    float psscale = 0;       // output pixels per view unit
    float fontsize = 10.0f;  // size of the latest font record
};

// Opens the label file under a temporary name beside name (options phase).
void lopen(RunState& st, const std::string& name);
// Writes the prologue; may adjust bkgnd(1).
void lsetup(RunState& st, float scale, float bkgnd[3], const char* title80);
// Reads and writes one font record (kind 10) or label record (kind 11).
void linp(RunState& st, InputFile& f, int kind, bool use_material, const float rgb[3]);
// Writes the trailer and puts the file in place of its name; when nlabel
// is 0 the name is removed instead (a link, never what it points to).
void lclose(RunState& st, int nlabel);

}  // namespace qv
