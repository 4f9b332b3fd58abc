// Pages of growing arrays made present ahead of the writes that need them,
// on a thread of its own, so that the thread that fills the arrays meets
// few page faults.  Only page tables change: no value is read or written,
// and a page that is present already stays as it is.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "core/parallel.h"

namespace qv {

class PagesAhead {
public:
    static constexpr int SLOTS = 8;  // arrays followed at once
    static constexpr size_t STRETCH = size_t{256} << 10;  // made present beyond the writes
    static constexpr size_t LOW = size_t{64} << 10;       // asked again this far before its end

    PagesAhead() = default;
    ~PagesAhead() { stop(); }
    PagesAhead(const PagesAhead&) = delete;
    PagesAhead& operator=(const PagesAhead&) = delete;

    // Starts the thread; false when none can be had (nothing is then done
    // ahead).
    bool start();
    // Ends the thread once it has done what it was asked.
    void stop();

    // The array in slot (0..SLOTS-1) at base, of cap bytes, is written up
    // to used bytes: the stretch beyond is asked for when what was made
    // present runs short.
    void reach(int slot, void* base, size_t used, size_t cap) {
        const Mark& m = marks_[slot];
        if (base == m.base && used + LOW <= m.done) return;
        ask(slot, base, used, cap);
    }

private:
    static constexpr int QUEUE = 16;

    struct Mark {
        void* base = nullptr;
        size_t done = 0;  // bytes from base asked for
    };
    struct Range {
        char* from;
        size_t bytes;
        int slot;
    };

    void ask(int slot, void* base, size_t used, size_t cap);
    void run();

    Mark marks_[SLOTS];
    std::mutex mu_;
    std::condition_variable cv_;
    Range queue_[QUEUE];
    int head_ = 0, count_ = 0;
    bool ending_ = false;
    bool running_ = false;
    HelperThread worker_{size_t{64} << 10};  // it only asks the kernel
};

}  // namespace qv
