#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

// The few file operations the story store is built from. Tests replace single steps with failures to
// prove that no failing step loses a story.
class StoreFileSystem {
  public:
    enum class ReadOutcome { ok, missing, cannot_open, incomplete };
    enum class WriteOutcome { ok, cannot_open, write_error };
    struct Entry {
        std::string name;
        bool is_directory = false;  // a real folder, not a link to one
    };

    virtual ~StoreFileSystem() = default;

    // Anything at the path, a dangling link included.
    virtual bool exists(const std::filesystem::path& path);
    virtual bool is_symlink(const std::filesystem::path& path);
    virtual bool is_directory(const std::filesystem::path& path);
    virtual bool create_directories(const std::filesystem::path& path);
    virtual ReadOutcome read_file(const std::filesystem::path& path, std::string& bytes);
    // Creates or truncates the file; with `durable` the bytes reach the disk before it returns.
    virtual WriteOutcome write_file(const std::filesystem::path& path, std::string_view bytes, bool durable);
    // Replaces a file at `to`.
    virtual bool rename(const std::filesystem::path& from, const std::filesystem::path& to);
    // A file, a link or an empty folder.
    virtual bool remove(const std::filesystem::path& path);
    virtual bool list(const std::filesystem::path& folder, std::vector<Entry>& entries);
    // Makes renames inside the folder durable.
    virtual bool sync_directory(const std::filesystem::path& folder);
};

}  // namespace zorvik
