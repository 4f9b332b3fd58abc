// The fixed-field reader: real values laid out in columns by a format of
// classic edit descriptors, with format reversion when the format runs out
// before the values do.
#include <cstring>
#include <string>

#include "core/field_reading.h"

namespace qv {

namespace {

constexpr int MAXITEMS = 128;        // items of one compiled format
constexpr int MAXDEPTH = 16;         // nesting of groups
constexpr size_t MAXLINE = 65536;    // columns of a record kept for fixed reading
// Format items (and lines skipped by slashes) that one read may take: a
// real format needs a few dozen for its at most 17 values, while nested
// repeats of positioning items could keep a read busy for hours.
constexpr long MAXSTEPS = 100000;

const char* const F_FORMAT = "error in format";
const char* const F_CHAR = "read unexpected character";

enum class Op { real, integer, skip, tab, tab_left, tab_right, slash, scale, bn, bz, open, close, colon };

struct FItem {
    Op op;
    long rep = 1;  // repeat count (data, slash, group), or the column / count / scale value
    int w = 0, d = 0;
    int match = -1;  // for open: index of its close, for close: index of its open
};

struct Format {
    FItem items[MAXITEMS];
    int n = 0;
    int revert = 0;  // where reading resumes when the format runs out
};

inline char up(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

class Parser {
public:
    Parser(const char* s, size_t n) : s_(s), n_(n) {}

    bool compile(Format& f) {
        skip_blanks();
        if (peek() != '(') return false;
        ++i_;
        int stack[MAXDEPTH];
        int depth = 0;
        int last_top_group = -1;
        for (;;) {
            skip_blanks();
            char c = peek();
            if (c == 0) return false;
            if (c == ',') {
                ++i_;
                continue;
            }
            if (c == ')') {
                ++i_;
                if (depth == 0) break;
                if (!close_group(f, stack[--depth])) return false;
                continue;
            }
            long num = 0;
            bool has_num = false;
            if (!repeat_count(has_num, num)) return false;
            c = up(peek());
            if (c == 0) return false;
            ++i_;
            FItem it{Op::skip};
            if (c == '(') {
                if (has_num && (num <= 0 || num > 10000)) return false;
                if (depth == MAXDEPTH) return false;
                if (depth == 0) last_top_group = f.n;
                it.op = Op::open;
                it.rep = has_num ? num : 1;
                stack[depth++] = f.n;
            } else {
                const Item k = descriptor(c, has_num, num, it);
                if (k == Item::bad) return false;
                if (k == Item::none) continue;
            }
            if (!add(f, it)) return false;
        }
        if (depth != 0) return false;
        return finish(f, last_top_group);
    }

private:
    enum class Item { one, none, bad };

    // The close of the group opened at item o.
    bool close_group(Format& f, int o) {
        if (!add(f, {Op::close})) return false;
        f.items[f.n - 1].match = o;
        f.items[o].match = f.n - 1;
        return true;
    }

    // An optional signed number before an item.
    bool repeat_count(bool& has_num, long& num) {
        bool neg = false;
        const char c = peek();
        if (c == '+' || c == '-') {
            neg = c == '-';
            ++i_;
            skip_blanks();
            if (!isdigit(peek())) return false;
        }
        if (isdigit(peek())) {
            has_num = true;
            num = number();
            if (num < 0) return false;
            skip_blanks();
        }
        if (neg) num = -num;
        return true;
    }

    // The width and decimals of a data item, and the exponent width that
    // E and G may carry (read and dropped).
    bool data_item(char c, bool has_num, long num, FItem& it) {
        if (has_num && num <= 0) return false;
        it.op = c == 'I' ? Op::integer : Op::real;
        it.rep = has_num ? num : 1;
        skip_blanks();
        if (!isdigit(peek())) return false;
        long w = number();
        if (w <= 0 || w > 100000) return false;
        it.w = static_cast<int>(w);
        skip_blanks();
        if (peek() != '.') return true;
        ++i_;
        skip_blanks();
        if (!isdigit(peek())) return false;
        long d = number();
        if (d < 0 || d > 100000) return false;
        if (c != 'I') it.d = static_cast<int>(d);
        skip_blanks();
        if ((c == 'E' || c == 'G') && up(peek()) == 'E') {
            ++i_;
            skip_blanks();
            if (!isdigit(peek()) || number() < 0) return false;
        }
        return true;
    }

    // One edit descriptor other than a group; none for one without effect
    // on input (the sign controls).
    Item descriptor(char c, bool has_num, long num, FItem& it) {
        switch (c) {
            case 'F': case 'E': case 'D': case 'G': case 'I':
                return data_item(c, has_num, num, it) ? Item::one : Item::bad;
            case 'X':
                it.op = Op::skip;
                it.rep = has_num ? num : 1;
                return it.rep < 0 ? Item::bad : Item::one;
            case 'T': {
                char n2 = up(peek());
                if (n2 == 'L' || n2 == 'R') {
                    ++i_;
                    it.op = n2 == 'L' ? Op::tab_left : Op::tab_right;
                } else {
                    it.op = Op::tab;
                }
                skip_blanks();
                if (has_num || !isdigit(peek())) return Item::bad;
                it.rep = number();
                if (it.rep < 0 || (it.op == Op::tab && it.rep == 0)) return Item::bad;
                return Item::one;
            }
            case '/':
                it.op = Op::slash;
                it.rep = has_num ? num : 1;
                return it.rep <= 0 ? Item::bad : Item::one;
            case 'P':
                if (!has_num) return Item::bad;
                it.op = Op::scale;
                it.rep = num;
                return Item::one;
            case 'B': {
                char n2 = up(peek());
                if (has_num || (n2 != 'N' && n2 != 'Z')) return Item::bad;
                ++i_;
                it.op = n2 == 'N' ? Op::bn : Op::bz;
                return Item::one;
            }
            case ':':
                if (has_num) return Item::bad;
                it.op = Op::colon;
                return Item::one;
            case 'S': {
                char n2 = up(peek());
                if (has_num) return Item::bad;
                if (n2 == 'P' || n2 == 'S') ++i_;
                return Item::none;
            }
            default:
                return Item::bad;
        }
    }

    // Where reversion resumes; a format must give at least one value per
    // pass, or reading would never end.
    static bool finish(Format& f, int last_top_group) {
        f.revert = last_top_group >= 0 ? last_top_group : 0;
        bool data = false;
        for (int k = f.revert; k < f.n; ++k)
            if (f.items[k].op == Op::real || f.items[k].op == Op::integer) data = true;
        return data;
    }

    static bool isdigit(char c) { return c >= '0' && c <= '9'; }
    char peek() const { return i_ < n_ ? s_[i_] : 0; }
    void skip_blanks() {
        while (i_ < n_ && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
    }
    long number() {
        long v = 0;
        while (isdigit(peek())) {
            v = v * 10 + (s_[i_++] - '0');
            if (v > 1000000000L) return -1;
        }
        return v;
    }
    static bool add(Format& f, const FItem& it) {
        if (f.n == MAXITEMS) return false;
        f.items[f.n++] = it;
        return true;
    }
    const char* s_;
    size_t n_;
    size_t i_ = 0;
};

// Reads the next record of f into line, and its line number into at;
// false at the end of input.
bool next_record(InputFile& f, std::string& line, long& at) {
    line.clear();
    at = f.line_number();
    int c = f.get();
    if (c == InputFile::END) return false;
    while (c != InputFile::END && c != '\n') {
        if (line.size() < MAXLINE) line.push_back(static_cast<char>(c));
        c = f.get();
    }
    return true;
}

// The columns [start, end) of a field of width w at column pos (0-based),
// cut short by a comma; pos moves past the field, or past the comma.
void field_columns(const std::string& line, long& pos, int w, long& start, long& end) {
    const long len = static_cast<long>(line.size());
    start = pos;
    end = pos + w;
    long next = end;
    if (start > len) start = len;
    if (end > len) end = len;
    for (long k = start; k < end; ++k)
        if (line[static_cast<size_t>(k)] == ',') {
            end = k;
            next = k + 1;
            break;
        }
    pos = next;
}

// The sign and digits of a field's number, up to its exponent: the first
// 40 significant digits, and the power of ten that the point and the
// digits beyond them give.
struct Mantissa {
    char dig[40];
    int nd = 0;
    long exp10 = 0;
    bool neg = false, point = false, seen_digit = false;

    void add_digit(char c) {
        seen_digit = true;
        if (nd == 0 && c == '0') {
            if (point) --exp10;
            return;
        }
        if (nd < 40) {
            dig[nd++] = c;
            if (point) --exp10;
        } else if (!point) {
            ++exp10;
        }
    }
};

// Reads the mantissa from column k; returns the column where it stops (the
// exponent's, or end).
long read_mantissa(const std::string& line, long k, long end, bool real, bool bz, Mantissa& m) {
    while (k < end && line[static_cast<size_t>(k)] == ' ') ++k;
    if (k < end && (line[static_cast<size_t>(k)] == '+' || line[static_cast<size_t>(k)] == '-')) {
        m.neg = line[static_cast<size_t>(k)] == '-';
        ++k;
    }
    for (; k < end; ++k) {
        char c = line[static_cast<size_t>(k)];
        if (c >= '0' && c <= '9') m.add_digit(c);
        else if (c == ' ') {
            if (bz && m.seen_digit) m.add_digit('0');
        } else if (c == '.' && !m.point && real) m.point = true;
        else break;
    }
    return k;
}

// The exponent that starts at column k < end (a letter E or D, or a
// sign) into e; false when it is malformed.
bool read_exponent(const std::string& line, long k, long end, long& e) {
    char c = line[static_cast<size_t>(k)];
    bool letter = c == 'E' || c == 'e' || c == 'D' || c == 'd';
    if (!letter && c != '+' && c != '-') return false;
    ++k;
    if (letter) {
        while (k < end && line[static_cast<size_t>(k)] == ' ') ++k;
        if (k < end && (line[static_cast<size_t>(k)] == '+' || line[static_cast<size_t>(k)] == '-')) {
            if (line[static_cast<size_t>(k)] == '-') c = '-';
            ++k;
        }
    }
    bool eneg = c == '-';
    bool any = false;
    e = 0;
    for (; k < end; ++k) {
        char ch = line[static_cast<size_t>(k)];
        if (ch >= '0' && ch <= '9') {
            any = true;
            if (e < 100000000L) e = e * 10 + (ch - '0');
        } else if (ch != ' ') {
            return false;
        }
    }
    if (!any) return false;
    if (eneg) e = -e;
    return true;
}

// Decodes one numeric field starting at column pos (0-based).
const char* read_field(const std::string& line, long& pos, const FItem& it, int scale, bool bz, float& out) {
    long start, end;
    field_columns(line, pos, it.w, start, end);
    const bool real = it.op == Op::real;
    Mantissa m;
    const long k = read_mantissa(line, start, end, real, bz, m);
    bool has_exp = false;
    long e = 0;
    if (k < end) {
        if (!real || !read_exponent(line, k, end, e)) return F_CHAR;
        has_exp = true;
    }
    if (real) {
        if (!m.point) m.exp10 -= it.d;
        if (has_exp) m.exp10 += e;
        else m.exp10 -= scale;
    }
    out = decimal_to_float(m.dig, m.nd, m.exp10, m.neg);
    return nullptr;
}

}  // namespace

namespace {

// Where the walk of a compiled format stands on the record in hand.
struct Walk {
    struct Frame {
        int open;   // the group's open item
        long left;  // its repeats still to come
    } stack[MAXDEPTH];
    int depth = 0;    // groups open
    int pc = 0;       // the item in hand
    long pos = 0;     // 0-based position on the record
    int scale = 0;    // the scale factor in force (kP)
    bool bz = false;  // blanks read as zeros (BZ)

    // An item that moves on the record or through the format without
    // reading: groups, skips and tabs, scale and blank modes.
    void control(const FItem& it) {
        switch (it.op) {
            case Op::open: stack[depth++] = {pc, it.rep}; break;
            case Op::close:
                if (depth > 0 && --stack[depth - 1].left > 0) {
                    pc = stack[depth - 1].open;
                } else if (depth > 0) {
                    --depth;
                }
                break;
            case Op::skip: pos += it.rep; break;
            case Op::tab: pos = it.rep - 1; break;
            case Op::tab_left: pos = pos > it.rep ? pos - it.rep : 0; break;
            case Op::tab_right: pos += it.rep; break;
            case Op::scale: scale = static_cast<int>(it.rep); break;
            case Op::bn: bz = false; break;
            case Op::bz: bz = true; break;
            default: break;  // colon; the reading items are not control
        }
        ++pc;
    }
};

ReadResult failed(const char* fault, long line = 0) {
    ReadResult res;
    res.status = ReadStatus::error;
    res.fault = fault;
    res.line = line;
    return res;
}

ReadResult ended(bool partial) {
    ReadResult res;
    res.status = ReadStatus::end;
    res.partial = partial;
    return res;
}

}  // namespace

ReadResult fixed_read(InputFile& f, const char* format, size_t format_len, float* t, int count) {
    Format fm;
    Parser p(format, format_len);
    if (!p.compile(fm)) return failed(F_FORMAT);
    std::string& line = f.scratch();
    long at = 0;  // the line of the record in hand
    if (!next_record(f, line, at)) return ended(false);
    Walk w;
    int got = 0;
    long steps = 0;
    while (got < count) {
        if (w.pc >= fm.n) {
            // The format is used up: again from its last group, on the next record.
            if (!next_record(f, line, at)) return ended(true);
            w.pos = 0;
            w.pc = fm.revert;
            w.depth = 0;
            continue;
        }
        if (++steps > MAXSTEPS) return failed(F_FORMAT);
        const FItem& it = fm.items[w.pc];
        if (it.op == Op::real || it.op == Op::integer) {
            for (long r = 0; r < it.rep && got < count; ++r) {
                if (const char* fault = read_field(line, w.pos, it, w.scale, w.bz, t[got])) return failed(fault, at);
                ++got;
            }
            ++w.pc;
        } else if (it.op == Op::slash) {
            for (long r = 0; r < it.rep; ++r) {
                if (!next_record(f, line, at)) return ended(true);
                steps += 1;
            }
            w.pos = 0;
            ++w.pc;
        } else {
            w.control(it);
        }
        if (w.pos > 1000000000L) w.pos = 1000000000L;
    }
    return ReadResult();
}

}  // namespace qv
