/*
 * Carries out the store's file operations with calls made relative to open folder descriptors, so
 * a path below the confined root is never resolved again as one string. confine has to come first:
 * while the root is empty, every path takes the outside branch and is used as given. is_symlink
 * and create_directories walk the components themselves; the other path operations get the parent
 * folder's descriptor and the last name from _open_parent and act on that pair. errno carries the
 * reason from a failed walk to the caller, so no call that could change it may come in between.
 */
#include "infrastructure/persistence/store_file_system.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace zorvik {

namespace fs = std::filesystem;

namespace {

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    // -1 means nothing is owned: the destructor then closes nothing, so the result of a failed
    // open can be held here without disturbing errno.
    int fd = -1;
    explicit Descriptor(int value) : fd(value) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    // The argument is evaluated before the old descriptor is closed, so
    // `folder.reset(::openat(folder.fd, ...))` steps down from a folder that is still open.
    void reset(int value) {
        if (fd >= 0) ::close(fd);
        fd = value;
    }
};

// O_NOFOLLOW makes the open fail on a link. Together with O_DIRECTORY, Linux reports that link as
// ENOTDIR, the same error as for a plain file, which is why exists looks a second time through
// is_symlink.
constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The components of `path` below `root`, or nothing when the path is the root itself or lies outside it.
std::vector<std::string> components_below(const fs::path& root, const fs::path& path) {
    std::vector<std::string> parts;
    if (root.empty()) return parts;
    // Purely textual, no disk access: with the root /data/projects,
    // "/data/projects/a/../b/story.json" becomes "b/story.json" and gives {"b", "story.json"},
    // while "/data/other" becomes "../other" and is rejected below.
    const fs::path relative = path.lexically_normal().lexically_relative(root);
    if (relative.empty() || relative == ".") return parts;
    for (const auto& part : relative) {
        const std::string text = part.string();
        if (text == "..") return {};
        // A trailing slash yields an empty last component; skipping it makes "a/" and "a" the same
        // path.
        if (text.empty() || text == ".") continue;
        parts.push_back(text);
    }
    return parts;
}

// Reads exactly the size that fstat reported. The size is checked before the buffer is allocated,
// and a file that ends earlier than expected gives `incomplete` with empty bytes instead of a
// shortened text. The descriptor stays the caller's to close.
StoreFileSystem::ReadOutcome read_open_file(int fd, std::string& bytes) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return StoreFileSystem::ReadOutcome::cannot_open;
    if (static_cast<std::uint64_t>(info.st_size) > StoreFileSystem::MAX_FILE_BYTES)
        return StoreFileSystem::ReadOutcome::too_large;
    const auto expected = static_cast<std::size_t>(info.st_size);
    bytes.resize(expected);
    std::size_t done = 0;
    while (done < expected) {
        const ssize_t got = ::read(fd, bytes.data() + done, expected - done);
        // A signal may interrupt the read before any byte arrives; that is no failure, so the same
        // range is asked for again.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    if (done != expected) {
        bytes.clear();
        return StoreFileSystem::ReadOutcome::incomplete;
    }
    return StoreFileSystem::ReadOutcome::ok;
}

StoreFileSystem::WriteOutcome outcome_of(int error) {
    if (error == ENOSPC || error == EDQUOT) return StoreFileSystem::WriteOutcome::no_space;
    if (error == EROFS) return StoreFileSystem::WriteOutcome::read_only;
    return StoreFileSystem::WriteOutcome::write_error;
}

// Takes the descriptor over and closes it on success and on failure alike, so the caller must not
// close it. The first error is the one reported: fsync is skipped after a failed write, and an
// error from close counts only when nothing failed earlier.
StoreFileSystem::WriteOutcome write_open_file(int fd, std::string_view bytes, bool durable) {
    std::size_t done = 0;
    int error = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            // A short write without an error is the disk filling up on the next one.
            error = put < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(put);
    }
    if (!error && durable && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    return error ? outcome_of(error) : StoreFileSystem::WriteOutcome::ok;
}

// Owns the descriptor from the start: fdopendir hands it to the stream, which closedir closes, and
// if fdopendir fails it is closed here. After a read error the entries gathered so far remain in
// the list, but the result is false.
bool list_open_folder(int fd, std::vector<StoreFileSystem::Entry>& entries) {
    DIR* folder = ::fdopendir(fd);
    if (!folder) {
        ::close(fd);
        return false;
    }
    bool ok = true;
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // therefore cleared here and again after each row, because a failed fstatat would otherwise
    // look like a listing error.
    errno = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat info {};
        StoreFileSystem::Entry row{name, false, false, 0};
        // An entry whose details cannot be read is still listed, with both flags false and a time
        // of 0.
        if (::fstatat(::dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
            row.is_directory = S_ISDIR(info.st_mode);
            row.is_symlink = S_ISLNK(info.st_mode);
            row.modified_ns = std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        }
        entries.push_back(std::move(row));
        errno = 0;
    }
    if (errno != 0) ok = false;
    ::closedir(folder);
    return ok;
}

}  // namespace

