// Font and label records as the object stream hands them to the label
// writer: fonts and alignments, anchor positions (ordinary, isolated,
// relative), perspective, depth clipping, colours and unreadable records.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver/run_state.h"
#include "label_file.h"
#include "stop_status.h"
#include "core/field_reading.h"

using namespace qv;
using qvtest::Lines;
using qvtest::split;

namespace {

// Drawn raster 128 x 64 (scale 64), labels at 50 output pixels per view
// unit, identity view, no flip.
struct Labels {
    StringSink out, err;
    std::unique_ptr<RunState> st{new RunState(out, err, nullptr)};
    StringSink* ps = nullptr;
    InputFile in;
    std::string input;

    Labels() {
        Matrices& m = st->matrices;
        m.tmat = Mat4::identity();
        m.xcent = 64;
        m.ycent = 32;
        m.scale = 64;
        st->limits.backclip = -65;
        st->options.yflip = 0;
        auto s = std::make_unique<StringSink>();
        ps = s.get();
        st->labels.sink = std::move(s);
        st->labels.psscale = 50;
    }
    // Hands the text to the label writer as records of the given kinds, in order;
    // returns what they wrote.
    Lines feed(const std::string& text, std::vector<int> kinds, bool material = false,
               const float rgb[3] = nullptr) {
        static const float none[3] = {0, 0, 0};
        input = text;
        in.attach_memory(input.data(), input.size(), "labels");
        ps->text.clear();
        for (int k : kinds) {
            if (k == 10) st->labels.font_record(*st, in);
            if (k == 11) st->labels.label_record(*st, in, material, rgb ? rgb : none);
        }
        return split(ps->text);
    }
    // The position line of one label record.
    std::string anchor(const std::string& record) {
        Lines l = feed(record + "\nx\n", {11});
        return l.empty() ? std::string() : l[0];
    }
};

const std::string UNRECOGNIZED = " >>> Unrecognized label command\n";

}  // namespace

TEST(FontRecord, FontSizeAndAlignment) {
    struct Case {
        const char* record;
        const char* line;
        int ialign;
        float size;
    } cases[] = {
        {"Helvetica 12 Centre", "/CurrentFont /Helvetica def /CurrentSize  12.00 def RestoreFont", 1, 12},
        {"'Times-Italic' 8.5 Right", "/CurrentFont /Times-Italic def /CurrentSize   8.50 def RestoreFont", 2, 8.5},
        {"\"Courier\",10,Offset", "/CurrentFont /Courier def /CurrentSize  10.00 def RestoreFont", 3, 10},
        {"Courier 10 centre", "/CurrentFont /Courier def /CurrentSize  10.00 def RestoreFont", 0, 10},
        {"Courier 9 Left", "/CurrentFont /Courier def /CurrentSize   9.00 def RestoreFont", 0, 9},
        {"Symbol 1200 C", "/CurrentFont /Symbol def /CurrentSize  1200.00 def RestoreFont", 1, 1200},
    };
    for (const Case& c : cases) {
        Labels lb;
        lb.st->labels.ialign = 2;
        EXPECT_EQ(lb.feed(std::string(c.record) + "\n", {10}), Lines{c.line}) << c.record;
        EXPECT_EQ(lb.st->labels.ialign, c.ialign) << c.record;
        EXPECT_EQ(lb.st->labels.fontsize, c.size) << c.record;
        EXPECT_EQ(lb.err.text, "");
    }
}

TEST(FontRecord, UnreadableOrUnsafeRecordsChangeNothing) {
    const char* records[] = {
        "Helvetica abc C\n",                        // size unreadable
        "Helvetica\n",                              // input ends in the record
        "'Times-Bold def (x) show /y' 10 C\n",      // a name that would run code
        "Times(Bold 10 C\n",                        // a delimiter in the name
        "Helvetica 1e39 C\n",                       // a size that is no number
    };
    for (const char* r : records) {
        Labels lb;
        lb.st->labels.ialign = 2;
        EXPECT_EQ(lb.feed(r, {10}), Lines{}) << r;
        EXPECT_EQ(lb.err.text, UNRECOGNIZED) << r;
        EXPECT_EQ(lb.st->labels.ialign, 2);
        EXPECT_EQ(lb.st->labels.fontsize, 10.0f);
    }
}

TEST(LabelRecord, PositionColourAndText) {
    Labels lb;
    EXPECT_EQ(lb.feed("0.25 0.1 0  1 0.25 0\nH_2O\n", {11}),
              (Lines{" 1.000 0.500 0.000 setrgbcolor    12.5000    -5.0000     0.0000 XYZmove",
                     "LabelStart currentgstate pop", "(H) show", "0 FontHeight -0.3 mul rmoveto", "ShrinkFont",
                     "(2) show", "RestoreFont", "0 FontHeight 0.3 mul rmoveto", "(O)         show"}));
    // Kinds other than 10 and 11 read nothing.
    EXPECT_EQ(lb.feed("Helvetica 12 C\n", {9, 10}).size(), 1u);
}

