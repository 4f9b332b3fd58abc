// The progress line of the drawing: only on a terminal, and erased before
// the closing lines.
#include <gtest/gtest.h>

#include "driver/run.h"
#include "scene.h"

namespace {

struct Terminal : qv::StringSink {
    bool is_terminal() const override { return true; }
};

std::string run_with(qv::StringSink& err, const std::string& scene) {
    qv::StringSink out;
    qv::RunIO io;
    io.args = {"-threads", "2"};
    io.stdin_text = &scene;
    io.out = &out;
    io.err = &err;
    EXPECT_EQ(qv::run(io), 0) << err.text;
    return err.text;
}

}  // namespace

TEST(Progress, RedrawnOnATerminalAndErased) {
    std::string scene = qvtest::default_header() + "2\n0 0 0 0.3 1 1 1\n";
    Terminal tty;
    std::string t = run_with(tty, scene);
    size_t last = t.rfind("\r Drawing: tile row 8 of 8, ");
    ASSERT_NE(last, std::string::npos) << t;
    EXPECT_NE(t.find("\r Drawing: tile row 1 of 8, "), std::string::npos);
    // The erasing blanks follow the last redraw, and nothing of it is left
    // on the line where the closing output would start.
    size_t erase = t.find('\r', last + 1);
    ASSERT_NE(erase, std::string::npos);
    size_t end = t.find('\r', erase + 1);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(t.substr(erase + 1, end - erase - 1), std::string(end - erase - 1, ' '));
    EXPECT_GE(end - erase - 1, t.find(" s", last) - last);

    qv::StringSink file;
    std::string f = run_with(file, scene);
    EXPECT_EQ(f.find('\r'), std::string::npos);
}
