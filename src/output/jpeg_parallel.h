// A progressive JPEG compressed on several threads to the bytes that
// libjpeg writes alone: the rows in bands, each band through a libjpeg
// object of its own (colour conversion and DCT), and the scans counted and
// coded by this program's own coder (output/progressive_scans.h) while the
// picture's own libjpeg object writes the markers.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

extern "C" {
#include <jpeglib.h>
}

namespace qv {

class Sink;

// libjpeg's fatal errors come back through jump after the message is
// written to err.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    Sink* err;
    bool out_of_memory = false;  // the library's or our own coder's lack of memory
};

// The settings of every compression object of a picture: the same tables
// and sampling, so that a band's blocks are those of the whole picture.
void configure(j_compress_ptr cinfo, int width, int height, int quality);

class ParallelJpeg {
public:
    // After jpeg_start_compress of cinfo; null when this compression is
    // not one it covers (libjpeg then does all of it).
    static std::unique_ptr<ParallelJpeg> take_over(j_compress_ptr cinfo, int threads, int quality, ErrorManager& jerr);
    virtual ~ParallelJpeg() = default;
    // One row of 3 * width bytes, in order.
    virtual void row(const unsigned char* rgb) = 0;
    // Waits for the bands; false, with libjpeg's message, when one failed.
    // all_rows: every row of the picture was given.
    virtual bool finish(std::string& fault, bool& all_rows) = 0;
};

}  // namespace qv
