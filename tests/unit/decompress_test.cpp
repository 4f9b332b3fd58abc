// The decompressor's output through the byte limit: cut exactly at the
// limit, untouched below it, the run's budget shared by every compressed
// inclusion, and the temporary file private to the user.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "driver/run.h"
#include "driver/run_state.h"
#include "input/decompress.h"
#include "scene.h"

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

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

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

TEST(Decompress, OutputKeptUpToTheLimit) {
    TempDir td;
    // Large enough that the copy takes many reads of the pipe.
    const std::string text = lines_of(300000);
    const std::string gz = td.path + "/t.gz";
    ASSERT_TRUE(gzip_to(td.path, gz, text)) << "gzip is needed for this test";
    struct Case {
        int64_t limit, bytes;
        bool cut;
    };
    const Case cases[] = {{0, 0, true},           {1, 1, true},           {65537, 65537, true},
                          {299999, 299999, true}, {300000, 300000, false}, {1000000, 300000, false}};
    for (const Case& c : cases) {
        std::string tmp;
        const qv::UnzipResult u = qv::decompress(gz, td.path.c_str(), c.limit, tmp);
        EXPECT_TRUE(u.started) << c.limit;
        EXPECT_EQ(u.cut, c.cut) << c.limit;
        EXPECT_EQ(u.bytes, c.bytes) << c.limit;
        const std::string got = slurp(tmp);
        EXPECT_EQ(got, text.substr(0, static_cast<size_t>(c.bytes))) << c.limit;
        EXPECT_EQ(tmp.rfind(td.path + "/QVN%%", 0), 0u) << tmp;
        struct stat sb;
        ASSERT_EQ(stat(tmp.c_str(), &sb), 0);
        EXPECT_TRUE(S_ISREG(sb.st_mode));
        EXPECT_EQ(sb.st_mode & 0777, 0600u);
    }

    // No temporary directory: nothing started, nothing left.
    std::string tmp;
    EXPECT_FALSE(qv::decompress(gz, (td.path + "/none").c_str(), 100, tmp).started);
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
    const size_t a = err.text.find(cut_a + "  + Opening input file " + td.path + "/a.gz\n");
    const size_t b = err.text.find(cut_b + "  + Opening input file " + td.path + "/b.gz\n");
    EXPECT_NE(a, std::string::npos) << err.text;
    EXPECT_NE(b, std::string::npos) << err.text;
    EXPECT_LT(a, b);
}
