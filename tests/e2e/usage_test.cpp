// What qvdraw answers when asked rather than run (usage, version), what it
// does with a terminal on standard input or output (run on a pseudo-
// terminal), the banner's box, and the citation file it points to.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

extern "C" {
#include <jpeglib.h>
}

#include "harness.h"
#include "scene.h"
#include "text_lines.h"

using namespace qvtest;

namespace {

// A line shorter than the prefix compares unequal, so it is no match. An empty list gives false,
// which makes a missing or empty file fail the checks built on this.
bool has_line_starting(const std::vector<std::string>& lines, const std::string& start) {
    for (const auto& l : lines)
        if (l.compare(0, start.size(), start) == 0) return true;
    return false;
}

// The first cells of the README's switch table, without the backticks.
std::vector<std::string> readme_switches() {
    std::vector<std::string> cells;
    bool in_table = false;
    for (const std::string& l : split(slurp(std::string(QV_SOURCE_DIR) + "/README.md"))) {
        // Rows count only after this exact header row, so other tables earlier in the README are
        // passed over; if the header's wording changes, the result is empty.
        if (l == "| switch | effect |") {
            in_table = true;
            continue;
        }
        if (!in_table) continue;
        // The first line that does not begin with a bar ends the table, and the reading with it.
        if (l.empty() || l[0] != '|') break;
        if (l.compare(0, 4, "|---") == 0) continue;
        // The cell lies between the leading bar and the next one: for "| `-png` | x |" the second
        // bar is at index 9, so 8 characters are taken from index 1, and dropping backticks and
        // outer blanks leaves "-png".
        std::string cell = l.substr(1, l.find('|', 1) - 1);
        std::string plain;
        for (char c : cell)
            if (c != '`') plain += c;
        while (!plain.empty() && plain.front() == ' ') plain.erase(0, 1);
        while (!plain.empty() && plain.back() == ' ') plain.pop_back();
        cells.push_back(plain);
    }
    return cells;
}

// Both messages are compared in full, including the leading blank, so a change of wording in the
// program has to be repeated here.
const std::string STDIN_HINT = " Standard input is a terminal; give a scene: qvdraw < scene.qvn > picture.jpg";
const std::string STDOUT_REFUSAL = " The picture is not written to a terminal: use > picture.jpg or -o FILE";

// One run with a pseudo-terminal as standard input or as standard output;
// the other is the scene file or a file.  What the program writes on the
// terminal is read from its master side.  A run that does not end within
// 20 s (waiting for the terminal) is killed and reported as status -1.
struct TtyResult {
    // Stays -1 too when the pseudo-terminal cannot be set up, so a test expecting 0 or 255 fails
    // instead of passing on empty strings.
    int status = -1;
    std::string out, err, tty;
    // Shared so that the directory outlives run_on_terminal and a test can still look for files
    // the program left in it.
    std::shared_ptr<TempDir> dir;
};

// The child gets the slave side as one of its standard streams, while the parent polls the master
// and waits for the exit in turn. The scene is always written to .stdin, but the child reads it
// only when tty_in is false.
TtyResult run_on_terminal(bool tty_in, const std::vector<std::string>& args, const std::string& scene = "") {
    TtyResult res;
    res.dir = std::make_shared<TempDir>();
    const std::string d = res.dir->path;
    spit(d + "/.stdin", scene);
    // O_NOCTTY, here and for the slave, keeps the pseudo-terminal from becoming the controlling
    // terminal of the test process.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return res;
    const char* name = ptsname(master);
    const int slave = name ? open(name, O_RDWR | O_NOCTTY) : -1;
    if (slave < 0) {
        close(master);
        return res;
    }
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(d.c_str()) != 0) _exit(127);
        int in = tty_in ? slave : open(".stdin", O_RDONLY);
        int out = tty_in ? open(".stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644) : slave;
        // Standard error is a file in both modes, so what arrives on the master is not mixed with
        // messages.
        int err = open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        close(master);
        // PATH is the whole environment of the child: settings such as FONTSCALE or QVN_LIB in the
        // caller's shell cannot change the result.
        std::string path = std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
        std::vector<char*> envp = {&path[0], nullptr};
        std::string bin = QVDRAW_BIN;
        // execve wants pointers to writable characters, hence the copies; words must not grow or
        // shrink once argv points into its strings.
        std::vector<std::string> words = args;
        std::vector<char*> argv = {&bin[0]};
        for (auto& w : words) argv.push_back(&w[0]);
        argv.push_back(nullptr);
        execve(bin.c_str(), argv.data(), envp.data());
        // Reached only when execve fails; 127 then shows up as the exit status.
        _exit(127);
    }
    // The parent drops its slave descriptor, so that only the child's side keeps the terminal
    // open.
    close(slave);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int st = 0;
    bool done = false;
    char buf[4096];
    while (!done) {
        pollfd p{master, POLLIN, 0};
        // Reading while the program runs keeps the terminal's buffer from filling up, which would
        // block its writes. The 50 ms timeout also paces the waitpid check below.
        if (poll(&p, 1, 50) > 0 && (p.revents & POLLIN)) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) res.tty.append(buf, static_cast<size_t>(n));
        }
        done = waitpid(pid, &st, WNOHANG) == pid;
        if (!done && std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // A blocking wait is fine after SIGKILL and leaves no zombie behind. The status keeps
            // its -1, and the out and err fields stay empty.
            waitpid(pid, &st, 0);
            close(master);
            return res;
        }
    }
    // What is still buffered on the terminal once the program has ended.
    fcntl(master, F_SETFL, O_NONBLOCK);
    // With O_NONBLOCK set, read returns -1 once nothing is left, instead of waiting, and that ends
    // the loop.
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) res.tty.append(buf, static_cast<size_t>(n));
    close(master);
    // A death by signal is reported as a shell does it: SIGSEGV, 11 on Linux, gives 139.
    res.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    res.out = slurp(d + "/.stdout");
    res.err = slurp(d + "/.stderr");
    return res;
}

}  // namespace

