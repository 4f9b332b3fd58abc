// The parallel compression of a progressive JPEG: the coder that takes
// the place of libjpeg's entropy coder, the counters that follow the rows,
// the bands with their own compression objects, and the settings that all
// of them share.  Reads the rows; writes the coded scans through the
// picture's own libjpeg object.
#include "output/jpeg_parallel.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <vector>

extern "C" {
#include <jerror.h>
}

// libjpeg's entropy coder and coefficient controller interfaces and its
// table builder (its internal header is not installed; all three have
// kept this form since its first releases).
struct jpeg_entropy_encoder {
    void (*start_pass)(j_compress_ptr cinfo, boolean gather_statistics);
    boolean (*encode_mcu)(j_compress_ptr cinfo, JBLOCKROW* MCU_data);
    void (*finish_pass)(j_compress_ptr cinfo);
};
struct jpeg_c_coef_controller {
    void (*start_pass)(j_compress_ptr cinfo, int pass_mode);
    boolean (*compress_data)(j_compress_ptr cinfo, JSAMPIMAGE input_buf);
};
extern "C" void jpeg_gen_optimal_table(j_compress_ptr cinfo, JHUFF_TBL* htbl, long freq[]);

#include "core/parallel.h"
#include "output/progressive_scans.h"

namespace qv {

// The settings of every compression object of a picture: the same tables
// and sampling, so that a band's blocks are those of the whole picture.
void configure(j_compress_ptr cinfo, int width, int height, int quality) {
    cinfo->image_width = static_cast<JDIMENSION>(width);
    cinfo->image_height = static_cast<JDIMENSION>(height);
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    cinfo->dct_method = JDCT_FLOAT;
    jpeg_simple_progression(cinfo);
}

namespace {

// Takes the place of the picture's own object's entropy coder once the
// compression has started.  The bands note where each block row of theirs
// lies, and counters on threads of their own count every scan's symbols
// through the rows of MCUs made so far; when the first pass ends, the
// scans are coded in pieces on the workers.  The library still walks its
// passes, and each one only hands over what is ready: the scan's tables
// when it asks for statistics, the scan's bytes when it asks for output.
class ParallelScans {
public:
    ParallelScans(int threads, ErrorManager& jerr) : threads_(threads), jerr_(jerr) {
        hook_.pub.start_pass = start_pass;
        hook_.pub.encode_mcu = encode_mcu;
        hook_.pub.finish_pass = finish_pass;
        hook_.self = this;
        idle_.start_pass = [](j_compress_ptr, int) {};
        idle_.compress_data = [](j_compress_ptr, JSAMPIMAGE) -> boolean { return TRUE; };
    }
    ~ParallelScans() { stop_counters(); }

