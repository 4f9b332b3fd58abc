// The label text language: plain runs, sub- and superscripts, groups, line
// breaks, half-line moves, backspaces and Symbol-font names, turned into
// PostScript show commands.
#pragma once

namespace qv {

class Sink;

constexpr int MAXLTEXT = 128;  // characters of a label text

// Symbol-font character code of an escape name of n letters; 0 for none.
int ltex(const char* name, int n);

// Writes the commands that show text[0..len) (len <= MAXLTEXT, trailing
// blanks already cut) with the given alignment and current font size.
void write_label_text(Sink& out, const char* text, int len, int ialign, float fontsize);

}  // namespace qv
