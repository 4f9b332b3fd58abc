// The line, free-format and fixed-field readers on the forms a scene may
// hold, and the faults they name.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/field_reading.h"

using namespace qv;

namespace {

// The tests reach the readers two ways: free_read_text works on text in memory, while line_read,
// free_read and fixed_read take their input from an InputFile, where each read goes on from the
// place the last one left. The helpers read_reals and fixed fill their targets with -7 before
// reading, so a -7 in a result marks an item the reader did not store. Status and fault text are
// checked apart from the values, because a read that fails or ends early can still have stored
// some. The carriage return tests compare whole runs of mixed readers through read_all, and the
// last free-format test checks bulk reading against values from strtof.
struct Reals {
    std::string text;
    int n;
    std::vector<float> expect;  // start values are -7
    ReadStatus status = ReadStatus::ok;
};

std::vector<float> read_reals(const std::string& text, int n, ReadResult* res = nullptr) {
    // The vector gets its full size before the targets are made from its elements; growing it
    // afterwards would move the floats away from the targets.
    std::vector<float> v(static_cast<size_t>(n), -7.0f);
    std::vector<FreeTarget> t;
    for (auto& x : v) t.push_back(FreeTarget::r(x));
    ReadResult r = free_read_text(text.data(), text.size(), t.data(), n);
    if (res) *res = r;
    return v;
}

}  // namespace

TEST(FreeRead, SeparatorsNullsRepetitionAndSlash) {
    // A null item counts as read but leaves its target alone: "2*,7" and "2* 7" both skip two
    // targets and put 7 in the third. A slash ends the read with status ok and the remaining
    // targets untouched. An exponent may be a bare sign, so 1.0+2 is 100 and 1.5-3 is 0.0015.
    // Items beyond the last target, as in the final case, are no fault.
    const Reals cases[] = {
        {"1 2,3 , 4", 4, {1, 2, 3, 4}},
        {"1,,3", 3, {1, -7, 3}},
        {",5", 2, {-7, 5}},
        {"3*0.5", 3, {0.5f, 0.5f, 0.5f}},
        {"2*,7", 3, {-7, -7, 7}},
        {"2* 7", 3, {-7, -7, 7}},
        {"0.1 0.2 /", 5, {0.1f, 0.2f, -7, -7, -7}},
        {"1\t2\n\n3", 3, {1, 2, 3}},
        {"1.0D2 1.0e2 1.0+2 1.5-3 -2.5E-1 +.5 7.", 7, {100, 100, 100, 1.5e-3f, -0.25f, 0.5f, 7}},
        {"1 2 3 4 5", 2, {1, 2}},
    };
    for (const auto& c : cases) {
        ReadResult r;
        auto v = read_reals(c.text, c.n, &r);
        EXPECT_EQ(r.status, c.status) << c.text;
        EXPECT_EQ(v, c.expect) << c.text;
    }
}

TEST(FreeRead, Faults) {
    // A repetition count must be a whole number above zero. An exponent needs digits and a bounded
    // size, and an item must be a number up to its end, so 1x fails although it starts well. The
    // carriage return in the last case is refused because nothing follows it as a line feed.
    struct F {
        const char* text;
        const char* fault;
    } cases[] = {
        {"0*5", "bad repetition count"}, {"1.5*2", "bad repetition count"}, {"-2*5", "bad repetition count"},
        {"1.5E", "exponent field"},      {"1e+", "exponent field"},         {"1e999999999", "exponent field"},
        {"abc", "invalid number"},       {"1.2.3", "invalid number"},       {"1x", "invalid number"},
        {".", "invalid number"},         {"1\r", "invalid number"},
    };
    for (const auto& c : cases) {
        ReadResult r;
        read_reals(c.text, 1, &r);
        EXPECT_EQ(r.status, ReadStatus::error) << c.text;
        EXPECT_STREQ(r.fault ? r.fault : "", c.fault) << c.text;
    }
}

