/*
 * Guards a store root with a non-blocking flock on a file inside it and shares that one lock among
 * all holders in the process. The registry is needed because flock belongs to the open file: a
 * second open in the same process would be refused like a foreign one. It keeps weak pointers, so
 * the lock ends with its last holder.
 */
#include "infrastructure/persistence/store_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <string>

namespace zorvik {

namespace fs = std::filesystem;

namespace {

std::mutex& registry_mutex() {
    static std::mutex mutex;
    return mutex;
}

// The locks this process holds, by the root's resolved path.
std::map<std::string, std::weak_ptr<StoreLock>>& registry() {
    static std::map<std::string, std::weak_ptr<StoreLock>> locks;
    return locks;
}

}  // namespace

std::shared_ptr<StoreLock> StoreLock::acquire(const fs::path& root, Outcome& outcome) {
    std::error_code error;
    // Resolving links and dots gives two spellings of one folder the same key.
    fs::path resolved = fs::canonical(root, error);
    if (error) resolved = root.lexically_normal();
    const std::string key = resolved.string();
    std::lock_guard<std::mutex> guard(registry_mutex());
    if (auto held = registry()[key].lock()) {
        outcome = Outcome::held;
        return held;
    }
    const int fd = ::open((resolved / FILE_NAME).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        outcome = Outcome::unavailable;
        return nullptr;
    }
    int locked = -1;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        outcome = errno == EWOULDBLOCK ? Outcome::busy : Outcome::unavailable;
        ::close(fd);
        return nullptr;
    }
    std::shared_ptr<StoreLock> lock(new StoreLock(fd));
    registry()[key] = lock;
    outcome = Outcome::held;
    return lock;
}

StoreLock::~StoreLock() {
    // Closing the descriptor releases the flock; the lock file itself stays on disk.
    if (_fd >= 0) ::close(_fd);
}

}  // namespace zorvik
