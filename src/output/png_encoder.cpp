// Lossless PNG through libpng, streamed row by row to standard output: RGB,
// or RGBA when the picture carries alpha.  The version and the title go
// into Software and Title text chunks.
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/diagnostics.h"
#include "output/encoder.h"

namespace qv {

namespace {

// Exit status for both kinds of failure here: those libpng reports through on_error and those the
// encoder finds itself in fail.
constexpr int LIBPNG_FAILURE_STATUS = EXIT_FAILURE;

// Registered with libpng as both the error pointer and the io pointer, so the four callbacks below
// find their sinks through it.
struct Io {
    Sink* out;
    Sink* err;
    bool write_failed = false;
};

// A sink's write returns no result, so a failed write goes unnoticed here; flush_data asks for the
// outcome.
void write_data(png_structp png, png_bytep data, size_t n) {
    auto* io = static_cast<Io*>(png_get_io_ptr(png));
    io->out->write(reinterpret_cast<const char*>(data), n);
}

// png_error does not return: it ends in on_error's jump, so a caller needs a setjmp whose frame is
// still live, as finish has.
void flush_data(png_structp png) {
    auto* io = static_cast<Io*>(png_get_io_ptr(png));
    if (!io->out->flush()) png_error(png, "Output file write error --- out of disk space?");
}

void on_error(png_structp png, png_const_charp msg) {
    auto* io = static_cast<Io*>(png_get_error_ptr(png));
    // Written and closed before the jump, which would skip the destructors.
    failure_text(*io->err, std::string(msg) + "\n");
    png_longjmp(png, 1);
}

// Unlike on_error this returns, and encoding goes on.
void on_warning(png_structp png, png_const_charp msg) {
    auto* io = static_cast<Io*>(png_get_error_ptr(png));
    ProblemLines warning(*io->err, true);
    io->err->put(std::string("libpng warning: ") + msg + "\n");
}

// Takes exactly n characters, with no terminator needed. Zero bytes are replaced after the cut, so
// "ab", a zero byte and a blank become "ab" and one blank.
std::string trimmed(const char* s, size_t n) {
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\n')) --n;
    std::string t(s, n);
    for (char& c : t)
        if (c == '\0') c = ' ';  // a text chunk holds no zero byte
    return t;
}

// Calls come in the order start, comment if wanted, one row per picture line, finish. The header
// is held back until comment, row or finish first calls begin, which is why a comment has to come
// before the first row to be written.
class PngEncoder : public Encoder {
public:
    PngEncoder(Sink& out, Sink& err) {
        io_.out = &out;
        io_.err = &err;
    }
    ~PngEncoder() override {
        // png_ is null when start was never called; info_ may be null on its own, which libpng
        // accepts.
        if (png_) png_destroy_write_struct(&png_, &info_);
        std::free(packed_);
    }

    void start(int width, int height, bool alpha, int) override {
        width_ = width;
        height_ = height;
        alpha_ = alpha;
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io_, on_error, on_warning);
        if (!png_) fail("Memory allocation error");
        info_ = png_create_info_struct(png_);
        if (!info_) fail("Memory allocation error");
        // The info struct's failure is seen as a null result above; from here on libpng's errors
        // jump back to this line.
        if (setjmp(png_jmpbuf(png_))) stop_run(LIBPNG_FAILURE_STATUS);
        png_set_write_fn(png_, &io_, write_data, flush_data);
        // Pictures of this kind are large smooth areas and sharp edges: the
        // sub filter with a fast level keeps encoding near the JPEG's cost.
        png_set_compression_level(png_, 3);
        png_set_filter(png_, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        png_set_IHDR(png_, info_, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // At least 4 bytes are asked for, because malloc(0) may return null and would pass for a
        // lack of memory.
        if (alpha) packed_ = static_cast<unsigned char*>(std::malloc(4 * static_cast<size_t>(width > 0 ? width : 1)));
        if (alpha && !packed_) fail("Memory allocation error");
    }

    void comment(const char* version15, const char* title80) override {
        software_ = trimmed(version15, 15);
        title_ = trimmed(title80, 80);
        have_text_ = true;
        begin();
    }

    void row(unsigned char* rgb, unsigned char* alpha) override {
        begin();
        // The jump buffer still points into start or begin, which have returned, so each entry
        // method sets it anew, and only after its call to begin.
        if (setjmp(png_jmpbuf(png_))) stop_run(LIBPNG_FAILURE_STATUS);
        // Tested before the count goes up: with height 2, the third call finds rows_ at 2 and
        // fails.
        if (rows_ == height_) png_error(png_, "Too many rows for the image");
        unsigned char* p = rgb;
        if (alpha_) {
            for (int x = 0; x < width_; ++x) {
                // Pixel 2, for example, takes rgb bytes 6 to 8 and alpha[2] into packed bytes 8 to
                // 11.
                std::memcpy(packed_ + 4 * x, rgb + 3 * x, 3);
                packed_[4 * x + 3] = alpha[x];
            }
            p = packed_;
        }
        png_write_row(png_, p);
        ++rows_;
    }

    void finish() override {
        begin();
        if (setjmp(png_jmpbuf(png_))) stop_run(LIBPNG_FAILURE_STATUS);
        if (rows_ < height_) png_error(png_, "Not enough rows for the image");
        png_write_end(png_, nullptr);
        // Asks the sink once more after the closing chunk, so that a late write error still fails
        // the run.
        flush_data(png_);
    }

private:
    [[noreturn]] void fail(const char* msg) {
        io_.err->put(std::string(msg) + "\n");
        stop_run(LIBPNG_FAILURE_STATUS);
    }

    // The header and the text chunks go out before the first row.
    void begin() {
        if (begun_) return;
        begun_ = true;
        if (setjmp(png_jmpbuf(png_))) stop_run(LIBPNG_FAILURE_STATUS);
        if (have_text_) {
            png_text text[2];
            // Clears the fields not set below. libpng measures each text up to its terminating
            // zero, hence trimmed's replacement of zero bytes.
            std::memset(text, 0, sizeof text);
            text[0].compression = PNG_TEXT_COMPRESSION_NONE;
            text[0].key = const_cast<char*>("Software");
            text[0].text = &software_[0];
            text[1].compression = PNG_TEXT_COMPRESSION_NONE;
            text[1].key = const_cast<char*>("Title");
            text[1].text = &title_[0];
            png_set_text(png_, info_, text, 2);
        }
        png_write_info(png_, info_);
    }

    // libpng keeps the address of this member, so the encoder must stay where it is; copying is
    // deleted below.
    Io io_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    int width_ = 0, height_ = 0, rows_ = 0;
    bool alpha_ = false, begun_ = false, have_text_ = false;
    unsigned char* packed_ = nullptr;
    std::string software_, title_;

public:
    PngEncoder(const PngEncoder&) = delete;
    PngEncoder& operator=(const PngEncoder&) = delete;
};

}  // namespace

std::unique_ptr<Encoder> make_png_encoder(Sink& out, Sink& err) { return std::make_unique<PngEncoder>(out, err); }

}  // namespace qv
