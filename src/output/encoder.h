// The encoders behind the image writer: each takes packed 8-bit rows and
// streams a finished file to standard output.  A library failure writes
// its message and stops the run.
#pragma once

#include <memory>

namespace qv {

class Sink;

class Encoder {
public:
    virtual ~Encoder() = default;
    virtual void start(int width, int height, bool alpha, int quality) = 0;
    // version: 15 bytes ending in a line feed; title: 80 characters.
    virtual void comment(const char* version15, const char* title80) = 0;
    // rgb: 3 * width bytes; alpha: width bytes, used only when started with alpha.
    virtual void row(unsigned char* rgb, unsigned char* alpha) = 0;
    virtual void finish() = 0;
};

// threads > 1: the scans of the progressive file are entropy-coded on that
// many workers (the same bytes).
std::unique_ptr<Encoder> make_jpeg_encoder(Sink& out, Sink& err, int threads = 1);
std::unique_ptr<Encoder> make_png_encoder(Sink& out, Sink& err);

}  // namespace qv