TEST(Usage, HelpListsEverySwitchTheEnvironmentAndTheExitStatuses) {
    Result help = run_qvdraw({"", {"-help"}});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    const std::vector<std::string> lines = split(help.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Usage: qvdraw [switches] < scene.qvn > picture.jpg");
    const std::vector<std::string> switches = readme_switches();
    // Guards the loop below, which would pass without checking anything if the README table were
    // not found.
    EXPECT_GE(switches.size(), 11u);
    // The blank after the switch makes it match as a whole word, so a longer switch with the same
    // beginning does not count.
    for (const std::string& s : switches) EXPECT_TRUE(has_line_starting(lines, "  " + s + " ")) << s;
    EXPECT_TRUE(has_line_starting(lines, "  -o FILE "));
    EXPECT_NE(help.out.find(" write the picture to FILE instead of standard output (PNG when FILE ends in .png)\n"),
              std::string::npos);
    for (const char* s : {"  -help, --help, -h ", "  -version, --version "}) EXPECT_TRUE(has_line_starting(lines, s)) << s;
    for (const char* v : {"  FONTSCALE ", "  QVN_LIB "}) EXPECT_TRUE(has_line_starting(lines, v)) << v;
    for (const char* x : {"  0 ", "  255 ", "  2 ", "  1 ", "  141 "}) EXPECT_TRUE(has_line_starting(lines, x)) << x;
    // The same answer for each spelling and wherever it stands; the empty
    // scene, which would be a read error, is never read.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"-size", "300x200", "-help"}, {"-debug", "-h", "-nosuchswitch"}}) {
        Result r = run_qvdraw({"", args});
        EXPECT_EQ(r.status, 0) << args[0];
        EXPECT_EQ(r.err, "") << args[0];
        EXPECT_EQ(r.out, help.out) << args[0];
    }
}

TEST(Usage, VersionAndTheLibraries) {
    Result v = run_qvdraw({"", {"-version"}});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.err, "");
    const std::vector<std::string> lines = split(v.out);
    ASSERT_EQ(lines.size(), 2u) << v.out;
    EXPECT_EQ(lines[0], std::string("qvdraw ") + QV_VERSION + " (Quorvane scene format V2.5f)");
    EXPECT_EQ(lines[1].compare(0, 11, "built with "), 0) << lines[1];
    EXPECT_NE(lines[1].find("(libjpeg version " + std::to_string(JPEG_LIB_VERSION) + ")"), std::string::npos)
        << lines[1];
    EXPECT_NE(lines[1].find(" and libpng " PNG_LIBPNG_VER_STRING ", "), std::string::npos) << lines[1];
    // The macros above are fixed when the test is compiled, whereas this call asks the libpng
    // loaded at run time; the two may differ.
    const std::string running = std::string("running with libpng ") + png_get_libpng_ver(nullptr);
    EXPECT_EQ(lines[1].substr(lines[1].size() - running.size()), running);
    Result w = run_qvdraw({"", {"--version"}});
    EXPECT_EQ(w.status, 0);
    EXPECT_EQ(w.out, v.out);
}

TEST(Usage, OnlyTheWholeWordsAskAndExistingWordsKeepTheirMeaning) {
    const std::string usage = " Usage: qvdraw [-quality xx] [-png] < infile.qvn > outfile.jpeg";
    for (const char* word : {"-hel", "-helpme", "-versions", "--h", "-H"}) {
        Result r = run_qvdraw({default_header(), {word}});
        EXPECT_EQ(r.status, 255) << word;
        EXPECT_EQ(r.out, "") << word;
        std::string shown = word;
        // The message pads the word to 12 characters: "-hel" is followed by 8 blanks, "-H" by 10.
        shown.resize(12, ' ');
        EXPECT_TRUE(has_lines(r, {" Unfamiliar switch: " + shown, usage})) << word;
    }
}

