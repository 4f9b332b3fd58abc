// One open input: standard input, an included file, the output of a
// decompressor, or a text in memory.  Reads characters through a fixed
// buffer, so lines of any length pass without allocation; counts lines for
// the reader's diagnostics.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>

#include "input/decompress.h"

namespace qv {

class InputFile {
public:
    static constexpr int END = -1;

    InputFile() = default;
    ~InputFile() { close(); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens a regular file for reading; false (and nothing open) otherwise.
    bool open_path(const std::string& path);
    // Reads the output of the decompressor started on name, within the
    // run's budget; false (and nothing open) when it cannot be started.
    bool open_compressed(const std::string& name, Unzip& budget);
    // Reads from a descriptor that this object does not own (standard input).
    void attach_fd(int fd, const std::string& name);
    // Reads from memory that outlives this object.
    void attach_memory(const char* data, size_t n, const std::string& name);
    void close();

    bool is_open() const { return kind_ != Kind::none; }
    // The decompressor being read, null for any other input.
    Unzipper* decompressor() { return unz_.get(); }
    // The device and inode of the file read; false for memory and when
    // nothing is open.
    bool identity(dev_t& dev, ino_t& ino) const;
    // File name for diagnostics, "(unnamed)" for standard input.
    const std::string& name() const { return name_; }
    // Number of the line that the next character belongs to (1-based).
    long line_number() const { return line_; }

    int get() {
        if (pos_ == len_ && !fill()) return END;
        unsigned char c = static_cast<unsigned char>(data_[pos_++]);
        if (c == '\n') ++line_;
        return c;
    }
    int peek() {
        if (pos_ == len_ && !fill()) return END;
        return static_cast<unsigned char>(data_[pos_]);
    }
    // Skips through the next line feed (or to the end of input).
    void skip_line();
    // A line buffer that the fixed-field reader reuses for this input.
    std::string& scratch() { return scratch_; }

private:
    enum class Kind { none, fd, unzip, memory };
    bool fill();

    Kind kind_ = Kind::none;
    int fd_ = -1;
    bool owns_fd_ = false;
    bool eof_ = false;
    const char* data_ = nullptr;
    size_t pos_ = 0, len_ = 0;
    long line_ = 1;
    std::string name_;
    std::string scratch_;
    std::unique_ptr<Unzipper> unz_;
    char* buf_ = nullptr;
    static constexpr size_t BUFSZ = 65536;
};

}  // namespace qv
