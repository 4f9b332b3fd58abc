// Work split over threads in fixed parts: part p of P always covers the
// same range, whatever threads could be started, so that a result never
// depends on how many ran.  A part whose thread cannot start runs on the
// calling thread.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace qv {

// Calls f(begin, end, part) for the parts of [0, n), at most parts of
// them, on up to that many threads; returns when all are done.  An
// exception of a part is rethrown on the calling thread.
void parallel_for(int parts, int64_t n, const std::function<void(int64_t begin, int64_t end, int part)>& f);

// A thread of its own for a helper that runs beside the caller, by
// default with the same small stack as the parts; joined when it goes.
class HelperThread {
public:
    static constexpr size_t STACK = size_t{512} << 10;

    explicit HelperThread(size_t stack = STACK) : stack_(stack) {}
    HelperThread(const HelperThread&) = delete;
    HelperThread& operator=(const HelperThread&) = delete;
    ~HelperThread() { join(); }
    // False when no thread can be started (f is then not run).
    bool start(std::function<void()> f);
    void join();

private:
    static void* main(void* self);
    size_t stack_;
    std::function<void()> f_;
    pthread_t thread_{};
    bool running_ = false;
};

}  // namespace qv
