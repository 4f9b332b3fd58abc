// The external decompressor for compressed inclusions, read straight from
// its pipe, and the run's budget of decompressed bytes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

// Decompressed bytes that one run reads, all compressed inclusions
// together.  A real scene holds far less (the store takes at most MAXOBJ
// objects); a small file that expands to gigabytes must not hold the run.
constexpr int64_t MAXUNZIP = int64_t{1} << 30;

struct Unzip {
    int64_t limit = MAXUNZIP;
    int64_t used = 0;  // bytes read so far in this run
};

// One running decompressor: "gzip -dc -- name", started directly (never
// through a shell), its output and its messages on pipes of their own.
// Nothing of it is ever written to disk.
class Unzipper {
public:
    Unzipper() = default;
    ~Unzipper();  // a decompressor still running is stopped and reaped
    Unzipper(const Unzipper&) = delete;
    Unzipper& operator=(const Unzipper&) = delete;

    // Starts the decompressor on name; false, with the cause in
    // start_failure(), when it cannot be started.  At most budget.limit -
    // budget.used further bytes of its output are taken, budget.used
    // counting them.
    bool start(const std::string& name, Unzip& budget);
    int start_failure() const { return start_failure_; }
    // For tests: the next starts fail with this cause, as many times.
    static void fail_starts_for_test(int cause, int times);
    // Up to n bytes of output; 0 at its end or where the budget ends.
    size_t read(char* buf, size_t n);
    // The output was cut at the budget.
    bool cut() const { return cut_; }
    // The line that says so, for the file of that name.
    std::string cut_line(const std::string& name) const;
    // The cause when reading the output failed (0: it did not).
    int failure() const { return failure_; }
    // Ends the decompressor: waits for it when its output was read to the
    // end, else stops it.  Returns what it wrote on its standard error in
    // the first case (at most a few kilobytes), nothing in the second.
    std::string finish();
    pid_t pid() const { return pid_; }

private:
    void drain_messages();
    pid_t pid_ = -1;
    int out_ = -1, msg_ = -1;
    Unzip* budget_ = nullptr;
    bool ended_ = false;  // the output was read to its end
    bool cut_ = false;
    int failure_ = 0;
    int start_failure_ = 0;
    std::string messages_;
};

}  // namespace qv
