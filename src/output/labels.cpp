// The PostScript label writer.
#include "output/labels.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "driver/run_state.h"

namespace qv {

void lopen(RunState& st, const char* name64) {
    LabelWriter& lw = st.labels;
    int n = 1;
    while (n < 64 && name64[n] != ' ') ++n;
    lw.name.assign(name64, static_cast<size_t>(n));
    lw.fd = ::open(lw.name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (lw.fd < 0) {
        fixed_line(st.err, ">>> Cannot open " + std::string(name64, 64) + " for writing labels");
        stop_run(-1);
    }
    lw.sink = std::make_unique<BufferedFdSink>(lw.fd);
    FreeLine(st.err).text("Writing PostScript labels to file ").text(lw.name).text(" with scale").real(st.options.fontscale);
}

void lsetup(RunState& st, float scale, float bkgnd[3], const char* title80) {
    (void)st, (void)scale, (void)bkgnd, (void)title80;
}

void linp(RunState& st, InputFile& f, int kind, bool use_material, const float rgb[3]) {
    (void)st, (void)f, (void)kind, (void)use_material, (void)rgb;
}

void lclose(RunState& st, int nlabel) { (void)st, (void)nlabel; }

}  // namespace qv
