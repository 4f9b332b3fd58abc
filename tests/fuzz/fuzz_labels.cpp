// Fuzz target: the label writer's records.  The input is an object stream
// of font and label lines; each record kind is chosen by the input's own
// first bytes, the label file is a string.  Run with
// scripts/fuzz.sh SECONDS fuzz_labels.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "driver/run_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static qv::StringSink out, err;
    static std::unique_ptr<qv::RunState> st(new qv::RunState(out, err, nullptr));
    if (size < 2) return 0;
    qv::RunState& s = *st;
    s.matrices.tmat = qv::Mat4::identity();
    s.matrices.xcent = 64;
    s.matrices.ycent = 32;
    s.matrices.scale = 64;
    s.matrices.eyepos = (data[0] & 1) ? 5.0f : 0.0f;
    s.limits.isolation = (data[0] >> 1) % 3;
    s.limits.backclip = -65;
    s.options.yflip = (data[0] >> 3) & 1;
    s.labels.ialign = 0;
    s.labels.fontsize = 10;
    s.labels.psscale = 64;
    auto sink = std::make_unique<qv::StringSink>();
    s.labels.sink = std::move(sink);
    unsigned kinds = data[1];
    std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    qv::InputFile f;
    f.attach_memory(text.data(), text.size(), "fuzz");
    const float rgb[3] = {0.5f, 0.5f, 0.5f};
    try {
        for (int k = 0; k < 8 && f.peek() != qv::InputFile::END; ++k) {
            if ((kinds >> k) & 1)
                s.labels.font_record(s, f);
            else
                s.labels.label_record(s, f, (kinds >> 7) & 1, rgb);
        }
    } catch (const qv::Stop&) {
    }
    s.labels.sink.reset();
    err.text.clear();
    return 0;
}