TEST(Terminal, NoWaitForAScene) {
    TtyResult r = run_on_terminal(true, {});
    EXPECT_EQ(r.status, 255) << r.err;
    EXPECT_EQ(r.err, STDIN_HINT + "\n");
    EXPECT_EQ(r.out, "");
    // Asked for the usage, it answers, the terminal untouched.
    TtyResult h = run_on_terminal(true, {"-h"});
    EXPECT_EQ(h.status, 0) << h.err;
    EXPECT_EQ(h.out.compare(0, 13, "Usage: qvdraw"), 0) << h.out;
    EXPECT_EQ(h.err, "");
}

TEST(Terminal, NoPictureOnATerminal) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{}, {"-png"}, {"-label"}}) {
        TtyResult r = run_on_terminal(false, args, default_header());
        EXPECT_EQ(r.status, 255) << r.err;
        EXPECT_EQ(r.tty, "");
        EXPECT_EQ(r.err, "  \n" + STDOUT_REFUSAL + "\n");
        // A nonzero result from stat means there is no such file. This matters for the -label run,
        // which must be refused before it creates one.
        struct stat sb;
        EXPECT_NE(stat((r.dir->path + "/label3d.ps").c_str(), &sb), 0) << "a label file was made";
    }
    // The version goes to the terminal: it is text.
    TtyResult v = run_on_terminal(false, {"-version"});
    EXPECT_EQ(v.status, 0) << v.err;
    // Only the beginning is compared, since a terminal by default turns each newline into a
    // carriage return and a newline.
    EXPECT_EQ(v.tty.compare(0, 7 + std::string(QV_VERSION).size(), std::string("qvdraw ") + QV_VERSION), 0) << v.tty;
}

TEST(Banner, AnHonestBoxOf79Columns) {
    Result r = run_qvdraw({default_header()});
    ASSERT_EQ(r.status, 0) << r.err;
    size_t k = 0;
    while (k < r.lines.size() && r.lines[k].compare(0, 22, "  Output raster size =") != 0) ++k;
    // Makes sure that the two lines after the raster size exist before they are indexed.
    ASSERT_LT(k + 2, r.lines.size());
    EXPECT_EQ(r.lines[k + 1], "");
    const std::string edge(79, '%');
    ASSERT_EQ(r.lines[k + 2], edge);
    std::string text;
    size_t e = k + 3;
    // Stops at the closing edge or at the end of the lines; the assertion after the loop tells the
    // two apart.
    for (; e < r.lines.size() && r.lines[e] != edge; ++e) {
        const std::string& l = r.lines[e];
        EXPECT_EQ(l.size(), 79u) << l;
        EXPECT_EQ(l.front(), '%') << l;
        EXPECT_EQ(l.back(), '%') << l;
        text += l + "\n";
    }
    ASSERT_LT(e + 1, r.lines.size()) << "the box is not closed";
    EXPECT_EQ(r.lines[e + 1], "");  // the clearing phase follows
    for (const std::string& want : {std::string("qvdraw ") + QV_VERSION, std::string("Quorvane V2.5f"),
                                    std::string("cite"), std::string("CITATION.cff"), std::string("README")})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    // No invented paper, site or address.
    for (const char* made_up : {"http", "www", "@", ".org", "Journal", "example"})
        EXPECT_EQ(text.find(made_up), std::string::npos) << made_up << "\n" << text;
}

TEST(Banner, TheCitationFileCitesThisVersion) {
    const std::vector<std::string> lines = split(slurp(std::string(QV_SOURCE_DIR) + "/CITATION.cff"));
    // Compares whole lines, indentation included, unlike has_line_starting, which serves for the
    // message line because its text is left open.
    auto has = [&](const std::string& l) {
        for (const auto& x : lines)
            if (x == l) return true;
        return false;
    };
    EXPECT_TRUE(has("cff-version: 1.2.0"));
    EXPECT_TRUE(has("title: qvdraw"));
    EXPECT_TRUE(has("type: software"));
    // Ties the citation file to the version built in, so raising one without the other fails here.
    EXPECT_TRUE(has(std::string("version: ") + QV_VERSION));
    EXPECT_TRUE(has("  - name: The qvdraw developers"));
    EXPECT_TRUE(has_line_starting(lines, "message: "));
    for (const auto& l : lines) EXPECT_EQ(l.find("http"), std::string::npos) << l;
}
