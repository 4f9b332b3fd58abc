// The decompressor's output through the byte limit: cut exactly at the
// limit, untouched below it, nothing of it on disk, the decompressor
// stopped and reaped however the reading ends, its messages handed on,
// and the run's budget shared by every compressed inclusion.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "driver/run.h"
#include "driver/run_state.h"
#include "core/decompress.h"
#include "scene.h"
#include "stop_status.h"

using namespace qvtest;

namespace {

struct TempDir {
    std::string path;
    TempDir() {
        char t[] = "/tmp/qvdraw-unit-XXXXXX";
        if (mkdtemp(t)) path = t;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

void spit(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Writes text compressed by gzip to path.
bool gzip_to(const std::string& dir, const std::string& path, const std::string& text) {
    spit(dir + "/plain", text);
    const std::string cmd = "gzip -n -c " + dir + "/plain > " + path;
    return std::system(cmd.c_str()) == 0;
}

// Text of n bytes with a line feed every 80.
std::string lines_of(size_t n) {
    std::string s;
    for (size_t k = 0; k < n; ++k) s += (k % 80 == 79) ? '\n' : static_cast<char>('a' + k % 26);
    return s;
}

}  // namespace

// Everything the decompressor gives, read in pieces of at most n bytes.
std::string read_all(qv::Unzipper& u, size_t n) {
    std::string got;
    std::vector<char> buf(n);
    while (size_t k = u.read(buf.data(), n)) got.append(buf.data(), k);
    return got;
}

// True once the process is gone and reaped (no zombie left).
bool gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

TEST(Decompress, OutputReadUpToTheLimitAndNothingWritten) {
    TempDir td;
    // Large enough that the output takes many reads of the pipe.
    const std::string text = lines_of(300000);
    const std::string gz = td.path + "/t.gz";
    ASSERT_TRUE(gzip_to(td.path, gz, text)) << "gzip is needed for this test";
    struct Case {
        int64_t limit, bytes;
        bool cut;
    };
    const Case cases[] = {{0, 0, true},           {1, 1, true},           {65537, 65537, true},
                          {299999, 299999, true}, {300000, 300000, false}, {1000000, 300000, false}};
    for (const Case& c : cases)
        for (size_t piece : {size_t{1000}, size_t{65536}}) {
            qv::Unzip budget;
            budget.limit = c.limit;
            qv::Unzipper u;
            ASSERT_TRUE(u.start(gz, budget)) << c.limit;
            const pid_t pid = u.pid();
            EXPECT_EQ(read_all(u, piece), text.substr(0, static_cast<size_t>(c.bytes))) << c.limit;
            EXPECT_EQ(u.cut(), c.cut) << c.limit;
            EXPECT_EQ(budget.used, c.bytes) << c.limit;
            EXPECT_EQ(u.finish(), "") << c.limit;
            EXPECT_TRUE(gone(pid)) << c.limit;
        }
    // The data never touched the disk.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(td.path)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"plain", "t.gz"}));
}

TEST(Decompress, StoppedWhenNoLongerReadAndReaped) {
    TempDir td;
    const std::string gz = td.path + "/big.gz";
    ASSERT_TRUE(gzip_to(td.path, gz, lines_of(20000000)));
    qv::Unzip budget;
    qv::Unzipper u;
    ASSERT_TRUE(u.start(gz, budget));
    const pid_t pid = u.pid();
    char buf[10];
    EXPECT_EQ(u.read(buf, sizeof buf), sizeof buf);
    EXPECT_EQ(u.finish(), "");
    EXPECT_TRUE(gone(pid));
    EXPECT_FALSE(u.cut());
    // The same when the reader goes away without a word.
    pid_t second;
    {
        qv::Unzipper v;
        ASSERT_TRUE(v.start(gz, budget));
        second = v.pid();
        EXPECT_EQ(v.read(buf, sizeof buf), sizeof buf);
    }
    EXPECT_TRUE(gone(second));
}

TEST(Decompress, MessagesHandedOnAtTheEndOfTheOutput) {
    TempDir td;
    spit(td.path + "/broken.gz", "not compressed at all\n");
    const struct {
        std::string name, says;
    } cases[] = {{td.path + "/broken.gz", "not in gzip format"}, {td.path + "/missing.gz", "No such file"}};
    for (const auto& c : cases) {
        qv::Unzip budget;
        qv::Unzipper u;
        ASSERT_TRUE(u.start(c.name, budget));
        EXPECT_EQ(read_all(u, 100), "");
        EXPECT_NE(u.finish().find(c.says), std::string::npos) << c.name;
    }
}

TEST(Decompress, TheRunsBudgetSpansEveryInclusion) {
    TempDir td;
    const std::string sphere = "2\n0 0 0 0.1 1 1 1\n";  // 18 bytes
    std::string ten;
    for (int k = 0; k < 10; ++k) ten += sphere;
    ASSERT_TRUE(gzip_to(td.path, td.path + "/a.gz", ten));
    ASSERT_TRUE(gzip_to(td.path, td.path + "/b.gz", ten));
    // 100 bytes: five whole spheres of a.gz and a record broken off, which
    // is dropped; nothing is left for b.gz.
    const std::string scene =
        Header().str() + "@" + td.path + "/a.gz\n@" + td.path + "/b.gz\n" + sphere;
    qv::StringSink out, err;
    std::map<std::string, std::string> env = {{"TMPDIR", td.path}};
    std::unique_ptr<qv::RunState> st(new qv::RunState(out, err, [&env](const char* n) -> const char* {
        auto it = env.find(n);
        return it == env.end() ? nullptr : it->second.c_str();
    }));
    st->input.unzip.limit = 100;
    st->input.stack.files[0].attach_memory(scene.data(), scene.size(), "(unnamed)");
    qv::options_phase(*st, {});
    qv::header_phase(*st);
    qv::input_phase(*st);
    EXPECT_EQ(st->store.nobj, 6);
    EXPECT_EQ(st->input.unzip.used, 100);
    const std::string cut_a = " >> Decompression limit of 100 bytes reached, rest of " + td.path + "/a.gz ignored\n";
    const std::string cut_b = " >> Decompression limit of 100 bytes reached, rest of " + td.path + "/b.gz ignored\n";
    // Each message where its file ends.
    const size_t a = err.text.find("  + Opening input file " + td.path + "/a.gz\n" + cut_a);
    const size_t b = err.text.find("  + Opening input file " + td.path + "/b.gz\n" + cut_b);
    EXPECT_NE(a, std::string::npos) << err.text;
    EXPECT_NE(b, std::string::npos) << err.text;
    EXPECT_LT(a, b);
}

TEST(Decompress, AStartThatFailsForLackOfProcessesIsTriedAgain) {
    TempDir td;
    const std::string text = lines_of(1000);
    const std::string gz = td.path + "/t.gz";
    ASSERT_TRUE(gzip_to(td.path, gz, text)) << "gzip is needed for this test";
    // A lack of processes may pass within half a second; any other cause,
    // or one that lasts, is the start's failure.
    struct Case {
        int cause, times;
        bool starts;
        int failure;
    } cases[] = {{EAGAIN, 1, true, 0},       {EAGAIN, 8, true, 0},  {EAGAIN, 9, false, EAGAIN},
                 {EAGAIN, 50, false, EAGAIN}, {ENOMEM, 1, false, ENOMEM}, {ENOENT, 1, false, ENOENT}};
    for (const Case& c : cases) {
        qv::Unzipper::fail_starts_for_test(c.cause, c.times);
        qv::Unzip budget;
        qv::Unzipper u;
        EXPECT_EQ(u.start(gz, budget), c.starts) << c.cause << " x" << c.times;
        EXPECT_EQ(u.start_failure(), c.failure) << c.cause << " x" << c.times;
        qv::Unzipper::fail_starts_for_test(0, 0);
        if (c.starts) {
            EXPECT_EQ(read_all(u, 4096), text);
        }
        EXPECT_EQ(u.finish(), "");
    }
}

TEST(Decompress, TheLimitsLineComesAlsoBeforeAReadErrorAtTheCut) {
    TempDir td;
    // 20 bytes a record; the limit of 34 cuts the second in its fifth
    // value, "1e0" read as "1e": no number.
    const std::string sphere = "2\n0 0 0 0.1 1e0 1 1\n";
    ASSERT_TRUE(gzip_to(td.path, td.path + "/a.gz", sphere + sphere + sphere));
    const std::string scene = Header().str() + "@" + td.path + "/a.gz\n" + "2\n0 0 0 0.1 1 1 1\n";
    for (int64_t limit : {int64_t{34}, int64_t{60}}) {
        qv::StringSink out, err;
        std::unique_ptr<qv::RunState> st(new qv::RunState(out, err, [](const char*) -> const char* { return nullptr; }));
        st->input.unzip.limit = limit;
        st->input.stack.files[0].attach_memory(scene.data(), scene.size(), "(unnamed)");
        const int status = qvtest::stop_status([&] {
            qv::options_phase(*st, {});
            qv::header_phase(*st);
            qv::input_phase(*st);
        });
        const std::string cut = " >> Decompression limit of " + std::to_string(limit) + " bytes reached, rest of " +
                                td.path + "/a.gz ignored\n";
        if (limit == 34) {
            // The cut, then the fault it made, in the record where it fell.
            EXPECT_EQ(status, 2) << err.text;
            const size_t at = err.text.find(cut + " Read error in sphere record: ");
            EXPECT_NE(at, std::string::npos) << err.text;
            EXPECT_EQ(err.text.find(cut, at + 1), std::string::npos) << err.text;  // once
        } else {
            // No cut: three spheres of the file, one after it.
            EXPECT_EQ(status, 0) << err.text;
            EXPECT_EQ(st->store.nobj, 4);
            EXPECT_EQ(err.text.find(" >> Decompression limit"), std::string::npos) << err.text;
        }
    }
}
