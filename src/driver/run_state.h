// The state of one run: the scene state, the standard streams, the input
// files being read and the two writers.  Passed explicitly to every phase;
// nothing of a run lives outside it.
#pragma once

#include "core/env.h"
#include "draw/strip.h"
#include "input/scene_input.h"
#include "output/image_writer.h"
#include "output/labels.h"
#include "scene/scene_state.h"

namespace qv {

struct RunState : SceneState {
    RunState(Sink& out_, Sink& err_, EnvLookup env) : SceneState(err_), out(out_), writer(out_, err_) {
        input.env = std::move(env);
    }

    Sink& out;           // standard output, where the picture goes unless a file is named
    SceneInput input;    // the stack of scene files being read, standard input at level 0
    ImageWriter writer;  // the picture: JPEG or PNG, on out or into its file
    LabelWriter labels;  // the label file, open with -labels
    DrawState draw;      // what the pixel loop leaves for the finish
    Sink* label_text = nullptr;  // the library's: the label file's text goes here instead
    ReportSink* report = nullptr;  // what err writes to, when it can leave out the reports (-quiet)
    Releaser releaser;  // gives the drawn scene's memory back while the picture is finished
};

}  // namespace qv