    // False (and nothing changed) for a compression this coder does not
    // cover; the library's own coder then stays.
    bool take_over(j_compress_ptr cinfo) {
        if (!cinfo->progressive_mode || !cinfo->optimize_coding || cinfo->arith_code ||
            cinfo->restart_interval != 0 || cinfo->num_scans < 1 || !cinfo->scan_info ||
            cinfo->num_components > 4 || cinfo->comps_in_scan != cinfo->scan_info[0].comps_in_scan ||
            cinfo->Ss != 0 || cinfo->Ah != 0)
            return false;
        for (int k = 0; k < cinfo->num_scans; ++k) {
            const jpeg_scan_info& in = cinfo->scan_info[k];
            ScanParams s;
            s.ncomps = in.comps_in_scan;
            for (int i = 0; i < s.ncomps; ++i) s.comp[i] = in.component_index[i];
            s.Ss = in.Ss, s.Se = in.Se, s.Ah = in.Ah, s.Al = in.Al;
            scans_.push_back(s);
        }
        frame_.mcus_across = static_cast<int>(cinfo->MCUs_per_row);
        frame_.mcus_down = static_cast<int>(cinfo->MCU_rows_in_scan);
        frame_.comps.resize(static_cast<size_t>(cinfo->num_components));
        const bool interleaved = cinfo->comps_in_scan > 1;
        for (int ci = 0; ci < cinfo->num_components; ++ci) {
            const jpeg_component_info& c = cinfo->comp_info[ci];
            CoefComponent& f = frame_.comps[static_cast<size_t>(ci)];
            f.width_blocks = static_cast<int>(c.width_in_blocks);
            f.height_blocks = static_cast<int>(c.height_in_blocks);
            f.h = c.h_samp_factor;
            f.v = c.v_samp_factor;
            f.dc_tbl = c.dc_tbl_no;
            f.ac_tbl = c.ac_tbl_no;
            f.rows.assign(static_cast<size_t>(interleaved ? frame_.mcus_down * f.v : f.height_blocks), nullptr);
        }
        const size_t n = scans_.size();
        rows_ = mcu_rows(frame_);
        step_ = std::max(1, rows_ / std::max(1, 2 * threads_));
        pieces_ = static_cast<size_t>((rows_ + step_ - 1) / step_);
        freq_.assign(n, Counts());
        for (Counts& c : freq_)
            for (auto& t : c) t.fill(0);
        start_.assign(n * pieces_, ScanState());
        now_.assign(n, ScanState());
        made_.assign(static_cast<size_t>(rows_), 0);
        order_.resize(n);
        for (size_t k = 0; k < n; ++k) order_[k] = k;
        std::stable_sort(order_.begin(), order_.end(), [this](size_t a, size_t b) {
            return weight(frame_, scans_[a]) > weight(frame_, scans_[b]);
        });
        cinfo->entropy = &hook_.pub;
        return true;
    }

    // The counters start with the first row, not when the picture is
    // opened: until the drawing, their threads would only take room from
    // what the input may need to start (a decompressor, under a limit on
    // processes).
    void begin() {
        if (begun_) return;
        begun_ = true;
        start_counters();
    }

private:
    // What the library holds: its interface first, then the way back here.
    struct Hook {
        jpeg_entropy_encoder pub;
        ParallelScans* self;
    };

    static ParallelScans& of(j_compress_ptr cinfo) { return *reinterpret_cast<Hook*>(cinfo->entropy)->self; }

    static void start_pass(j_compress_ptr cinfo, boolean gather) {
        ParallelScans& p = of(cinfo);
        if (p.scan_ >= p.scans_.size() || !p.matches(cinfo, p.scans_[p.scan_])) ERREXIT(cinfo, JERR_BAD_SCAN_SCRIPT);
        p.gather_ = gather != 0;
    }

    // Never handed a block: the rows go to the bands, and the later
    // passes walk nothing.
    static boolean encode_mcu(j_compress_ptr, JBLOCKROW*) { return TRUE; }

    static void finish_pass(j_compress_ptr cinfo) {
        ParallelScans& p = of(cinfo);
        if (!p.coded_) {
            p.code_all(cinfo);
            p.coded_ = true;
            // Every scan is coded: the library's walks over the blocks in
            // its later passes would hand them to no purpose.
            cinfo->coef = &p.idle_;
        }
        if (p.gather_) {
            p.hand_tables(cinfo);
        } else {
            p.hand_bytes(cinfo);
            ++p.scan_;
        }
    }

    bool matches(j_compress_ptr cinfo, const ScanParams& s) const {
        if (cinfo->comps_in_scan != s.ncomps || cinfo->Ss != s.Ss || cinfo->Se != s.Se || cinfo->Ah != s.Ah ||
            cinfo->Al != s.Al)
            return false;
        for (int i = 0; i < s.ncomps; ++i)
            if (cinfo->cur_comp_info[i]->component_index != s.comp[i]) return false;
        return true;
    }

public:
    // An MCU at the left edge starts block rows of every component in it;
    // the library has made the whole row of MCUs by then.  mcu counts the
    // MCUs of a picture whose first row of MCUs is the frame's first_row.
    void note_rows(j_compress_ptr cinfo, JBLOCKROW* MCU_data, size_t mcu, int first_row) {
        const JDIMENSION across = cinfo->MCUs_per_row;
        if (mcu % across != 0) return;
        const size_t my = mcu / across + static_cast<size_t>(first_row);
        int blk = 0;
        for (int i = 0; i < cinfo->comps_in_scan; ++i) {
            CoefComponent& c = frame_.comps[static_cast<size_t>(cinfo->cur_comp_info[i]->component_index)];
            const int v = cinfo->comps_in_scan > 1 ? c.v : 1;
            const int h = cinfo->comps_in_scan > 1 ? c.h : 1;
            for (int yy = 0; yy < v; ++yy, blk += h) {
                const size_t row = my * static_cast<size_t>(v) + static_cast<size_t>(yy);
                if (row < c.rows.size()) c.rows[row] = MCU_data[blk][0];
            }
        }
    }

