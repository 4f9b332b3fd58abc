// The state of one run: every shared record, the object store, the tile
// lists, the input stack and the two writers.  Passed explicitly to every
// routine; nothing of a run lives outside it.
#pragma once

#include <functional>
#include <string>

#include "draw/draw_state.h"
#include "driver/diagnostics.h"
#include "driver/settings.h"
#include "driver/transforms.h"
#include "input/decompress.h"
#include "input/input_file.h"
#include "input/store.h"
#include "output/image_writer.h"
#include "output/labels.h"
#include "prepare/lists.h"

namespace qv {

constexpr int MAXLEVEL = 5;  // included files above standard input

struct InputStack {
    InputFile files[MAXLEVEL + 1];
    int level = 0;
    InputFile& top() { return files[level]; }
};

// Looks up an environment variable; null when it is not set.
using EnvLookup = std::function<const char*(const char*)>;

struct RunState {
    RunState(Sink& out_, Sink& err_, EnvLookup env_) : out(out_), err(err_), env(std::move(env_)), writer(out_, err_) {}

    Sink& out;
    Sink& err;
    EnvLookup env;

    Asscom asscom;
    Options options;
    Raster raster;
    Scene scene;
    Matrices matrices;
    Niceties niceties;
    Fogcom fogcom;
    Lists lists;
    Store store;
    Counters counters;
    MaterialState mat;
    Binning bins;
    DrawState draw;
    LabelWriter labels;
    InputStack input;
    Unzip unzip;
    ImageWriter writer;

    bool ok() const { return lists.ok() && store.ok() && bins.ok(); }
};

// The fatal check: when ok is false, writes " ERROR >>>>>> " and the
// message and stops the run with status -1.
inline void assert_that(RunState& st, bool ok, const char* msg) {
    if (ok) return;
    FreeLine(st.err).text("ERROR >>>>>> ").text(msg);
    stop_run(-1);
}

}  // namespace qv
