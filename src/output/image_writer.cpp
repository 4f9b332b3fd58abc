// The image writer's modes: option pass, open, row, finish, comment.  The
// rows go to the JPEG encoder, or to the PNG encoder with "-png"; the
// encoded picture to standard output or, with "-o", to a picture file.
#include "output/image_writer.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/diagnostics.h"
#include "output/encoder.h"
#include "core/replaced_file.h"

namespace qv {

namespace {

bool begins(const char* word, const char* sw) { return std::strncmp(word, sw, std::strlen(sw)) == 0; }

// The failure status of the picture's output, as for the libraries' own.
constexpr int OUTPUT_FAILURE_STATUS = 1;

bool png_name(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".png";
}

// "-png" may stand anywhere among the words: the first one is taken out
// (png is then set) and the others close up into words, blanks after them,
// so that the switches see the words in their order whatever place it had.
// from holds the given word each one is.
void take_png(const char given[4][ImageWriter::WORDLEN], bool& png, char words[4][ImageWriter::WORDLEN],
              int from[4]) {
    constexpr int W = ImageWriter::WORDLEN;
    int nw = 0;
    for (int k = 0; k < 4; ++k) {
        if (!png && begins(given[k], "-png")) {
            png = true;
            continue;
        }
        from[nw] = k;
        std::memcpy(words[nw++], given[k], W);
    }
    for (; nw < 4; ++nw) std::memset(words[nw], ' ', W);
}

// The word after "-quality": the JPEG quality, or the run stops.
int quality_word(Sink& err, const char* word) {
    constexpr int W = ImageWriter::WORDLEN;
    char text[W + 1];
    std::memcpy(text, word, W);
    text[W] = 0;
    int q = 0;
    if (std::sscanf(text, "%d", &q) != 1 || q < 1 || q > 100) {
        failure_text(err, "\n JPEG quality must be an integer from 1 to 100\n");
        stop_run(-1);
    }
    return q;
}

[[noreturn]] void refuse_tiff(Sink& err) {
    failure_text(err, "\n This copy of qvdraw was not built with -tiff library\n");
    stop_run(-1);
}

}  // namespace

void ImageWriter::unfamiliar(Sink& err, const char* word64) {
    char shown[13];
    std::snprintf(shown, sizeof shown, "%12.12s", std::string(word64, WORDLEN).c_str());
    ProblemLines failure(err, false);
    err.put(std::string("\n\n Unfamiliar switch: ") + shown + "\n");
    err.put(USAGE);
    err.put(HELP_HINT);
    stop_run(-1);
}

ImageWriter::ImageWriter(Sink& out, Sink& err) : out_(&out), err_(err) {}

ImageWriter::~ImageWriter() {
    enc_.reset();
    file_.reset();  // a picture never finished leaves no file
    std::free(pixels_);
}

void ImageWriter::to_file(const std::string& name) {
    if (png_name(name)) png_ = true;
    file_.reset(new ReplacedFile());
    // A terminal named as a descriptor is refused like one on standard output.
    const bool terminal = file_->create(name) && file_->is_stream() && isatty(file_->fd());
    if (!file_->is_open() || terminal) {
        failure_line(err_, ">>> Cannot open " + name + " for writing the picture: " +
                             (terminal ? std::string("a terminal") : file_->error()));
        stop_run(OUTPUT_FAILURE_STATUS);
    }
    out_ = file_.get();
}

void ImageWriter::file_failed() {
    failure_line(err_, ">>> Cannot write the picture to " + file_->target() + ": " + file_->error());
    file_->abandon();
    stop_run(OUTPUT_FAILURE_STATUS);
}

void ImageWriter::need_mode() {
    if (mode_ == -1) {
        failure_text(err_, "\n Output mode not set before output request\n");
        stop_run(-1);
    }
}

int ImageWriter::option_pass(const char given[4][WORDLEN]) {
    char words[4][WORDLEN];
    int from[4] = {-1, -1, -1, -1};  // the given word each one is
    take_png(given, png_, words, from);
    int flags = 0;
    bool invert = false;
    int cur = 0, fol = 1;
    auto move_on = [&] {
        cur = fol;
        fol = 2;
    };
    if (begins(words[cur], "-debug")) {
        err_.put("\nDebugging mode selected\n");
        flags = WF_DEBUG;
        move_on();
    }
    if (begins(words[cur], "-aa")) {
        char c = words[cur][3];
        if (c >= '1' && c <= '4') flags |= c - '0';
        move_on();
    }
    if (begins(words[cur], "-invert")) {
        invert = !invert;
        move_on();
    }
    if (begins(words[cur], "-quality")) {
        quality_ = quality_word(err_, words[fol]);
        cur = fol = 2;
    }
    if (begins(words[cur], "-tiff")) refuse_tiff(err_);
    if (!(words[cur][0] == ' ' && words[cur][1] == ' ')) {
        refused_ = from[cur];
        unfamiliar(err_, words[cur]);
    }
    mode_ = 4;
    if (invert) flags |= WF_INVERT;
    return flags;
}

int ImageWriter::open(int width, int height, int flags, int quality) {
    need_mode();
    xsize_ = width;
    ysize_ = height;
    alpha_ = png_ && (flags & WF_ALPHA) != 0;
    size_t bytes = 4 * static_cast<size_t>(xsize_ > 0 ? xsize_ : 1);
    pixels_ = fail_alloc_ ? nullptr : static_cast<unsigned char*>(std::malloc(bytes));
    if (!pixels_) {
        failure_text(err_, "\nMemory allocation error\n");
        return -1;
    }
    if (tap_) tap_->open(xsize_, ysize_, flags);
    enc_ = png_ ? make_png_encoder(*out_, err_) : make_jpeg_encoder(*out_, err_, threads_);
    quality_ = quality;
    enc_->start(width, height, alpha_, quality);
    return mode_;
}

int ImageWriter::comment(const char* title80) {
    need_mode();
    if (enc_) enc_->comment(VERSION, title80);
    return mode_;
}

int ImageWriter::row(const int16_t* r, const int16_t* g, const int16_t* b, const int16_t* a) {
    need_mode();
    if (!enc_) return mode_;
    unsigned char* alpha = pixels_ + 3 * static_cast<size_t>(xsize_);
    for (int x = 0; x < xsize_; ++x) {
        pixels_[3 * x] = static_cast<unsigned char>(r[x] & 0xff);
        pixels_[3 * x + 1] = static_cast<unsigned char>(g[x] & 0xff);
        pixels_[3 * x + 2] = static_cast<unsigned char>(b[x] & 0xff);
    }
    if (alpha_)
        for (int x = 0; x < xsize_; ++x) alpha[x] = static_cast<unsigned char>(a[x] & 0xff);
    if (tap_) tap_->row(pixels_, a, xsize_);
    enc_->row(pixels_, alpha);
    return mode_;
}

int ImageWriter::finish() {
    need_mode();
    try {
        if (enc_) enc_->finish();
    } catch (const Stop&) {
        // The library has said what failed; the file is named after it.
        if (file_ && !file_->flush()) file_failed();
        throw;
    }
    if (file_ && !file_->commit()) file_failed();
    return mode_;
}

}  // namespace qv
