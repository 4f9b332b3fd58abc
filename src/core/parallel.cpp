// Fixed parts on a pool of threads kept for the run, with the calling
// thread taking parts too, so that a part whose thread could not be
// started still runs.  The threads are POSIX threads with small stacks:
// the parts need little, and a process under a limit on its address space
// should not spend it on stacks.  Starting threads anew for every call
// cost a few hundred microseconds each time.
#include "core/parallel.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <vector>

namespace qv {

namespace {

constexpr int MAX_POOL = 1024;

// A thread with a stack of the given bytes; false when none can be had.
bool start_thread(pthread_t& th, void* (*main)(void*), void* arg, size_t stack) {
    pthread_attr_t attr;
    const bool attr_ok = pthread_attr_init(&attr) == 0;
    if (attr_ok) pthread_attr_setstacksize(&attr, stack);
    const bool ok = pthread_create(&th, attr_ok ? &attr : nullptr, main, arg) == 0;
    if (attr_ok) pthread_attr_destroy(&attr);
    return ok;
}

}  // namespace

struct PoolTask {
    const std::function<void(int64_t, int64_t, int)>* f;
    int64_t n;
    int parts;
    std::atomic<int> next{0};
    int done = 0;  // under the pool's lock
    std::vector<std::exception_ptr> faults;
};

namespace {

void run_part(PoolTask& t, int p) {
    try {
        (*t.f)(t.n * p / t.parts, t.n * (p + 1) / t.parts, p);
    } catch (...) {
        t.faults[static_cast<size_t>(p)] = std::current_exception();
    }
}

class Pool {
public:
    // Never destroyed: its threads wait to the end of the process.
    static Pool& get() {
        static Pool* pool = new Pool;
        return *pool;
    }

    void run(PoolTask& t) {
        {
            std::lock_guard<std::mutex> lock(m_);
            grow(t.parts - 1);
            tasks_.push_back(&t);
        }
        work_.notify_all();
        finish(t);
    }

    // The parts of t handed to threads that are free for them (started
    // where there are too few), the caller going on; how many threads there
    // are for them (0: none, and t is not handed out).
    int run_beside(PoolTask& t) {
        int free;
        {
            std::lock_guard<std::mutex> lock(m_);
            grow_free(t.parts);
            free = std::min(t.parts, static_cast<int>(threads_.size()) - busy_);
            if (free < 1) return 0;
            tasks_.push_back(&t);
        }
        work_.notify_all();
        return free;
    }

    // The parts of t that no thread has taken run here; then the caller
    // waits for the others.
    void finish(PoolTask& t) {
        for (int p; (p = t.next.fetch_add(1)) < t.parts;) finish_part(t, p);
        std::unique_lock<std::mutex> lock(m_);
        for (auto it = tasks_.begin(); it != tasks_.end(); ++it)
            if (*it == &t) {
                tasks_.erase(it);
                break;
            }
        finished_.wait(lock, [&] { return t.done == t.parts; });
    }

    void finish_part(PoolTask& t, int p) {
        run_part(t, p);
        std::lock_guard<std::mutex> lock(m_);
        if (++t.done == t.parts) finished_.notify_all();
    }

    // The idle threads end and are joined; a busy pool is left as it is.
    void release() {
        std::vector<pthread_t> gone;
        {
            std::lock_guard<std::mutex> lock(m_);
            if (!tasks_.empty() || busy_ > 0 || releasing_) return;
            releasing_ = true;
            gone.swap(threads_);
            failed_ = false;
        }
        work_.notify_all();
        for (pthread_t th : gone) pthread_join(th, nullptr);
        std::lock_guard<std::mutex> lock(m_);
        releasing_ = false;
    }

private:
    // Up to want threads; those that cannot be started are done without.
    void grow(int want) {
        if (want > MAX_POOL) want = MAX_POOL;
        if (static_cast<int>(threads_.size()) >= want || failed_ || releasing_) return;
        while (static_cast<int>(threads_.size()) < want) {
            pthread_t th;
            if (!start_thread(th, thread_main, this, HelperThread::STACK)) {
                failed_ = true;  // a limit on threads: not asked again
                break;
            }
            threads_.push_back(th);
        }
    }

