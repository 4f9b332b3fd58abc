// A progressive JPEG whose scans are coded on several workers is the same
// file, byte for byte, as libjpeg's own coder writes on one thread: on
// pictures that take the coder through its corner cases (sides that are
// no multiple of an MCU, end-of-band runs longer than one symbol can
// count, refinement bits held back past their buffer, every quality).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "jpeg_decode.h"
#include "output/encoder.h"

using namespace qv;

namespace {

using Pixel = std::function<uint8_t(int x, int y, int c)>;

std::string encode(int w, int h, int quality, int threads, const Pixel& px) {
    StringSink out, err;
    std::unique_ptr<Encoder> e = make_jpeg_encoder(out, err, threads);
    e->start(w, h, false, quality);
    char version[15], title[80];
    std::memset(version, 'v', sizeof version);
    std::memset(title, 't', sizeof title);
    e->comment(version, title);
    std::vector<unsigned char> row(3 * static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) row[3 * static_cast<size_t>(x) + static_cast<size_t>(c)] = px(x, y, c);
        e->row(row.data(), nullptr);
    }
    e->finish();
    EXPECT_EQ(err.text, "");
    return out.text;
}

uint8_t noise(int x, int y, int c) {
    uint32_t v = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^
                 static_cast<uint32_t>(c) * 83492791u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    return static_cast<uint8_t>(v >> 24);
}

struct Case {
    const char* name;
    int w, h, quality;
    Pixel px;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ParallelScans : public testing::TestWithParam<Case> {};

TEST_P(ParallelScans, SameBytesAsTheLibrarysCoder) {
    const Case& c = GetParam();
    const std::string want = encode(c.w, c.h, c.quality, 1, c.px);
    ASSERT_GT(want.size(), 100u);
    for (int threads : {2, 7}) {
        const std::string got = encode(c.w, c.h, c.quality, threads, c.px);
        ASSERT_EQ(got.size(), want.size()) << threads << " threads";
        EXPECT_TRUE(got == want) << threads << " threads";
    }
    // And it is a picture of the given size.
    const qvtest::Decoded d = qvtest::decode_jpeg(want);
    EXPECT_EQ(d.width, c.w);
    EXPECT_EQ(d.height, c.h);
}

const Case CASES[] = {
    {"NoiseOfOddSides", 67, 45, 95, noise},
    {"OnePixel", 1, 1, 75, noise},
    {"OneBlockAndABit", 17, 9, 75, noise},
    {"NoiseAtQuality100", 160, 96, 100, noise},
    {"NoiseAtQuality1", 96, 160, 1, noise},
    // All bands empty: Y's 32768 blocks make one run past 32767.
    {"FlatPictureWithOneLongRun", 2048, 1024, 75, [](int, int, int) -> uint8_t { return 140; }},
    // Coefficients of even size and nothing new in the last refinement:
    // correction bits only, held in runs past the buffer.
    {"StepsOfCorrectionBitsOnly", 512, 256, 100,
     [](int x, int y, int c) -> uint8_t { return static_cast<uint8_t>(((x / 4 + y / 4 + c) % 2) ? 200 : 40); }},
    // Three blocks of 16 correction bits, then blocks of 7: the held bits
    // come to exactly the most that may wait (937) at the 130th block, and
    // after the run sent at the next one, to one more (938) at the 265th.
    {"CorrectionBitsUpToTheLimit", 256, 72, 100,
     [](int x, int y, int) -> uint8_t {
         if ((y / 8) * 32 + x / 8 < 3) return static_cast<uint8_t>(((x / 4 + y / 4) % 2) ? 228 : 28);
         return static_cast<uint8_t>(x % 8 == 0 ? 228 : 128);
     }},
    {"SmoothGradient", 300, 200, 50,
     [](int x, int y, int c) -> uint8_t { return static_cast<uint8_t>((x * (c + 1) + y * 2) / 3); }},
};

INSTANTIATE_TEST_SUITE_P(Pictures, ParallelScans, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
