// Output streams of a run and the two line layouts of its diagnostics:
// free-format lines (leading blank, items separated by blanks, 80-position
// wrap) and fixed-field lines.  Also the fatal stop that unwinds to the
// run, and the fatal check.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// A byte sink: standard error, standard output, or a string in tests.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void write(const char* data, size_t n) = 0;
    // Returns false when an earlier write failed.
    virtual bool flush() { return true; }
    // True for a terminal, where a progress line may be redrawn in place.
    virtual bool is_terminal() const { return false; }
    // The device and inode of the file written; false when there is none.
    virtual bool identity(dev_t& dev, ino_t& ino) const {
        (void)dev, (void)ino;
        return false;
    }
    void put(std::string_view s) { write(s.data(), s.size()); }
    // What is written between these two reports a problem of the run (see
    // ProblemLines); a plain sink writes it as any other text.
    virtual void begin_problem(bool /*warning*/) {}
    virtual void end_problem() {}
};

// The lines written while one is alive report a problem: a warning (the
// run goes on) or an error (it stops).  A quiet run writes these alone.
class ProblemLines {
public:
    ProblemLines(Sink& s, bool warning) : s_(s) { s_.begin_problem(warning); }
    ~ProblemLines() { s_.end_problem(); }
    ProblemLines(const ProblemLines&) = delete;
    ProblemLines& operator=(const ProblemLines&) = delete;

private:
    Sink& s_;
};

// The run's standard error: in a quiet run only the lines that report a
// problem get through; the warnings are counted.
class ReportSink : public Sink {
public:
    explicit ReportSink(Sink& to) : to_(to) {}
    void write(const char* data, size_t n) override {
        if (!quiet_ || depth_ > 0) to_.write(data, n);
    }
    bool flush() override { return to_.flush(); }
    bool is_terminal() const override { return !quiet_ && to_.is_terminal(); }
    void begin_problem(bool warning) override {
        if (depth_++ == 0 && warning) ++warnings_;
    }
    void end_problem() override { --depth_; }
    void set_quiet(bool q) { quiet_ = q; }
    long warnings() const { return warnings_; }

private:
    Sink& to_;
    bool quiet_ = false;
    int depth_ = 0;
    long warnings_ = 0;
};

// Unbuffered writes to a file descriptor (standard error).
class FdSink : public Sink {
public:
    explicit FdSink(int fd) : fd_(fd) {}
    void write(const char* data, size_t n) override;
    bool flush() override { return ok_; }
    bool is_terminal() const override;
    bool identity(dev_t& dev, ino_t& ino) const override;

private:
    int fd_;
    bool ok_ = true;
};

// Buffered writes to a file descriptor (standard output).
class BufferedFdSink : public Sink {
public:
    explicit BufferedFdSink(int fd) : fd_(fd) {}
    ~BufferedFdSink() override { flush(); }
    void write(const char* data, size_t n) override;
    bool flush() override;
    bool is_terminal() const override;
    bool identity(dev_t& dev, ino_t& ino) const override;

private:
    int fd_;
    bool ok_ = true;
    size_t used_ = 0;
    char buf_[65536];
};

class StringSink : public Sink {
public:
    void write(const char* data, size_t n) override { text.append(data, n); }
    std::string text;
};

// Thrown by every fatal stop after its message has been written; run()
// turns it into the exit status.
struct Stop {
    int status;
    bool check = false;  // a fatal check of the values read (assert_that)
};

// Exit status of a malformed number that no caller takes (the reader's
// diagnostic).
constexpr int READ_ERROR_STATUS = 2;

[[noreturn]] inline void stop_run(int status) { throw Stop{status}; }

// Free-format line: " item item ...", reals as %.9G with a decimal point.
class FreeLine {
public:
    explicit FreeLine(Sink& s) : sink_(s) { line_ = " "; }
    ~FreeLine() { end(); }
    FreeLine& text(std::string_view t);
    FreeLine& integer(long v);
    FreeLine& real(float v);
    FreeLine& logical(bool v);
    void end();

private:
    void item(const std::string& s);
    Sink& sink_;
    std::string line_;
    bool has_item_ = false;
    bool done_ = false;
};

// The text of a real item without its leading blank: "-1.5", " 100.", " 0.".
std::string real_item(float v);

// Fortran-style fixed fields: right-aligned, asterisks when too wide.
std::string fmt_i(long v, int w);
std::string fmt_f(double v, int w, int d);

// Writes one fixed-field line (text plus a line feed).
void fixed_line(Sink& s, std::string_view text);

// One fixed-field line that reports a problem: a warning, or an error.
inline void warning_line(Sink& s, std::string_view text) {
    ProblemLines p(s, true);
    fixed_line(s, text);
}
inline void failure_line(Sink& s, std::string_view text) {
    ProblemLines p(s, false);
    fixed_line(s, text);
}
// Text as it is (its own line feeds) that reports an error.
inline void failure_text(Sink& s, std::string_view text) {
    ProblemLines p(s, false);
    s.put(text);
}

// The fatal check: when ok is false, writes " ERROR >>>>>> " and the
// message and stops the run with status -1.
inline void assert_that(Sink& err, bool ok, const char* msg) {
    if (ok) return;
    {
        ProblemLines p(err, false);
        FreeLine(err).text("ERROR >>>>>> ").text(msg);
    }
    throw Stop{-1, true};
}

}  // namespace qv
