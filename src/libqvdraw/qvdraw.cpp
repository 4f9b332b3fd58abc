// The C interface of libqvdraw: a run with its streams in memory, its
// rows caught as they go to the image writer, and no exception let out.
#include "qvdraw.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "core/diagnostics.h"
#include "core/worker_pool.h"
#include "driver/run.h"
#include "driver/usage.h"
#include "output/image_writer.h"
#include "output/library_versions.h"
#include "scene/settings.h"

// Every render entry point goes through render, which allocates the result and lets render_into
// run the scene; the accessors then read that object until qvdraw_result_free deletes it. Encoded
// bytes, messages and labels are written straight into the result's sinks, while pixels gather in
// a PixelTap and move over only after a drawn run whose rows all arrived. qvdraw_encode instead
// drives an ImageWriter itself and returns a malloc'd block for qvdraw_free. qvdraw_run_fds works
// on the caller's descriptors and keeps no result.
struct qvdraw_result {
    int status = 255;
    int width = 0, height = 0, channels = 0;
    int format = 0, quality = 0;
    std::vector<unsigned char> pixels;
    qv::StringSink encoded, messages, labels;
    bool has_labels = false;
};

namespace {

// Keeps every row the image writer gets, in the order it gets them.
class PixelTap : public qv::RowTap {
public:
    // The channel count follows the alpha flag alone, whichever encoder is chosen. The buffer is
    // sized for the whole picture at once: 4 x 2 with alpha takes 32 bytes.
    void open(int width, int height, int flags) override {
        width_ = width;
        height_ = height;
        channels_ = (flags & qv::WF_ALPHA) ? 4 : 3;
        rows_ = 0;
        pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(channels_), 0);
    }
    void row(const unsigned char* rgb, const int16_t* alpha, int width) override {
        // A row of another width is dropped without being counted, so complete() stays false; rows
        // past the height cannot run off the buffer.
        if (rows_ >= height_ || width != width_) return;
        unsigned char* to = pixels_.data() + static_cast<size_t>(rows_++) * static_cast<size_t>(width_ * channels_);
        if (channels_ == 3) {
            std::memcpy(to, rgb, 3 * static_cast<size_t>(width));
            return;
        }
        for (int x = 0; x < width; ++x) {
            std::memcpy(to + 4 * x, rgb + 3 * x, 3);
            to[4 * x + 3] = static_cast<unsigned char>(alpha[x] & 0xff);
        }
    }
    // Without the height test a tap that was never opened would pass, with 0 rows of 0.
    bool complete() const { return height_ > 0 && rows_ == height_; }

    int width_ = 0, height_ = 0, channels_ = 0, rows_ = 0;
    std::vector<unsigned char> pixels_;
};

const char* process_env(const char* name) { return std::getenv(name); }

// A null entry becomes an empty word, so the others keep their positions; a null list gives no
// words whatever the count.
std::vector<std::string> word_list(const char* const* words, int nwords) {
    std::vector<std::string> args;
    for (int k = 0; k < nwords && words; ++k) args.emplace_back(words[k] ? words[k] : "");
    return args;
}