    // Rows of MCUs [from, to) are made; the counters go on through the
    // rows made without a gap.
    void rows_made(int from, int to) {
        std::lock_guard<std::mutex> lock(m_);
        for (int r = from; r < to && r < rows_; ++r) made_[static_cast<size_t>(r)] = 1;
        int n = ready_;
        while (n < rows_ && made_[static_cast<size_t>(n)]) ++n;
        if (n != ready_) {
            ready_ = n;
            cv_.notify_all();
        }
    }

    int mcu_rows_total() const { return rows_; }

private:
    long (*counts(size_t k))[HUFF_SYMBOLS] { return reinterpret_cast<long(*)[HUFF_SYMBOLS]>(freq_[k].data()); }

    // Counts rows [a, b) of scan k on from its state, noting the state
    // where a piece begins.
    void count_span(size_t k, int a, int b) {
        if (!uses_tables(scans_[k])) return;
        for (int r = a; r < b;) {
            if (r % step_ == 0) start_[k * pieces_ + static_cast<size_t>(r / step_)] = now_[k];
            const int e = std::min(b, (r / step_ + 1) * step_);
            count_rows(frame_, scans_[k], now_[k], r, e, false, counts(k));
            r = e;
        }
    }

    void close_count(size_t k) {
        if (uses_tables(scans_[k])) count_rows(frame_, scans_[k], now_[k], rows_, rows_, true, counts(k));
    }

    // Up to four counters, the scans dealt out by size; none when no
    // thread can be started (the counts are then made when the rows are in).
    void start_counters() {
        const int g = std::min(4, threads_);
        if (g < 2) return;
        groups_.assign(static_cast<size_t>(g), std::vector<size_t>());
        std::vector<size_t> load(static_cast<size_t>(g), 0);
        for (size_t k : order_) {
            const size_t m = static_cast<size_t>(std::min_element(load.begin(), load.end()) - load.begin());
            groups_[m].push_back(k);
            load[m] += weight(frame_, scans_[k]);
        }
        for (size_t i = 0; i < groups_.size(); ++i) {
            counters_.emplace_back(new HelperThread());
            if (!counters_.back()->start([this, i] { count_group(groups_[i]); })) {
                counters_.pop_back();
                stop_counters();
                return;
            }
        }
    }

    void count_group(const std::vector<size_t>& scans) {
        int done = 0;
        while (done < rows_) {
            int ready;
            {
                std::unique_lock<std::mutex> lock(m_);
                cv_.wait(lock, [&] { return quit_ || ready_ > done; });
                if (quit_) return;
                ready = ready_;
            }
            for (size_t k : scans) count_span(k, done, ready);
            done = ready;
        }
        for (size_t k : scans) close_count(k);
    }

    // Waits for the counters; with quit, they give up where they are.
    void join_counters(bool quit) {
        {
            std::lock_guard<std::mutex> lock(m_);
            if (quit) quit_ = true;
            cv_.notify_all();
        }
        for (std::unique_ptr<HelperThread>& t : counters_) t->join();
        counters_.clear();
    }

    void stop_counters() { join_counters(true); }

