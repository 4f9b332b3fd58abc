// The thread that makes pages present ahead of the writer: stretches asked
// for are queued (a full queue drops the newest, which the writer then
// faults in itself) and populated writable without touching their bytes.
#include "core/pages_ahead.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>

#include "core/growable.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older kernels refuse it
#endif

namespace qv {

bool PagesAhead::start() {
    if (running_) return true;
    ending_ = false;
    // It only asks the kernel: a small stack, so that a process under a
    // limit on its address space does not spend it here.
    running_ = worker_.start([this] { run(); });
    return running_;
}

void PagesAhead::stop() {
    if (!running_) return;
    {
        std::lock_guard<std::mutex> g(mu_);
        ending_ = true;
    }
    cv_.notify_one();
    worker_.join();
    running_ = false;
}

void PagesAhead::ask(int slot, void* base, size_t used, size_t cap) {
    Mark& m = marks_[slot];
    if (base != m.base) {
        // A new array, or one moved as it grew (its pages went with it):
        // what is still queued for its old place is dropped.
        if (m.base && running_) {
            std::lock_guard<std::mutex> g(mu_);
            int kept = 0;
            for (int k = 0; k < count_; ++k) {
                const Range r = queue_[(head_ + k) % QUEUE];
                if (r.slot != slot) queue_[(head_ + kept++) % QUEUE] = r;
            }
            count_ = kept;
        }
        m.base = base;
        m.done = used;
    }
    const size_t page = page_bytes();
    const size_t from = std::max(m.done, used) / page * page;
    const size_t to = std::min(used + STRETCH, cap / page * page);
    m.done = std::max(m.done, used + STRETCH);  // also when nothing is left to ask for
    if (!running_ || to <= from) return;
    {
        std::lock_guard<std::mutex> g(mu_);
        if (count_ == QUEUE) return;
        queue_[(head_ + count_) % QUEUE] = Range{static_cast<char*>(base) + from, to - from, slot};
        ++count_;
    }
    cv_.notify_one();
}

void PagesAhead::run() {
    bool refused = false;
    for (;;) {
        Range r;
        {
            std::unique_lock<std::mutex> g(mu_);
            cv_.wait(g, [this] { return count_ > 0 || ending_; });
            if (count_ == 0) return;
            r = queue_[head_];
            head_ = (head_ + 1) % QUEUE;
            --count_;
        }
        // A range whose array moved away meanwhile fails or makes another
        // mapping's pages present, which changes no value either; a kernel
        // without the request refuses every one.
        if (!refused && madvise(r.from, r.bytes, MADV_POPULATE_WRITE) != 0 && errno == EINVAL) refused = true;
    }
}

}  // namespace qv
