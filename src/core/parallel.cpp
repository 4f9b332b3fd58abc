// Fixed parts on threads, with the calling thread taking the first part
// and every part whose thread could not be started.  The threads are
// POSIX threads with small stacks: the parts need little, and a process
// under a limit on its address space should not spend it on stacks.
#include "core/parallel.h"

#include <pthread.h>

#include <exception>
#include <new>
#include <vector>

namespace qv {

namespace {

constexpr size_t STACK = size_t{512} << 10;

struct Job {
    const std::function<void(int64_t, int64_t, int)>* f;
    int64_t begin, end;
    int part;
    std::exception_ptr fault;
};

void run_job(Job& j) {
    try {
        (*j.f)(j.begin, j.end, j.part);
    } catch (...) {
        j.fault = std::current_exception();
    }
}

void* thread_main(void* arg) {
    run_job(*static_cast<Job*>(arg));
    return nullptr;
}

}  // namespace

void parallel_for(int parts, int64_t n, const std::function<void(int64_t, int64_t, int)>& f) {
    if (n <= 0) return;
    if (parts < 1) parts = 1;
    if (parts > n) parts = static_cast<int>(n);
    if (parts == 1) {
        f(0, n, 0);
        return;
    }
    std::vector<Job> jobs(static_cast<size_t>(parts));
    for (int p = 0; p < parts; ++p) jobs[static_cast<size_t>(p)] = Job{&f, n * p / parts, n * (p + 1) / parts, p, nullptr};
    std::vector<pthread_t> threads(static_cast<size_t>(parts));
    std::vector<char> started(static_cast<size_t>(parts), 0);
    pthread_attr_t attr;
    const bool attr_ok = pthread_attr_init(&attr) == 0;
    if (attr_ok) pthread_attr_setstacksize(&attr, STACK);
    for (int p = 1; p < parts; ++p)
        started[static_cast<size_t>(p)] =
            pthread_create(&threads[static_cast<size_t>(p)], attr_ok ? &attr : nullptr, thread_main,
                           &jobs[static_cast<size_t>(p)]) == 0;
    if (attr_ok) pthread_attr_destroy(&attr);
    run_job(jobs[0]);
    for (int p = 1; p < parts; ++p)
        if (!started[static_cast<size_t>(p)]) run_job(jobs[static_cast<size_t>(p)]);
    for (int p = 1; p < parts; ++p)
        if (started[static_cast<size_t>(p)]) pthread_join(threads[static_cast<size_t>(p)], nullptr);
    for (const Job& j : jobs)
        if (j.fault) std::rethrow_exception(j.fault);
}

}  // namespace qv
