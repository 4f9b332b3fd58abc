// The label text scanner and the Symbol-font names.  Reads one label text;
// writes its show, move and font commands to the label file.
#include "output/label_text.h"

#include <cstring>

#include "output/ps_line.h"

namespace qv {

namespace {

struct Symbol {
    const char* name;
    int code;
};

const Symbol symbols[] = {
    {"beta", 'b'},      {"eta", 'h'},       {"nu", 'n'},        {"theta", 'q'},   {"phi", 'j'},
    {"psi", 'y'},       {"omega", 'w'},     {"ellipses", 0xBC}, {"degree", 0xB0}, {"sqrt", 0xD6},
    {"Eta", 'H'},       {"Theta", 'Q'},     {"Phi", 'F'},       {"Psi", 'Y'},     {"Omega", 'W'},
    {"infty", 0xA5},    {"nabla", 0xD1},    {"partial", 0xB6},  {"func", 0xA6},   {"aleph", 0xC0},
};

inline bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

enum Group { NONE, SUPER, SUB };

class Scanner {
public:
    Scanner(Sink& out, int ialign, float fontsize) : out_(out), ialign_(ialign), fontsize_(fontsize) {}
    void scan(const char* t, int len);

private:
    void line(const char* s) { PsLine().add(s).write(out_); }
    void plain_flush();
    void aligned_flush();
    void single(char c, const char* before, const char* after);
    void symbol(int code);
    void end_group();
    int escape(const char* t, int len, int i, bool& escape_last);
    void script(bool sub, char next);

    Sink& out_;
    int ialign_;
    float fontsize_;
    Group group_ = NONE;
    char run_[MAXLTEXT];
    int nrun_ = 0;
};

void Scanner::plain_flush() {
    if (nrun_ == 0) return;
    PsLine().string(run_, nrun_).add(" show").write(out_);
    nrun_ = 0;
}

void Scanner::aligned_flush() {
    const char* word = ialign_ == 1 ? "Center" : ialign_ == 2 ? " Right" : "      ";
    PsLine().string(run_, nrun_).add(" ").add(word).add("  show").write(out_);
    nrun_ = 0;
}

// A one-character sub- or superscript.
void Scanner::single(char c, const char* before, const char* after) {
    plain_flush();
    line(before);
    line("ShrinkFont");
    if (c == '\\') c = '^';
    PsLine().string(&c, 1).add(" show").write(out_);
    line("RestoreFont");
    line(after);
}

void Scanner::symbol(int code) {
    plain_flush();
    float size = group_ == NONE ? fontsize_ : fontsize_ * 0.8f;
    std::string f = ps_field(size, 6, 2);
    PsLine().add("/Symbol findfont").add(f[0] == ' ' ? "" : " ").add(f).add(" FontScale setfont").write(out_);
    char c = static_cast<char>(code);
    PsLine().string(&c, 1).add(" show RestoreFont").write(out_);
    if (group_ != NONE) line("ShrinkFont");
}

void Scanner::end_group() {
    plain_flush();
    line("RestoreFont");
    double back = group_ == SUPER ? -0.3 : group_ == SUB ? 0.3 : 0.0;
    PsLine().add("0 FontHeight ").add(ps_field(back, 6, 3)).add("  mul rmoveto").write(out_);
    group_ = NONE;
}

// A backslash at t[i]: a Symbol name, a new-line, half-line or back-space
// command, or a character kept with its backslash.  Returns where the scan
// goes on; escape_last is false when the character was kept.
int Scanner::escape(const char* t, int len, int i, bool& escape_last) {
    int j = i + 1;
    while (j < len && is_letter(t[j])) ++j;
    const int nl = j - i - 1;
    if (nl >= 2) {
        const int code = ltex(t + i + 1, nl);
        if (code != 0) {
            symbol(code);
            i = j;
            if (i < len && t[i] == ' ') ++i;
            return i;
        }
    }
    // A name that is no symbol acts as its first letter's command.
    const char l = nl >= 1 ? t[i + 1] : 0;
    if (l == 'n') {
        aligned_flush();
        line("LabelStart setgstate 0 FontHeight -1 mul rmoveto LabelStart currentgstate pop");
        return i + 2;
    }
    if (l == 'v') {
        aligned_flush();
        line("0 FontHeight 0.5 mul rmoveto");
        return i + 2;
    }
    if (l == 'b') {
        aligned_flush();
        line("FontWidth -0.5 mul 0 rmoveto");
        return i + 2;
    }
    escape_last = false;
    run_[nrun_++] = '\\';
    if (l == 'A' && nl == 1) {
        run_[nrun_++] = static_cast<char>(0xC5);  // ring-A of ISO Latin-1
    } else if (i + 1 < len) {
        run_[nrun_++] = t[i + 1];  // the backslash keeps what follows it
    } else {
        return i + 1;
    }
    return i + 2;
}

// A sub- or superscript mark followed by next: a group opened by "{", or
// the one character.
void Scanner::script(bool sub, char next) {
    const char* up = "0 FontHeight 0.3 mul rmoveto";
    const char* down = "0 FontHeight -0.3 mul rmoveto";
    if (next == '{') {
        plain_flush();
        line(sub ? down : up);
        line("ShrinkFont");
        group_ = sub ? SUB : SUPER;
    } else {
        single(next, sub ? down : up, sub ? up : down);
    }
}

void Scanner::scan(const char* t, int len) {
    bool escape_last = false;  // the last character was taken by an escape
    int i = 0;
    while (i < len) {
        const char c = t[i];
        escape_last = true;
        if (c == '\\') {
            i = escape(t, len, i, escape_last);
        } else if ((c == '_' || c == '^') && i + 1 < len) {
            script(c == '_', t[i + 1]);
            i += 2;
        } else if (c == '}') {
            end_group();
            ++i;
        } else {
            escape_last = false;
            run_[nrun_++] = c;
            ++i;
        }
    }
    if (!escape_last) aligned_flush();
}

}  // namespace

int ltex(const char* name, int n) {
    if (n <= 0) return 0;
    for (const Symbol& s : symbols)
        if (static_cast<int>(std::strlen(s.name)) == n && std::memcmp(s.name, name, static_cast<size_t>(n)) == 0)
            return s.code;
    char first = name[0];
    if (first == 'b' || first == 'n' || first == 'v') return 0;
    return static_cast<unsigned char>(first);
}

void write_label_text(Sink& out, const char* text, int len, int ialign, float fontsize) {
    if (len > MAXLTEXT) len = MAXLTEXT;
    Scanner(out, ialign, fontsize).scan(text, len);
}

}  // namespace qv
