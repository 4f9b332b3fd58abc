// The label text language as PostScript: runs and their alignment, sub-
// and superscripts, groups, line breaks, Symbol names, and strings that no
// text can close early.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "output/label_text.h"
#include "text_lines.h"

using namespace qv;

namespace {

std::vector<std::string> show(const std::string& text, int ialign = 0, float size = 10.0f) {
    StringSink out;
    write_label_text(out, text.data(), static_cast<int>(text.size()), ialign, size);
    return qvtest::split(out.text);
}

using Lines = std::vector<std::string>;

const std::string UP = "0 FontHeight 0.3 mul rmoveto";
const std::string DOWN = "0 FontHeight -0.3 mul rmoveto";
const std::string NEWLINE = "LabelStart setgstate 0 FontHeight -1 mul rmoveto LabelStart currentgstate pop";

}  // namespace

TEST(LabelText, TheLastRunCarriesTheAlignment) {
    EXPECT_EQ(show("Hi", 0), Lines{"(Hi)         show"});
    EXPECT_EQ(show("Hi", 1), Lines{"(Hi) Center  show"});
    EXPECT_EQ(show("Hi", 2), Lines{"(Hi)  Right  show"});
    EXPECT_EQ(show("Hi", 3), Lines{"(Hi)         show"});
    EXPECT_EQ(show("", 1), Lines{"() Center  show"});
    EXPECT_EQ(show("  two words", 0), Lines{"(  two words)         show"});
}

TEST(LabelText, SubscriptsAndSuperscripts) {
    EXPECT_EQ(show("H_2O"),
              (Lines{"(H) show", DOWN, "ShrinkFont", "(2) show", "RestoreFont", UP, "(O)         show"}));
    EXPECT_EQ(show("x^{10}"),
              (Lines{"(x) show", UP, "ShrinkFont", "(10) show", "RestoreFont", "0 FontHeight -0.300  mul rmoveto"}));
    EXPECT_EQ(show("a_{ij}b"), (Lines{"(a) show", DOWN, "ShrinkFont", "(ij) show", "RestoreFont",
                                      "0 FontHeight  0.300  mul rmoveto", "(b)         show"}));
    // A backslash as the single character is written as a caret.
    EXPECT_EQ(show("e^\\"), (Lines{"(e) show", UP, "ShrinkFont", "(^) show", "RestoreFont", DOWN}));
    // A closing brace outside a group, and a second group replacing the first.
    EXPECT_EQ(show("a}"), (Lines{"(a) show", "RestoreFont", "0 FontHeight  0.000  mul rmoveto"}));
    EXPECT_EQ(show("_{a^{b}"), (Lines{DOWN, "ShrinkFont", "(a) show", UP, "ShrinkFont", "(b) show", "RestoreFont",
                                      "0 FontHeight -0.300  mul rmoveto"}));
    // A marker as the last character is plain text.
    EXPECT_EQ(show("x_"), Lines{"(x_)         show"});
}

TEST(LabelText, LineBreaksHalfLinesAndBackspaces) {
    EXPECT_EQ(show("one\\ntwo", 1), (Lines{"(one) Center  show", NEWLINE, "(two) Center  show"}));
    EXPECT_EQ(show("a\\vb\\bc"), (Lines{"(a)         show", "0 FontHeight 0.5 mul rmoveto", "(b)         show",
                                        "FontWidth -0.5 mul 0 rmoveto", "(c)         show"}));
    // Nothing but escapes: each aligned flush writes its (empty) run, and
    // nothing follows the last escape.
    EXPECT_EQ(show("\\n\\v", 2), (Lines{"()  Right  show", NEWLINE, "()  Right  show", "0 FontHeight 0.5 mul rmoveto"}));
    // A name that begins with n, b or v and is no symbol is that letter's command.
    EXPECT_EQ(show("\\new"), (Lines{"()         show", NEWLINE, "(ew)         show"}));
}

TEST(LabelText, SymbolNames) {
    EXPECT_EQ(show("\\alpha helix", 0, 12.0f),
              (Lines{"/Symbol findfont 12.00 FontScale setfont", "(a) show RestoreFont", "(helix)         show"}));
    // Inside a group the size shrinks and the group's font comes back.
    EXPECT_EQ(show("x^{\\beta}"), (Lines{"(x) show", UP, "ShrinkFont", "/Symbol findfont  8.00 FontScale setfont",
                                         "(b) show RestoreFont", "ShrinkFont", "RestoreFont",
                                         "0 FontHeight -0.300  mul rmoveto"}));
    // A name at the very end: nothing more after its character.
    EXPECT_EQ(show("T=300\\degree"), (Lines{"(T=300) show", "/Symbol findfont 10.00 FontScale setfont",
                                           std::string("(\xB0) show RestoreFont")}));
    // A size too wide for its field stays a separate number.
    EXPECT_EQ(show("\\Omega", 0, 150.0f)[0], "/Symbol findfont 150.00 FontScale setfont");
}

TEST(LabelText, BackslashesThatAreNoEscape) {
    // Ring-A: the backslash stays and PostScript drops it.
    EXPECT_EQ(show("\\Angstrom")[1], "(A) show RestoreFont");
    EXPECT_EQ(show("5 \\A"), Lines{std::string("(5 \\\xC5)         show")});
    // A single other letter, or a character that is no letter, stays with its backslash.
    EXPECT_EQ(show("\\x \\_ \\}"), Lines{"(\\x \\_ \\})         show"});
    EXPECT_EQ(show("a\\\\nb"), Lines{"(a\\\\nb)         show"});
}

