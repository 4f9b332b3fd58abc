// The image writer: its option pass, and a JPEG written through it and
// decoded again.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "core/diagnostics.h"
#include "jpeg_decode.h"
#include "output/image_writer.h"

using namespace qv;
using namespace qvtest;

namespace {

// The argument array as option_pass reads it: four fields filled with blanks. No terminating nul
// is copied, so "-png" is followed by blanks and an empty string leaves its field wholly blank. A
// list may hold at most four words.
struct Words {
    char w[4][ImageWriter::WORDLEN];
    Words(std::initializer_list<const char*> list) {
        std::memset(w, ' ', sizeof w);
        int k = 0;
        for (const char* s : list) std::memcpy(w[k++], s, std::strlen(s));
    }
};

// Turns a Stop into a value to compare. A return of 0 means that f came back normally; exceptions
// of other types pass through and fail the test.
int stop_status(const std::function<void()>& f) {
    try {
        f();
    } catch (const Stop& s) {
        return s.status;
    }
    return 0;
}

// The format's usage line, and the line after it that points to the full usage.
const char* const USAGE =
    " Usage: qvdraw [-quality xx] [-png] < infile.qvn > outfile.jpeg\n"
    " qvdraw -help lists every switch\n";

}  // namespace

// The words add up in the returned flags: -aa2 gives 2 and -invert 8, so both together give 10. An
// -aa level of 9 sets no bits and is not an error.
TEST(ImageWriterOptions, Flags) {
    struct C {
        Words words;
        int flags;
        int quality;
    } cases[] = {
        {{}, 0, 95},
        {{"-invert"}, 8, 95},
        {{"-aa3"}, 3, 95},
        {{"-aa9"}, 0, 95},
        {{"-aa2", "-invert"}, 10, 95},
        {{"-quality", "80"}, 0, 80},
    };
    for (auto& c : cases) {
        StringSink out, err;
        ImageWriter w(out, err);
        EXPECT_EQ(w.option_pass(c.words.w), c.flags);
        EXPECT_EQ(w.quality(), c.quality);
        EXPECT_EQ(err.text, "");
    }
    // -debug stands outside the table because it announces itself on err, where the rows above
    // expect silence.
    StringSink out, err;
    ImageWriter w(out, err);
    EXPECT_EQ(w.option_pass(Words{"-debug"}.w), 0x10);
    EXPECT_EQ(err.text, "\nDebugging mode selected\n");
}

// -png sets no bit in the flags and shows only through png(). Blank words in front of it must not
// end the scan, hence the rows where it stands second or last.
TEST(ImageWriterOptions, PngStandsAnywhereAmongTheWords) {
    struct C {
        Words words;
        int flags;
    } cases[] = {
        {{"-png"}, 0},
        {{"-png", "-invert"}, 8},
        {{"-invert", "-png"}, 8},
        {{"", "-png"}, 0},
        {{"", "", "", "-png"}, 0},
        {{"-png", "-aa2", "-invert"}, 10},
        {{"-aa2", "-invert", "-png"}, 10},
    };
    for (auto& c : cases) {
        StringSink out, err;
        ImageWriter w(out, err);
        EXPECT_EQ(w.option_pass(c.words.w), c.flags);
        EXPECT_TRUE(w.png());
        EXPECT_EQ(err.text, "");
    }
    StringSink out, err;
    ImageWriter w(out, err);
    w.option_pass(Words{"-invert"}.w);
    EXPECT_FALSE(w.png());
}

