// Number layout of the diagnostics: free-format items, the 80-position
// wrap, and the fixed fields; the run's standard error in a quiet run.
#include <gtest/gtest.h>

#include "core/diagnostics.h"
#include "stop_status.h"

using namespace qv;

// Pins the text the diagnostics code writes, working up from single items to a whole report. The
// first tests check how one real is spelled and how FreeLine strings items together and breaks
// long lines. The next checks the fixed-width fields, and the last sends the same calls through a
// quiet and an ordinary ReportSink to compare what gets through. The position before a number
// holds a minus sign or a blank, so -2 gives "-2." and 1.5 gives " 1.5".
TEST(FreeFormat, RealItems) {
    struct C {
        float v;
        const char* text;
    } cases[] = {
        {1.5f, " 1.5"},          {100.0f, " 100."},       {0.0f, " 0."},
        {-2.0f, "-2."},          {0.1f, " 0.100000001"},  {1e-5f, " 9.99999975E-06"},
        {1e20f, " 1.00000002E+20"}, {1e10f, " 1.E+10"},   {-0.25f, "-0.25"},
        {123456789.0f, " 123456792."},
    };
    for (const auto& c : cases) EXPECT_EQ(real_item(c.v), c.text) << c.v;
}

TEST(FreeFormat, LineItems) {
    // Each FreeLine here is a temporary, so its line is ended when the statement ends. Texts join
    // with nothing between them; the gaps come from each number's or logical's own leading blank.
    StringSink s;
    FreeLine(s).text("ERROR >>>>>> ").text("ntx.le.0");
    FreeLine(s).text("knttot=").integer(12).text(" MAXSHR=").integer(1000000);
    FreeLine(s).text("shadow=").logical(true).real(-1.5f);
    FreeLine(s).text(" ");
    EXPECT_EQ(s.text, " ERROR >>>>>> ntx.le.0\n knttot= 12 MAXSHR= 1000000\n shadow= T -1.5\n  \n");
}

TEST(FreeFormat, WrapsBeforeReachingPosition80) {
    StringSink s;
    {
        FreeLine l(s);
        // 1 + 7 * 11 = 78 positions; the eighth item would reach 80.
        for (int k = 0; k < 8; ++k) l.text("abcdefghij ");
    }
    std::string first = " ";
    for (int k = 0; k < 7; ++k) first += "abcdefghij ";
    EXPECT_EQ(s.text, first + "\n abcdefghij \n");
    StringSink t;
    {
        FreeLine l(t);
        l.text(std::string(77, 'x'));
        // The line holds 1 + 77 = 78 positions. The wrapped item keeps its own blank after the new
        // line's blank, hence two before the 7.
        l.integer(7);  // " 7" would end at position 80
    }
    EXPECT_EQ(t.text, " " + std::string(77, 'x') + "\n  7\n");
}

TEST(FixedFields, WidthsAndOverflow) {
    EXPECT_EQ(fmt_i(128, 6), "   128");
    EXPECT_EQ(fmt_i(-5, 3), " -5");
    // Nine digits do not fit in eight places, so the field is filled with stars rather than cut.
    EXPECT_EQ(fmt_i(123456789, 8), "********");
    EXPECT_EQ(fmt_f(0.5, 7, 3), "  0.500");
    EXPECT_EQ(fmt_f(-1.0078125, 10, 2), "     -1.01");
    EXPECT_EQ(fmt_f(1.0e37, 10, 2), "**********");
    // The zero before the point is given up when the width has no room for it.
    EXPECT_EQ(fmt_f(0.5, 3, 2), ".50");
    EXPECT_EQ(fmt_f(2.0, 6, 3), " 2.000");
}

TEST(ReportSink, AQuietRunKeepsTheProblemLinesAndEveryRunCountsItsWarnings) {
    for (bool quiet : {false, true}) {
        StringSink to;
        ReportSink err(to);
        err.set_quiet(quiet);
        fixed_line(err, "title=\"a report\"");
        warning_line(err, " >> Cannot open file a.qvn");
        {
            // One warning of several lines, with a nested scope: counted once.
            ProblemLines warning(err, true);
            // Passes in a quiet run only because the ProblemLines scope is open; the same kind of
            // call after the scope is dropped.
            FreeLine(err).text("   >>> WARNINGS <<<");
            warning_line(err, "   Possible shadow error");
        }
        FreeLine(err).text("Post-translation:");
        failure_line(err, " >> Cannot read file b.gz");
        EXPECT_EQ(qvtest::stop_status([&] { assert_that(err, false, "ntx.le.0"); }), -1);
        const std::string problems = " >> Cannot open file a.qvn\n    >>> WARNINGS <<<\n   Possible shadow error\n"
                                     " >> Cannot read file b.gz\n ERROR >>>>>> ntx.le.0\n";
        EXPECT_EQ(to.text, quiet ? problems
                                 : "title=\"a report\"\n >> Cannot open file a.qvn\n    >>> WARNINGS <<<\n"
                                   "   Possible shadow error\n Post-translation:\n >> Cannot read file b.gz\n"
                                   " ERROR >>>>>> ntx.le.0\n");
        EXPECT_EQ(err.warnings(), 2) << quiet;  // errors are not warnings
    }
}
