// The refusal to write a picture on a terminal, in-process: the run's
// standard output claims to be a terminal; a picture file named on the
// command line (Options::outfile) is written instead and lifts it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "driver/run.h"
#include "driver/run_state.h"
#include "driver/usage.h"
#include "scene.h"

namespace {

struct Terminal : qv::StringSink {
    bool is_terminal() const override { return true; }
};

int stop_status(qv::Sink& out, qv::Sink& err, const std::string& outfile) {
    auto st = std::make_unique<qv::RunState>(out, err, [](const char*) -> const char* { return nullptr; });
    st->options.outfile = outfile;
    try {
        qv::refuse_terminal_output(*st);
    } catch (const qv::Stop& s) {
        return s.status;
    }
    return 0;
}

}  // namespace

TEST(TerminalOutput, RefusedOnlyWhenThePictureWouldGoThere) {
    const std::string refusal = " The picture is not written to a terminal: use > picture.jpg or -o FILE\n";
    Terminal tty;
    qv::StringSink file, err;
    EXPECT_EQ(stop_status(tty, err, ""), -1);
    EXPECT_EQ(err.text, refusal);
    err.text.clear();
    EXPECT_EQ(stop_status(tty, err, "picture.jpg"), 0);
    EXPECT_EQ(stop_status(file, err, ""), 0);
    EXPECT_EQ(err.text, "");
    // A whole run stops after the start-up line, before the header.
    const std::string scene = qvtest::default_header();
    qv::RunIO io;
    io.stdin_text = &scene;
    io.out = &tty;
    io.err = &err;
    EXPECT_EQ(qv::run(io), -1);
    EXPECT_EQ(err.text, "  \n" + refusal);
    EXPECT_EQ(tty.text, "");
}