    // Work for the biggest scans first, so that the small ones fill in.
    static size_t weight(const CoefFrame& f, const ScanParams& s) {
        size_t blocks = 0;
        for (int i = 0; i < s.ncomps; ++i) {
            const CoefComponent& c = f.comps[static_cast<size_t>(s.comp[i])];
            blocks += static_cast<size_t>(c.width_blocks) * static_cast<size_t>(c.height_blocks);
        }
        return blocks * static_cast<size_t>(s.Se - s.Ss + 1);
    }

    template <class F>
    void on_workers(const std::vector<size_t>& order, F f) {
        std::atomic<size_t> next{0};
        const int parts = std::max(1, std::min(threads_, static_cast<int>(order.size())));
        parallel_for(parts, parts, [&](int64_t, int64_t, int) {
            for (size_t k; (k = next.fetch_add(1)) < order.size();) f(order[k]);
        });
    }

    // Each scan is counted through on one worker, which notes its state
    // where each piece of rows begins; then the pieces of all scans are
    // coded side by side and joined scan by scan.
    void code_all(j_compress_ptr cinfo) {
        for (const CoefComponent& c : frame_.comps)
            for (const JCOEF* r : c.rows)
                if (!r) ERREXIT(cinfo, JERR_BAD_SCAN_SCRIPT);
        const size_t n = scans_.size();
        const bool counted = !counters_.empty();
        join_counters(false);
        bool out_of_memory = false;
        try {
            if (!counted)
                on_workers(order_, [&](size_t k) {
                    count_span(k, 0, rows_);
                    close_count(k);
                });
            // The library's own table builder, here on the calling thread
            // where its errors can be taken.
            tables_.assign(n, std::array<HuffTable, HUFF_TABLES>());
            used_.assign(n, std::array<bool, HUFF_TABLES>());
            for (size_t k = 0; k < n; ++k) {
                if (!uses_tables(scans_[k])) continue;
                for (int i = 0; i < scans_[k].ncomps; ++i) {
                    const CoefComponent& c = frame_.comps[static_cast<size_t>(scans_[k].comp[i])];
                    const int t = uses_dc_tables(scans_[k]) ? c.dc_tbl : c.ac_tbl;
                    if (used_[k][static_cast<size_t>(t)]) continue;
                    used_[k][static_cast<size_t>(t)] = true;
                    JHUFF_TBL tbl;
                    jpeg_gen_optimal_table(cinfo, &tbl, freq_[k][static_cast<size_t>(t)].data());
                    HuffTable& h = tables_[k][static_cast<size_t>(t)];
                    std::memcpy(h.bits, tbl.bits, sizeof h.bits);
                    std::memcpy(h.huffval, tbl.huffval, sizeof h.huffval);
                }
            }
            // A DC refinement scan has no state to carry but its place.
            std::vector<ScanBits> bits(n * pieces_);
            std::vector<size_t> work;
            for (size_t k : order_)
                for (size_t p = 0; p < pieces_; ++p) work.push_back(k * pieces_ + p);
            on_workers(work, [&](size_t w) {
                const size_t k = w / pieces_, p = w % pieces_;
                const HuffTable* use[HUFF_TABLES] = {nullptr, nullptr, nullptr, nullptr};
                for (int t = 0; t < HUFF_TABLES; ++t)
                    if (used_[k][static_cast<size_t>(t)]) use[t] = &tables_[k][static_cast<size_t>(t)];
                const int r0 = static_cast<int>(p) * step_;
                code_rows(frame_, scans_[k], use, start_[w], r0, std::min(rows_, r0 + step_), p + 1 == pieces_,
                          bits[w]);
            });
            bytes_.assign(n, std::vector<uint8_t>());
            on_workers(order_, [&](size_t k) {
                join_pieces(&bits[k * pieces_], pieces_, bytes_[k]);
            });
        } catch (const std::bad_alloc&) {
            out_of_memory = true;
        }
        if (out_of_memory) {
            jerr_.out_of_memory = true;
            std::longjmp(jerr_.jump, 1);
        }
    }