// The coarse clock is preferred because the precise one can read slightly ahead of it: a file
// stamped just after a precise reading could then seem older than that reading.
std::int64_t StoreFileSystem::now_ns() {
    timespec now{};
#ifdef CLOCK_REALTIME_COARSE
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
#else
    ::clock_gettime(CLOCK_REALTIME, &now);
#endif
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void StoreFileSystem::confine(const fs::path& root) {
    // Normalized once here, since components_below compares it textually with normalized paths. An
    // empty root leaves the field empty, so a later call can still set it.
    if (_root.empty()) _root = root.lexically_normal();
}

int StoreFileSystem::_open_parent(const fs::path& path, std::string& leaf, bool& inside) const {
    const auto parts = components_below(_root, path);
    inside = !parts.empty();
    if (!inside) {
        errno = EINVAL;
        return -1;
    }
    // Opened without O_NOFOLLOW: the root itself may be reached through a link, and the ban begins
    // with the first component below it.
    Descriptor folder(::open(_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Stops before the last component. For {"b", "story.json"} it opens only "b"; for a single
    // component it does not run, and the root's own descriptor is returned.
    for (std::size_t i = 0; folder.fd >= 0 && i + 1 < parts.size(); ++i)
        folder.reset(::openat(folder.fd, parts[i].c_str(), FOLDER_FLAGS));
    if (folder.fd < 0) return -1;
    leaf = parts.back();
    const int fd = folder.fd;
    // Gives up ownership so that the destructor does not close the descriptor being returned; the
    // caller must close it.
    folder.fd = -1;
    return fd;
}

// Looks at the last component without following it, inside the root and outside. When the walk
// fails, errno still describes the failed open and decides the answer.
bool StoreFileSystem::exists(const fs::path& path) {
    std::string leaf;
    bool inside = false;
    Descriptor parent(_open_parent(path, leaf, inside));
    if (!inside) {
        std::error_code error;
        const auto status = fs::symlink_status(path, error);
        return !error && fs::exists(status);
    }
    // A link where a folder should be still means something is there; below a plain file nothing is.
    if (parent.fd < 0) return errno == ELOOP || (errno == ENOTDIR && StoreFileSystem::is_symlink(path));
    struct stat info {};
    return ::fstatat(parent.fd, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// Checks each component before opening it and stops at the first link. A missing component, or a
// plain file in the middle, ends the walk with false.
bool StoreFileSystem::is_symlink(const fs::path& path) {
    const auto parts = components_below(_root, path);
    if (parts.empty()) {
        std::error_code error;
        return fs::is_symlink(fs::symlink_status(path, error));
    }
    Descriptor folder(::open(_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (std::size_t i = 0; folder.fd >= 0 && i < parts.size(); ++i) {
        struct stat info {};
        if (::fstatat(folder.fd, parts[i].c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
        if (S_ISLNK(info.st_mode)) return true;
        if (!S_ISDIR(info.st_mode) || i + 1 == parts.size()) return false;
        folder.reset(::openat(folder.fd, parts[i].c_str(), FOLDER_FLAGS));
    }
    return false;
}

bool StoreFileSystem::is_directory(const fs::path& path) {
    std::string leaf;
    bool inside = false;
    Descriptor parent(_open_parent(path, leaf, inside));
    if (!inside) {
        std::error_code error;
        // Outside the root links are followed, so a link to a folder counts as a folder here,
        // unlike below the root.
        return fs::is_directory(fs::status(path, error));
    }
    struct stat info {};
    return parent.fd >= 0 && ::fstatat(parent.fd, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(info.st_mode);
}

bool StoreFileSystem::create_directories(const fs::path& path) {
    const auto parts = components_below(_root, path);
    std::error_code error;
    if (parts.empty()) {
        fs::create_directories(path, error);
        return !error && fs::is_directory(fs::status(path, error));
    }
    fs::create_directories(_root, error);
    if (error) {
        // The library reports through its error code, so the value is copied to errno, where
        // callers look for the reason.
        errno = error.value();
        return false;
    }
    Descriptor folder(::open(_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (std::size_t i = 0; folder.fd >= 0 && i < parts.size(); ++i) {
        // EEXIST is accepted whatever stands there; the open that follows then fails if it is a
        // link or a plain file. Folders made before a failure stay.
        if (::mkdirat(folder.fd, parts[i].c_str(), 0755) != 0 && errno != EEXIST) return false;
        folder.reset(::openat(folder.fd, parts[i].c_str(), FOLDER_FLAGS));
    }
    return folder.fd >= 0;
}

StoreFileSystem::ReadOutcome StoreFileSystem::read_file(const fs::path& path, std::string& bytes) {
    bytes.clear();
    std::string leaf;
    bool inside = false;
    Descriptor parent(_open_parent(path, leaf, inside));
    // Non-blocking, so that a chosen FIFO or device cannot hang the app; only regular files are read.
    constexpr int FLAGS = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    int fd = -1;
    if (!inside) {
        fd = ::open(path.c_str(), FLAGS);
    } else if (parent.fd >= 0) {
        fd = ::openat(parent.fd, leaf.c_str(), FLAGS | O_NOFOLLOW);
    }
    if (fd < 0) {
        // errno comes from the open or, if no parent was reached, from the walk, so a missing
        // folder on the way also counts as `missing`.
        if (errno == ENOENT) return ReadOutcome::missing;
        if (inside && errno == ELOOP) return ReadOutcome::link;
        return ReadOutcome::cannot_open;
    }
    Descriptor file(fd);
    return read_open_file(file.fd, bytes);
}

// O_TRUNC empties an existing file as soon as it is opened, so a write that fails later has
// already lost the old content. To keep the old file until the new one is complete, write under
// another name and then rename.
StoreFileSystem::WriteOutcome StoreFileSystem::write_file(const fs::path& path, std::string_view bytes,
                                                          bool durable) {
    std::string leaf;
    bool inside = false;
    Descriptor parent(_open_parent(path, leaf, inside));
    // Never through a link at the last component, inside the store or out: an export target has been
    // resolved before it gets here, so a link found now was put there since.
    constexpr int FLAGS = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW;
    int fd = -1;
    if (!inside) {
        fd = ::open(path.c_str(), FLAGS, 0644);
    } else if (parent.fd >= 0) {
        fd = ::openat(parent.fd, leaf.c_str(), FLAGS, 0644);
    }
    if (fd < 0) {
        // A full or read-only disk keeps its own outcome even when the open fails; other reasons,
        // such as denied permission, become `cannot_open`.
        const auto outcome = outcome_of(errno);
        return outcome == WriteOutcome::write_error ? WriteOutcome::cannot_open : outcome;
    }
    return write_open_file(fd, bytes, durable);
}

bool StoreFileSystem::rename(const fs::path& from, const fs::path& to) {
    std::string from_leaf;
    std::string to_leaf;
    bool from_inside = false;
    bool to_inside = false;
    Descriptor from_parent(_open_parent(from, from_leaf, from_inside));
    Descriptor to_parent(_open_parent(to, to_leaf, to_inside));
    if (!from_inside && !to_inside) {
        std::error_code error;
        fs::rename(from, to, error);
        return !error;
    }
    // Nothing inside the store is ever moved out of it, nor anything from outside in.
    if (!from_inside || !to_inside || from_parent.fd < 0 || to_parent.fd < 0) return false;
    return ::renameat(from_parent.fd, from_leaf.c_str(), to_parent.fd, to_leaf.c_str()) == 0;
}

bool StoreFileSystem::remove(const fs::path& path) {
    std::string leaf;
    bool inside = false;
    Descriptor parent(_open_parent(path, leaf, inside));
    if (!inside) {
        std::error_code error;
        return fs::remove(path, error) && !error;
    }
    struct stat info {};
    if (parent.fd < 0 || ::fstatat(parent.fd, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    // unlinkat removes a folder only with AT_REMOVEDIR and refuses one that is not empty. The type
    // was read without following links, so a link to a folder is unlinked itself and its target
    // stays.
    return ::unlinkat(parent.fd, leaf.c_str(), S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0) == 0;
}

bool StoreFileSystem::list(const fs::path& folder, std::vector<Entry>& entries) {
    entries.clear();
    std::string leaf;
    bool inside = false;
    Descriptor parent(_open_parent(folder, leaf, inside));
    int fd = -1;
    if (!inside)
        fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    else if (parent.fd >= 0)
        fd = ::openat(parent.fd, leaf.c_str(), FOLDER_FLAGS);
    if (fd < 0) return false;
    // list_open_folder closes the descriptor, so it is not wrapped in a Descriptor here; that
    // would close it twice.
    return list_open_folder(fd, entries);
}

bool StoreFileSystem::sync_directory(const fs::path& folder) {
    std::string leaf;
    bool inside = false;
    Descriptor parent(_open_parent(folder, leaf, inside));
    int fd = -1;
    if (!inside)
        fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    else if (parent.fd >= 0)
        fd = ::openat(parent.fd, leaf.c_str(), FOLDER_FLAGS);
    if (fd < 0) return false;
    Descriptor opened(fd);
    return ::fsync(opened.fd) == 0;
}

}  // namespace zorvik
