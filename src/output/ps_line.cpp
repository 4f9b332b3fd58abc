// Lines of the label file: number fields and safely closed strings.
#include "output/ps_line.h"

#include <cmath>
#include <cstdio>

#include "core/diagnostics.h"

namespace qv {

std::string ps_field(double v, int w, int d) {
    std::string s = fmt_f(v, w, d);
    if (s[0] == '*' && std::isfinite(v)) {
        char b[80];
        std::snprintf(b, sizeof b, " %.*f", d, v);
        s = b;
    }
    return s;
}

void PsLine::put(char c) {
    if (n_ < CAP) buf_[n_++] = c;
}

PsLine& PsLine::add(std::string_view s) {
    for (char c : s) put(c);
    return *this;
}

PsLine& PsLine::string(const char* text, int n) {
    // Lex the text as PostScript reads a string: a backslash takes the next
    // character with it, parentheses nest.  Mark the parentheses that find
    // no partner; a backslash left alone at the end would take the closing
    // parenthesis.
    constexpr int MAXS = CAP / 2;
    if (n > MAXS) n = MAXS;
    bool lone[MAXS] = {};
    int open[MAXS];
    int depth = 0;
    for (int k = 0; k < n; ++k) {
        char c = text[k];
        if (c == '\\') {
            if (k + 1 < n) ++k;
            else lone[k] = true;
        } else if (c == '(') {
            open[depth++] = k;
        } else if (c == ')') {
            if (depth > 0) --depth;
            else lone[k] = true;
        }
    }
    for (int k = 0; k < depth; ++k) lone[open[k]] = true;

    put('(');
    for (int k = 0; k < n; ++k) {
        if (lone[k]) put('\\');
        put(text[k]);
    }
    put(')');
    return *this;
}

void PsLine::write(Sink& out) {
    buf_[n_++] = '\n';
    out.write(buf_, static_cast<size_t>(n_));
    n_ = 0;
}

}  // namespace qv