TEST(FreeRead, EndOfInput) {
    // Running out of input has its own status, distinct from an error: empty text ends at once,
    // and two values for three targets end after the second.
    ReadResult r;
    read_reals("", 1, &r);
    EXPECT_EQ(r.status, ReadStatus::end);
    auto v = read_reals("1 2", 3, &r);
    EXPECT_EQ(r.status, ReadStatus::end);
    EXPECT_EQ(v[1], 2.0f);  // what was read before the end stays
}

TEST(FreeRead, IntegerAndLogicalTargets) {
    int32_t a = 0;
    FreeTarget t = FreeTarget::i(a);
    EXPECT_TRUE(free_read_text("-42", 3, &t, 1).ok());
    EXPECT_EQ(a, -42);
    // 1+2 would be 100 as a real, yet an integer target refuses each real form. The last two are
    // whole numbers out of range: the first exceeds the 32-bit limit of 2147483647, the other
    // would overflow 64 bits as well.
    for (const char* bad : {"1.5", "1e3", "1+2", "99999999999", "7777777777777777777777777"}) {
        ReadResult r = free_read_text(bad, std::strlen(bad), &t, 1);
        EXPECT_STREQ(r.fault, "invalid integer") << bad;
    }
    int16_t s = 0;
    // 40000 fits 32 bits but not 16, where the limit is 32767, so the range is checked against the
    // width of the target.
    FreeTarget t16 = FreeTarget::i16(s);
    EXPECT_FALSE(free_read_text("40000", 5, &t16, 1).ok());
    bool l = false;
    FreeTarget tl = FreeTarget::l(l);
    for (const char* yes : {"T", "t", ".TRUE.", "true"}) {
        // Cleared before each spelling, or the true stored by the one before would let a reader
        // that stores nothing pass.
        l = false;
        EXPECT_TRUE(free_read_text(yes, std::strlen(yes), &tl, 1).ok());
        EXPECT_TRUE(l) << yes;
    }
    EXPECT_TRUE(free_read_text(".false.", 7, &tl, 1).ok());
    EXPECT_FALSE(l);
    EXPECT_STREQ(free_read_text("yes", 3, &tl, 1).fault, "incomprehensible list input");
}

TEST(FreeRead, TextTargets) {
    char name[12], align[8];
    float size = 0;
    // Text targets are filled with blanks to their width and get no terminating zero, which is why
    // the checks below build strings with an explicit length. The quotes keep the blank inside
    // Times Roman as part of one item; its 11 characters gain one blank, and the 6 of Center gain
    // two.
    FreeTarget t[3] = {FreeTarget::t(name, 12), FreeTarget::r(size), FreeTarget::t(align, 8)};
    std::string line = "'Times Roman' 12,Center";
    ASSERT_TRUE(free_read_text(line.data(), line.size(), t, 3).ok());
    EXPECT_EQ(std::string(name, 12), "Times Roman ");
    EXPECT_EQ(size, 12.0f);
    EXPECT_EQ(std::string(align, 8), "Center  ");
}

TEST(FreeRead, LongDigitStringsKeepTheirMagnitude) {
    std::string zeros(300, '0');
    // The 300 zeros after the point make the digits 15 times ten to the -302, and the exponent 301
    // brings that back to 1.5. A reader that dropped the zeros from its count, or underflowed
    // before applying the exponent, would miss it.
    auto v = read_reals("0." + zeros + "15e301", 1);
    EXPECT_EQ(v[0], 1.5f);
    // Ten to the 300 is far beyond the largest float, near 3.4e38, and becomes infinity.
    v = read_reals("1" + zeros, 1);
    EXPECT_TRUE(std::isinf(v[0]));
}

TEST(FreeRead, FileReadsDiscardTheRestOfTheLastLine) {
    std::string text = "1 2\n3 4 5\n6 7 8 9\n10\n";
    InputFile f;
    f.attach_memory(text.data(), text.size(), "t");
    float v[7];
    FreeTarget t[7];
    for (int k = 0; k < 7; ++k) t[k] = FreeTarget::r(v[k]);
    // One read runs on over line ends until its targets are full: 1 2, then 3 4 5, then 6 7 from
    // the third line.
    ASSERT_TRUE(free_read(f, t, 7).ok());
    EXPECT_EQ(v[6], 7.0f);
    ASSERT_TRUE(free_read(f, t, 1).ok());
    EXPECT_EQ(v[0], 10.0f);  // 8 and 9 went with the rest of their line
    EXPECT_EQ(free_read(f, t, 1).status, ReadStatus::end);
}

