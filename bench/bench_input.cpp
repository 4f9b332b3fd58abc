// Reading speed of the object stream: builds a scene of MAXOBJ sphere
// records in memory (free format, then fixed format, then with shadows),
// runs the header, the object input and the end of input on it, and prints
// records per second and the peak memory of the process.  Takes no words
// but --help.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "driver/run.h"
#include "driver/run_state.h"

using namespace qv;

namespace {

std::string header(bool shadow, const char* fmt2) {
    std::string h = "bench\n64 64\n16 16\n1\n0 0 0\n";
    h += shadow ? "T\n" : "F\n";
    h += "25\n0.25\n0.25\n0.25\n0\n1 1 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 100\n3\n*\n";
    h += fmt2;
    h += "\n*\n";
    return h;
}

// Spheres on a jittered lattice about 95 units across, as a molecule's atoms.
std::string spheres(int n, bool fixed) {
    std::string s;
    s.reserve(static_cast<size_t>(n) * 60);
    unsigned seed = 12345;
    auto rnd = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return static_cast<float>((seed >> 8) & 0xffff) / 65536.0f;
    };
    char line[128];
    for (int k = 0; k < n; ++k) {
        float x = rnd() * 95 - 47.5f, y = rnd() * 95 - 47.5f, z = rnd() * 95 - 47.5f;
        float r = 0.8f + rnd(), c = rnd();
        if (fixed)
            std::snprintf(line, sizeof line, "2\n%8.3f%8.3f%8.3f%8.3f%8.3f%8.3f%8.3f\n", x, y, z, r, c, 0.5f, 1 - c);
        else
            std::snprintf(line, sizeof line, "2\n%.3f %.3f %.3f %.3f %.3f 0.5 %.3f\n", x, y, z, r, c, 1 - c);
        s += line;
    }
    return s;
}

void run(const char* what, const std::string& scene, int records) {
    StringSink out, err;
    std::unique_ptr<RunState> st(new RunState(out, err, nullptr));
    st->input.stack.files[0].attach_memory(scene.data(), scene.size(), "(bench)");
    options_phase(*st, {});
    header_phase(*st);
    const auto t0 = std::chrono::steady_clock::now();
    input_phase(*st);
    const auto t1 = std::chrono::steady_clock::now();
    end_phase(*st);
    const auto t2 = std::chrono::steady_clock::now();
    const double in = std::chrono::duration<double>(t1 - t0).count();
    const double eoi = std::chrono::duration<double>(t2 - t1).count();
    std::printf("%-24s %7d records, %7d stored: %6.3f s input (%5.2f M records/s, %5.1f MB/s), %6.4f s end of input\n",
                what, records, st->store.nobj, in, records / in / 1e6, scene.size() / in / 1e6, eoi);
}

}  // namespace

int main(int argc, char** argv) {
    static const char usage[] = "usage: bench_input   (records per second of the object input; no arguments)\n";
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc > 1) {
        std::fprintf(stderr, "bench_input: unexpected word \"%s\"\n%s", argv[1], usage);
        return 2;
    }
    const int n = MAXOBJ;
    const std::string freefmt = spheres(n, false), fixedfmt = spheres(n, true);
    run("free format", header(false, "*") + freefmt, n);
    run("fixed format (7F8.3)", header(false, "(7F8.3)") + fixedfmt, n);
    run("free format, shadows", header(true, "*") + freefmt, n);
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    std::printf("peak memory (ru_maxrss): %.1f MB\n", ru.ru_maxrss / 1024.0);
    return 0;
}
