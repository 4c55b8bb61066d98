#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "domain/support/result.hpp"

namespace zorvik {

// A family file opened for reading only when it is a regular file: a FIFO, a device or a folder named
// like a family file is refused at once instead of blocking the reading for ever.
class RegularFile {
  public:
    RegularFile() = default;
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    ~RegularFile();

    // Failure "storage_error" (cannot be opened, or not a regular file).
    static Result<RegularFile> open(const std::filesystem::path& path);

    std::uintmax_t size() const { return _size; }
    // Up to `capacity` bytes; 0 at the end; -1 on a read error.
    long read(char* into, std::size_t capacity);
    // Back to the first byte, for a second pass.
    bool rewind();

  private:
    int _fd = -1;
    std::uintmax_t _size = 0;
};

}  // namespace zorvik
