// The line reader and the free-format (list-directed) reader.  Values are
// scanned character by character from the source, so a value or a line of
// any length is read without a buffer of its size.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/decompress.h"
#include "core/diagnostics.h"
#include "core/field_reading.h"
#include "core/parallel.h"

namespace qv {

namespace {

constexpr int END = InputFile::END;
constexpr int MAXSIG = 40;             // significant digits kept
constexpr long MAXEXP = 99999999;      // largest exponent magnitude accepted

struct TextSource {
    const unsigned char* p;
    const unsigned char* end;
    int get() { return p < end ? *p++ : END; }
    int peek() { return p < end ? *p : END; }
    void skip_line() {
        while (p < end && *p != '\n') ++p;
        if (p < end) ++p;
    }
};

inline bool is_sep(int c) { return c == ' ' || c == '\t' || c == '\n' || c == ',' || c == '/' || c == END; }
inline bool is_digit(int c) { return c >= '0' && c <= '9'; }

// A scanned decimal number: significant digits, their decimal exponent.
struct Decimal {
    char dig[MAXSIG];
    int nd = 0;
    long exp10 = 0;
    bool neg = false;
    bool any_digit = false;
    void add_digit(int c, bool after_point) {
        any_digit = true;
        if (nd == 0 && c == '0') {
            if (after_point) --exp10;
            return;
        }
        if (nd < MAXSIG) {
            dig[nd++] = static_cast<char>(c);
            if (after_point) --exp10;
        } else if (!after_point) {
            ++exp10;  // dropped digit before the point
        }
    }
};

const char* const F_REPEAT = "bad repetition count";
const char* const F_INT = "invalid integer";
const char* const F_EXP = "exponent field";
const char* const F_NUM = "invalid number";
const char* const F_LIST = "incomprehensible list input";

// Result of scanning one value item.
struct Item {
    const char* fault = nullptr;
    long repeat = 1;
    bool null = false;  // "r*" with no value
};

template <class Src>
const char* scan_exponent_digits(Src& s, long& e) {
    bool neg = false;
    int c = s.peek();
    if (c == '+' || c == '-') {
        neg = c == '-';
        s.get();
        c = s.peek();
    }
    if (!is_digit(c)) return F_EXP;
    long v = 0;
    bool big = false;
    while (is_digit(c = s.peek())) {
        s.get();
        if (!big) {
            v = v * 10 + (c - '0');
            if (v > MAXEXP) big = true;
        }
    }
    if (big) return F_EXP;
    e = neg ? -v : v;
    return nullptr;
}

// Skips to the end of the current item after a fault, so that a caller
// that carries on starts at a separator.
template <class Src>
void skip_item(Src& s) {
    while (!is_sep(s.peek())) s.get();
}

// Leading digits and a '*': a repetition count.  Returns true when the item
// began with one (count in it.repeat); otherwise the digits already read
// belong to the value and are handed back through lead.
template <class Src>
bool scan_repeat(Src& s, Item& it, Decimal& lead, bool& had_lead) {
    had_lead = false;
    if (!is_digit(s.peek())) return false;
    long r = 0;
    bool big = false;
    int c;
    while (is_digit(c = s.peek())) {
        s.get();
        lead.add_digit(c, false);
        if (!big) {
            r = r * 10 + (c - '0');
            if (r > 2147483647L) big = true;
        }
    }
    had_lead = true;
    if (s.peek() != '*') return false;
    s.get();
    if (big || r <= 0) {
        it.fault = F_REPEAT;
        return true;
    }
    it.repeat = r;
    lead = Decimal();
    had_lead = false;
    if (is_sep(s.peek())) it.null = true;
    return true;
}

template <class Src>
Item scan_real(Src& s, float& out) {
    Item it;
    Decimal d;
    bool had_lead;
    scan_repeat(s, it, d, had_lead);
    if (it.fault || it.null) return it;
    int c = s.peek();
    if (!had_lead && (c == '+' || c == '-')) {
        d.neg = c == '-';
        s.get();
    }
    bool point = false;
    for (;;) {
        c = s.peek();
        if (is_digit(c)) {
            s.get();
            d.add_digit(c, point);
        } else if (c == '.' && !point) {
            s.get();
            point = true;
        } else {
            break;
        }
    }
    long e = 0;
    c = s.peek();
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
        s.get();
        if (!d.any_digit) it.fault = F_NUM;
        else it.fault = scan_exponent_digits(s, e);
    } else if ((c == '+' || c == '-') && d.any_digit) {
        it.fault = scan_exponent_digits(s, e);
    } else if (c == '*') {
        it.fault = F_REPEAT;
    }
    if (!it.fault && (!d.any_digit || !is_sep(s.peek()))) it.fault = F_NUM;
    if (it.fault) {
        skip_item(s);
        return it;
    }
    out = decimal_to_float(d.dig, d.nd, d.exp10 + e, d.neg);
    return it;
}

template <class Src>
Item scan_integer(Src& s, long lo, long hi, long& out) {
    Item it;
    Decimal unused;
    bool had_lead;
    // Digits read as a possible repetition count are the value's digits.
    long v = 0;
    bool big = false;
    bool neg = false;
    bool any = false;
    if (is_digit(s.peek())) {
        scan_repeat(s, it, unused, had_lead);
        if (it.fault || it.null) return it;
        if (had_lead) {
            // Re-derive the value from the kept digits (a count never drops).
            any = true;
            for (int k = 0; k < unused.nd && !big; ++k) {
                v = v * 10 + (unused.dig[k] - '0');
                if (v > 4294967296L) big = true;
            }
            if (unused.exp10 > 0) big = true;  // more digits than are kept
        }
    }
    int c = s.peek();
    if (!any && (c == '+' || c == '-')) {
        neg = c == '-';
        s.get();
    }
    while (is_digit(c = s.peek())) {
        s.get();
        any = true;
        if (!big) {
            v = v * 10 + (c - '0');
            if (v > 4294967296L) big = true;
        }
    }
    c = s.peek();
    if (c == '.' || c == 'E' || c == 'e' || c == 'D' || c == 'd' || ((c == '+' || c == '-') && any)) {
        it.fault = F_INT;
    } else if (c == '*') {
        it.fault = F_REPEAT;
    } else if (!any || !is_sep(c)) {
        it.fault = F_NUM;
    }
    if (!it.fault) {
        long val = neg ? -v : v;
        if (big || val < lo || val > hi) it.fault = F_INT;
        else out = val;
    }
    if (it.fault) skip_item(s);
    return it;
}

template <class Src>
Item scan_logical(Src& s, bool& out) {
    Item it;
    Decimal unused;
    bool had_lead;
    if (is_digit(s.peek())) {
        scan_repeat(s, it, unused, had_lead);
        if (it.fault || it.null) return it;
        if (had_lead) {
            it.fault = F_LIST;
            skip_item(s);
            return it;
        }
    }
    if (s.peek() == '.') s.get();
    int c = s.peek();
    if (c == 'T' || c == 't') out = true;
    else if (c == 'F' || c == 'f') out = false;
    else it.fault = F_LIST;
    skip_item(s);
    return it;
}

template <class Src>
Item scan_text(Src& s, char* buf, int len) {
    Item it;
    int n = 0;
    int c = s.peek();
    if (c == '\'' || c == '"') {
        int q = c;
        s.get();
        for (;;) {
            c = s.get();
            if (c == END || c == '\n') break;
            if (c == q) {
                if (s.peek() == q) s.get();
                else break;
            }
            if (n < len) buf[n++] = static_cast<char>(c);
        }
    } else {
        while (!is_sep(c = s.peek())) {
            s.get();
            if (n < len) buf[n++] = static_cast<char>(c);
        }
    }
    for (int k = n; k < len; ++k) buf[k] = ' ';
    return it;
}

// One scanned value of any kind (a text value is scanned into its target).
union ItemValue {
    float f;
    long l;
    bool b;
};

// One value item for the target tg.
template <class Src>
inline Item scan_item(Src& s, FreeTarget& tg, ItemValue& v) {
    Item it;
    switch (tg.kind) {
        case FreeTarget::Kind::real: it = scan_real(s, v.f); break;
        case FreeTarget::Kind::integer: it = scan_integer(s, -2147483648L, 2147483647L, v.l); break;
        case FreeTarget::Kind::integer16: it = scan_integer(s, -32768, 32767, v.l); break;
        case FreeTarget::Kind::logical: it = scan_logical(s, v.b); break;
        case FreeTarget::Kind::text: it = scan_text(s, static_cast<char*>(tg.ptr), tg.len); break;
    }
    return it;
}

// The item scanned for t[i] stored into it and its repeats after it, up to
// t[n - 1]; i moves past them.
inline void store_item(FreeTarget* t, int& i, int n, const Item& it, const ItemValue& v) {
    const FreeTarget& tg = t[i];
    for (long r = 0; r < it.repeat && i < n; ++r, ++i) {
        if (it.null) continue;
        FreeTarget& dst = t[i];
        if (dst.kind != tg.kind) continue;  // a repeated value only fills its own kind
        switch (dst.kind) {
            case FreeTarget::Kind::real: *static_cast<float*>(dst.ptr) = v.f; break;
            case FreeTarget::Kind::integer: *static_cast<int32_t*>(dst.ptr) = static_cast<int32_t>(v.l); break;
            case FreeTarget::Kind::integer16: *static_cast<int16_t*>(dst.ptr) = static_cast<int16_t>(v.l); break;
            case FreeTarget::Kind::logical: *static_cast<bool*>(dst.ptr) = v.b; break;
            case FreeTarget::Kind::text:
                if (&dst != &tg) std::memcpy(dst.ptr, tg.ptr, static_cast<size_t>(std::min(dst.len, tg.len)));
                break;
        }
    }
}

template <class Src>
ReadResult scan(Src& s, FreeTarget* t, int n) {
    ReadResult res;
    int i = 0;
    bool after_value = false;
    if (n <= 0) {
        s.skip_line();
        return res;
    }
    for (;;) {
        int c = s.peek();
        while (c == ' ' || c == '\t' || c == '\n') {
            s.get();
            c = s.peek();
        }
        if (c == END) {
            res.status = ReadStatus::end;
            res.partial = i > 0;
            return res;
        }
        if (c == ',') {
            s.get();
            if (after_value) {
                after_value = false;
                continue;
            }
            if (++i >= n) break;  // a null value
            continue;
        }
        if (c == '/') {
            s.get();
            s.skip_line();
            return res;
        }
        ItemValue v;
        const Item it = scan_item(s, t[i], v);
        if (it.fault) {
            res.status = ReadStatus::error;
            res.fault = it.fault;
            return res;
        }
        after_value = true;
        store_item(t, i, n, it, v);
        if (i >= n) break;
    }
    // The rest of the line after the last value is discarded; a value that
    // ended the line has nothing left to discard.
    int c = s.peek();
    if (c == '\n') s.get();
    else if (c != END) s.skip_line();
    return res;
}

// The common item "-123.456": a sign, at most seven significant digits and
// a point, no exponent.  Converted with the very steps of the reader
// (decimal_to_float's exact case); false for any other item.
bool simple_real(const unsigned char* p, const unsigned char* e, float& out, bool& integer, long& ival) {
    bool neg = false;
    if (p < e && (*p == '+' || *p == '-')) {
        neg = *p == '-';
        ++p;
    }
    long m = 0;
    int nd = 0, exp10 = 0;
    bool point = false, any = false;
    for (; p < e; ++p) {
        const unsigned char c = *p;
        if (is_digit(c)) {
            any = true;
            if (nd == 0 && c == '0') {
                if (point) --exp10;
                continue;
            }
            if (++nd > 7) return false;
            m = m * 10 + (c - '0');
            if (point) --exp10;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    if (!any || exp10 < -10) return false;
    integer = !point;
    ival = neg ? -m : m;
    if (nd == 0) {
        out = neg ? -0.0f : 0.0f;
        return true;
    }
    static const float p10[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    const float v = static_cast<float>(m) / p10[-exp10];
    out = neg ? -v : v;
    return true;
}

// The common item as simple_real takes it, scanned and converted in one
// pass over d[k, end) up to the blank, tab or line end after it (e is set
// there); false, leaving the item to the steps above, for any other.
inline bool common_item(const unsigned char* d, size_t k, size_t end, size_t& e, float& out, bool& integer,
                        long& ival) {
    bool neg = false;
    if (d[k] == '+' || d[k] == '-') {
        neg = d[k] == '-';
        ++k;
    }
    uint32_t m = 0;
    int nd = 0, exp10 = 0;
    bool point = false, any = false;
    unsigned digit;
    // Leading zeros, the whole part, then a point with the fraction (its
    // zeros before the first significant digit only move the point).
    for (; k < end && d[k] == '0'; ++k) any = true;
    for (; k < end && (digit = static_cast<unsigned>(d[k]) - '0') < 10; ++k) {
        if (++nd > 7) return false;
        m = m * 10 + digit;
        any = true;
    }
    if (k < end && d[k] == '.') {
        point = true;
        ++k;
        if (nd == 0)
            for (; k < end && d[k] == '0'; ++k, --exp10) any = true;
        for (; k < end && (digit = static_cast<unsigned>(d[k]) - '0') < 10; ++k, --exp10) {
            if (++nd > 7) return false;
            m = m * 10 + digit;
            any = true;
        }
    }
    if (k < end && d[k] != ' ' && d[k] != '\t') return false;
    if (!any || exp10 < -10) return false;
    e = k;
    integer = !point;
    ival = neg ? -static_cast<long>(m) : static_cast<long>(m);
    static const float p10[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    const float v = nd == 0 ? 0.0f : static_cast<float>(m) / p10[-exp10];
    out = neg ? -v : v;
    return true;
}

// A value of the line: kept up to MAXPREP of them, counted up to INT16_MAX.
inline void keep_value(PreparedPart& part, PreparedLine& l, float f) {
    if (l.nvals < MAXPREP) part.values.push_back(f);
    if (l.nvals < INT16_MAX) ++l.nvals;
}

// The line's first value, when it is a whole number, kept as one too
// (before keep_value counts it).
inline void keep_first_integer(PreparedLine& l, bool integer, long iv) {
    if (l.nvals == 0 && integer) {
        l.has_int = true;
        l.ival = static_cast<int32_t>(iv);
    }
}

// An item common_item does not take, from d[k] up to the blank, tab or line
// end after it (e is set there): its value in f, the line's first integer
// kept; false when the item is not all one number.  Rare, so kept out of
// the line loop.
bool other_item(const unsigned char* d, size_t k, size_t end, size_t& e, float& f, PreparedLine& l) {
    bool plain = true;
    while (e < end && d[e] != ' ' && d[e] != '\t') {
        const unsigned char c = d[e];
        if (!(is_digit(c) || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E' || c == 'd' || c == 'D'))
            plain = false;
        ++e;
    }
    if (!plain) return false;
    bool integer = false;
    long iv = 0;
    if (simple_real(d + k, d + e, f, integer, iv)) {
        keep_first_integer(l, integer, iv);
        return true;
    }
    // The reader's own routines on the item: all of it a number.
    TextSource src{d + k, d + e};
    const Item it = scan_real(src, f);
    if (it.fault || it.null || it.repeat != 1 || src.p != d + e) return false;
    if (l.nvals == 0) {
        TextSource isrc{d + k, d + e};
        long v = 0;
        const Item ii = scan_integer(isrc, -2147483648L, 2147483647L, v);
        keep_first_integer(l, !ii.fault && !ii.null && ii.repeat == 1 && isrc.p == d + e, v);
    }
    return true;
}

// The values of the line's text d[k, end) into part; l.nvals is -1 when an
// item is no number (the values kept so far are then still in part).
inline void line_values(const unsigned char* d, size_t k, size_t end, PreparedPart& part, PreparedLine& l) {
    for (;;) {
        while (k < end && (d[k] == ' ' || d[k] == '\t')) ++k;
        if (k == end) break;
        float f = 0;
        bool integer = false;
        long iv = 0;
        size_t e = k;
        if (common_item(d, k, end, e, f, integer, iv)) {
            keep_first_integer(l, integer, iv);
        } else if (!other_item(d, k, end, e, f, l)) {
            l.nvals = -1;
            break;
        }
        keep_value(part, l, f);
        k = e;
    }
}

// A line of no number loses its values; a line of numbers gets the
// results of the work after them.
void line_work(PreparedPart& part, PreparedLine& l, const LineWork* work) {
    l.nwork = 0;
    if (l.nvals < 0) {
        part.values.resize(l.first);
    } else if (work && l.nvals > 0) {
        float out[LineWork::MAXWORK];
        const int kept = std::min<int>(l.nvals, MAXPREP);
        const int nw = work->work(&part.values[l.first], kept, out);
        part.values.insert(part.values.end(), out, out + nw);
        l.nwork = static_cast<uint8_t>(nw);
    }
}

// Converts the lines of data[from, to) into part.
void prepare_range(const char* data, size_t from, size_t to, PreparedPart& into, const LineWork* work) {
    // Built apart and moved in at the end: the parts lie side by side, and
    // every push into them would contend for the same cache lines.
    PreparedPart part;
    std::swap(part, into);
    part.lines.clear();
    part.values.clear();
    // Room for lines of 16 bytes, and for a value or a result of the work
    // every two bytes, so that a part rarely grows while it fills.
    part.lines.reserve((to - from) / 16 + 16);
    part.values.reserve((to - from) / 2 + 64);
    const unsigned char* d = reinterpret_cast<const unsigned char*>(data);
    size_t at = from;
    while (at < to) {
        const unsigned char* nl = static_cast<const unsigned char*>(std::memchr(d + at, '\n', to - at));
        const size_t stop = nl ? static_cast<size_t>(nl - d) : to;
        PreparedLine l;
        l.off = at;
        l.len = static_cast<uint32_t>((nl ? stop + 1 : stop) - at);
        l.ends_nl = nl != nullptr;
        l.cr = stop > at && d[stop - 1] == '\r';
        const size_t end = l.cr ? stop - 1 : stop;  // the line's text is [at, end)
        l.nvals = 0;
        l.has_int = false;
        l.ival = 0;
        l.first = static_cast<uint32_t>(part.values.size());
        line_values(d, at, end, part, l);
        line_work(part, l, work);
        part.lines.push_back(l);
        at = nl ? stop + 1 : to;
    }
    part.work_version = work ? work->version() : 0;
    std::swap(part, into);
}

}  // namespace

void prepare_lines(const char* data, size_t from, size_t to, int threads, std::vector<PreparedPart>& parts,
                   const LineWork* work, PartsDone* progress) {
    const size_t bytes = to - from;
    // Pieces of at least 8 KB, each beginning at a line start, four to a
    // thread and taken as threads come free: a thread that the others'
    // work keeps off its processor holds up no more than its piece, and
    // the first small blocks are spread over every thread too.
    constexpr size_t MIN_PIECE = 8192;
    const int nthreads = threads < 1 ? 1 : threads;
    int n = nthreads == 1 ? 1 : 4 * nthreads;
    if (bytes / MIN_PIECE < static_cast<size_t>(n)) n = static_cast<int>(bytes / MIN_PIECE) + 1;
    std::vector<size_t> cut(static_cast<size_t>(n) + 1);
    cut[0] = from;
    cut[static_cast<size_t>(n)] = to;
    for (int p = 1; p < n; ++p) {
        size_t c = std::max(cut[static_cast<size_t>(p) - 1], from + bytes * static_cast<size_t>(p) / static_cast<size_t>(n));
        const void* nl = c < to ? std::memchr(data + c, '\n', to - c) : nullptr;
        cut[static_cast<size_t>(p)] = nl ? static_cast<size_t>(static_cast<const char*>(nl) - data) + 1 : to;
    }
    parts.resize(static_cast<size_t>(n));
    if (progress) progress->plan(cut);
    std::atomic<int> next{0};
    const int workers = std::min(nthreads, n);
    // With progress, a reader waits for every part: a part that fails is
    // marked done without lines, and so is every part left undone when the
    // threads fail.
    try {
        parallel_for(workers, workers, [&](int64_t, int64_t, int) {
            for (int p; (p = next.fetch_add(1)) < n;) {
                PreparedPart& part = parts[static_cast<size_t>(p)];
                try {
                    prepare_range(data, cut[static_cast<size_t>(p)], cut[static_cast<size_t>(p) + 1], part, work);
                } catch (...) {
                    if (!progress) throw;
                    part.lines.clear();
                }
                if (progress) progress->done(static_cast<size_t>(p));
            }
        });
    } catch (...) {
        if (progress) progress->close_undone(parts);
        throw;
    }
}

float decimal_to_float(const char* digits, int nd, long exp10, bool neg) {
    if (nd == 0) return neg ? -0.0f : 0.0f;
    // Exact in float: at most 7 digits and a power of ten up to 1e10, so a
    // single correctly rounded operation gives the nearest float.
    static const float p10[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    if (nd <= 7 && exp10 >= -10 && exp10 <= 10) {
        long m = 0;
        for (int k = 0; k < nd; ++k) m = m * 10 + (digits[k] - '0');
        float v = static_cast<float>(m);
        v = exp10 >= 0 ? v * p10[exp10] : v / p10[-exp10];
        return neg ? -v : v;
    }
    char buf[MAXSIG + 32];
    std::memcpy(buf, digits, static_cast<size_t>(nd));
    std::snprintf(buf + nd, sizeof buf - static_cast<size_t>(nd), "e%ld", exp10);
    float v = std::strtof(buf, nullptr);
    return neg ? -v : v;
}

ReadStatus line_read(InputFile& f, char* buf, int width) {
    f.mark_text_line();
    int c = f.get();
    if (c == END) {
        for (int k = 0; k < width; ++k) buf[k] = ' ';
        return ReadStatus::end;
    }
    int n = 0;
    while (c != END && c != '\n') {
        if (n < width) buf[n++] = static_cast<char>(c);
        else {
            f.skip_line();
            break;
        }
        c = f.get();
    }
    for (int k = n; k < width; ++k) buf[k] = ' ';
    return ReadStatus::ok;
}

ReadResult free_read(InputFile& f, FreeTarget* t, int n) {
    // Values converted ahead: taken when every target is a real.
    bool reals = true;
    for (int k = 0; k < n && reals; ++k) reals = t[k].kind == FreeTarget::Kind::real;
    float v[MAXPREP];
    ReadResult res;
    if (reals && f.take_values(v, n, &res.worked)) {
        for (int k = 0; k < n; ++k) *static_cast<float*>(t[k].ptr) = v[k];
        return res;
    }
    return scan(f, t, n);
}

ReadResult free_read_reals(InputFile& f, float* out, FreeTarget* t, int n) {
    ReadResult res;
    if (f.take_values(out, n, &res.worked)) return res;
    return scan(f, t, n);
}

ReadResult free_read_text(const char* text, size_t len, FreeTarget* t, int n) {
    TextSource s{reinterpret_cast<const unsigned char*>(text), reinterpret_cast<const unsigned char*>(text) + len};
    return scan(s, t, n);
}

void read_fault(Sink& err, const ReadResult& r, InputFile* f, const char* context, const char* format,
                size_t format_len) {
    // Where the decompressed data was cut, the fault is most likely the cut
    // itself: the limit's line comes first, as at the end of such a file.
    if (Unzipper* u = f ? f->decompressor() : nullptr)
        if (u->cut()) warning_line(err, u->cut_line(f->name()));
    ProblemLines failure(err, false);
    std::string line = " Read error";
    if (context && *context) line += std::string(" in ") + context;
    line += ": ";
    line += r.status == ReadStatus::end ? "end of file" : (r.fault ? r.fault : "read error");
    fixed_line(err, line);
    std::string where = " Input: ";
    where += f ? f->name() : std::string("(unnamed)");
    if (f) where += ", line " + std::to_string(r.line > 0 ? r.line : f->line_number());
    where += "; format: ";
    if (format) {
        std::string fm(format, format_len);
        while (!fm.empty() && fm.back() == ' ') fm.pop_back();
        where += fm;
    } else {
        where += "free (list-directed)";
    }
    fixed_line(err, where);
    stop_run(READ_ERROR_STATUS);
}

}  // namespace qv