// The run of one scene into r; every failure ends as a status and a message.
void render_into(qvdraw_result& r, const void* scene, size_t len, const char* path, const char* const* words,
                 int nwords, const int* cancel) {
    // Both stand outside the try because the cleanup after the handlers needs them. The early
    // return below happens only with fd negative, when there is nothing to close.
    int fd = -1;
    bool drawn = false;
    try {
        qv::RunIO io;
        io.args = word_list(words, nwords);
        io.env = process_env;
        if (scene) {
            io.stdin_data = static_cast<const char*>(scene);
            io.stdin_size = len;
        } else {
            fd = path ? ::open(path, O_RDONLY | O_CLOEXEC) : -1;
            if (fd < 0) {
                // errno is saved before the message is built, since later calls may change it. A
                // null path never reaches open and so has no errno of its own.
                const int e = path ? errno : EINVAL;
                r.messages.put(std::string("\n Cannot open the scene ") + (path ? path : "(no name)") + ": " +
                               std::error_code(e, std::generic_category()).message() + "\n");
                r.status = 255;
                return;
            }
            io.stdin_fd = fd;
            io.stdin_name = path;
        }
        PixelTap tap;
        io.out = &r.encoded;
        io.err = &r.messages;
        io.tap = &tap;
        io.label_text = &r.labels;
        io.cancel = cancel;
        // A run returning -1 gives 255 here, which keeps it apart from the -1 of render, meaning
        // that no result exists.
        r.status = qv::run(io) & 0xff;  // as the command's parent sees it
        drawn = r.status == 0 || r.status == qv::WARNINGS_STATUS;  // -strict: drawn, with a warning
        r.has_labels = io.nlabel > 0 && drawn && !r.labels.text.empty();  // and -label given
        // A drawn run with rows missing keeps its status but reports width 0 and no pixels.
        if (drawn && tap.complete()) {
            r.width = tap.width_;
            r.height = tap.height_;
            r.channels = tap.channels_;
            r.pixels.swap(tap.pixels_);
            // Format 0 means that no encoded bytes reached memory; the pixels are kept all the
            // same.
            r.format = r.encoded.text.empty() ? 0 : io.png ? QVDRAW_PNG : QVDRAW_JPEG;
            r.quality = io.png ? 0 : io.quality;
        }
    } catch (const std::bad_alloc&) {
        r.messages.text += "\nMemory allocation error\n";
        r.status = 255;
    } catch (const std::exception& e) {
        r.messages.text += std::string("\n The run failed: ") + e.what() + "\n";
        r.status = 255;
    }
    if (fd >= 0) ::close(fd);
    // Encoded bytes and messages stay as the run left them, so after a failure the encoded data
    // may be incomplete and the status has to be checked.
    if (!drawn) {
        r.pixels.clear();
        r.width = r.height = r.channels = 0;
    }
}

// Returns -1 only when there is no result to read or free; otherwise the value equals the result's
// status, and the caller owns *out even after a failed run.
int render(const void* scene, size_t len, const char* path, const char* const* words, int nwords,
           const int* cancel, qvdraw_result** out) {
    if (!out) return -1;
    *out = nullptr;
    qvdraw_result* r = new (std::nothrow) qvdraw_result;
    if (!r) return -1;
    try {
        render_into(*r, scene, len, path, words, nwords, cancel);
    } catch (...) {
        r->status = 255;  // not even the message could be kept
    }
    *out = r;
    return r->status;
}

// A pixel row as the image writer takes it: 16-bit components.
struct Planes {
    explicit Planes(size_t n) : r(n), g(n), b(n), a(n) {}
    std::vector<int16_t> r, g, b, a;
};

}  // namespace

