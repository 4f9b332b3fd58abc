// The entropy coding of progressive JPEG scans from the quantised blocks of
// a whole picture: symbol counts for the optimised tables, then the coded
// bytes, the same bits as libjpeg's own coder writes.  Every scan depends
// only on the blocks, so the scans of one picture can be coded side by side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

// One colour component's blocks of 64 coefficients (in natural order),
// row by row; a row holds the blocks of the padded MCU rows too.
struct CoefComponent {
    std::vector<const int16_t*> rows;
    int width_blocks = 0, height_blocks = 0;  // the component's own blocks
    int h = 1, v = 1;                         // its blocks across and down an MCU
    int dc_tbl = 0, ac_tbl = 0;
};

struct CoefFrame {
    std::vector<CoefComponent> comps;
    int mcus_across = 0, mcus_down = 0;  // of a scan of several components
};

struct ScanParams {
    int ncomps = 0;
    int comp[4] = {0, 0, 0, 0};
    int Ss = 0, Se = 0, Ah = 0, Al = 0;
};

constexpr int HUFF_TABLES = 4;
constexpr int HUFF_SYMBOLS = 257;  // the last is the reserved all-ones code

// A Huffman table as a DHT marker states it.
struct HuffTable {
    uint8_t bits[17] = {};
    uint8_t huffval[256] = {};
};

// The scan's Huffman tables are DC tables (false: AC); a DC refinement
// scan uses none.
bool uses_dc_tables(const ScanParams& s);
bool uses_tables(const ScanParams& s);

// Correction bits that may wait for the end of a band run.
constexpr int MAX_CORR_BITS = 1000;

// Where the walk over a scan stands between two rows of MCUs: what a
// piece of the scan needs from the pieces before it.
struct ScanState {
    unsigned eobrun = 0;
    int be = 0;
    int last_dc[4] = {0, 0, 0, 0};
    char corr[MAX_CORR_BITS];
};

// The rows of MCUs of a picture (of a scan of several components; a
// one-component scan covers the same rows of its component's blocks).
inline int mcu_rows(const CoefFrame& f) { return f.mcus_down; }

// Adds the symbols of MCU rows [r0, r1) to freq, per table number, and
// with last the closing run's; st goes from the state before r0 to the
// state after.
void count_rows(const CoefFrame& f, const ScanParams& s, ScanState& st, int r0, int r1, bool last,
                long freq[HUFF_TABLES][HUFF_SYMBOLS]);

// The coded bits of a piece of a scan, not yet stuffed.
struct ScanBits {
    std::vector<uint8_t> bytes;  // whole bytes, first bit highest
    unsigned tail = 0;           // and the bits after them
    int tail_bits = 0;
};

// The bits of MCU rows [r0, r1) from the state st that the count noted
// before r0 (and with last, the closing run); tables[t] is the table of
// number t, where the scan uses it.
void code_rows(const CoefFrame& f, const ScanParams& s, const HuffTable* const tables[HUFF_TABLES], ScanState st,
               int r0, int r1, bool last, ScanBits& out);

// The pieces of one scan in order, as its entropy-coded bytes: an 0xFF
// byte followed by a zero byte, the last byte filled with one bits.
void join_pieces(const ScanBits* pieces, size_t count, std::vector<uint8_t>& out);

}  // namespace qv
