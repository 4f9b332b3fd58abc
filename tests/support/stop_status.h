// The status of a fatal stop that a call ends with, 0 when it returns.
#pragma once

#include <functional>

#include "core/diagnostics.h"

namespace qvtest {

inline int stop_status(const std::function<void()>& f) {
    try {
        f();
    } catch (const qv::Stop& s) {
        return s.status;
    }
    return 0;
}

}  // namespace qvtest
