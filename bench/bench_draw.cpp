// Benchmark of a whole run on a molecule-like scene: 100 000 atoms as
// spheres and 109 999 bonds as flat-ended cylinders in a globular cluster
// about 95 units across, shadows on, 64 x 64 tiles of 16 x 16 pixels in
// scheme 4 (drawn 1536 x 1536, output 1024 x 1024).  Prints the wall time
// of each phase, the pixel loop on 1, 2, 4, 8 threads and every core
// (with the time a drawn pixel costs; the input's a record),
// the JPEG and PNG encoding, and the peak memory; with --scene, the phase
// times of a run on a scene file instead.  Writes the picture (and the
// built scene) only where asked.  Usage: see USAGE below.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/worker_pool.h"
#include "draw/pixel_loop.h"
#include "driver/run.h"
#include "output/image_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

struct Atom {
    float x, y, z, r, c[3];
};
struct Bond {
    int a, b;
};

// A chain folded into a ball: a random walk of 1.5-unit steps that turns
// back inward at the surface, with cross-links between near neighbours.
void molecule(std::vector<Atom>& atoms, std::vector<Bond>& bonds) {
    std::mt19937 rng(12345);
    std::normal_distribution<float> g(0, 1);
    std::uniform_real_distribution<float> u(0, 1);
    const float R = 47.5f, step = 1.5f;
    const float colours[4][3] = {{0.5f, 0.5f, 0.5f}, {0.2f, 0.3f, 1.0f}, {1.0f, 0.15f, 0.1f}, {1.0f, 0.85f, 0.2f}};
    const float radii[4] = {0.7f, 0.65f, 0.6f, 0.9f};
    float p[3] = {0, 0, 0};
    float dir[3] = {1, 0, 0};
    for (int i = 0; i < 100000; ++i) {
        int e = u(rng) < 0.6f ? 0 : u(rng) < 0.5f ? 1 : u(rng) < 0.9f ? 2 : 3;
        atoms.push_back({p[0], p[1], p[2], radii[e], {colours[e][0], colours[e][1], colours[e][2]}});
        // Persistent direction with noise; inward when outside the ball.
        for (float& d : dir) d += 0.9f * g(rng);
        const float dist = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        if (dist > R * (0.9f + 0.1f * u(rng)))
            for (int k = 0; k < 3; ++k) dir[k] -= 1.5f * p[k] / dist;
        const float l = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
        for (int k = 0; k < 3; ++k) {
            dir[k] /= l;
            p[k] += step * dir[k];
        }
        if (i > 0) bonds.push_back({i - 1, i});
    }
    // Cross-links stop at the last atom that has a partner three further on.
    for (int i = 0; bonds.size() < 110000 && i + 3 < 100000; i += 10) bonds.push_back({i, i + 3});
}

std::string scene_text(const std::vector<Atom>& atoms, const std::vector<Bond>& bonds) {
    std::string s =
        "molecule benchmark\n64 64\n16 16\n4\n0 0 0\nT\n25\n0.15\n0.3\n0.3\n0\n1 1 1\n"
        "1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 100\n3\n*\n*\n*\n";
    char line[200];
    for (const Atom& a : atoms) {
        std::snprintf(line, sizeof line, "2\n%.3f %.3f %.3f %.2f %.2f %.2f %.2f\n", a.x, a.y, a.z, a.r, a.c[0], a.c[1],
                      a.c[2]);
        s += line;
    }
    for (const Bond& b : bonds) {
        const Atom &p = atoms[static_cast<size_t>(b.a)], &q = atoms[static_cast<size_t>(b.b)];
        std::snprintf(line, sizeof line, "5\n%.3f %.3f %.3f 0.2 %.3f %.3f %.3f 0.2 0.8 0.8 0.8\n", p.x, p.y, p.z, q.x,
                      q.y, q.z);
        s += line;
    }
    return s;
}

// Keeps every output row for the separate encoding measurement.
struct Rows : qv::RowTap {
    std::vector<std::vector<int16_t>> r, g, b;
    void row(const unsigned char* rgb, const int16_t*, int w) override {
        r.emplace_back(static_cast<size_t>(w));
        g.emplace_back(static_cast<size_t>(w));
        b.emplace_back(static_cast<size_t>(w));
        for (int x = 0; x < w; ++x) {
            r.back()[static_cast<size_t>(x)] = rgb[3 * x];
            g.back()[static_cast<size_t>(x)] = rgb[3 * x + 1];
            b.back()[static_cast<size_t>(x)] = rgb[3 * x + 2];
        }
    }
};