// A switch given twice is unfamiliar the second time, -png included. The message shows twelve
// characters of the word, padded or cut. A bare -quality finds a blank field where its number
// should be and fails like "abc".
TEST(ImageWriterOptions, FatalWords) {
    struct C {
        Words words;
        std::string message;
    } cases[] = {
        {{"-invert", "-invert"}, std::string("\n\n Unfamiliar switch: -invert     \n") + USAGE},
        {{"-png", "-invert", "-invert"}, std::string("\n\n Unfamiliar switch: -invert     \n") + USAGE},
        {{"-png", "-png"}, std::string("\n\n Unfamiliar switch: -png        \n") + USAGE},
        {{"-xyz"}, std::string("\n\n Unfamiliar switch: -xyz        \n") + USAGE},
        {{"-tiff"}, "\n This copy of qvdraw was not built with -tiff library\n"},
        {{"-quality", "0"}, "\n JPEG quality must be an integer from 1 to 100\n"},
        {{"-quality", "abc"}, "\n JPEG quality must be an integer from 1 to 100\n"},
        {{"-quality"}, "\n JPEG quality must be an integer from 1 to 100\n"},
        {{"a-very-long-word-indeed"}, std::string("\n\n Unfamiliar switch: a-very-long-\n") + USAGE},
    };
    for (auto& c : cases) {
        StringSink out, err;
        ImageWriter w(out, err);
        EXPECT_EQ(stop_status([&] { w.option_pass(c.words.w); }), -1);
        EXPECT_EQ(err.text, c.message);
    }
}

// Without an earlier option_pass, open throws a Stop rather than returning an error.
TEST(ImageWriter, ModeMustBeSetFirst) {
    StringSink out, err;
    ImageWriter w(out, err);
    EXPECT_EQ(stop_status([&] { w.open(3, 2, 0, 95); }), -1);
    EXPECT_EQ(err.text, "\n Output mode not set before output request\n");
}

TEST(ImageWriter, FailedRowBufferIsReported) {
    StringSink out, err;
    ImageWriter w(out, err);
    w.option_pass(Words{}.w);
    w.fail_allocation_for_test();
    // Here the failure is the return value of open and no Stop is thrown, so a caller has to check
    // it.
    EXPECT_EQ(w.open(3, 2, 0, 95), -1);
    EXPECT_EQ(err.text, "\nMemory allocation error\n");
}

TEST(ImageWriter, ProgressiveJpegWithCommentsDecodes) {
    StringSink out, err;
    ImageWriter w(out, err);
    w.option_pass(Words{}.w);
    const int W = 24, H = 16;
    ASSERT_EQ(w.open(W, H, 0, 95), 4);
    // The title is a field of 80 characters padded with blanks and without a nul.
    char title[80];
    std::memset(title, ' ', 80);
    std::memcpy(title, "a title", 7);
    w.comment(title);
    int16_t r[W], g[W], b[W], a[W] = {};
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            r[x] = static_cast<int16_t>(x * 10);
            g[x] = static_cast<int16_t>(y * 15);
            // 128 + 256 = 384 is 0x180, whose low byte is 128, so the decoded blue must be near
            // 128.
            b[x] = 128 + 256;  // only the low 8 bits are written
        }
        w.row(r, g, b, a);
    }
    w.finish();
    EXPECT_EQ(err.text, "");
    Decoded d = decode_jpeg(out.text);
    ASSERT_TRUE(d.ok);
    EXPECT_TRUE(d.progressive);
    EXPECT_EQ(d.width, W);
    EXPECT_EQ(d.height, H);
    // The writer puts its own comment ahead of the title, and the title keeps all its trailing
    // blanks.
    ASSERT_EQ(d.comments.size(), 2u);
    EXPECT_EQ(d.comments[0], "Quorvane V2.4g\n");
    EXPECT_EQ(d.comments[1], std::string(title, 80));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const unsigned char* p = &d.pixels[static_cast<size_t>(3 * (y * W + x))];
            // JPEG is lossy even at quality 95, so the channels are compared within a tolerance.
            // The ramps end at 230 and 225 and so stay within one byte.
            EXPECT_NEAR(p[0], x * 10, 12) << x << "," << y;
            EXPECT_NEAR(p[1], y * 15, 12) << x << "," << y;
            EXPECT_NEAR(p[2], 128, 6) << x << "," << y;
        }
}

TEST(ImageWriter, TooFewRowsIsTheLibrarysError) {
    StringSink out, err;
    ImageWriter w(out, err);
    w.option_pass(Words{}.w);
    w.open(3, 2, 0, 95);
    // Two rows were promised to open and none written. The JPEG library's error ends the run with
    // status 1, unlike the writer's own stops with -1.
    EXPECT_EQ(stop_status([&] { w.finish(); }), 1);
    EXPECT_NE(err.text.find("too few scanlines"), std::string::npos) << err.text;
}