TEST(LineRead, PadsCutsAndEnds) {
    // The 100 characters of the second line are cut to 80 and the other 20 are dropped, since the
    // third read starts at the l of last. That last line has no line feed and still counts as a
    // line; only the read after it reports the end.
    std::string text = "abc\n" + std::string(100, 'x') + "\nlast";
    InputFile f;
    f.attach_memory(text.data(), text.size(), "t");
    char buf[80];
    ASSERT_EQ(line_read(f, buf, 80), ReadStatus::ok);
    EXPECT_EQ(std::string(buf, 80), "abc" + std::string(77, ' '));
    ASSERT_EQ(line_read(f, buf, 80), ReadStatus::ok);
    EXPECT_EQ(std::string(buf, 80), std::string(80, 'x'));
    ASSERT_EQ(line_read(f, buf, 80), ReadStatus::ok);
    EXPECT_EQ(buf[0], 'l');
    EXPECT_EQ(line_read(f, buf, 80), ReadStatus::end);
}

namespace {

// With keep, the text argument is ignored and reading goes on where that file stands, so
// successive calls can share one input. Without it the text is read from its start through a file
// that lives for this call only.
std::vector<float> fixed(const std::string& format, const std::string& text, int n, ReadResult* res = nullptr,
                         InputFile* keep = nullptr) {
    InputFile local;
    InputFile& f = keep ? *keep : local;
    if (!keep) f.attach_memory(text.data(), text.size(), "t");
    std::vector<float> v(static_cast<size_t>(n), -7.0f);
    ReadResult r = fixed_read(f, format.data(), format.size(), v.data(), n);
    if (res) *res = r;
    return v;
}

}  // namespace

TEST(FixedRead, FieldsAndDescriptors) {
    // Without a point in the field, the descriptor's decimals place it: 1234 under F8.3 is 1.234,
    // while 5.5 stays as written. A field past the end of the line reads as 0, and a comma ends a
    // field early. The scale 2P divides 150 by 100, but not a field that has an exponent. T5 reads
    // 5678 from column 5, then TL8 steps back from column 9 to column 1 for 1234. Under BZ the
    // blanks of "1 2 " are zeros, giving 1020; under BN they are skipped, giving 12.
    struct C {
        const char* format;
        const char* text;
        std::vector<float> expect;
    } cases[] = {
        {"(3F8.3)", "   1234    5.5", {1.234f, 5.5f, 0}},
        {"(F5.2,1X,F5.0)", "12345 67890", {123.45f, 67890}},
        {"(2F10.0)", "1.5,2.5", {1.5f, 2.5f}},
        {"(E10.3)", "  1.5E+02", {150}},
        {"(E10.3)", "   15-1", {0.0015f}},  // last 3 digits are decimals, then ten to the -1
        {"(2PF8.0)", "     150", {1.5f}},
        {"(2PE10.2)", "  1.5E2", {150}},
        {"(T5,F4.0,TL8,F4.0)", "1234567890", {5678, 1234}},
        {"(BZ,F4.0)", "1 2 ", {1020}},
        {"(BN,F4.0)", "1 2 ", {12}},
        {"(I4,F4.1)", "  12  34", {12, 3.4f}},
        {"(2(F2.0,1X))", "11 22 ", {11, 22}},
        {"(f4.1, tr2, g4.0)", " 1.5  2.0", {1.5f, 2}},
        {"(1X,SP,F3.0:S,SS)", " 12", {12}},
    };
    for (const auto& c : cases) {
        ReadResult r;
        // The number of expected values is also the number asked for, so a case sets how far its
        // format is used.
        auto v = fixed(c.format, c.text, static_cast<int>(c.expect.size()), &r);
        EXPECT_TRUE(r.ok()) << c.format << " " << (r.fault ? r.fault : "");
        EXPECT_EQ(v, c.expect) << c.format << " on [" << c.text << "]";
    }
}