TEST(LabelRecord, AnchorPositions) {
    Labels lb;
    const std::string rec = "0.25 0.1 0  0 0 0";
    const std::string tail = "     0.0000 XYZmove";
    EXPECT_EQ(lb.anchor(rec), " 0.000 0.000 0.000 setrgbcolor    12.5000    -5.0000" + tail);
    // The view divisor halves a transformed anchor.
    lb.st->matrices.tmat(4, 4) = 2;
    EXPECT_EQ(lb.anchor(rec), " 0.000 0.000 0.000 setrgbcolor     6.2500    -2.5000" + tail);

    // Isolated labels skip the view: mode 1 flips y only without the
    // picture's own flip; mode 2 stretches the longer side.
    lb.st->limits.isolation = 1;
    EXPECT_EQ(lb.anchor(rec), " 0.000 0.000 0.000 setrgbcolor    12.5000    -5.0000" + tail);
    lb.st->options.yflip = 1;
    EXPECT_EQ(lb.anchor(rec), " 0.000 0.000 0.000 setrgbcolor    12.5000     5.0000" + tail);
    lb.st->options.yflip = 0;
    lb.st->limits.isolation = 2;
    EXPECT_EQ(lb.anchor(rec), " 0.000 0.000 0.000 setrgbcolor    25.0000    -5.0000" + tail);
    lb.st->matrices.xcent = 32;
    lb.st->matrices.ycent = 64;
    EXPECT_EQ(lb.anchor(rec), " 0.000 0.000 0.000 setrgbcolor    12.5000   -10.0000" + tail);
}

TEST(LabelRecord, PerspectiveScalesAllThree) {
    Labels lb;
    lb.st->matrices.eyepos = 10;  // z 5 gives the factor 2
    EXPECT_EQ(lb.anchor("0.25 0.1 5  0 0 0"),
              " 0.000 0.000 0.000 setrgbcolor    25.0000   -10.0000   500.0000 XYZmove");
    // Beyond the eye the factor is 1000: a position too wide for its field
    // is still one number.
    EXPECT_EQ(lb.anchor("3 0 9.995  0 0 0"),
              " 0.000 0.000 0.000 setrgbcolor  150000.0000    -0.0000  499750.0000 XYZmove");
}

TEST(LabelRecord, RelativeMovesAreNotTransformed) {
    Labels lb;
    lb.st->matrices.tmat(4, 4) = 2;
    Lines l = lb.feed("Times-Roman 10 Offset\n0.1 0.2 0.3  0 0 0\nnext\n", {10, 11});
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[1], " 0.000 0.000 0.000 setrgbcolor     5.0000    10.0000    15.0000 XYZrmove");
    EXPECT_EQ(l[3], "(next)         show");
    // The alignment holds for the records after the font record.
    EXPECT_EQ(lb.anchor("0 0 0 0 0 0").substr(30), "     0.0000     0.0000     0.0000 XYZrmove");
}

TEST(LabelRecord, DepthClipping) {
    Labels lb;
    // Back limit -65 drawn pixels is -65 / (64 / 50) = -50.78 label units.
    EXPECT_EQ(lb.feed("0 0 -1.1 0 0 0\nbehind\n", {11}), Lines{});
    EXPECT_EQ(lb.feed("0 0 -1.0 0 0 0\nin front\n", {11}).size(), 3u);
    lb.st->limits.frontclip = 10;
    EXPECT_EQ(lb.feed("0 0 0.2 0 0 0\ntoo near\n", {11}), Lines{});
    EXPECT_EQ(lb.feed("0 0 0.1 0 0 0\nnear\n", {11}).size(), 3u);
    // A dropped label's colour is never looked at.
    EXPECT_EQ(qvtest::stop_status([&] { lb.feed("0 0 0.2 5 0 0\nbad\n", {11}); }), 0);
    EXPECT_EQ(lb.err.text, "");
}

TEST(LabelRecord, ColourChecksAndMaterialOverride) {
    for (const char* rec : {"0 0 0 1.5 0 0\nx\n", "0 0 0 0 -0.1 0\nx\n", "0 0 0 0 0 1.01\nx\n"}) {
        Labels lb;
        EXPECT_EQ(qvtest::stop_status([&] { lb.feed(rec, {11}); }), -1) << rec;
        EXPECT_EQ(lb.err.text, " ERROR >>>>>> invalid label color\n");
    }
    Labels lb;
    const float solid[3] = {0.25f, 0.25f, 1.0f};
    Lines l = lb.feed("0 0 0 2 2 2\nx\n", {11}, true, solid);
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l[0].substr(0, 30), " 0.500 0.500 1.000 setrgbcolor");
}

TEST(LabelRecord, UnreadableRecordsAreDropped) {
    Labels lb;
    // A bad value: the record's line is left behind, the next read starts
    // on the line after it.
    EXPECT_EQ(lb.feed("1 2 x 4 5 6\nHello\n", {11}), Lines{});
    EXPECT_EQ(lb.err.text, UNRECOGNIZED);
    char line[80];
    ASSERT_EQ(line_read(lb.in, line, 80), ReadStatus::ok);
    EXPECT_EQ(std::string(line, 5), "Hello");
    // Input ending before the text, or inside the values.
    for (const char* rec : {"1 2 3 1 1 1\n", "1 2 3\n", ""}) {
        lb.err.text.clear();
        EXPECT_EQ(lb.feed(rec, {11}), Lines{}) << rec;
        EXPECT_EQ(lb.err.text, UNRECOGNIZED) << rec;
    }
}

TEST(LabelRecord, TextsOfOneHundredTwentyEightCharactersAndMore) {
    Labels lb;
    std::string full(128, 'w');
    Lines l = lb.feed("0 0 0 0 0 0\n" + full + "\n0 0 0 0 0 0\n" + full + "xyz\nCourier 10 Right\n", {11, 11, 10});
    ASSERT_EQ(l.size(), 7u);
    EXPECT_EQ(l[2], "(" + full + ")         show");
    EXPECT_EQ(l[5], "(" + full + ")         show");  // the rest of a longer line is dropped
    EXPECT_EQ(l[6], "/CurrentFont /Courier def /CurrentSize  10.00 def RestoreFont");
    // Trailing blanks are not part of the text.
    l = lb.feed("0 0 0 0 0 0\nend   \n", {11});
    EXPECT_EQ(l.back(), "(end)  Right  show");
}