    void hand_tables(j_compress_ptr cinfo) {
        const bool dc = uses_dc_tables(scans_[scan_]);
        for (int t = 0; t < HUFF_TABLES; ++t) {
            if (!used_[scan_][static_cast<size_t>(t)]) continue;
            JHUFF_TBL*& slot = dc ? cinfo->dc_huff_tbl_ptrs[t] : cinfo->ac_huff_tbl_ptrs[t];
            if (!slot) slot = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(cinfo));
            const HuffTable& h = tables_[scan_][static_cast<size_t>(t)];
            std::memcpy(slot->bits, h.bits, sizeof h.bits);
            std::memcpy(slot->huffval, h.huffval, sizeof h.huffval);
            slot->sent_table = FALSE;
        }
    }

    void hand_bytes(j_compress_ptr cinfo) {
        std::vector<uint8_t>& b = bytes_[scan_];
        jpeg_destination_mgr* d = cinfo->dest;
        const uint8_t* p = b.data();
        for (size_t left = b.size(); left > 0;) {
            const size_t m = std::min(left, d->free_in_buffer);
            std::memcpy(d->next_output_byte, p, m);
            d->next_output_byte += m;
            d->free_in_buffer -= m;
            p += m;
            left -= m;
            if (d->free_in_buffer == 0 && !(*d->empty_output_buffer)(cinfo)) ERREXIT(cinfo, JERR_CANT_SUSPEND);
        }
        std::vector<uint8_t>().swap(b);
    }

    using Counts = std::array<std::array<long, HUFF_SYMBOLS>, HUFF_TABLES>;

    Hook hook_;
    jpeg_c_coef_controller idle_;
    int threads_;
    ErrorManager& jerr_;
    CoefFrame frame_;
    std::vector<ScanParams> scans_;
    std::vector<std::array<HuffTable, HUFF_TABLES>> tables_;
    std::vector<std::array<bool, HUFF_TABLES>> used_;
    std::vector<std::vector<uint8_t>> bytes_;
    std::vector<size_t> order_;  // the scans, biggest first
    int rows_ = 0, step_ = 1;    // rows of MCUs; rows to a piece
    size_t pieces_ = 1;
    std::vector<Counts> freq_;
    std::vector<ScanState> start_;  // per scan and piece
    std::vector<ScanState> now_;    // per scan, as far as it is counted
    std::vector<std::vector<size_t>> groups_;
    std::vector<std::unique_ptr<HelperThread>> counters_;
    bool begun_ = false;
    std::mutex m_;
    std::condition_variable cv_;
    int ready_ = 0;            // rows of MCUs made without a gap
    std::vector<char> made_;  // each row of MCUs made
    bool quit_ = false;
    size_t scan_ = 0;
    bool gather_ = true;  // the first pass gathers the first scan's statistics
    bool coded_ = false;
};

// The picture's rows in bands of whole rows of MCUs, each given to a
// compression object of its own on a band worker: the library's colour
// conversion and DCT of the bands run side by side, and each block is the
// block of the whole picture (the conversion, the sampling and the DCT
// never look past a row of MCUs; only the last band meets the picture's
// bottom edge).  A band's blocks are noted into the frame at its rows and
// stay in its object until the picture is coded.
class Bands {
public:
    Bands(ParallelScans& scans, j_compress_ptr main, int quality, int workers)
        : scans_(scans), width_(static_cast<int>(main->image_width)), height_(static_cast<int>(main->image_height)),
          quality_(quality), unit_(main->max_v_samp_factor * DCTSIZE), workers_(workers) {
        const int rows = scans.mcu_rows_total();
        per_band_ = std::max(1, (rows + 31) / 32) * unit_;
    }

    ~Bands() {
        stop();
        for (std::unique_ptr<Band>& b : bands_)
            if (b->created) jpeg_destroy_compress(&b->cinfo);
    }

    // The workers, with the first row (see ParallelScans::begin).  Without
    // a worker, each band is made as it fills.
    void begin() {
        scans_.begin();
        for (int k = 0; k < workers_; ++k) {
            threads_.emplace_back(new HelperThread());
            if (!threads_.back()->start([this] { serve(); })) {
                threads_.pop_back();
                break;
            }
        }
    }