TEST(FixedRead, ReversionAndSlash) {
    std::string text = "1\n2\n3\n4\n";
    InputFile f;
    f.attach_memory(text.data(), text.size(), "t");
    // The format holds one field, so each further value starts it again on a new line. Three lines
    // are used up, which leaves 4 for the next call.
    auto v = fixed("(F8.3)", "", 3, nullptr, &f);
    EXPECT_EQ(v, (std::vector<float>{0.001f, 0.002f, 0.003f}));
    auto w = fixed("(F8.0)", "", 1, nullptr, &f);
    EXPECT_EQ(w[0], 4.0f);

    // Reversion restarts at the last top-level group, with its repeat count.
    std::string t2 = "9 1 2\n 3 4\n";
    f.attach_memory(t2.data(), t2.size(), "t");
    // The first line gives 9 through F1.0, then 1 and 2 through the group. The second line starts
    // with the group, not with F1.0, so its leading blank is skipped by 1X and it gives 3 and 4.
    v = fixed("(F1.0,2(1X,F1.0))", "", 5, nullptr, &f);
    EXPECT_EQ(v, (std::vector<float>{9, 1, 2, 3, 4}));
    std::string t3 = "1\n2\n";
    InputFile g;
    g.attach_memory(t3.data(), t3.size(), "t");
    // A slash inside the format moves to the next line, so both values come from one pass through
    // it.
    auto s = fixed("(F2.0/F2.0)", "", 2, nullptr, &g);
    EXPECT_EQ(s, (std::vector<float>{1, 2}));
}

TEST(FixedRead, Faults) {
    // A format that repeats must take a value on each pass, or it would never finish: (1X) takes
    // none, and (F3.0,(1X)) is refused even though its first field covers the single value asked
    // for. The last three formats are sound and the field is at fault: a stray letter, an exponent
    // without digits, a point in an integer.
    struct C {
        const char* format;
        const char* text;
        const char* fault;
    } cases[] = {
        {"(F8.3", "1", "error in format"},      {"F8.3", "1", "error in format"},
        {"(Q8.3)", "1", "error in format"},     {"(F0.3)", "1", "error in format"},
        {"(1X)", "1", "error in format"},       {"(F3.0,(1X))", "1", "error in format"},
        {"(F4.0)", "1x", "read unexpected character"}, {"(F4.0)", "1E", "read unexpected character"},
        {"(I4)", "1.5", "read unexpected character"},
    };
    for (const auto& c : cases) {
        ReadResult r;
        fixed(c.format, c.text, 1, &r);
        EXPECT_EQ(r.status, ReadStatus::error) << c.format;
        EXPECT_STREQ(r.fault ? r.fault : "", c.fault) << c.format << " on " << c.text;
    }
    ReadResult r;
    // A blank field would read as 0, but here there is no line at all, which is the end of input
    // and not an error.
    fixed("(F8.3)", "", 1, &r);
    EXPECT_EQ(r.status, ReadStatus::end);

    // Nested repeats of positioning alone would run 1.8e8 items before the
    // next value (a fuzzer's find): an error in format.
    ReadResult loop;
    // The repeats multiply to 12 * 62 * 62 * 62 * 62, about 177 million steps between the two
    // values.
    fixed("(F1.0,12(BZ,62(T2,62(TL2,62(T2,62(TL5))))),F1.0)", "12", 2, &loop);
    EXPECT_EQ(loop.status, ReadStatus::error);
    EXPECT_STREQ(loop.fault ? loop.fault : "", "error in format");
    // Ten thousand of them, and a slash that skips as many lines, are
    // still read through.
    ReadResult many;
    // 100 times 100 skips pass 10000 blanks, so the second field is column 10002, where the 2
    // stands.
    auto v = fixed("(F1.0,100(100(1X)),F1.0)", "1" + std::string(10000, ' ') + "2", 2, &many);
    EXPECT_EQ(many.status, ReadStatus::ok);
    EXPECT_EQ(v, (std::vector<float>{1, 2}));
    ReadResult lines;
    std::string text = "1\n";
    for (int k = 0; k < 9999; ++k) text += "\n";
    auto w = fixed("(F1.0,10000/,F1.0)", text + "2", 2, &lines);
    EXPECT_EQ(lines.status, ReadStatus::ok);
    EXPECT_EQ(w, (std::vector<float>{1, 2}));
}

