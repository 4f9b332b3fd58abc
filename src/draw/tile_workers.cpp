// The worker pool of the pixel loop.  Tiles go out in image order from one
// counter; a tile of row r waits until the strip slot of r is free (row
// r - nslots passed on).  The calling thread passes strips on in order, so
// the image writer sees the rows exactly as a one-thread run gives them.
#include "draw/tile_workers.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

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

// Stops and joins the workers however the calling thread leaves.
struct Joiner {
    Shared& sh;
    std::vector<std::thread>& threads;
    ~Joiner() {
        sh.abort();
        for (auto& t : threads)
            if (t.joinable()) t.join();
    }
};

void worker(Shared& sh, DrawContext& ctx, std::vector<std::unique_ptr<Strip>>& strips, const DrawOneTile& draw) {
    for (;;) {
        int end = 0;
        const int first = sh.take(end);
        if (first < 0) return;
        const int row = first / sh.ntx();
        Strip& strip = *strips[static_cast<size_t>(row % sh.nslots())];
        int t = first;
        try {
            for (; t < end; ++t) draw(ctx, strip, t % sh.ntx() + 1, row + 1);
        } catch (const DrawFault& f) {
            sh.fault(t, f.msg);
        } catch (...) {
            sh.fault(t, "drawing failed");
        }
        sh.finished(first, t - first);
    }
}

}  // namespace

bool make_tile_pool(TilePool& pool, int nthreads, int nty) {
    pool.contexts.clear();
    pool.strips.clear();
    const int nslots = nthreads <= 1 ? 1 : std::min(nty, nthreads + 2);
    for (int k = 0; k < nthreads; ++k) {
        std::unique_ptr<DrawContext> c(new (std::nothrow) DrawContext());  // value-initialised: touched
        if (!c) return false;
        pool.contexts.push_back(std::move(c));
    }
    for (int k = 0; k < nslots; ++k) {
        std::unique_ptr<Strip> s(new (std::nothrow) Strip());
        if (!s || !s->outbuf.ok()) return false;
        std::memset(s->outbuf.data(), 0, s->outbuf.size() * sizeof(int16_t));
        pool.strips.push_back(std::move(s));
    }
    return true;
}

namespace {

void draw_serially(TilePool& pool, int ntx, int nty, const DrawOneTile& draw, const PassStrip& pass,
                   const std::function<void(int)>& progress) {
    DrawContext& ctx = *pool.contexts[0];
    Strip& strip = *pool.strips[0];
    for (int iy = 1; iy <= nty; ++iy) {
        for (int ix = 1; ix <= ntx; ++ix) draw(ctx, strip, ix, iy);
        pass(strip, iy);
        progress(iy);
    }
}

}  // namespace

void draw_tiles(TilePool& pool, int ntx, int nty, const DrawOneTile& draw, const PassStrip& pass,
                const std::function<void(int)>& progress) {
    const int nthreads = static_cast<int>(pool.contexts.size());
    if (nthreads <= 1) {
        draw_serially(pool, ntx, nty, draw, pass, progress);
        return;
    }
    Shared sh(ntx, nty, static_cast<int>(pool.strips.size()));
    std::vector<std::thread> threads;
    Joiner join{sh, threads};
    // Under a limit on processes or memory some workers may not start: the
    // ones that did draw everything, and the picture is the same.
    try {
        threads.reserve(static_cast<size_t>(nthreads));
        for (int k = 0; k < nthreads; ++k) {
            if (k >= pool.startable) throw std::system_error(EAGAIN, std::generic_category());
            threads.emplace_back(worker, std::ref(sh), std::ref(*pool.contexts[static_cast<size_t>(k)]),
                                 std::ref(pool.strips), std::cref(draw));
        }
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    if (threads.empty()) {
        draw_serially(pool, ntx, nty, draw, pass, progress);
        return;
    }
    for (int row = 0; row < nty; ++row) {
        if (!sh.wait_row(row)) break;
        pass(*pool.strips[static_cast<size_t>(row % sh.nslots())], row + 1);
        sh.passed(row);
        progress(row + 1);
    }
    sh.abort();
    for (auto& t : threads) t.join();
    if (const char* msg = sh.fault_message()) throw DrawFault{msg};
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

}  // namespace qv