    // The workers leave what they have not begun; the bands made stay.
    void stop() {
        {
            std::lock_guard<std::mutex> lock(m_);
            quit_ = true;
        }
        work_.notify_all();
        for (std::unique_ptr<HelperThread>& t : threads_) t->join();
        threads_.clear();
    }

    void row(const unsigned char* rgb) {
        if (next_row_ == 0) begin();
        if (!open_) {
            bands_.emplace_back(new Band());
            open_ = bands_.back().get();
            open_->first = next_row_ / unit_;
            open_->rows = std::min(per_band_, height_ - next_row_);
            open_->rgb.resize(static_cast<size_t>(open_->rows) * 3 * static_cast<size_t>(width_));
        }
        std::memcpy(&open_->rgb[static_cast<size_t>(filled_) * 3 * static_cast<size_t>(width_)], rgb,
                    3 * static_cast<size_t>(width_));
        ++next_row_;
        if (++filled_ == open_->rows) hand_on();
    }

    // Waits for every band; false, with the library's message, when one
    // could not be made.
    bool finish(std::string& fault) {
        if (open_) hand_on();
        std::unique_lock<std::mutex> lock(m_);
        done_cv_.wait(lock, [&] { return done_ == bands_.size(); });
        for (const std::unique_ptr<Band>& b : bands_)
            if (b->failed) {
                if (b->out_of_memory) throw std::bad_alloc();
                fault = b->fault;
                return false;
            }
        return true;
    }

    bool all_rows() const { return next_row_ == height_; }

private:
    // What a band's object holds: its coder's interface first, then the
    // way back to the frame.
    struct Hook {
        jpeg_entropy_encoder pub;
        ParallelScans* scans;
        int first;
        size_t mcu;
    };

    struct Band {
        int first = 0;  // its first row of MCUs
        int rows = 0;   // its rows of pixels
        std::vector<unsigned char> rgb;
        jpeg_compress_struct cinfo;
        jpeg_error_mgr jerr;
        std::jmp_buf jump;
        jpeg_destination_mgr dest;
        JOCTET discard[4096];
        Hook hook;
        bool created = false;
        bool failed = false;
        bool out_of_memory = false;
        std::string fault;
    };

    static Band& band_of(j_common_ptr cinfo) { return *static_cast<Band*>(cinfo->client_data); }

    static void keep_message(j_common_ptr cinfo) {
        char text[JMSG_LENGTH_MAX];
        (*cinfo->err->format_message)(cinfo, text);
        band_of(cinfo).fault += std::string(text) + "\n";
    }

    [[noreturn]] static void band_error_exit(j_common_ptr cinfo) {
        if (cinfo->err->msg_code == JERR_OUT_OF_MEMORY)
            band_of(cinfo).out_of_memory = true;
        else
            (*cinfo->err->output_message)(cinfo);
        std::longjmp(band_of(cinfo).jump, 1);
    }

    // What a band's object writes is thrown away.
    static void rewind_discard(j_compress_ptr c) {
        c->dest->next_output_byte = band_of(reinterpret_cast<j_common_ptr>(c)).discard;
        c->dest->free_in_buffer = sizeof(Band::discard);
    }

    void hand_on() {
        Band* b = open_;
        open_ = nullptr;
        filled_ = 0;
        if (threads_.empty()) {
            make(*b);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_);
            queue_.push_back(b);
        }
        work_.notify_one();
    }