namespace {

// Every reader over one text, with the lines converted ahead (threads) or
// read one by one: the values and the lines as the readers take them.
std::string read_all(const std::string& text, int threads) {
    InputFile f;
    f.attach_memory(text.data(), text.size(), "t");
    f.set_threads(threads);
    std::string got;
    char line[80] = {};
    int32_t code = 0;
    float v[3];
    FreeTarget t[3] = {FreeTarget::r(v[0]), FreeTarget::r(v[1]), FreeTarget::r(v[2])};
    // A first line that is not taken as an integer is tried as plain text, and the result records
    // which of the two happened.
    if (f.take_integer_line(code, 80, 0, 19)) got += "code " + std::to_string(code) + ";";
    else if (line_read(f, line, 80) == ReadStatus::ok) got += "line [" + std::string(line, 80) + "];";
    ReadResult r = free_read(f, t, 3);
    got += "free " + std::to_string(static_cast<int>(r.status));
    for (float x : v) got += " " + std::to_string(x);
    r = fixed_read(f, "(3F5.1)", 7, v, 3);
    got += "; fixed " + std::to_string(static_cast<int>(r.status));
    for (float x : v) got += " " + std::to_string(x);
    // C++ does not fix the order in which the operands of + are evaluated, so a read inside the
    // next expression could fill the buffer after it was copied.
    const bool last = line_read(f, line, 80) == ReadStatus::ok;  // before the line is looked at
    // The line number is part of the result, so a difference in counting line ends shows even
    // where the values agree.
    got += "; line " + std::to_string(last) + " [" + std::string(line, 80) + "] at " + std::to_string(f.line_number());
    return got;
}

}  // namespace

TEST(LineEnds, CarriageReturnBeforeALineEndIsNoPartOfTheLine) {
    const std::string lf = "2\n1.5 2 -3\n  1.0  2.5  3.0\nlabel text\n";
    std::string crlf;
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (int threads : {1, 4}) {
        EXPECT_EQ(read_all(crlf, threads), read_all(lf, threads)) << threads;
        // The last line's CR at the end of the input goes too.
        EXPECT_EQ(read_all(crlf.substr(0, crlf.size() - 1), threads), read_all(lf.substr(0, lf.size() - 1), threads))
            << threads;
    }
    // A carriage return anywhere else is a character of its line.
    char line[80];
    // Of the two carriage returns before the line feed only the second belongs to the line end;
    // the first stays in the line, and blanks follow it.
    const std::string inner = "a\rb\r\r\n";
    InputFile f;
    f.attach_memory(inner.data(), inner.size(), "t");
    ASSERT_EQ(line_read(f, line, 80), ReadStatus::ok);
    EXPECT_EQ(std::string(line, 5), "a\rb\r ");
    float v = 0;
    FreeTarget t = FreeTarget::r(v);
    const std::string value = "1.5\r2\n";
    EXPECT_EQ(free_read_text(value.data(), value.size(), &t, 1).fault, std::string("invalid number"));
}

TEST(LineEnds, CarriageReturnAtTheEndOfABlock) {
    // A pipe read one block at a time: each write below is the next block.
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    InputFile f;
    f.attach_fd(p[0], "pipe");
    // Test and reader share one thread, so a block must be written before the reader asks for it,
    // or the read would wait for good.
    auto feed = [&](const char* s) { ASSERT_EQ(write(p[1], s, std::strlen(s)), static_cast<ssize_t>(std::strlen(s))); };
    feed("ab\r");
    EXPECT_EQ(f.get(), 'a');
    EXPECT_EQ(f.get(), 'b');
    feed("\nc\r");
    EXPECT_EQ(f.get(), '\n');  // the CR taken, its line feed in the next block
    EXPECT_EQ(f.line_number(), 2);
    EXPECT_EQ(f.get(), 'c');
    // This d settles the carriage return held back from the block before: no line feed follows, so
    // it is handed out as a character.
    feed("d\r");
    EXPECT_EQ(f.peek(), '\r');  // looked at, its next character in the next block
    EXPECT_EQ(f.peek(), '\r');
    EXPECT_EQ(f.get(), '\r');
    EXPECT_EQ(f.get(), 'd');
    feed("\ne\r");
    EXPECT_EQ(f.peek(), '\n');
    EXPECT_EQ(f.get(), '\n');
    EXPECT_EQ(f.line_number(), 3);
    EXPECT_EQ(f.get(), 'e');
    // Closing the writing end is what lets the reader see the end of input; while it is open, a
    // peek past the held CR would wait.
    close(p[1]);
    EXPECT_EQ(f.peek(), InputFile::END);  // a CR at the end of the input goes
    EXPECT_EQ(f.get(), InputFile::END);
    close(p[0]);
}

