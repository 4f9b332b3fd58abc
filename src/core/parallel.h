// Work split over threads in fixed parts: part p of P always covers the
// same range, whatever threads could be started, so that a result never
// depends on how many ran.  A part whose thread cannot start runs on the
// calling thread.
#pragma once

#include <cstdint>
#include <functional>

namespace qv {

// Calls f(begin, end, part) for the parts of [0, n), at most parts of
// them, on up to that many threads; returns when all are done.  An
// exception of a part is rethrown on the calling thread.
void parallel_for(int parts, int64_t n, const std::function<void(int64_t begin, int64_t end, int part)>& f);

}  // namespace qv
