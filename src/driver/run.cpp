// The run driver: the phases in their fixed order, the banner, the opening
// and closing of the image writer and the label file, and the one place
// where a fatal stop or an allocation failure becomes an exit status.
#include "driver/run.h"

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>

#include "core/worker_pool.h"
#include "draw/pixel_loop.h"
#include "driver/usage.h"
#include "input/header.h"
#include "input/object_stream.h"
#include "prepare/binning.h"
#include "prepare/end_of_input.h"

namespace qv {

void header_phase(RunState& st) {
    read_raster_header(st, st.input);
    Options& o = st.options;
    if (st.raster.scheme == 0) o.wflags = static_cast<int16_t>(o.wflags | WF_ALPHA);
    st.writer.set_threads(st.threads.helpers);
    if (st.writer.open(st.raster.outwid, st.raster.outhgt, o.wflags, o.jpegqual) < 0) stop_run(-1);
    st.writer.comment(st.header.title);
    read_view_header(st, st.input.stack);
}

void write_banner(RunState& st) {
    const std::string v = QVDRAW_VERSION;
    const std::string lines[] = {
        "",
        "        qvdraw " + v + "  --  the picture stage of the Quorvane scene format",
        "                         Quorvane V2.5f",
        "",
        "  If a picture drawn with qvdraw helps your published work, please cite",
        "  the program itself: qvdraw " + v + ", as the file CITATION.cff in its",
        "  source repository says.",
        "",
        "  Source code and issue tracker: see the README of that repository.",
        "",
    };
    // A box of 79 columns: a row of "%" above and below, "%" at both ends.
    const std::string edge(79, '%');
    st.err.put("\n");
    fixed_line(st.err, edge);
    for (const std::string& l : lines) {
        std::string row = "%" + l.substr(0, 77);
        row.resize(78, ' ');
        fixed_line(st.err, row + "%");
    }
    fixed_line(st.err, edge);
}

void label_setup(RunState& st) {
    if (st.options.wantlabels)
        lsetup(st.labels, st.options, st.raster, static_cast<float>(std::min(st.raster.nx, st.raster.ny)), st.header.bkgnd,
               st.header.title);
}

void clearing(RunState& st) {
    st.err.put("\n");
    Raster& r = st.raster;
    for (int j = 1; j <= r.nty; ++j)
        for (int i = 1; i <= r.ntx; ++i) {
            st.lists.kount[st.lists.k(i, j)] = 0;
            st.lists.ktrans[st.lists.k(i, j)] = 0;
        }
    // The shadow counts and the flag words start zeroed from allocation.
    st.counters = Counters();
    st.store.nobj = st.store.ndet = st.store.mdet = 0;
}

void input_phase(RunState& st) { object_input(st, st.input, st.options.wantlabels ? &st.labels : nullptr); }

void end_phase(RunState& st) {
    end_of_input(st);
    if (st.options.wantlabels) lclose(st.labels, st.err, st.counters.nlabel);
    label_report(st);
}

void binning_phase(RunState& st) { binning(st); }

void drawing_phase(RunState& st) {
    pixel_loop(
        st, st.draw,
        [&st](const int16_t* r, const int16_t* g, const int16_t* b, const int16_t* a) { st.writer.row(r, g, b, a); },
        &st.releaser);
}

void release_scene(RunState& st) {
    release_arrays_by(st, st.releaser);
    st.releaser.start();
}

void finish_run(RunState& st) {
    shadow_warnings(st.draw, st.err);
    st.writer.finish();
    st.releaser.finish();
}

namespace {

void phases(RunState& st, RunIO& io) {
    // Start-up: the records start with their own values; the current input
    // is standard input.  Its line is written by the options phase, which
    // knows whether the run is quiet.
    InputStack& in = st.input.stack;
    if (io.stdin_text)
        in.files[0].attach_memory(io.stdin_text->data(), io.stdin_text->size(), io.stdin_name);
    else if (io.stdin_data)
        in.files[0].attach_memory(io.stdin_data, io.stdin_size, io.stdin_name);
    else
        in.files[0].attach_fd(io.stdin_fd, io.stdin_name);
    in.level = 0;

    options_phase(st, io.args);
    header_phase(st);
    write_banner(st);
    label_setup(st);
    clearing(st);
    input_phase(st);
    check_cancel(st.cancel, st.err);
    end_phase(st);
    check_cancel(st.cancel, st.err);
    binning_phase(st);
    check_cancel(st.cancel, st.err);
    drawing_phase(st);
    // Nothing reads the scene again: its memory goes back beside the
    // encoder's last work.
    release_scene(st);
    finish_run(st);
}

}  // namespace

int run(RunIO& io) {
    StringSink null_sink;
    Sink& out = io.out ? *io.out : null_sink;
    Sink& err = io.err ? *io.err : null_sink;
    if (answer_request(io.args, out)) {
        if (out.flush()) return 0;
        err.put(" Standard output could not be written\n");
        return 1;
    }
    // A scene typed at a terminal is never what was meant: say how to give one.
    if (!io.stdin_text && !io.stdin_data && io.stdin_fd >= 0 && isatty(io.stdin_fd) == 1) {
        err.put(std::string(STDIN_TERMINAL) + "\n");
        return -1;
    }
    int status = 0;
    try {
        ReportSink diag(err);
        std::unique_ptr<RunState> st(new RunState(out, diag, io.env));
        st->report = &diag;
        if (!st->ok()) throw std::bad_alloc();
        st->writer.set_tap(io.tap);
        st->label_text = io.label_text;
        st->cancel.flag = io.cancel;
        struct Report {
            RunIO& io;
            const RunState& st;
            ~Report() {
                io.nlabel = st.counters.nlabel;
                io.png = st.writer.png();
                io.quality = st.writer.quality();
            }
        } report{io, *st};
        phases(*st, io);
        if (st->options.strict && diag.warnings() > 0) status = WARNINGS_STATUS;
    } catch (const Stop& s) {
        status = s.status;
    } catch (const std::bad_alloc&) {
        // Wherever memory ran out, the run ends with the one message.
        err.put("\nMemory allocation error\n");
        status = -1;
    }
    out.flush();
    return status;
}

}  // namespace qv