TEST(Ltex, NamesAndCodes) {
    struct Case {
        const char* name;
        int code;
    } cases[] = {{"beta", 'b'},      {"eta", 'h'},       {"nu", 'n'},        {"theta", 'q'},   {"phi", 'j'},
                 {"psi", 'y'},       {"omega", 'w'},     {"ellipses", 0xBC}, {"degree", 0xB0}, {"sqrt", 0xD6},
                 {"Eta", 'H'},       {"Theta", 'Q'},     {"Phi", 'F'},       {"Psi", 'Y'},     {"Omega", 'W'},
                 {"infty", 0xA5},    {"nabla", 0xD1},    {"partial", 0xB6},  {"func", 0xA6},   {"aleph", 0xC0},
                 {"alpha", 'a'},     {"gamma", 'g'},     {"Delta", 'D'},     {"pi", 'p'},      {"Degree", 'D'},
                 {"bogus", 0},       {"new", 0},         {"vee", 0},         {"betas", 0},     {"x", 'x'}};
    for (const Case& c : cases) EXPECT_EQ(ltex(c.name, static_cast<int>(strlen(c.name))), c.code) << c.name;
}

// Texts that tried to end their string early, and texts that were safe and
// must come out byte for byte as they always did.
struct StringCase {
    const char* text;
    const char* line;
};

void PrintTo(const StringCase& c, std::ostream* os) { *os << c.text; }

class LabelStrings : public ::testing::TestWithParam<StringCase> {};

TEST_P(LabelStrings, CannotEndTheString) {
    Lines l = show(GetParam().text);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0], std::string(GetParam().line) + "         show");
}

INSTANTIATE_TEST_SUITE_P(
    All, LabelStrings,
    ::testing::Values(StringCase{"f(x)", "(f(x))"},                     // balanced: unchanged
                      StringCase{"(a(b)c)", "((a(b)c))"},               // nested: unchanged
                      StringCase{"f(x", "(f\\(x)"},                     // unclosed
                      StringCase{"((a)", "(\\((a))"},                   // the outer one is unclosed
                      StringCase{")(", "(\\)\\()"},                     // neither closes the other
                      StringCase{") show (x", "(\\) show \\(x)"},
                      StringCase{"x) 0 0 moveto (y", "(x\\) 0 0 moveto \\(y)"},
                      StringCase{"x\\", "(x\\\\)"},                     // one backslash at the end
                      StringCase{"x\\\\\\", "(x\\\\\\\\)"},             // three: the last is paired
                      StringCase{"x\\\\", "(x\\\\)"},                   // two: already a pair
                      StringCase{"\\(literal", "(\\(literal)"},         // an escaped parenthesis stays
                      StringCase{"a\\)b)", "(a\\)b\\))"},               // escaped one is not counted
                      StringCase{"100% (sure", "(100% \\(sure)"}));

TEST(LabelText, SingleCharactersAreSafeStrings) {
    EXPECT_EQ(show("a_(")[3], "(\\() show");
    EXPECT_EQ(show("a^)")[3], "(\\)) show");
    // The run before a subscript is closed on its own.
    EXPECT_EQ(show("f(x_2)"), (Lines{"(f\\(x) show", DOWN, "ShrinkFont", "(2) show", "RestoreFont", UP,
                                     "(\\))         show"}));
}

TEST(LabelText, LongestText) {
    std::string t(MAXLTEXT, 'w');
    EXPECT_EQ(show(t), Lines{"(" + t + ")         show"});
    // Every character of a full-length text escaped still fits its line.
    std::string escaped;
    for (int k = 0; k < MAXLTEXT; ++k) escaped += "\\)";
    EXPECT_EQ(show(std::string(MAXLTEXT, ')')), Lines{"(" + escaped + ")         show"});
}

namespace {

// Where PostScript ends a string that starts at line[0]: the index after
// its closing parenthesis, or npos when the line ends inside it.
size_t string_end(const std::string& line) {
    int depth = 0;
    for (size_t k = 0; k < line.size(); ++k) {
        char c = line[k];
        if (c == '\\') {
            ++k;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) return k + 1;
        }
    }
    return std::string::npos;
}

}  // namespace

TEST(LabelText, NoTextEscapesItsStrings) {
    // Texts made of the characters that matter, drawn by a fixed generator:
    // every string must close on its own line and be followed by a show.
    const char alphabet[] = "()\\_^{}nvbAax ";
    const std::vector<std::string> after = {" show", " show RestoreFont", " Center  show", "  Right  show",
                                            "         show"};
    unsigned seed = 12345;
    for (int n = 0; n < 20000; ++n) {
        std::string t;
        int len = 1 + static_cast<int>((seed = seed * 1103515245u + 12345u) >> 16) % 24;
        for (int k = 0; k < len; ++k) t += alphabet[((seed = seed * 1103515245u + 12345u) >> 16) % 14];
        while (!t.empty() && t.back() == ' ') t.pop_back();
        for (const std::string& l : show(t, n % 3)) {
            if (l.empty() || l[0] != '(') continue;
            size_t e = string_end(l);
            ASSERT_NE(e, std::string::npos) << "text [" << t << "] line [" << l << "]";
            std::string rest = l.substr(e);
            ASSERT_NE(std::find(after.begin(), after.end(), rest), after.end())
                << "text [" << t << "] line [" << l << "]";
        }
    }
}
