// An output file written under a temporary name in its target's directory
// and renamed over the target when complete: the name holds either the
// earlier file or the whole new one, and a link at the name is replaced,
// never written through.  Buffered; keeps the cause of the first failure.
#pragma once

#include <sys/types.h>

#include <string>

#include "driver/diagnostics.h"

namespace qv {

class ReplacedFile : public Sink {
public:
    ReplacedFile() = default;
    ~ReplacedFile() override;  // a file never committed is abandoned
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;

    // Makes a new temporary file beside target (mode 0666 less the umask).
    // False, with the cause in error(), when target stands for something
    // other than a regular file or the temporary cannot be made.
    bool create(const std::string& target);
    void write(const char* data, size_t n) override;
    // False once any write has failed.
    bool flush() override;
    // Flushes, closes and renames the temporary over the target.  False,
    // with the cause, when anything failed; the temporary is then removed
    // and the target left as it was.
    bool commit();
    // Removes the temporary; the target is left as it was.
    void abandon();

    bool is_open() const { return fd_ >= 0; }
    const std::string& target() const { return target_; }
    const std::string& temp_name() const { return temp_; }
    const std::string& error() const { return error_; }
    // True when the target existed at create() as the file (dev, ino).
    bool was_target(dev_t dev, ino_t ino) const { return had_target_ && dev == dev_ && ino == ino_; }

private:
    void fail(int err);
    std::string target_, temp_, error_;
    int fd_ = -1;
    int slot_ = -1;  // entry in the list a fatal signal cleans up
    bool ok_ = true;
    bool had_target_ = false;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    size_t used_ = 0;
    char buf_[65536];
};

}  // namespace qv
