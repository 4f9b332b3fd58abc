// The run driver: the phases in their fixed order, the banner, and the
// one place where a fatal stop becomes an exit status.
#include "driver/run.h"

#include <unistd.h>

#include <memory>
#include <new>
#include <string>

#include "driver/phases.h"
#include "driver/usage.h"
#include "prepare/binning.h"

namespace qv {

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

namespace {

void clearing(RunState& st) {
    st.err.put("\n");
    Raster& r = st.raster;
    for (int j = 1; j <= r.nty; ++j)
        for (int i = 1; i <= r.ntx; ++i) {
            st.lists.kount[Lists::k(i, j)] = 0;
            st.lists.ktrans[Lists::k(i, j)] = 0;
        }
    // The shadow counts and the flag words start zeroed from allocation.
    st.counters = Counters();
    st.store.nobj = st.store.ndet = st.store.mdet = 0;
}

void phases(RunState& st, RunIO& io) {
    // Start-up: the records start with their own values; the current input
    // is standard input.
    FreeLine(st.err).text(" ");
    if (io.stdin_text)
        st.input.files[0].attach_memory(io.stdin_text->data(), io.stdin_text->size(), "(unnamed)");
    else
        st.input.files[0].attach_fd(io.stdin_fd, "(unnamed)");
    st.input.level = 0;

    options_phase(st, io.args);
    header_phase(st);
    write_banner(st);
    if (st.options.wantlabels)
        lsetup(st, static_cast<float>(std::min(st.raster.nx, st.raster.ny)), st.scene.bkgnd, st.scene.title);
    clearing(st);
    object_input(st);
    end_of_input(st);
    binning(st);
    pixel_loop(st);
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
    if (!io.stdin_text && io.stdin_fd >= 0 && isatty(io.stdin_fd) == 1) {
        err.put(std::string(STDIN_TERMINAL) + "\n");
        return -1;
    }
    std::unique_ptr<RunState> st(new (std::nothrow) RunState(out, err, io.env));
    if (!st || !st->ok()) {
        err.put("\nMemory allocation error\n");
        return -1;
    }
    st->writer.set_tap(io.tap);
    try {
        phases(*st, io);
    } catch (const Stop& s) {
        out.flush();
        return s.status;
    }
    out.flush();
    return 0;
}

}  // namespace qv