    // Threads enough that want of them are not busy with parts.
    void grow_free(int want) { grow(busy_ + want); }

    static void* thread_main(void* arg) {
        static_cast<Pool*>(arg)->serve();
        return nullptr;
    }

    void serve() {
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            if (tasks_.empty()) {
                if (releasing_) return;
                work_.wait(lock);
                continue;
            }
            PoolTask* t = tasks_.front();
            const int p = t->next.fetch_add(1);
            if (p >= t->parts) {
                tasks_.pop_front();
                continue;
            }
            ++busy_;
            lock.unlock();
            run_part(*t, p);
            lock.lock();
            --busy_;
            if (++t->done == t->parts) finished_.notify_all();
        }
    }

    std::mutex m_;
    std::condition_variable work_, finished_;
    std::deque<PoolTask*> tasks_;
    std::vector<pthread_t> threads_;
    int busy_ = 0;  // threads running a part
    bool failed_ = false;
    bool releasing_ = false;
};

}  // namespace

void release_idle_threads() { Pool::get().release(); }

bool HelperThread::start(std::function<void()> f) {
    join();
    f_ = std::move(f);
    running_ = start_thread(thread_, main, this, stack_);
    return running_;
}

void HelperThread::join() {
    if (!running_) return;
    pthread_join(thread_, nullptr);
    running_ = false;
}

void* HelperThread::main(void* self) {
    static_cast<HelperThread*>(self)->f_();
    return nullptr;
}

int PartsBeside::start(int parts, std::function<void(int)> f) {
    wait();
    if (parts < 1) return 0;
    std::unique_ptr<PoolTask> t(new PoolTask);
    t->faults.resize(static_cast<size_t>(parts));
    f_ = std::move(f);
    body_ = [this](int64_t, int64_t, int p) { f_(p); };
    t->f = &body_;
    t->n = parts;
    t->parts = parts;
    // Handed out last: whatever fails before leaves no part to run.
    const int free = Pool::get().run_beside(*t);
    if (free > 0) task_ = std::move(t);
    return free;
}

void PartsBeside::wait() noexcept {
    if (!task_) return;
    Pool::get().finish(*task_);
    task_.reset();
}

void PartsBeside::join() {
    if (!task_) return;
    Pool::get().finish(*task_);
    std::unique_ptr<PoolTask> t(std::move(task_));
    for (const std::exception_ptr& e : t->faults)
        if (e) std::rethrow_exception(e);
}

PartsBeside::PartsBeside() = default;
PartsBeside::~PartsBeside() { wait(); }

void Releaser::add(std::function<void()> job) noexcept {
    if (!job) return;
    if (!started_) {
        try {
            jobs_.push_back(std::move(job));  // job is left as it was when this fails
            return;
        } catch (...) {
        }
    }
    job();
}

void Releaser::start() noexcept {
    if (started_) return;
    started_ = true;
    if (!jobs_.empty() && !thread_.start([this] { run_all(); })) run_all();
}

void Releaser::finish() noexcept {
    if (next_.load() < jobs_.size()) {
        try {
            parallel_for(FINISHERS, FINISHERS, [this](int64_t, int64_t, int) { run_all(); });
        } catch (...) {
        }
    }
    thread_.join();
    run_all();
    std::vector<std::function<void()>>().swap(jobs_);
    next_ = 0;
    started_ = false;
}

void Releaser::run_all() noexcept {
    // Each job once, whichever thread takes it; what it held goes with it.
    for (size_t k; (k = next_.fetch_add(1)) < jobs_.size();) {
        jobs_[k]();
        jobs_[k] = nullptr;
    }
}

void parallel_for(int parts, int64_t n, const std::function<void(int64_t, int64_t, int)>& f) {
    if (n <= 0) return;
    if (parts < 1) parts = 1;
    if (parts > n) parts = static_cast<int>(n);
    if (parts == 1) {
        f(0, n, 0);
        return;
    }
    PoolTask t;
    t.f = &f;
    t.n = n;
    t.parts = parts;
    t.faults.resize(static_cast<size_t>(parts));
    Pool::get().run(t);
    for (const std::exception_ptr& e : t.faults)
        if (e) std::rethrow_exception(e);
}

}  // namespace qv