// Lines of plain numbers are converted ahead of the reads (in pieces on
// several threads, a window at a time on one); the values a file read takes
// must be the exact reader's, which are the correctly rounded ones.  Many
// random numbers of every plain shape: signs, leading zeros, points,
// short and long digit strings, exponents with e, E, d, D or a bare sign.
TEST(FreeRead, LinesConvertedAheadReadAsTheExactReader) {
    // The fixed seed gives the same numbers on each run, so a failure can be repeated.
    std::mt19937 rng(2024);
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    std::string text;
    std::vector<int> per_line;
    std::vector<float> want;
    std::vector<std::string> items;
    for (int line = 0; line < 4000; ++line) {
        const int n = 1 + pick(MAXPREP);
        per_line.push_back(n);
        for (int k = 0; k < n; ++k) {
            // The item goes into the text as a scene might spell it, and canon is the same number
            // in a form strtof accepts: +.5D+3 becomes 0.5e3.
            std::string item, canon;
            const int sign = pick(3);
            if (sign) item += sign == 1 ? "-" : "+";
            canon += sign == 1 ? "-" : "";
            std::string whole, frac;
            const int lead = pick(4) == 0 ? pick(3) : 0;
            whole.append(static_cast<size_t>(lead), '0');
            for (int d = pick(4) == 0 ? pick(10) : pick(4); d > 0; --d) whole += static_cast<char>('0' + pick(10));
            const bool point = pick(4) != 0;
            if (point)
                for (int d = pick(3) == 0 ? pick(12) : pick(5); d > 0; --d) frac += static_cast<char>('0' + pick(10));
            // A point alone is an invalid number, so an item without digits gets one.
            if (whole.empty() && frac.empty()) whole = std::to_string(pick(10));
            item += whole + (point ? "." : "") + frac;
            canon += (whole.empty() ? "0" : whole) + "." + frac;
            if (pick(3) == 0) {
                const char* marks[] = {"e", "E", "d", "D", ""};
                // At most nine digits follow the leading zeros and at most eleven the point, so
                // with exponents up to 25 either way the values stay below 1e34 and, unless zero,
                // at or above 1e-36. None overflows a float or loses bits by being too small.
                const int m = pick(5), e = pick(26);
                const bool neg = pick(2) == 0;
                // Without a letter the sign is required: 1.5 with a bare 3 behind it would read as
                // 1.53.
                std::string sgn = neg ? "-" : (m == 4 || pick(2) == 0 ? "+" : "");
                item += std::string(marks[m]) + sgn + std::to_string(e);
                canon += std::string("e") + (neg ? "-" : "") + std::to_string(e);
            }
            text += item + (k + 1 < n ? (pick(5) == 0 ? "\t" : std::string(1 + static_cast<size_t>(pick(2)), ' ')) : "");
            items.push_back(item);
            want.push_back(std::strtof(canon.c_str(), nullptr));
        }
        text += "\n";
    }
    // Comparing bits tells -0 from 0, which == would take as equal; canon keeps the minus sign for
    // this.
    auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return u;
    };
    // The exact reader on each item alone gives the rounded value.
    for (size_t k = 0; k < items.size(); ++k)
        ASSERT_EQ(bits(read_reals(items[k], 1)[0]), bits(want[k])) << items[k];
    // One by one, converted ahead on the reading thread, on four threads.
    const struct {
        int threads;
        bool converting;
    } ways[] = {{1, false}, {1, true}, {4, false}};
    for (const auto& way : ways) {
        const int threads = way.threads;
        InputFile f;
        f.set_threads(threads);
        f.set_converting(way.converting);
        f.attach_memory(text.data(), text.size(), "t");
        size_t at = 0;
        for (size_t line = 0; line < per_line.size(); ++line) {
            const int n = per_line[line];
            float v[MAXPREP];
            FreeTarget t[MAXPREP];
            for (int k = 0; k < n; ++k) t[k] = FreeTarget::r(v[k]);
            // Each read asks for exactly the count its line was built with, so reads and lines
            // stay in step.
            ASSERT_TRUE(free_read(f, t, n).ok()) << "line " << line + 1;
            for (int k = 0; k < n; ++k, ++at)
                ASSERT_EQ(bits(v[k]), bits(want[at])) << items[at] << " on line " << line + 1 << ", " << threads
                                                      << " thread(s), converting " << way.converting;
        }
        // One more read must find the end, which shows that no line was left over or split.
        float v;
        FreeTarget t = FreeTarget::r(v);
        EXPECT_EQ(free_read(f, &t, 1).status, ReadStatus::end);
    }
}

