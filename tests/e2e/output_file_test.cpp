// "-o FILE": the picture in a file instead of standard output, the format
// chosen by the name, the file replaced only by a complete picture, and
// nothing of a failed run left in the directory; and standard output whose
// reader has gone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "harness.h"
#include "report.h"
#include "scene.h"

using namespace qvtest;

namespace {

const std::string SCENE = default_header() + "2\n0 0 0 0.3 1 0.5 0\n2\n0.2 0.2 0.1 0.2 0 0.5 1\n";
const std::string EARLIER = "an earlier picture\n";

// The names in the run's directory, apart from the harness's own files.
std::vector<std::string> names(const Result& r) {
    std::vector<std::string> v;
    for (const auto& e : std::filesystem::directory_iterator(r.dir)) {
        const std::string n = e.path().filename().string();
        if (n != ".stdin" && n != ".stdout" && n != ".stderr") v.push_back(n);
    }
    std::sort(v.begin(), v.end());
    return v;
}

bool is_jpeg(const std::string& s) { return s.size() > 2 && s.compare(0, 2, "\xFF\xD8") == 0; }
bool is_png(const std::string& s) { return s.size() > 8 && s.compare(0, 8, "\x89PNG\r\n\x1A\n") == 0; }

}  // namespace

TEST(OutputFile, TheSameBytesAsStandardOutputInTheNamedFormat) {
    const Result jpeg = run_qvdraw({SCENE});
    const Result png = run_qvdraw({SCENE, {"-png"}});
    ASSERT_EQ(jpeg.status, 0) << jpeg.err;
    ASSERT_EQ(png.status, 0) << png.err;
    ASSERT_TRUE(is_jpeg(jpeg.out));
    ASSERT_TRUE(is_png(png.out));
    struct Case {
        std::vector<std::string> args;
        std::string name;
        const std::string& want;
    } cases[] = {
        {{"-o", "pic.jpg"}, "pic.jpg", jpeg.out},
        {{"-o", "frame 001"}, "frame 001", jpeg.out},  // the name whole, blank and all
        {{"-o", "pic.png"}, "pic.png", png.out},
        {{"-o", "PIC.PnG"}, "PIC.PnG", png.out},
        {{"-o", "pic.png.jpg"}, "pic.png.jpg", jpeg.out},
        {{"-o", "pic", "-png"}, "pic", png.out},  // the switch still asks for PNG
        {{"-o", "sub/pic.jpg"}, "sub/pic.jpg", jpeg.out},
    };
    for (const Case& c : cases) {
        qvtest::Run run{SCENE, c.args};
        run.in_child = [] { mkdir("sub", 0755); };
        Result r = run_qvdraw(run);
        ASSERT_EQ(r.status, 0) << c.name << r.err;
        EXPECT_TRUE(r.out.empty()) << c.name;
        EXPECT_TRUE(r.file(c.name) == c.want) << c.name;
        EXPECT_EQ(r.err, jpeg.err) << c.name;
    }
    // An earlier file is replaced, and nothing else is left behind.
    Result r = run_qvdraw({SCENE, {"-o", "pic.jpg"}, {}, {{"pic.jpg", EARLIER}}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.file("pic.jpg") == jpeg.out);
    EXPECT_EQ(names(r), std::vector<std::string>{"pic.jpg"});
}

TEST(OutputFile, AFailedRunKeepsTheEarlierPicture) {
    // A scene error after the header, when the picture file has been begun.
    const std::string bad = SCENE + "2\n0 0 0 0.1 2 0 0\n";
    for (const char* name : {"pic.jpg", "pic.png"}) {
        Result r = run_qvdraw({bad, {"-o", name}, {}, {{name, EARLIER}}});
        EXPECT_EQ(r.status, 255) << name;
        EXPECT_EQ(r.file(name), EARLIER) << name;
        EXPECT_EQ(names(r), std::vector<std::string>{name}) << name;
        // Without an earlier picture there is none afterwards.
        Result none = run_qvdraw({bad, {"-o", name}});
        EXPECT_EQ(none.status, 255) << name;
        EXPECT_EQ(names(none), std::vector<std::string>{}) << name;
    }
}

TEST(OutputFile, WriteErrorsAreFailuresNamingTheFile) {
    // Files may not grow past 2000 bytes: the picture's writes fail (EFBIG,
    // SIGXFSZ being ignored), the earlier picture stays.
    qvtest::Run run{SCENE, {"-o", "pic.jpg"}, {}, {{"pic.jpg", EARLIER}}};
    run.in_child = qvtest::file_size_limit(2000);
    Result r = run_qvdraw(run);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(last_line(r), ">>> Cannot write the picture to pic.jpg: File too large");
    EXPECT_EQ(r.file("pic.jpg"), EARLIER);
    EXPECT_EQ(names(r), std::vector<std::string>{"pic.jpg"});

    // A file that cannot be made stops the run before the scene is read.
    Result gone = run_qvdraw({SCENE, {"-o", "no/such/dir/pic.jpg"}});
    EXPECT_EQ(gone.status, 1);
    EXPECT_EQ(last_line(gone), ">>> Cannot open no/such/dir/pic.jpg for writing the picture: No such file or directory");
    EXPECT_TRUE(lacks_text(gone, "title="));
    // Neither a directory nor a device is replaced by a picture.
    Result dir = run_qvdraw({SCENE, {"-o", "."}});
    EXPECT_EQ(dir.status, 1);
    EXPECT_EQ(last_line(dir), ">>> Cannot open . for writing the picture: not a regular file");
    EXPECT_EQ(run_qvdraw({SCENE, {"-o", "/dev/null"}}).status, 1);

    // "-o" without a name is a word on its own.
    Result bare = run_qvdraw({SCENE, {"-o"}});
    EXPECT_EQ(bare.status, 255);
    EXPECT_TRUE(has_lines(bare, {" Unfamiliar switch: -o          "}));
}

TEST(OutputFile, StandardOutputWhoseReaderHasGone) {
    // As a filter in a pipeline: ended by SIGPIPE, or with SIGPIPE ignored
    // a write error of the library (status 1).
    for (bool ignored : {false, true}) {
        qvtest::Run run{SCENE};
        run.in_child = [ignored] {
            int p[2];
            if (pipe(p) != 0) _exit(126);
            close(p[0]);
            dup2(p[1], 1);
            close(p[1]);
            if (ignored) signal(SIGPIPE, SIG_IGN);
        };
        Result r = run_qvdraw(run);
        if (ignored) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(last_line(r), "Output file write error --- out of disk space?");
        } else {
            EXPECT_EQ(r.status, 128 + SIGPIPE);
        }
    }
}

