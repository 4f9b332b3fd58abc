// The entropy coding of progressive JPEG scans from the quantised blocks of
// a whole picture: symbol counts for the optimised tables, then the coded
// bytes, the same bits as libjpeg's own coder writes.  Every scan depends
// only on the blocks, so the scans of one picture can be coded side by side.
#pragma once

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

struct ScanSpec {
    int ncomps = 0;
    int comp[4] = {0, 0, 0, 0};
    int Ss = 0, Se = 0, Ah = 0, Al = 0;
};

constexpr int HUFF_TABLES = 4;
constexpr int HUFF_SYMBOLS = 257;  // the last is the reserved all-ones code

// A Huffman table as a DHT marker states it.
struct HuffSpec {
    uint8_t bits[17] = {};
    uint8_t huffval[256] = {};
};

// The scan's Huffman tables are DC tables (false: AC); a DC refinement
// scan uses none.
bool uses_dc_tables(const ScanSpec& s);
bool uses_tables(const ScanSpec& s);

// Adds the scan's symbol counts to freq, per table number.
void count_scan(const CoefFrame& f, const ScanSpec& s, long freq[HUFF_TABLES][HUFF_SYMBOLS]);

// The scan's entropy-coded bytes (stuffed, padded to a byte), appended to
// out; tables[t] is the table of number t, where the scan uses it.
void code_scan(const CoefFrame& f, const ScanSpec& s, const HuffSpec* const tables[HUFF_TABLES],
               std::vector<uint8_t>& out);

}  // namespace qv
