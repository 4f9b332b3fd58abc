// "-png": the image writer's lossless output, decoded again and compared
// row by row with what the writer was handed.
#include <gtest/gtest.h>

#include <cstring>

#include "core/diagnostics.h"
#include "output/image_writer.h"
#include "png_decode.h"

using namespace qv;
using namespace qvtest;

namespace {

// Keeps its own copy of the 3 * w RGB bytes of each row it is handed. The 16-bit pointer is
// ignored, so alpha has to be checked against the values write_png made.
struct Capture : RowTap {
    std::vector<std::vector<unsigned char>> rgb;
    void row(const unsigned char* p, const int16_t*, int w) override { rgb.emplace_back(p, p + 3 * w); }
};

// Takes the writer through options, tap, open, title, rows and finish, and returns the bytes left
// in the output sink. A null alphas means the caller does not want the alpha rows.
std::string write_png(int flags, Capture& cap, const char* title, std::vector<std::vector<int16_t>>* alphas) {
    StringSink out, err;
    ImageWriter w(out, err);
    char words[4][ImageWriter::WORDLEN];
    // The option words are padded with blanks and carry no terminating zero; the two unused ones
    // stay blank.
    std::memset(words, ' ', sizeof words);
    std::memcpy(words[0], "-invert", 7);
    std::memcpy(words[1], "-png", 4);
    EXPECT_EQ(w.option_pass(words), WF_INVERT);
    w.set_tap(&cap);
    const int W = 5, H = 3;
    w.open(W, H, static_cast<int16_t>(flags), 95);
    char t80[80];
    // The title is blank-padded in the same way, so it may have at most 80 characters.
    std::memset(t80, ' ', 80);
    std::memcpy(t80, title, std::strlen(title));
    w.comment(t80);
    for (int y = 0; y < H; ++y) {
        int16_t r[W], g[W], b[W], a[W];
        for (int x = 0; x < W; ++x) {
            r[x] = static_cast<int16_t>(50 * x + y);
            g[x] = static_cast<int16_t>(255 - 40 * x);
            b[x] = static_cast<int16_t>(300 + y);  // low 8 bits: 44 + y
            // Alpha runs 0, 60, 120, 180, 240, which fits a byte and can be compared with the
            // decoded one unconverted.
            a[x] = static_cast<int16_t>(x == 0 ? 0 : 60 * x);
        }
        if (alphas) alphas->emplace_back(a, a + W);
        w.row(r, g, b, a);
    }
    w.finish();
    EXPECT_EQ(err.text, "");
    return out.text;
}

}  // namespace

TEST(PngWriter, RgbRowsEqualTheRowsHandedOver) {
    Capture cap;
    DecodedPng d = decode_png(write_png(0, cap, "my scene", nullptr));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 5);
    EXPECT_EQ(d.height, 3);
    EXPECT_EQ(d.channels, 3);
    ASSERT_EQ(d.rows.size(), cap.rgb.size());
    for (size_t y = 0; y < d.rows.size(); ++y) EXPECT_EQ(d.rows[y], cap.rgb[y]) << y;
    // Ties the tap to the input: blue was 302 in row 2, and 302 - 256 = 46.
    EXPECT_EQ(cap.rgb[2][2], 44 + 2);
    EXPECT_EQ(d.text["Software"], "Quorvane V2.4g");
    EXPECT_EQ(d.text["Title"], "my scene");
}

TEST(PngWriter, AlphaWantedGivesRgba) {
    Capture cap;
    std::vector<std::vector<int16_t>> alphas;
    DecodedPng d = decode_png(write_png(WF_ALPHA, cap, "", &alphas));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.channels, 4);
    for (size_t y = 0; y < d.rows.size(); ++y)
        for (size_t x = 0; x < 5; ++x) {
            for (size_t c = 0; c < 3; ++c) EXPECT_EQ(d.rows[y][4 * x + c], cap.rgb[y][3 * x + c]);
            EXPECT_EQ(d.rows[y][4 * x + 3], alphas[y][x]);
        }
}
