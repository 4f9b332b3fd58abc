// An output file written under a temporary name in its target's directory
// and renamed over the target when complete: the name holds either the
// earlier file or the whole new one, and a link at the name is replaced,
// never written through.  A name that stands for one of the process's open
// descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N, or a link leading
// there) is written to that descriptor instead.  Buffered; keeps the cause
// of the first failure.
#pragma once

#include <sys/types.h>

#include <string>

#include "core/diagnostics.h"

namespace qv {

class ReplacedFile : public Sink {
public:
    ReplacedFile() = default;
    ~ReplacedFile() override;  // a file never committed is abandoned
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;

    // Makes a new temporary file beside target (mode 0666 less the umask),
    // or takes the descriptor the name stands for.  False, with the cause in
    // error(), when target stands for something other than a regular file or
    // an open descriptor, lies in /dev, /proc or /sys, or the temporary
    // cannot be made.
    bool create(const std::string& target);
    void write(const char* data, size_t n) override;
    // False once any write has failed.
    bool flush() override;
    // Flushes, closes and renames the temporary over the target.  False,
    // with the cause, when anything failed; the temporary is then removed
    // and the target left as it was.
    bool commit();
    // Removes the temporary; the target is left as it was (a descriptor
    // keeps what was already written to it).
    void abandon();

    bool is_open() const { return fd_ >= 0; }
    const std::string& target() const { return target_; }
    const std::string& temp_name() const { return temp_; }
    const std::string& error() const { return error_; }
    // True when the target existed at create() as the file (dev, ino).
    bool was_target(dev_t dev, ino_t ino) const { return had_target_ && dev == dev_ && ino == ino_; }
    // Written to an open descriptor rather than replaced.
    bool is_stream() const { return stream_; }
    // The descriptor written, -1 when none is open.
    int fd() const { return fd_; }
    // Both would end up in the same file: one target by two names, one
    // name's target not there yet under the other's name too, or one
    // written to a descriptor of the other's temporary.
    bool same_file(const ReplacedFile& other) const;

private:
    // create's two ways: through a descriptor of the process's own streams,
    // or into a new temporary beside the target in dir.
    bool write_through(int stream);
    bool open_temporary(const std::string& dir);
    void fail(int err);
    std::string target_, temp_, error_;
    int fd_ = -1;
    int slot_ = -1;  // entry in the list a fatal signal cleans up
    bool ok_ = true;
    bool had_target_ = false;
    bool stream_ = false;
    dev_t dev_ = 0;  // the target's identity, when it exists
    ino_t ino_ = 0;
    dev_t tdev_ = 0;  // the temporary's
    ino_t tino_ = 0;
    dev_t ddev_ = 0;  // its directory's, with the last part of the name
    ino_t dino_ = 0;
    std::string base_;
    size_t used_ = 0;
    char buf_[65536];
};

}  // namespace qv
