// The progressive scans' entropy coder: a walk over the scan's blocks in
// its MCU order, rows of MCUs at a time, either counting the symbols it
// would write or writing them.  The end-of-band runs and the held
// correction bits of the refinement scans follow libjpeg's rules exactly,
// so the bytes match its own coder's; the state between two rows lets the
// pieces of a scan be coded apart and joined.
#include "output/progressive_scans.h"

#include <algorithm>
#include <cstddef>

namespace qv {

namespace {

// Zigzag position to natural position.
constexpr int NATURAL[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The longest run an end-of-band symbol can tell: 32767 has 15 bits, the leading one implied by
// the symbol and 14 sent after it.
constexpr unsigned MAX_EOBRUN = 0x7FFF;

// The zero test is needed because __builtin_clz is undefined for 0. For example, 5 gives 3.
int bit_length(unsigned a) { return a ? 32 - __builtin_clz(a) : 0; }

// Offers the same calls as Writer, so one ScanWalk serves both passes and the counted symbols are
// those later coded. Raw bits need no table and are dropped.
struct Counter {
    long (*freq)[HUFF_SYMBOLS];
    void symbol(int tbl, int sym) { ++freq[tbl][sym]; }
    void bits(unsigned, int) {}
    void buffered(const char*, int) {}
};

// Indexed by symbol; a size of 0 means the table has no code for it.
struct Codes {
    uint32_t code[256];
    uint8_t size[256];
};

// Canonical codes from the table's code lengths, as the decoder derives them.
void derive(const HuffTable& h, Codes& c) {
    // Codes of one length are consecutive, and the shift moves on to the next length. With two
    // codes of length 2 and one of length 3, the codes are 00, 01 and then, from 2 shifted to 4,
    // 100.
    for (int i = 0; i < 256; ++i) c.code[i] = 0, c.size[i] = 0;
    uint32_t code = 0;
    int p = 0;
    for (int len = 1; len <= 16; ++len) {
        for (int i = 0; i < h.bits[len]; ++i, ++p) {
            c.code[h.huffval[p]] = code++;
            c.size[h.huffval[p]] = static_cast<uint8_t>(len);
        }
        code <<= 1;
    }
}

// Bits packed first bit highest, bytes given out once 32 are held; with
// STUFF an 0xFF byte is followed by a zero byte.
template <bool STUFF>
class Packer {
public:
    // Appends after what out already holds and keeps spare room behind at_. The vector has its
    // true size only once the destructor has cut it back.
    explicit Packer(std::vector<uint8_t>& out) : out_(out) {
        at_ = out_.size();
        out_.resize(at_ + 4096);
    }
    ~Packer() { out_.resize(at_); }
    void bits(unsigned code, int size) {
        // The mask lets callers pass values with higher bits set, such as ~a. Bits already given
        // out stay above n_ in acc_ and fall away in the cast to a byte.
        acc_ = (acc_ << size) | (code & ((1u << size) - 1));
        n_ += size;
        if (n_ >= 32) {
            // Four bytes can become eight when each is 0xFF and stuffed.
            if (out_.size() - at_ < 8) out_.resize(2 * out_.size());
            uint8_t* p = out_.data() + at_;
            for (int i = 0; i < 4; ++i) {
                n_ -= 8;
                const uint8_t c = static_cast<uint8_t>(acc_ >> n_);
                *p++ = c;
                // In JPEG data a bare 0xFF would start a marker.
                if (STUFF && c == 0xFF) *p++ = 0;
            }
            at_ = static_cast<size_t>(p - out_.data());
        }
    }
    // The whole bytes out; the bits left over (fewer than 8) returned.
    int drain(unsigned& tail) {
        while (n_ >= 8) {
            n_ -= 8;
            const uint8_t c = static_cast<uint8_t>(acc_ >> n_);
            if (out_.size() - at_ < 2) out_.resize(out_.size() + 8);
            out_[at_++] = c;
            if (STUFF && c == 0xFF) out_[at_++] = 0;
        }
        // The leftover bits also stay in the packer, so join_pieces can pad them and drain again.
        tail = static_cast<unsigned>(acc_ & ((1u << n_) - 1));
        return n_;
    }

private:
    std::vector<uint8_t>& out_;
    size_t at_;
    uint64_t acc_ = 0;
    int n_ = 0;
};

// Writes without stuffing, since a piece's bytes may shift by some bits when joined and only then
// are final. The ScanBits is complete only after the destructor, which stores the tail before p_
// trims the bytes.
class Writer {
public:
    Writer(const Codes* const codes[HUFF_TABLES], ScanBits& out) : out_(out), p_(out.bytes) {
        for (int t = 0; t < HUFF_TABLES; ++t) codes_[t] = codes[t];
    }
    ~Writer() { out_.tail_bits = p_.drain(out_.tail); }
    void symbol(int tbl, int sym) { p_.bits(codes_[tbl]->code[sym], codes_[tbl]->size[sym]); }
    void bits(unsigned code, int size) { p_.bits(code, size); }
    void buffered(const char* b, int n) {
        for (int i = 0; i < n; ++i) p_.bits(static_cast<unsigned>(b[i]), 1);
    }

private:
    const Codes* codes_[HUFF_TABLES];
    ScanBits& out_;
    Packer<false> p_;
};

// The run, held bits and last DC values are references into the caller's ScanState, so the walk
// leaves there what the next rows need.
template <class Out>
class ScanWalk {
public:
    ScanWalk(const CoefFrame& f, const ScanParams& s, Out& o, ScanState& st)
        : f_(f), s_(s), o_(o), eobrun_(st.eobrun), be_(st.be), last_dc_(st.last_dc), corr_(st.corr) {
        ac_tbl_ = f.comps[static_cast<size_t>(s.comp[0])].ac_tbl;
    }

    void rows(int r0, int r1) {
        if (s_.ncomps == 1) {
            const CoefComponent& c = f_.comps[static_cast<size_t>(s_.comp[0])];
            // A scan of one component covers only its real blocks. With v 2 and 5 block rows, MCU
            // row 2 would cover block rows 4 and 5, and the minimum stops it after 4.
            const int b1 = std::min(r1 * c.v, c.height_blocks);
            for (int by = r0 * c.v; by < b1; ++by) {
                const int16_t* row = c.rows[static_cast<size_t>(by)];
                for (int bx = 0; bx < c.width_blocks; ++bx) block(row + 64 * bx, 0, c);
            }
        } else {
            // Interleaved scans code whole MCUs with no clamp, so the component's rows must also
            // hold the padding blocks past the picture's edge.
            for (int my = r0; my < r1; ++my)
                for (int mx = 0; mx < f_.mcus_across; ++mx)
                    for (int i = 0; i < s_.ncomps; ++i) {
                        const CoefComponent& c = f_.comps[static_cast<size_t>(s_.comp[i])];
                        for (int yy = 0; yy < c.v; ++yy) {
                            const int16_t* row = c.rows[static_cast<size_t>(my * c.v + yy)];
                            for (int xx = 0; xx < c.h; ++xx) block(row + 64 * (mx * c.h + xx), i, c);
                        }
                    }
        }
    }

    // The run still open at the end of the scan.
    void finish() { emit_eobrun(); }

private:
    void block(const int16_t* b, int ci, const CoefComponent& c) {
        if (s_.Ss == 0) {
            if (s_.Ah == 0)
                dc_first(b, ci, c.dc_tbl);
            else
                o_.bits(static_cast<unsigned>(b[0] >> s_.Al), 1);
        } else if (s_.Ah == 0) {
            ac_first(b);
        } else {
            ac_refine(b);
        }
    }

    void emit_eobrun() {
        // Held bits from finished blocks exist only while a run is open, so nothing is lost by
        // returning here.
        if (eobrun_ == 0) return;
        // A run of 5 has 3 bits, so nbits is 2: the symbol is 0x20 and the two low bits, 01,
        // follow. The correction bits of the run's blocks come after them.
        const int nbits = bit_length(eobrun_) - 1;
        o_.symbol(ac_tbl_, nbits << 4);
        if (nbits) o_.bits(eobrun_, nbits);
        eobrun_ = 0;
        o_.buffered(corr_, be_);
        be_ = 0;
    }

    // Differences of the point-transformed DC values.
    void dc_first(const int16_t* b, int ci, int tbl) {
        // The shift rounds down, so -5 with Al 1 gives -3, whereas band shifts the magnitude and
        // gets 2.
        const int dc = b[0] >> s_.Al;
        const int d = dc - last_dc_[ci];
        last_dc_[ci] = dc;
        const unsigned a = static_cast<unsigned>(d < 0 ? -d : d);
        const int nbits = bit_length(a);
        o_.symbol(tbl, nbits);
        // A negative difference is sent as its magnitude's complement: -3 becomes the two bits 00,
        // and 3 becomes 11.
        if (nbits) o_.bits(d < 0 ? ~a : a, nbits);
    }

    // The nonzero coefficients of the band after the point transform, as
    // bits from Ss up, with their magnitudes.
    uint64_t band(const int16_t* b, unsigned* mag) const {
        const int al = s_.Al;
        uint64_t nz = 0;
        for (int k = s_.Ss; k <= s_.Se; ++k) {
            const int v = b[NATURAL[k]];
            const unsigned a = static_cast<unsigned>(v < 0 ? -v : v) >> al;
            mag[k] = a;
            nz |= static_cast<uint64_t>(a != 0) << (k - s_.Ss);
        }
        return nz;
    }

    void ac_first(const int16_t* b) {
        unsigned mag[64];
        uint64_t nz = band(b, mag);
        int k = s_.Ss;
        while (nz) {
            int r = __builtin_ctzll(nz);
            // Shifting out the zeros and the coefficient itself keeps bit 0 of nz in step with
            // position k after the increment below.
            nz >>= r;
            nz >>= 1;
            k += r;
            // The open run stands for earlier blocks, so it must go out before this block's first
            // symbol.
            emit_eobrun();
            // A symbol holds a run of at most 15 zeros: for 35, two 0xF0 symbols take 16 each and
            // 3 remain.
            for (; r > 15; r -= 16) o_.symbol(ac_tbl_, 0xF0);
            const unsigned a = mag[k];
            const int nbits = bit_length(a);
            o_.symbol(ac_tbl_, (r << 4) + nbits);
            o_.bits(b[NATURAL[k]] < 0 ? ~a : a, nbits);
            ++k;
        }
        // Only a block that ends in zeros joins the run; one whose last coefficient is nonzero
        // needs no end-of-band.
        if (k <= s_.Se && ++eobrun_ == MAX_EOBRUN) emit_eobrun();
    }

    // Coefficients already sent give a correction bit, held until the next
    // symbol; a zero run is cut by ZRL only before the last newly nonzero one.
    void ac_refine(const int16_t* b) {
        unsigned mag[64];
        uint64_t nz = band(b, mag);
        int eob = 0;
        // Finds the last position whose magnitude is 1, that is, newly nonzero in this scan; m
        // loses its lowest bit each time round.
        for (uint64_t m = nz; m; m &= m - 1) {
            const int k = s_.Ss + __builtin_ctzll(m);
            if (mag[k] == 1) eob = k;
        }
        int r = 0, br = 0;
        // This block's bits go behind those of the open run, which emit_eobrun writes first. Once
        // that run is out, the buffer is used from its start again.
        char* held = corr_ + be_;
        int k = s_.Ss;
        while (nz) {
            const int z = __builtin_ctzll(nz);
            nz >>= z;
            nz >>= 1;
            k += z;
            r += z;
            const unsigned a = mag[k];
            // Past eob no new coefficient follows, so longer zero runs are left to the end-of-band
            // run.
            while (r > 15 && k <= eob) {
                emit_eobrun();
                o_.symbol(ac_tbl_, 0xF0);
                r -= 16;
                o_.buffered(held, br);
                held = corr_;
                br = 0;
            }
            // Already nonzero in an earlier scan: it gives its lowest bit and does not count in
            // the zero run r.
            if (a > 1) {
                held[br++] = static_cast<char>(a & 1);
                ++k;
                continue;
            }
            emit_eobrun();
            // A newly nonzero value is always 1 in magnitude here, so the size is 1 and the single
            // bit after the symbol is the sign, 1 for positive.
            o_.symbol(ac_tbl_, (r << 4) + 1);
            o_.bits(b[NATURAL[k]] < 0 ? 0 : 1, 1);
            o_.buffered(held, br);
            held = corr_;
            br = 0;
            r = 0;
            ++k;
        }
        r += s_.Se + 1 - k;
        // Trailing zeros or correction bits without a symbol after them make the block part of the
        // end-of-band run.
        if (r > 0 || br > 0) {
            ++eobrun_;
            be_ += br;
            // One more block can add up to 63 correction bits, so the run is closed while that
            // many still fit.
            if (eobrun_ == MAX_EOBRUN || be_ > MAX_CORR_BITS - 64 + 1) emit_eobrun();
        }
    }

    const CoefFrame& f_;
    const ScanParams& s_;
    Out& o_;
    int ac_tbl_;
    unsigned& eobrun_;
    int& be_;
    int* last_dc_;
    char* corr_;
};

}  // namespace

bool uses_dc_tables(const ScanParams& s) { return s.Ss == 0; }
// DC refinement is the one kind of scan that sends raw bits alone.
bool uses_tables(const ScanParams& s) { return s.Ss != 0 || s.Ah == 0; }

// Adds to freq without clearing it and leaves st as it stands after row r1, ready for the
// following rows. Only the scan's final piece sets last; otherwise an open run carries over.
void count_rows(const CoefFrame& f, const ScanParams& s, ScanState& st, int r0, int r1, bool last,
                long freq[HUFF_TABLES][HUFF_SYMBOLS]) {
    Counter c{freq};
    ScanWalk<Counter> w(f, s, c, st);
    w.rows(r0, r1);
    if (last) w.finish();
}

// Takes the state by value, so the caller's copy is unchanged; it must be the state count_rows had
// at r0 for the pieces to fit together.
void code_rows(const CoefFrame& f, const ScanParams& s, const HuffTable* const tables[HUFF_TABLES], ScanState st,
               int r0, int r1, bool last, ScanBits& out) {
    Codes codes[HUFF_TABLES];
    const Codes* use[HUFF_TABLES] = {nullptr, nullptr, nullptr, nullptr};
    if (uses_tables(s))
        for (int t = 0; t < HUFF_TABLES; ++t)
            if (tables[t]) {
                derive(*tables[t], codes[t]);
                use[t] = &codes[t];
            }
    Writer o(use, out);
    ScanWalk<Writer> w(f, s, o, st);
    w.rows(r0, r1);
    if (last) w.finish();
}

void join_pieces(const ScanBits* pieces, size_t count, std::vector<uint8_t>& out) {
    size_t n = 0;
    for (size_t i = 0; i < count; ++i) n += pieces[i].bytes.size() + 1;
    // Room for the bytes, each piece's tail and some stuffing; an estimate only, as the packer
    // grows the vector when needed.
    out.reserve(out.size() + n + n / 64 + 8);
    Packer<true> k(out);
    for (size_t i = 0; i < count; ++i) {
        const ScanBits& p = pieces[i];
        for (uint8_t b : p.bytes) k.bits(b, 8);
        // A tail of 3 bits makes the next piece's first 5 bits complete its byte, so stuffing is
        // decided here on the final bytes.
        if (p.tail_bits) k.bits(p.tail, p.tail_bits);
    }
    unsigned tail;
    const int left = k.drain(tail);
    if (left) {
        // Fills the last byte with ones, as JPEG requires: with 3 bits left, the low 5 bits of
        // 0x7F are added.
        k.bits(0x7F, 8 - left);
        k.drain(tail);
    }
}

}  // namespace qv