// A block is taken as soon as it is read, while its lines are converted:
// the lines of parts not yet done are read as text, with the same values,
// and the reader waits for no part.  The converting threads here hold up
// the middle of the second block until the reader has come halfway through
// it (the first block is converted by the reader itself).
TEST(FreeRead, LinesOfABlockStillConvertedAreReadAsText) {
    std::string text;
    std::vector<size_t> at;  // where each line begins
    for (int k = 0; k < 60000; ++k) {
        at.push_back(text.size());
        text += std::to_string(k) + " " + std::to_string(k) + ".5 -2.25\n";
    }
    auto line_at = [&](size_t byte) {
        return static_cast<int>(std::lower_bound(at.begin(), at.end(), byte) - at.begin());
    };
    const int held_from = line_at(300 << 10), held_to = line_at(700 << 10), release_at = line_at(500 << 10);

    char path[] = "/tmp/qvdraw-blocks-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);

    struct Hold {
        std::mutex m;
        std::condition_variable cv;
        bool released = false;
        std::atomic<bool> timed_out{false};
    } hold;
    struct Holding : LineWork {
        Hold& h;
        int from, to;
        Holding(Hold& hold, int f, int t) : LineWork(1), h(hold), from(f), to(t) {}
        int work(const float* v, int, float*) const override {
            if (v[0] >= static_cast<float>(from) && v[0] < static_cast<float>(to)) {
                std::unique_lock<std::mutex> g(h.m);
                if (!h.cv.wait_for(g, std::chrono::seconds(5), [&] { return h.released; })) {
                    h.timed_out = true;
                    h.released = true;  // once: the reader was waiting
                }
            }
            return 0;
        }
    };
    auto work = std::make_shared<Holding>(hold, held_from, held_to);
    {
        InputFile f;
        ASSERT_TRUE(f.open_path(path));
        f.set_threads(4);
        f.set_work([work] { return work; });
        for (int k = 0; k < static_cast<int>(at.size()); ++k) {
            float v[3];
            FreeTarget t[3] = {FreeTarget::r(v[0]), FreeTarget::r(v[1]), FreeTarget::r(v[2])};
            ASSERT_TRUE(free_read(f, t, 3).ok()) << "line " << k + 1;
            ASSERT_EQ(v[0], static_cast<float>(k)) << "line " << k + 1;
            ASSERT_EQ(v[1], static_cast<float>(k) + 0.5f) << "line " << k + 1;
            ASSERT_EQ(v[2], -2.25f) << "line " << k + 1;
            if (k == release_at) {
                std::lock_guard<std::mutex> g(hold.m);
                hold.released = true;
                hold.cv.notify_all();
            }
        }
        float v;
        FreeTarget t = FreeTarget::r(v);
        EXPECT_EQ(free_read(f, &t, 1).status, ReadStatus::end);
    }
    unlink(path);
    EXPECT_FALSE(hold.timed_out) << "the reader waited for the held lines";
}
