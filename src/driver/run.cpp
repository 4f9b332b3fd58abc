// The run driver: the phases in their fixed order, the banner, and the
// one place where a fatal stop becomes an exit status.
#include "driver/run.h"

#include <memory>
#include <new>

#include "driver/phases.h"
#include "prepare/binning.h"

namespace qv {

void write_banner(RunState& st) {
    static const char* const lines[] = {
        "%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%",
        "%                                                                             %",
        "%        qvdraw  --  the picture stage of the Quorvane scene format           %",
        "%                         Quorvane V2.5f                                      %",
        "%                                                                             %",
        "%  Pictures drawn with this program are free to use.  If one of them helps    %",
        "%  your published work, please cite the paper that describes the format:      %",
        "%                                                                             %",
        "%    T. Lindqvist & R. Achebe (2021). Quorvane: a tile-sorted scene format    %",
        "%    for fast pictures of molecules. Journal of Scene Description 7, 113-128. %",
        "%                                                                             %",
        "%  Distribution:  https://quorvane.example.org/qvdraw/                        %",
        "%  Contact:       qvdraw-team@quorvane.example.org                            %",
        "%                                                                             %",
        "%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%",
    };
    st.err.put("\n");
    for (const char* l : lines) fixed_line(st.err, l);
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