const char* const USAGE =
    "usage: bench_draw [--threads N] [--out picture.jpg] [picture.jpg [scene.qvn]]\n"
    "         the built 100 000-atom scene; scene.qvn: write that scene there\n"
    "       bench_draw --scene FILE [--threads N] [--size WxH] [--repeat N] [--out picture.jpg]\n"
    "         phase times of a run on the scene in FILE\n";

struct Args {
    const char* out = nullptr;    // the picture, when given
    const char* built = nullptr;  // where to write the built scene
    const char* scene = nullptr;  // the scene to read instead
    const char* size = nullptr;   // -size for the run
    int threads = 0;              // -threads for the run, 0 = every core
    int repeat = 3;               // passes of the pixel loop alone (--scene)
};

bool count_word(const char* w, int& v) {
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(w, &end, 10);
    if (errno != 0 || end == w || *end != '\0' || n < 1 || n > 100000) return false;
    v = static_cast<int>(n);
    return true;
}

// 0 when the words are good, 1 for --help, 2 (after the usage on standard
// error) for a word that is not one of ours.  No path or value begins with
// "-", so a mistyped switch never becomes the name of an output file.
int parse_args(int argc, char** argv, Args& a) {
    int positional = 0;
    bool scene_only = false;
    for (int k = 1; k < argc; ++k) {
        const char* w = argv[k];
        const bool has_value = k + 1 < argc && argv[k + 1][0] != '-';
        bool ok = true;
        if (std::strcmp(w, "--help") == 0 || std::strcmp(w, "-h") == 0) {
            std::fputs(USAGE, stdout);
            return 1;
        } else if (std::strcmp(w, "--scene") == 0 && has_value) {
            a.scene = argv[++k];
        } else if (std::strcmp(w, "--out") == 0 && has_value) {
            a.out = argv[++k];
        } else if (std::strcmp(w, "--size") == 0 && has_value) {
            a.size = argv[++k];
            scene_only = true;
        } else if (std::strcmp(w, "--threads") == 0 && has_value) {
            ok = count_word(argv[++k], a.threads);
        } else if (std::strcmp(w, "--repeat") == 0 && has_value) {
            ok = count_word(argv[++k], a.repeat);
            scene_only = true;
        } else if (w[0] == '-') {
            ok = false;
        } else if (positional == 0) {
            a.out = w;
            ++positional;
        } else if (positional == 1) {
            a.built = w;
            ++positional;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "bench_draw: unexpected word \"%s\"\n%s", w, USAGE);
            return 2;
        }
    }
    if ((a.scene && a.built) || (!a.scene && scene_only)) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    return 0;
}

// Counts the bytes of the picture and, when given a file, writes them there.
struct FileSink : qv::Sink {
    FILE* f = nullptr;
    size_t bytes = 0;
    void write(const char* data, size_t n) override {
        bytes += n;
        if (f) std::fwrite(data, 1, n, f);
    }
};

