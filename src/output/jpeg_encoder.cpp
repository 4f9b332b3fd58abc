// Progressive JPEG through libjpeg, streamed row by row to standard
// output; on several threads the rows go to the parallel compression
// (output/jpeg_parallel.h), to the same bytes.  libjpeg's fatal errors come
// back here through setjmp and stop the run with the library's message and
// its failure status.
#include <csetjmp>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

extern "C" {
#include <jpeglib.h>
#include <jerror.h>
}

#include "core/diagnostics.h"
#include "output/encoder.h"
#include "output/jpeg_parallel.h"

namespace qv {

namespace {

constexpr int LIBJPEG_FAILURE_STATUS = EXIT_FAILURE;
constexpr size_t DEST_BUFSZ = 65536;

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
    Sink& err = *reinterpret_cast<ErrorManager*>(cinfo->err)->err;
    failure_text(err, line);
}

// The library's lack of memory ends the run as any other does, with the
// one message of the run's handler instead of the library's.
[[noreturn]] void error_exit(j_common_ptr cinfo) {
    auto* e = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (cinfo->err->msg_code == JERR_OUT_OF_MEMORY)
        e->out_of_memory = true;
    else
        (*cinfo->err->output_message)(cinfo);
    std::longjmp(e->jump, 1);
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

class JpegEncoder : public Encoder {
public:
    // threads > 1: the scans are coded on that many workers.
    JpegEncoder(Sink& out, Sink& err, int threads) : threads_(threads) {
        dest_.out = &out;
        jerr_.err = &err;
    }
    ~JpegEncoder() override {
        par_.reset();  // its bands and counters use the library's objects
        if (created_) jpeg_destroy_compress(&cinfo_);
    }

    void start(int width, int height, bool, int quality) override {
        cinfo_.err = jpeg_std_error(&jerr_.pub);
        jerr_.pub.error_exit = error_exit;
        jerr_.pub.output_message = output_message;
        if (setjmp(jerr_.jump)) failed();
        jpeg_create_compress(&cinfo_);
        created_ = true;
        dest_.pub.init_destination = init_destination;
        dest_.pub.empty_output_buffer = empty_output_buffer;
        dest_.pub.term_destination = term_destination;
        cinfo_.dest = &dest_.pub;
        configure(&cinfo_, width, height, quality);
        jpeg_start_compress(&cinfo_, TRUE);
        // The rows then go to the bands; this object writes the markers and
        // hands out the coded scans.
        if (threads_ > 1) par_ = ParallelJpeg::take_over(&cinfo_, threads_, quality, jerr_);
    }

    void comment(const char* version15, const char* title80) override {
        if (setjmp(jerr_.jump)) failed();
        jpeg_write_marker(&cinfo_, JPEG_COM, reinterpret_cast<const JOCTET*>(version15), 15);
        jpeg_write_marker(&cinfo_, JPEG_COM, reinterpret_cast<const JOCTET*>(title80), 80);
    }

    void row(unsigned char* rgb, unsigned char*) override {
        if (par_) {
            par_->row(rgb);
            return;
        }
        if (setjmp(jerr_.jump)) failed();
        JSAMPROW jpeg_row[1] = {rgb};
        jpeg_write_scanlines(&cinfo_, jpeg_row, 1);
    }

    void finish() override {
        if (par_) {
            std::string fault;
            bool all_rows = false;
            if (!par_->finish(fault, all_rows)) {
                if (jerr_.out_of_memory) throw std::bad_alloc();
                failure_text(*jerr_.err, fault);
                stop_run(LIBJPEG_FAILURE_STATUS);
            }
            // Every row is in the bands: this object is through its rows
            // (with rows missing, the library says so).
            if (all_rows) cinfo_.next_scanline = cinfo_.image_height;
        }
        if (setjmp(jerr_.jump)) failed();
        jpeg_finish_compress(&cinfo_);
    }

private:
    // A failure in the library, or memory that it or our own coder could
    // not have.
    [[noreturn]] void failed() {
        if (jerr_.out_of_memory) throw std::bad_alloc();
        stop_run(LIBJPEG_FAILURE_STATUS);
    }

    jpeg_compress_struct cinfo_;
    ErrorManager jerr_;
    Destination dest_;
    bool created_ = false;
    int threads_;
    std::unique_ptr<ParallelJpeg> par_;
};

}  // namespace

std::unique_ptr<Encoder> make_jpeg_encoder(Sink& out, Sink& err, int threads) {
    return std::make_unique<JpegEncoder>(out, err, threads);
}

}  // namespace qv
