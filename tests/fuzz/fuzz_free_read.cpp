// Fuzz target: the free-format reader on arbitrary text, into every kind
// of target, from a text and from a file; and reals read from a file one
// by one against the same read with the lines converted ahead, which must
// agree to the bit.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/field_reading.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the targets, the rest is the text.
    unsigned sel = data[0];
    const char* text = reinterpret_cast<const char*>(data + 1);
    size_t n = size - 1;
    float r[4] = {};
    int32_t i = 0;
    int16_t s = 0;
    bool l = false;
    char t[16];
    FreeTarget all[8] = {FreeTarget::r(r[0]), FreeTarget::i(i),     FreeTarget::r(r[1]), FreeTarget::l(l),
                         FreeTarget::t(t, 16), FreeTarget::i16(s), FreeTarget::r(r[2]), FreeTarget::r(r[3])};
    int count = 1 + static_cast<int>(sel % 8);
    FreeTarget chosen[8];
    for (int k = 0; k < count; ++k) chosen[k] = all[(k + (sel >> 3)) % 8];
    free_read_text(text, n, chosen, count);
    InputFile f;
    f.attach_memory(text, n, "fuzz");
    for (int rep = 0; rep < 4; ++rep)
        if (free_read(f, chosen, count).status == ReadStatus::end) break;
    char line[80];
    line_read(f, line, 80);

    InputFile one, ahead;
    one.attach_memory(text, n, "fuzz");
    ahead.attach_memory(text, n, "fuzz");
    ahead.set_converting(true);
    const int reals = 1 + static_cast<int>(sel % 4);
    for (int rep = 0; rep < 4; ++rep) {
        float a[4], b[4];
        std::memset(a, 0, sizeof a);
        std::memset(b, 0, sizeof b);
        FreeTarget ta[4], tb[4];
        for (int k = 0; k < reals; ++k) {
            ta[k] = FreeTarget::r(a[k]);
            tb[k] = FreeTarget::r(b[k]);
        }
        const ReadResult ra = free_read(one, ta, reals), rb = free_read(ahead, tb, reals);
        if (ra.status != rb.status || std::memcmp(a, b, sizeof a) != 0 || one.line_number() != ahead.line_number())
            __builtin_trap();
        if (!ra.ok()) break;
    }
    return 0;
}
