// The run driver: the phases in their fixed order, the banner, and the
// one place where a fatal stop or an allocation failure becomes an exit
// status.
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
    int status = 0;
    try {
        std::unique_ptr<RunState> st(new RunState(out, err, io.env));
        if (!st->ok()) throw std::bad_alloc();
        st->writer.set_tap(io.tap);
        phases(*st, io);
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