TEST(OutputFile, TheJpegLibrarysLackOfMemoryIsTheRunsOwn) {
#ifdef QV_SANITIZED
    GTEST_SKIP() << "a sanitizer needs more address space than the limit leaves";
#endif
    // A 20000 x 20000 picture: the library's coefficients of the whole
    // picture (3 * 4 * 10^8 * 2 bytes) cannot be had in 1 GB of address
    // space, where the scene and the drawing's strips can.
    for (const char* threads : {"1", "4"})
        for (bool to_file : {false, true}) {
            qvtest::Run run{SCENE, {"-threads", threads, "-size", "20000x20000"}};
            if (to_file) run.args.insert(run.args.end(), {"-o", "pic.jpg"});
            run.in_child = [] {
                struct rlimit rl = {rlim_t{1} << 30, rlim_t{1} << 30};
                setrlimit(RLIMIT_AS, &rl);
            };
            Result r = run_qvdraw(run);
            EXPECT_EQ(r.status, 255) << threads << r.err;
            EXPECT_EQ(last_line(r), "Memory allocation error") << threads;
            EXPECT_TRUE(lacks_text(r, "Insufficient memory")) << threads;
            EXPECT_EQ(names(r), std::vector<std::string>{}) << threads;  // no picture file, no temporary
        }
}
