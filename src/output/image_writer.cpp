// Progressive JPEG output through libjpeg, streamed row by row.  libjpeg's
// fatal errors come back here through setjmp and stop the run with the
// library's message and its failure status.
#include "output/image_writer.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" {
#include <jpeglib.h>
#include <jerror.h>
}

#include "driver/diagnostics.h"

namespace qv {

namespace {

constexpr int LIBJPEG_FAILURE_STATUS = EXIT_FAILURE;
constexpr size_t DEST_BUFSZ = 65536;

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    Sink* err;
};

struct Destination {
    jpeg_destination_mgr pub;
    Sink* out;
    JOCTET buf[DEST_BUFSZ];
};

void output_message(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    std::string line(text);
    line += '\n';
    reinterpret_cast<ErrorManager*>(cinfo->err)->err->put(line);
}

[[noreturn]] void error_exit(j_common_ptr cinfo) {
    (*cinfo->err->output_message)(cinfo);
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void init_destination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    d->pub.next_output_byte = d->buf;
    d->pub.free_in_buffer = DEST_BUFSZ;
}

boolean empty_output_buffer(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    d->out->write(reinterpret_cast<const char*>(d->buf), DEST_BUFSZ);
    d->pub.next_output_byte = d->buf;
    d->pub.free_in_buffer = DEST_BUFSZ;
    return TRUE;
}

void term_destination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    size_t n = DEST_BUFSZ - d->pub.free_in_buffer;
    if (n > 0) d->out->write(reinterpret_cast<const char*>(d->buf), n);
    if (!d->out->flush()) ERREXIT(cinfo, JERR_FILE_WRITE);
}

std::string word_text(const char* w, size_t n) { return std::string(w, n); }

bool begins(const char* word, const char* sw) { return std::strncmp(word, sw, std::strlen(sw)) == 0; }

}  // namespace

struct ImageWriter::Jpeg {
    jpeg_compress_struct cinfo;
    ErrorManager jerr;
    Destination dest;
    bool created = false;
};

ImageWriter::ImageWriter(Sink& out, Sink& err) : out_(out), err_(err) {}

ImageWriter::~ImageWriter() {
    if (jpeg_ && jpeg_->created) jpeg_destroy_compress(&jpeg_->cinfo);
    std::free(pixels_);
}

void ImageWriter::need_mode() {
    if (mode_ == -1) {
        err_.put("\n Output mode not set before output request\n");
        stop_run(-1);
    }
}

int ImageWriter::option_pass(const char words[4][WORDLEN]) {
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
        char text[WORDLEN + 1];
        std::memcpy(text, words[fol], WORDLEN);
        text[WORDLEN] = 0;
        int q = 0;
        if (std::sscanf(text, "%d", &q) != 1 || q < 1 || q > 100) {
            err_.put("\n JPEG quality must be an integer from 1 to 100\n");
            stop_run(-1);
        }
        quality_ = q;
        cur = fol = 2;
    }
    if (begins(words[cur], "-tiff")) {
        err_.put("\n This copy of qvdraw was not built with -tiff library\n");
        stop_run(-1);
    }
    if (!(words[cur][0] == ' ' && words[cur][1] == ' ')) {
        char shown[13];
        std::snprintf(shown, sizeof shown, "%12.12s", word_text(words[cur], WORDLEN).c_str());
        err_.put(std::string("\n\n Unfamiliar switch: ") + shown + "\n");
        err_.put(" Usage: qvdraw [-quality xx] < infile.qvn > outfile.jpeg\n");
        stop_run(-1);
    }
    mode_ = 4;
    if (invert) flags |= WF_INVERT;
    return flags;
}

int ImageWriter::open(int16_t width, int16_t height, int16_t flags, int16_t quality) {
    need_mode();
    xsize_ = width;
    ysize_ = height;
    size_t bytes = 3 * static_cast<size_t>(xsize_ > 0 ? xsize_ : 1);
    pixels_ = fail_alloc_ ? nullptr : static_cast<unsigned char*>(std::malloc(bytes));
    if (!pixels_) {
        err_.put("\nMemory allocation error\n");
        return -1;
    }
    if (tap_) tap_->open(xsize_, ysize_, flags);
    jpeg_ = std::make_unique<Jpeg>();
    Jpeg& j = *jpeg_;
    j.cinfo.err = jpeg_std_error(&j.jerr.pub);
    j.jerr.pub.error_exit = error_exit;
    j.jerr.pub.output_message = output_message;
    j.jerr.err = &err_;
    if (setjmp(j.jerr.jump)) stop_run(LIBJPEG_FAILURE_STATUS);
    jpeg_create_compress(&j.cinfo);
    j.created = true;
    j.dest.out = &out_;
    j.dest.pub.init_destination = init_destination;
    j.dest.pub.empty_output_buffer = empty_output_buffer;
    j.dest.pub.term_destination = term_destination;
    j.cinfo.dest = &j.dest.pub;
    j.cinfo.image_width = static_cast<JDIMENSION>(static_cast<int>(width));
    j.cinfo.image_height = static_cast<JDIMENSION>(static_cast<int>(height));
    j.cinfo.input_components = 3;
    j.cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&j.cinfo);
    jpeg_set_quality(&j.cinfo, quality, TRUE);
    quality_ = quality;
    j.cinfo.dct_method = JDCT_FLOAT;
    jpeg_simple_progression(&j.cinfo);
    jpeg_start_compress(&j.cinfo, TRUE);
    return mode_;
}

int ImageWriter::comment(const char* title80) {
    need_mode();
    if (!jpeg_) return mode_;
    Jpeg& j = *jpeg_;
    if (setjmp(j.jerr.jump)) stop_run(LIBJPEG_FAILURE_STATUS);
    jpeg_write_marker(&j.cinfo, JPEG_COM, reinterpret_cast<const JOCTET*>(VERSION), 15);
    jpeg_write_marker(&j.cinfo, JPEG_COM, reinterpret_cast<const JOCTET*>(title80), 80);
    return mode_;
}

int ImageWriter::row(const int16_t* r, const int16_t* g, const int16_t* b, const int16_t* a) {
    need_mode();
    if (!jpeg_) return mode_;
    for (int x = 0; x < xsize_; ++x) {
        pixels_[3 * x] = static_cast<unsigned char>(r[x] & 0xff);
        pixels_[3 * x + 1] = static_cast<unsigned char>(g[x] & 0xff);
        pixels_[3 * x + 2] = static_cast<unsigned char>(b[x] & 0xff);
    }
    if (tap_) tap_->row(pixels_, a, xsize_);
    Jpeg& j = *jpeg_;
    if (setjmp(j.jerr.jump)) stop_run(LIBJPEG_FAILURE_STATUS);
    JSAMPROW jpeg_row[1] = {pixels_};
    jpeg_write_scanlines(&j.cinfo, jpeg_row, 1);
    return mode_;
}

int ImageWriter::finish() {
    need_mode();
    if (!jpeg_) return mode_;
    Jpeg& j = *jpeg_;
    if (setjmp(j.jerr.jump)) stop_run(LIBJPEG_FAILURE_STATUS);
    jpeg_finish_compress(&j.cinfo);
    return mode_;
}

}  // namespace qv
