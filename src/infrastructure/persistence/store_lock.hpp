#pragma once

#include <filesystem>
#include <memory>

namespace zorvik {

// One writer per store: an exclusive lock on a file in the store's root, held while any store of this
// process is open over that root. Stores of one process share it (they are used from one thread); a
// second process asking for it is refused, so two copies of the app never race on the same files.
class StoreLock {
  public:
    static constexpr const char* FILE_NAME = ".lock";

    enum class Outcome { held, busy, unavailable };

    // Takes (or shares) the lock of `root`, which must exist. `unavailable` when the lock file cannot be
    // made at all (a read-only disk): nothing can be written there then, so the store goes on without it.
    static std::shared_ptr<StoreLock> acquire(const std::filesystem::path& root, Outcome& outcome);

    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    ~StoreLock();

  private:
    explicit StoreLock(int fd) : _fd(fd) {}
    int _fd = -1;
};

}  // namespace zorvik
