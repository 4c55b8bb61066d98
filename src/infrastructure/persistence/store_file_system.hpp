#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

// The few file operations the story store is built from. Tests replace single steps with failures to
// prove that no failing step loses a story.
//
// Below the confined root nothing is followed: every path is walked from the root's descriptor one
// component at a time without following symbolic links, so a link placed in the store (a story folder,
// a backup, a pending file) can never redirect a read, write, rename or removal to a file elsewhere.
// Paths outside the root (the files a user picks for import and export) are used as given.
class StoreFileSystem {
  public:
    // Story files larger than this are refused before a byte is read. A story takes about a kilobyte
    // per person with their events (1,150 people, the largest families people keep, make 1.1 MB), so
    // this is room for some 15,000 people or for large extra event parameters, while the most a file
    // can make the reader allocate (a file of nothing but tiny numbers, 16 bytes a value) stays a few
    // hundred megabytes, which a phone can give.
    static constexpr std::uint64_t MAX_FILE_BYTES = 16ull * 1024 * 1024;

    enum class ReadOutcome { ok, missing, cannot_open, incomplete, too_large, link };
    // `no_space`: the disk (or the user's quota) is full; `read_only`: the file system refuses writes.
    enum class WriteOutcome { ok, cannot_open, write_error, no_space, read_only };
    struct Entry {
        std::string name;
        bool is_directory = false;  // a real folder, not a link to one
        bool is_symlink = false;
        std::int64_t modified_ns = 0;  // last change, in nanoseconds since 1970 (the kernel's coarse clock)
    };

    // The clock file times are stamped with, so that "made before now" can be told from a file's time.
    static std::int64_t now_ns();

    virtual ~StoreFileSystem() = default;

    // Sets the folder below which links are never followed; the first call wins, so that a staging store
    // sharing these operations stays confined to the main store's root.
    void confine(const std::filesystem::path& root);
    const std::filesystem::path& confined_root() const { return _root; }

    // Anything at the path, a dangling link included; nothing when a plain file stands where one of its
    // folders should be.
    virtual bool exists(const std::filesystem::path& path);
    // Whether the path itself, or any folder between the confined root and it, is a symbolic link.
    virtual bool is_symlink(const std::filesystem::path& path);
    // A real folder (a link to one is not).
    virtual bool is_directory(const std::filesystem::path& path);
    // On failure errno says why (EROFS for a read-only disk, ENOSPC for a full one).
    virtual bool create_directories(const std::filesystem::path& path);
    // Only regular files of at most MAX_FILE_BYTES are read.
    virtual ReadOutcome read_file(const std::filesystem::path& path, std::string& bytes);
    // Creates or truncates the file (never through a link at its last component); with `durable` the
    // bytes reach the disk before it returns.
    virtual WriteOutcome write_file(const std::filesystem::path& path, std::string_view bytes, bool durable);
    // Replaces a file at `to`.
    virtual bool rename(const std::filesystem::path& from, const std::filesystem::path& to);
    // A file, a link or an empty folder.
    virtual bool remove(const std::filesystem::path& path);
    virtual bool list(const std::filesystem::path& folder, std::vector<Entry>& entries);
    // Makes renames inside the folder durable.
    virtual bool sync_directory(const std::filesystem::path& folder);

  private:
    std::filesystem::path _root;

    // The descriptor of the folder holding `path` and the name of `path` in it, reached from the root
    // without following links; -1 with errno set when the path is not below the root or the walk fails.
    // `inside` tells whether the path lies below the root at all.
    int _open_parent(const std::filesystem::path& path, std::string& leaf, bool& inside) const;
};

}  // namespace zorvik
