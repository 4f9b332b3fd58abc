// The image writer: the only code that touches standard output.  Takes the
// finished raster row by row and writes it as a progressive JPEG, or with
// "-png" as a PNG.  Its own option pass examines the command-line words the
// options phase left over.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class Sink;
class Encoder;
class ReplacedFile;

// Sees every row exactly as the encoder gets it (tests capture pictures
// through it).
class RowTap {
public:
    virtual ~RowTap() = default;
    virtual void open(int width, int height, int flags) { (void)width, (void)height, (void)flags; }
    // rgb: 3 * width bytes; alpha: the caller's alpha plane (width values).
    virtual void row(const unsigned char* rgb, const int16_t* alpha, int width) = 0;
};

// Writer flags returned by the option pass.
constexpr int WF_DEBUG = 0x10;
constexpr int WF_INVERT = 8;
constexpr int WF_ALPHA = 0x20;

class ImageWriter {
public:
    ImageWriter(Sink& out, Sink& err);
    ~ImageWriter();

    static constexpr int WORDLEN = 64;
    // Mode 0: the leftover words, four texts of 64 characters.  Returns the
    // flags; stops the run on a word it does not know.
    int option_pass(const char words[4][WORDLEN]);
    // After mode 0 stopped the run on a word: which of the four it was (-1:
    // none, or another stop).
    int refused() const { return refused_; }
    // Mode 1: returns the writer mode (4), or -1 when the row buffer cannot
    // be had.
    int open(int width, int height, int flags, int quality);
    // Mode 2: one row of 16-bit components (low 8 bits written).
    int row(const int16_t* r, const int16_t* g, const int16_t* b, const int16_t* a);
    // "-o FILE": the picture goes to FILE, replaced whole when it is
    // complete (PNG when the name ends in ".png" in any case); stops the run
    // (status 1) when the file cannot be made.
    void to_file(const std::string& name);
    // The picture file, null when the picture goes to standard output.
    const ReplacedFile* file() const { return file_.get(); }
    // Mode 3: finish the file; a picture file then replaces its target.
    int finish();
    // Mode 4: the version comment and the 80-character title.
    int comment(const char* title80);

    int quality() const { return quality_; }
    int width() const { return xsize_; }
    int height() const { return ysize_; }
    void set_tap(RowTap* tap) { tap_ = tap; }
    // Workers the encoder may use when the picture is finished.
    void set_threads(int n) { threads_ = n; }
    bool png() const { return png_; }
    // The message for a word that is no switch, and the stop (status -1).
    [[noreturn]] static void unfamiliar(Sink& err, const char* word64);
    // For tests: the row buffer allocation fails.
    void fail_allocation_for_test() { fail_alloc_ = true; }

    static constexpr const char* VERSION = "Quorvane V2.4g\n";  // 15 bytes, no terminating zero
    static constexpr const char* USAGE = " Usage: qvdraw [-quality xx] [-png] < infile.qvn > outfile.jpeg\n";
    static constexpr const char* HELP_HINT = " qvdraw -help lists every switch\n";

private:
    void need_mode();
    [[noreturn]] void file_failed();
    Sink* out_;
    Sink& err_;
    int mode_ = -1;
    int refused_ = -1;
    int quality_ = 95;
    int xsize_ = 0, ysize_ = 0;
    bool fail_alloc_ = false;
    bool png_ = false;
    bool alpha_ = false;
    RowTap* tap_ = nullptr;
    int threads_ = 1;
    unsigned char* pixels_ = nullptr;  // one packed RGB row, then one row of alpha
    std::unique_ptr<ReplacedFile> file_;
    std::unique_ptr<Encoder> enc_;  // after file_: gone before the file it writes
};

}  // namespace qv