double peak_mb() {
    rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

std::string last_line(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text.substr(text.rfind('\n') + 1);  // npos + 1 is 0: the whole text
}

// A run on a scene file, phase by phase, then the pixel loop alone and the
// encoding alone on the same tiles.
int scene_bench(const Args& a) {
    const int fd = open(a.scene, O_RDONLY);
    struct stat sb;
    if (fd < 0 || fstat(fd, &sb) != 0) {
        std::fprintf(stderr, "bench_draw: cannot read %s: %s\n", a.scene, std::strerror(errno));
        return 1;
    }
    FileSink out;
    if (a.out && !(out.f = std::fopen(a.out, "wb"))) {
        std::fprintf(stderr, "bench_draw: cannot write %s: %s\n", a.out, std::strerror(errno));
        return 1;
    }
    qv::StringSink err;
    auto st = std::make_unique<qv::RunState>(out, err, [](const char*) -> const char* { return nullptr; });
    if (!st->ok()) {
        std::fprintf(stderr, "bench_draw: the run's memory cannot be had\n");
        return 1;
    }
    st->input.stack.files[0].attach_fd(fd, "(unnamed)");
    std::vector<std::string> words;
    if (a.threads > 0) words = {"-threads", std::to_string(a.threads)};
    if (a.size) words.insert(words.end(), {"-size", a.size});
    Clock::time_point t[6];
    try {
        qv::options_phase(*st, words);
        qv::header_phase(*st);
        t[0] = Clock::now();
        qv::input_phase(*st);
        t[1] = Clock::now();
        qv::end_phase(*st);
        t[2] = Clock::now();
        qv::binning_phase(*st);
        t[3] = Clock::now();
        qv::drawing_phase(*st);
        t[4] = Clock::now();
        qv::finish_run(*st);
        t[5] = Clock::now();
    } catch (const qv::Stop& s) {
        std::fprintf(stderr, "run stopped with status %d: %s\n", s.status, last_line(err.text).c_str());
        return 1;
    }
    close(fd);
    if (out.f) std::fclose(out.f);
    const double peak = peak_mb();

    const qv::Raster& r = st->raster;
    const int nthreads = static_cast<int>(std::min<int64_t>(st->threads.drawing, static_cast<int64_t>(r.ntx) * r.nty));
    qv::DrawWorkspace ws;
    if (!ws.make(nthreads, r)) return 1;
    double loop = 1e30;
    for (int rep = 0; rep < a.repeat; ++rep) {
        auto t0 = Clock::now();
        qv::DrawState ds;
        qv::draw_all(*st, ws, ds, [](const int16_t*, const int16_t*, const int16_t*, const int16_t*) {});
        loop = std::min(loop, seconds(t0, Clock::now()));
    }

    // The encoder fed the same rows once more, timed around its own calls.
    FileSink jout;
    qv::StringSink jerr;
    qv::ImageWriter w(jout, jerr);
    char none[4][qv::ImageWriter::WORDLEN];
    std::memset(none, ' ', sizeof none);
    w.option_pass(none);
    w.set_threads(st->threads.helpers);
    auto t0 = Clock::now();
    w.open(st->raster.outwid, st->raster.outhgt, 0, st->options.jpegqual);
    w.comment(st->header.title);
    double jpeg = seconds(t0, Clock::now());
    {
        qv::DrawState ds;
        qv::draw_all(*st, ws, ds, [&](const int16_t* r, const int16_t* g, const int16_t* b, const int16_t* al) {
            auto t1 = Clock::now();
            w.row(r, g, b, al);
            jpeg += seconds(t1, Clock::now());
        });
    }
    t0 = Clock::now();
    w.finish();
    const double finish = seconds(t0, Clock::now());
    jpeg += finish;

    const double t_input = seconds(t[0], t[1]);
    std::printf("scene       %s: %lld bytes, %d objects stored\n", a.scene, static_cast<long long>(sb.st_size),
                st->store.nobj);
    std::printf("image       %d x %d drawn, %d x %d output, %zu JPEG bytes, %d thread%s\n", r.ntx * r.npx,
                r.nty * r.npy, st->raster.outwid, st->raster.outhgt, out.bytes, nthreads, nthreads == 1 ? "" : "s");
    const double pixels = static_cast<double>(r.ntx * r.npx) * (r.nty * r.npy);
    std::printf("input       %8.3f s (%.2f M objects/s, %.1f MB/s, %.0f ns a record)\n", t_input,
                st->store.nobj / t_input / 1e6, static_cast<double>(sb.st_size) / t_input / 1e6,
                t_input / std::max(st->store.nobj, 1) * 1e9);
    std::printf("end of input%8.3f s\n", seconds(t[1], t[2]));
    std::printf("binning     %8.3f s\n", seconds(t[2], t[3]));
    std::printf("run         %8.3f s (pixel loop and JPEG as in a whole run)\n", seconds(t[3], t[5]));
    std::printf("pixel loop  %8.3f s (drawing alone, least of %d; %.0f ns a drawn pixel)\n", loop, a.repeat,
                loop / pixels * 1e9);
    std::printf("JPEG        %8.3f s (encoding alone, %zu bytes; %.3f s of it after the last row)\n", jpeg, jout.bytes,
                finish);
    std::printf("whole run   %8.3f s (input to the last JPEG byte)\n", seconds(t[0], t[5]));
    std::printf("peak memory %8.1f MB (at the end of the run)\n", peak);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Args args;
    if (const int bad = parse_args(argc, argv, args)) return bad == 1 ? 0 : 2;
    if (args.scene) return scene_bench(args);
    std::vector<Atom> atoms;
    std::vector<Bond> bonds;
    molecule(atoms, bonds);
    const std::string text = scene_text(atoms, bonds);
    const char* out_path = args.out;
    if (args.built) {
        // The scene itself, to run the program on it from the shell.
        FILE* f = std::fopen(args.built, "wb");
        if (f) {
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
    }

    qv::StringSink out, err;
    auto st = std::make_unique<qv::RunState>(out, err, [](const char*) -> const char* { return nullptr; });
    Rows rows;
    st->writer.set_tap(&rows);
    st->input.stack.files[0].attach_memory(text.data(), text.size(), "(unnamed)");
    double t_input = 0, t_bin = 0, t_loop = 0, t_jpeg = 0;
    try {
        std::vector<std::string> words;
        if (args.threads > 0) words = {"-threads", std::to_string(args.threads)};
        qv::options_phase(*st, words);
        qv::header_phase(*st);
        auto t0 = Clock::now();
        qv::input_phase(*st);
        qv::end_phase(*st);
        auto t1 = Clock::now();
        qv::binning_phase(*st);
        auto t2 = Clock::now();
        qv::drawing_phase(*st);
        qv::finish_run(*st);
        auto t3 = Clock::now();
        t_input = seconds(t0, t1);
        t_bin = seconds(t1, t2);
        t_loop = seconds(t2, t3);
    } catch (const qv::Stop& s) {
        std::fprintf(stderr, "run stopped with status %d\n%s", s.status, err.text.c_str());
        return 1;
    }

    // The pixel loop alone (no encoding) on 1, 2, 4, 8 threads and every core.
    std::vector<int> counts = {1, 2, 4, 8};
    const int all = qv::drawing_threads(0);
    if (all != 8) counts.push_back(all);
    std::vector<std::pair<int, double>> loops;
    for (int n : counts) {
        qv::DrawWorkspace ws;
        if (!ws.make(n, st->raster)) return 1;
        double best = 1e9;  // the least of five, against a busy machine
        for (int rep = 0; rep < 5; ++rep) {
            auto t0 = Clock::now();
            qv::DrawState ds;
            qv::draw_all(*st, ws, ds, [](const int16_t*, const int16_t*, const int16_t*, const int16_t*) {});
            best = std::min(best, seconds(t0, Clock::now()));
        }
        loops.emplace_back(n, best);
    }

    // The encoding alone, on the same rows, as JPEG and as PNG.
    auto encode = [&](bool png) {
        qv::StringSink o2, e2;
        qv::ImageWriter w(o2, e2);
        char words[4][qv::ImageWriter::WORDLEN];
        std::memset(words, ' ', sizeof words);
        if (png) std::memcpy(words[0], "-png", 4);
        w.option_pass(words);
        char title[80];
        std::memset(title, ' ', sizeof title);
        auto t0 = Clock::now();
        w.open(static_cast<int16_t>(rows.r[0].size()), static_cast<int16_t>(rows.r.size()), 0, 95);
        w.comment(title);
        for (size_t y = 0; y < rows.r.size(); ++y) w.row(rows.r[y].data(), rows.g[y].data(), rows.b[y].data(), nullptr);
        w.finish();
        return std::make_pair(seconds(t0, Clock::now()), o2.text.size());
    };
    auto jpeg = encode(false);
    auto png = encode(true);
    t_jpeg = jpeg.first;
    if (out_path) {
        FILE* f = std::fopen(out_path, "wb");
        if (f) {
            std::fwrite(out.text.data(), 1, out.text.size(), f);
            std::fclose(f);
        }
    }

    rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    float lo = 1e9f, hi = -1e9f;
    for (const Atom& a : atoms) {
        lo = std::min(lo, a.x);
        hi = std::max(hi, a.x);
    }
    std::printf("cluster %.1f units across in x\n", hi - lo);
    std::printf("scene: %zu atoms, %zu bonds, %d objects, %zu bytes of scene text\n", atoms.size(), bonds.size(),
                st->store.nobj, text.size());
    std::printf("lists: knttot %ld, mnttot %ld; image %d x %d drawn, %d x %d output, %zu JPEG bytes\n", static_cast<long>(st->bins.knttot),
                static_cast<long>(st->bins.mnttot), st->raster.ntx * st->raster.npx, st->raster.nty * st->raster.npy, st->raster.outwid,
                st->raster.outhgt, out.text.size());
    std::printf("input       %8.3f s (with the end of input; %.0f ns a record)\n", t_input,
                t_input / std::max(st->store.nobj, 1) * 1e9);
    std::printf("binning     %8.3f s\n", t_bin);
    if (args.threads > 0)
        std::printf("run         %8.3f s (pixel loop and JPEG, %d thread%s)\n", t_loop, args.threads,
                    args.threads == 1 ? "" : "s");
    else
        std::printf("run         %8.3f s (pixel loop and JPEG, threads as by default)\n", t_loop);
    const double pixels = static_cast<double>(st->raster.ntx * st->raster.npx) * (st->raster.nty * st->raster.npy);
    for (const auto& l : loops)
        std::printf("pixel loop  %8.3f s on %2d thread%s, speed-up %.2f, %.0f ns a drawn pixel\n", l.second, l.first,
                    l.first == 1 ? " " : "s", loops[0].second / l.second, l.second / pixels * 1e9);
    std::printf("JPEG        %8.3f s, %zu bytes\n", t_jpeg, jpeg.second);
    std::printf("PNG         %8.3f s, %zu bytes (%.2f x the JPEG's time)\n", png.first, png.second, png.first / t_jpeg);
    std::printf("whole run   %8.3f s (input, binning, pixel loop and JPEG)\n", t_input + t_bin + t_loop);
    std::printf("peak memory %8.1f MB\n", static_cast<double>(ru.ru_maxrss) / 1024.0);
    return 0;
}
