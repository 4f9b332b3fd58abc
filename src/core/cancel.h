// A request from outside to end a run early: a flag the caller of the
// library sets, from another thread or a signal handler.  Polled between
// phases, every block of records, after the binning's tile pass and every
// tile, never per pixel.
#pragma once

#include "core/diagnostics.h"

namespace qv {

// The status of a run ended on request (128 + SIGINT, as a shell reports
// a command ended by Ctrl-C).
constexpr int CANCELLED_STATUS = 130;

struct Cancel {
    const int* flag = nullptr;  // nonzero: end the run
    bool requested() const { return flag && __atomic_load_n(flag, __ATOMIC_RELAXED) != 0; }
};

// Says so on err and stops the run with CANCELLED_STATUS when asked to.
inline void check_cancel(const Cancel& c, Sink& err) {
    if (!c.requested()) return;
    failure_text(err, "\n Run cancelled\n");
    stop_run(CANCELLED_STATUS);
}

}  // namespace qv
