// The tile worker pool.  Tiles go out in image order from one counter; a
// tile of row r waits until the strip slot of r is free (row r - nslots
// passed on).  The calling thread passes strips on in order, so whatever
// consumes them sees exactly what a one-thread run gives.
#include "core/worker_pool.h"

#include "core/parallel.h"

#include <sched.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace qv {

namespace {

constexpr int MAXTHREADS = 256;
// Tiles handed out at a time: neighbours share shadow tiles, which a
// worker's shadow cache then finds again.
constexpr int RUN = 8;

class Shared {
public:
    Shared(int ntx, int nty, int nslots) : ntx_(ntx), nty_(nty), nslots_(nslots), done_(static_cast<size_t>(nty), 0) {}

    // The next run of tiles [t, end) of one row for a worker; -1 when there
    // is none left to draw.
    int take(int& end) {
        std::unique_lock<std::mutex> lk(m_);
        if (abort_ || next_ >= ntx_ * nty_ || next_ > fault_tile_) return -1;
        const int t = next_;
        const int row = t / ntx_;
        end = std::min(t + RUN, (row + 1) * ntx_);
        next_ = end;
        cv_.wait(lk, [&] { return abort_ || row - passed_ < nslots_; });
        return abort_ ? -1 : t;
    }

    void finished(int t, int count) {
        std::lock_guard<std::mutex> lk(m_);
        done_[static_cast<size_t>(t / ntx_)] += count;
        cv_.notify_all();
    }

    void fault(int t, const char* msg) {
        std::lock_guard<std::mutex> lk(m_);
        if (t < fault_tile_) {
            fault_tile_ = t;
            fault_msg_ = msg;
        }
        cv_.notify_all();
    }

    // Waits until row (0-based) is complete; false when a fault at or
    // before that row ends the drawing first.
    bool wait_row(int row) {
        std::unique_lock<std::mutex> lk(m_);
        cv_.wait(lk, [&] { return done_[static_cast<size_t>(row)] == ntx_ || fault_tile_ < (row + 1) * ntx_; });
        return fault_tile_ >= (row + 1) * ntx_;
    }

    void passed(int row) {
        std::lock_guard<std::mutex> lk(m_);
        passed_ = row + 1;
        cv_.notify_all();
    }

    void abort() {
        std::lock_guard<std::mutex> lk(m_);
        abort_ = true;
        cv_.notify_all();
    }

    const char* fault_message() {
        std::lock_guard<std::mutex> lk(m_);
        return fault_msg_;
    }

    int ntx() const { return ntx_; }
    int nslots() const { return nslots_; }

private:
    std::mutex m_;
    std::condition_variable cv_;
    const int ntx_, nty_, nslots_;
    std::vector<int> done_;  // tiles finished per row
    int next_ = 0;           // next tile to hand out
    int passed_ = 0;         // rows passed on
    int fault_tile_ = INT_MAX;
    const char* fault_msg_ = nullptr;
    bool abort_ = false;
};

// Stops and joins the workers however the calling thread leaves (those
// on kept threads are waited for as their parts go).
struct Joiner {
    Shared& sh;
    std::vector<std::thread>& threads;
    ~Joiner() {
        sh.abort();
        for (auto& t : threads)
            if (t.joinable()) t.join();
    }
};

void worker(Shared& sh, int id, const DrawOneTile& draw) {
    for (;;) {
        int end = 0;
        const int first = sh.take(end);
        if (first < 0) return;
        const int row = first / sh.ntx();
        const int slot = row % sh.nslots();
        int t = first;
        try {
            for (; t < end; ++t) draw(id, slot, t % sh.ntx() + 1, row + 1);
        } catch (const TileFault& f) {
            sh.fault(t, f.msg);
        } catch (...) {
            sh.fault(t, "drawing failed");
        }
        sh.finished(first, t - first);
    }
}

}  // namespace

int strip_slots(int nthreads, int nty) { return nthreads <= 1 ? 1 : std::min(nty, nthreads + 2); }

namespace {

void draw_serially(int ntx, int nty, const DrawOneTile& draw, const PassStrip& pass,
                   const std::function<void(int)>& progress) {
    for (int iy = 1; iy <= nty; ++iy) {
        for (int ix = 1; ix <= ntx; ++ix) draw(0, 0, ix, iy);
        pass(0, iy);
        progress(iy);
    }
}

}  // namespace

void draw_tiles(int nthreads, int ntx, int nty, const DrawOneTile& draw, const PassStrip& pass,
                const std::function<void(int)>& progress, int startable) {
    if (nthreads <= 1) {
        draw_serially(ntx, nty, draw, pass, progress);
        return;
    }
    Shared sh(ntx, nty, strip_slots(nthreads, nty));
    // As many workers as there are processors run on threads kept for the
    // process; more asked for run on threads of their own, ended here, so
    // that what their stacks hold is free again for the rest of the run.
    // Under a limit on processes or memory some may find no thread: the
    // ones that did draw everything, and the picture is the same.
    const int want = startable >= 0 ? std::min(startable, nthreads) : nthreads;
    const int kept = std::min(want, drawing_threads(0));
    PartsBeside workers;
    std::vector<std::thread> threads;
    Joiner join{sh, threads};
    int started = 0;
    try {
        started = workers.start(kept, [&sh, &draw](int k) { worker(sh, k, draw); });
        threads.reserve(static_cast<size_t>(want - kept));
        for (int k = kept; k < want; ++k) threads.emplace_back(worker, std::ref(sh), k, std::cref(draw));
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    if (started == 0 && threads.empty()) {
        draw_serially(ntx, nty, draw, pass, progress);
        return;
    }
    for (int row = 0; row < nty; ++row) {
        if (!sh.wait_row(row)) break;
        pass(row % sh.nslots(), row + 1);
        sh.passed(row);
        progress(row + 1);
    }
    sh.abort();
    for (auto& t : threads) t.join();
    workers.join();
    if (const char* msg = sh.fault_message()) throw TileFault{msg};
}

int drawing_threads(int requested) {
    if (requested >= 1) return std::min(requested, MAXTHREADS);
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n >= 1) return std::min(n, MAXTHREADS);
    }
    unsigned h = std::thread::hardware_concurrency();
    return h >= 1 ? static_cast<int>(std::min(h, static_cast<unsigned>(MAXTHREADS))) : 1;
}

int helper_threads(int requested) { return std::min(drawing_threads(requested), drawing_threads(0)); }

}  // namespace qv
