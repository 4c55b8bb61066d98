/*
 * Wraps a POSIX descriptor that belongs to one object at a time, with -1 meaning that it holds
 * none; open() checks the file before handing it over, and read() and rewind() work on that
 * descriptor.
 */
#include "infrastructure/genealogy/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace zorvik {

// The source is left with -1, so its destructor does not close the descriptor that has moved here.
RegularFile::RegularFile(RegularFile&& other) noexcept
    : _fd(std::exchange(other._fd, -1)), _size(other._size) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    // Without this check, self-assignment would close the descriptor and then keep it.
    if (this != &other) {
        if (_fd >= 0) ::close(_fd);
        _fd = std::exchange(other._fd, -1);
        _size = other._size;
    }
    return *this;
}

RegularFile::~RegularFile() {
    if (_fd >= 0) ::close(_fd);
}

Result<RegularFile> RegularFile::open(const std::filesystem::path& path) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Result<RegularFile>::failure("storage_error", "Не удалось открыть выбранный файл.");
    struct stat info {};
    // Asks the open descriptor, not the path, so the file checked is the one that will be read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Result<RegularFile>::failure(
            "storage_error",
            "Это не обычный файл (а папка, канал или устройство). Выбери файл .ged или .gramps.");
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // The flag was needed only for opening, so reads go back to blocking mode.
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    RegularFile file;
    file._fd = fd;
    file._size = static_cast<std::uintmax_t>(info.st_size);
    return file;
}

long RegularFile::read(char* into, std::size_t capacity) {
    for (;;) {
        const ssize_t got = ::read(_fd, into, capacity);
        // A signal interrupted the call before any data arrived, so it is repeated.
        if (got < 0 && errno == EINTR) continue;
        return static_cast<long>(got);
    }
}

bool RegularFile::rewind() {
    return ::lseek(_fd, 0, SEEK_SET) == 0;
}

}  // namespace zorvik
