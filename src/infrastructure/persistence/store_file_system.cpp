#include "infrastructure/persistence/store_file_system.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zorvik {

namespace fs = std::filesystem;

bool StoreFileSystem::exists(const fs::path& path) {
    std::error_code error;
    const auto status = fs::symlink_status(path, error);
    return !error && fs::exists(status);
}

bool StoreFileSystem::is_symlink(const fs::path& path) {
    std::error_code error;
    return fs::is_symlink(fs::symlink_status(path, error));
}

bool StoreFileSystem::is_directory(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(fs::status(path, error));
}

bool StoreFileSystem::create_directories(const fs::path& path) {
    std::error_code error;
    fs::create_directories(path, error);
    return !error && fs::is_directory(fs::status(path, error));
}

StoreFileSystem::ReadOutcome StoreFileSystem::read_file(const fs::path& path, std::string& bytes) {
    bytes.clear();
    // Non-blocking, so that a chosen FIFO or device cannot hang the app; only regular files are read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT ? ReadOutcome::missing : ReadOutcome::cannot_open;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return ReadOutcome::cannot_open;
    }
    const auto expected = static_cast<std::size_t>(info.st_size);
    bytes.resize(expected);
    std::size_t done = 0;
    while (done < expected) {
        const ssize_t got = ::read(fd, bytes.data() + done, expected - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    if (done != expected) {
        bytes.clear();
        return ReadOutcome::incomplete;
    }
    return ReadOutcome::ok;
}

StoreFileSystem::WriteOutcome StoreFileSystem::write_file(const fs::path& path, std::string_view bytes,
                                                          bool durable) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return WriteOutcome::cannot_open;
    std::size_t done = 0;
    bool failed = false;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            failed = true;
            break;
        }
        done += static_cast<std::size_t>(put);
    }
    if (!failed && durable && ::fsync(fd) != 0) failed = true;
    if (::close(fd) != 0) failed = true;
    return failed ? WriteOutcome::write_error : WriteOutcome::ok;
}

bool StoreFileSystem::rename(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::rename(from, to, error);
    return !error;
}

bool StoreFileSystem::remove(const fs::path& path) {
    std::error_code error;
    return fs::remove(path, error) && !error;
}

bool StoreFileSystem::list(const fs::path& folder, std::vector<Entry>& entries) {
    entries.clear();
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return false;
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) return false;
        std::error_code status_error;
        const bool directory = fs::is_directory(it->symlink_status(status_error));
        entries.push_back({it->path().filename().string(), directory});
    }
    return !error;
}

bool StoreFileSystem::sync_directory(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

}  // namespace zorvik