    void serve() {
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            work_.wait(lock, [&] { return quit_ || !queue_.empty(); });
            if (quit_) return;
            Band* b = queue_.front();
            queue_.pop_front();
            lock.unlock();
            make(*b);
            lock.lock();
        }
    }

    // The band through its own object's first pass: the blocks of every
    // row of MCUs in it are then in that object's buffer.
    void make(Band& b) {
        compress(b);
        if (!b.failed) scans_.rows_made(b.first, b.first + (b.rows + unit_ - 1) / unit_);
        std::vector<unsigned char>().swap(b.rgb);
        std::lock_guard<std::mutex> lock(m_);
        ++done_;
        done_cv_.notify_all();
    }

    void compress(Band& b) {
        JSAMPROW rows[16];
        b.cinfo.client_data = &b;  // how the handlers find the band
        b.cinfo.err = jpeg_std_error(&b.jerr);
        b.jerr.error_exit = band_error_exit;
        b.jerr.output_message = keep_message;
        if (setjmp(b.jump)) {
            b.failed = true;
            return;
        }
        jpeg_create_compress(&b.cinfo);  // keeps client_data
        b.created = true;
        b.dest.init_destination = rewind_discard;
        b.dest.empty_output_buffer = [](j_compress_ptr c) -> boolean {
            rewind_discard(c);
            return TRUE;
        };
        b.dest.term_destination = [](j_compress_ptr) {};
        b.cinfo.dest = &b.dest;
        configure(&b.cinfo, width_, b.rows, quality_);
        jpeg_start_compress(&b.cinfo, TRUE);
        b.hook.pub.start_pass = [](j_compress_ptr, boolean) {};
        b.hook.pub.encode_mcu = [](j_compress_ptr c, JBLOCKROW* data) -> boolean {
            Hook& h = *reinterpret_cast<Hook*>(c->entropy);
            h.scans->note_rows(c, data, h.mcu++, h.first);
            return TRUE;
        };
        b.hook.pub.finish_pass = [](j_compress_ptr) {};
        b.hook.scans = &scans_;
        b.hook.first = b.first;
        b.hook.mcu = 0;
        b.cinfo.entropy = &b.hook.pub;
        const size_t stride = 3 * static_cast<size_t>(width_);
        while (b.cinfo.next_scanline < b.cinfo.image_height) {
            const JDIMENSION at = b.cinfo.next_scanline;
            const JDIMENSION n = std::min<JDIMENSION>(16, b.cinfo.image_height - at);
            for (JDIMENSION k = 0; k < n; ++k) rows[k] = &b.rgb[(at + k) * stride];
            jpeg_write_scanlines(&b.cinfo, rows, n);
        }
    }

    ParallelScans& scans_;
    const int width_, height_, quality_;
    const int unit_;     // pixel rows to a row of MCUs
    const int workers_;  // band workers wanted
    int per_band_;       // pixel rows to a band
    std::vector<std::unique_ptr<Band>> bands_;
    Band* open_ = nullptr;
    int filled_ = 0;
    int next_row_ = 0;
    std::vector<std::unique_ptr<HelperThread>> threads_;
    std::mutex m_;
    std::condition_variable work_, done_cv_;
    std::deque<Band*> queue_;
    size_t done_ = 0;
    bool quit_ = false;
};

class ParallelJpegOn : public ParallelJpeg {
public:
    ParallelJpegOn(std::unique_ptr<ParallelScans> scans, j_compress_ptr cinfo, int threads, int quality)
        : scans_(std::move(scans)), bands_(new Bands(*scans_, cinfo, quality, std::max(2, threads / 4))) {}
    ~ParallelJpegOn() override {
        // The band workers note into the coder, whose counters read the
        // bands' buffers.
        bands_->stop();
        scans_.reset();
        bands_.reset();
    }
    void row(const unsigned char* rgb) override { bands_->row(rgb); }
    bool finish(std::string& fault, bool& all_rows) override {
        const bool ok = bands_->finish(fault);
        all_rows = bands_->all_rows();
        return ok;
    }

private:
    std::unique_ptr<ParallelScans> scans_;
    std::unique_ptr<Bands> bands_;
};

}  // namespace

std::unique_ptr<ParallelJpeg> ParallelJpeg::take_over(j_compress_ptr cinfo, int threads, int quality,
                                                      ErrorManager& jerr) {
    std::unique_ptr<ParallelScans> scans(new ParallelScans(threads, jerr));
    if (!scans->take_over(cinfo)) return nullptr;
    return std::unique_ptr<ParallelJpeg>(new ParallelJpegOn(std::move(scans), cinfo, threads, quality));
}

}  // namespace qv