extern "C" {

int qvdraw_render(const void* scene, size_t scene_len, const char* const* words, int nwords, qvdraw_result** out) {
    // render_into takes a null scene as a request to open the path, so a null scene is passed as
    // this address with length 0: an empty scene.
    static const char nothing = 0;
    return render(scene ? scene : &nothing, scene ? scene_len : 0, nullptr, words, nwords, nullptr, out);
}

int qvdraw_render_file(const char* path, const char* const* words, int nwords, qvdraw_result** out) {
    return render(nullptr, 0, path, words, nwords, nullptr, out);
}

// A scene in memory wins over the path. With both null the result carries status 255 and the
// message about opening the scene.
int qvdraw_render_cancellable(const void* scene, size_t scene_len, const char* path, const char* const* words,
                              int nwords, const int* cancel, qvdraw_result** out) {
    return render(scene, scene_len, scene ? nullptr : path, words, nwords, cancel, out);
}

int qvdraw_result_status(const qvdraw_result* r) { return r ? r->status : -1; }
int qvdraw_result_width(const qvdraw_result* r) { return r ? r->width : 0; }
int qvdraw_result_height(const qvdraw_result* r) { return r ? r->height : 0; }
int qvdraw_result_channels(const qvdraw_result* r) { return r ? r->channels : 0; }
int qvdraw_result_format(const qvdraw_result* r) { return r ? r->format : 0; }
int qvdraw_result_quality(const qvdraw_result* r) { return r ? r->quality : 0; }

// The size is width * height * channels; the pointer lasts until the result is freed.
const unsigned char* qvdraw_result_pixels(const qvdraw_result* r) {
    return r && !r->pixels.empty() ? r->pixels.data() : nullptr;
}

const unsigned char* qvdraw_result_encoded(const qvdraw_result* r, size_t* len) {
    const bool some = r && !r->encoded.text.empty();
    if (len) *len = some ? r->encoded.text.size() : 0;
    return some ? reinterpret_cast<const unsigned char*>(r->encoded.text.data()) : nullptr;
}

const char* qvdraw_result_messages(const qvdraw_result* r) { return r ? r->messages.text.c_str() : ""; }

const char* qvdraw_result_labels(const qvdraw_result* r) {
    return r && r->has_labels ? r->labels.text.c_str() : nullptr;
}

void qvdraw_result_free(qvdraw_result* r) { delete r; }

// Returns null for refused arguments and for failures alike, with *len at 0; the encoder's
// messages go to a local sink and are lost.
unsigned char* qvdraw_encode(const unsigned char* pixels, int width, int height, int channels, int png, int quality,
                             size_t* len) {
    if (len) *len = 0;
    if (!pixels || width < 1 || height < 1 || width > qv::MAXSIDE || height > qv::MAXSIDE ||
        (channels != 3 && channels != 4) || (!png && (quality < 1 || quality > 100)))
        return nullptr;
    try {
        qv::StringSink out, err;
        qv::ImageWriter w(out, err);
        char words[4][qv::ImageWriter::WORDLEN];
        // The option pass expects blank-filled words and takes two leading blanks as the end of
        // the switches. It has to run before open, which stops when no mode is set.
        std::memset(words, ' ', sizeof words);
        if (png) std::memcpy(words[0], "-png", 4);
        // The writer honours the alpha flag only for PNG, so a four-channel picture encoded as
        // JPEG loses its alpha.
        const int flags = w.option_pass(words) | (channels == 4 ? qv::WF_ALPHA : 0);
        // open hands this count to the encoder it makes, so setting it later would have no effect.
        w.set_threads(qv::helper_threads(0));
        if (w.open(width, height, flags, quality) < 0) return nullptr;
        char title[80];
        std::memset(title, ' ', sizeof title);
        w.comment(title);
        const size_t n = static_cast<size_t>(width);
        Planes row(n);
        for (int y = 0; y < height; ++y) {
            const unsigned char* p = pixels + static_cast<size_t>(y) * n * static_cast<size_t>(channels);
            for (size_t x = 0; x < n; ++x) {
                row.r[x] = p[channels * x];
                row.g[x] = p[channels * x + 1];
                row.b[x] = p[channels * x + 2];
                row.a[x] = channels == 4 ? p[4 * x + 3] : 255;
            }
            w.row(row.r.data(), row.g.data(), row.b.data(), row.a.data());
        }
        w.finish();
        // malloc(0) may return null, which would look like a failure, hence at least one byte.
        unsigned char* bytes = static_cast<unsigned char*>(std::malloc(out.text.size() ? out.text.size() : 1));
        if (!bytes) return nullptr;
        std::memcpy(bytes, out.text.data(), out.text.size());
        if (len) *len = out.text.size();
        return bytes;
    } catch (...) {
        return nullptr;  // a stop of the encoder or no memory
    }
}

void qvdraw_free(void* p) { std::free(p); }

int qvdraw_run_fds(int in_fd, int out_fd, int err_fd, const char* const* words, int nwords) {
    // Declared outside the try so that the handlers can still write to it.
    qv::FdSink err(err_fd);
    try {
        qv::BufferedFdSink out(out_fd);
        qv::RunIO io;
        io.args = word_list(words, nwords);
        io.env = process_env;
        io.stdin_fd = in_fd;
        io.out = &out;
        io.err = &err;
        return qv::run(io);
    } catch (const std::bad_alloc&) {
        err.put("\nMemory allocation error\n");
        return -1;
    } catch (...) {
        err.put("\n The run failed\n");
        return -1;
    }
}

const char* qvdraw_version(void) { return qv::QVDRAW_VERSION; }

const char* qvdraw_library_versions(void) {
    try {
        // Built on the first successful call and kept; if building throws, the next call tries
        // again. The caller must not free the text.
        static const std::string text = qv::library_versions();
        return text.c_str();
    } catch (...) {
        return "";
    }
}

}  // extern "C"
