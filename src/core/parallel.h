// Work split over threads in fixed parts: part p of P always covers the
// same range, whatever threads could be started, so that a result never
// depends on how many ran.  A part whose thread cannot start runs on the
// calling thread.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace qv {

// Calls f(begin, end, part) for the parts of [0, n), at most parts of
// them, on up to that many threads; returns when all are done.  An
// exception of a part is rethrown on the calling thread.
void parallel_for(int parts, int64_t n, const std::function<void(int64_t begin, int64_t end, int part)>& f);

// Ends the threads that parallel_for keeps and that wait for work, so that
// what they hold of a limit on processes is free again; later calls start
// threads anew.  Threads busy with parts stay.
void release_idle_threads();

struct PoolTask;

// Parts that run beside the caller, each on a thread kept for the process
// and free for it, while the caller goes on: work that waits for the
// caller (the tile workers).  A part that finds no free thread when it
// starts runs when one is free, or at the latest on the caller when it
// joins.
class PartsBeside {
public:
    PartsBeside();
    PartsBeside(const PartsBeside&) = delete;
    PartsBeside& operator=(const PartsBeside&) = delete;
    ~PartsBeside();
    // f(0) .. f(parts - 1); the threads there are for them now, at most
    // parts (0: none, and no part is started).
    int start(int parts, std::function<void(int)> f);
    // Returns when every part has run; an exception of a part is rethrown.
    void join();

private:
    void wait() noexcept;
    std::function<void(int)> f_;
    std::function<void(int64_t, int64_t, int)> body_;
    std::unique_ptr<PoolTask> task_;
};

// How much of a result made front to back is ready: one thread raises it,
// others wait for it to pass a mark.  A maker that fails gives up, and the
// waiters are let go.
class Watermark {
public:
    void raise(int64_t to) {
        {
            std::lock_guard<std::mutex> g(m_);
            ready_.store(to, std::memory_order_release);
        }
        cv_.notify_all();
    }
    void give_up() {
        {
            std::lock_guard<std::mutex> g(m_);
            given_up_ = true;
        }
        cv_.notify_all();
    }
    // Waits until more than k is ready; what is, or -1 when the maker gave up.
    int64_t wait_past(int64_t k) {
        int64_t r = ready();
        if (r > k) return r;
        std::unique_lock<std::mutex> g(m_);
        cv_.wait(g, [&] { return given_up_ || ready_.load(std::memory_order_acquire) > k; });
        return given_up_ ? -1 : ready();
    }

private:
    int64_t ready() const { return ready_.load(std::memory_order_acquire); }
    std::atomic<int64_t> ready_{0};
    bool given_up_ = false;
    std::mutex m_;
    std::condition_variable cv_;
};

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

// Memory that nothing reads again, given back on a thread of its own while
// the caller goes on: jobs (each one frees something and cannot fail) are
// gathered, then run beside the caller from start; finish takes the jobs
// left on the kept threads too, as the caller then has nothing else to
// do, and every one has run when it returns or the releaser goes.  Where a
// job cannot be kept or no thread started, it runs on the caller at once.
class Releaser {
public:
    Releaser() = default;
    Releaser(const Releaser&) = delete;
    Releaser& operator=(const Releaser&) = delete;
    ~Releaser() { finish(); }
    void add(std::function<void()> job) noexcept;
    void start() noexcept;
    void finish() noexcept;

private:
    // Threads that finish takes the jobs left on, the caller among them:
    // the kernel frees pages on a few side by side faster than on one.
    static constexpr int FINISHERS = 4;
    void run_all() noexcept;
    std::vector<std::function<void()>> jobs_;
    std::atomic<size_t> next_{0};  // the first job no thread has taken
    HelperThread thread_{size_t{64} << 10};
    bool started_ = false;
};

}  // namespace qv
