#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "application/ports/project_repository.hpp"
#include "infrastructure/persistence/store_file_system.hpp"
#include "infrastructure/persistence/store_lock.hpp"

namespace zorvik {

// The story store over real files: one folder per story below `root`, every write through a verified
// pending file, a verified backup before every overwrite, read-only fallback to the copies.
//
// Only one process works on a store at a time: the first operation takes the store's lock and holds it
// for the store's lifetime; a store of another process is refused until then.
class JsonProjectRepository final : public ProjectRepository {
  public:
    static constexpr const char* MAIN_FILE = "project.json";
    static constexpr const char* BACKUP_FILE = "project.json.bak";
    static constexpr const char* PENDING_FILE = "project.json.pending";
    // The next backup while it is written and checked; it then takes the backup's name.
    static constexpr const char* BACKUP_TEMP_FILE = "project.json.bak.new";
    static constexpr const char* UNCOMMITTED_PREFIX = "project.json.uncommitted-";
    // A folder that a first save left without any readable file: it can only be deleted.
    static constexpr const char* UNFINISHED = "unfinished_story";
    static constexpr const char* STORE_BUSY = "store_busy";
    static constexpr std::uint64_t MAX_FILE_BYTES = StoreFileSystem::MAX_FILE_BYTES;

    // Whose story a write makes, which decides what its failure messages may promise.
    enum class Target { stored, fresh, imported };

    explicit JsonProjectRepository(
        const std::filesystem::path& root,
        std::shared_ptr<StoreFileSystem> files = std::make_shared<StoreFileSystem>());

    const std::filesystem::path& root() const { return _root; }
    std::filesystem::path stories_folder() const override { return _root; }

    Result<std::vector<ProjectListRow>> list_projects() override;
    Result<LoadedProject> load_project(const std::string& id) override;
    Result<StoryProject> save_project(const StoryProject& project) override;
    Result<StoryProject> migrate_sky_seed(const StoryProject& project) override;
    Result<StoryProject> restore_project(const std::string& id) override;
    Status delete_project(const std::string& id, const std::string& revision) override;
    Result<LoadedProject> read_project_json(const std::filesystem::path& path) override;
    Result<std::string> write_project_json(const StoryProject& project,
                                           const std::filesystem::path& path) override;
    Result<StoryProject> insert_project(const StoryProject& project) override;

  private:
    std::filesystem::path _root;
    std::shared_ptr<StoreFileSystem> _files;
    std::shared_ptr<StoreLock> _lock;
    // Per story, the uncommitted copy last found whole, kept by the tidying after each save.
    std::map<std::string, std::string> _kept_uncommitted;

    std::filesystem::path _folder(const std::string& id) const { return _root / id; }
    // The main-file text this store verified last (read or committed), so that the save that usually
    // follows need not decode it again. Compared byte for byte, so a changed file is always decoded.
    std::string _verified_id;
    std::string _verified_text;

    // Refuses, before anything is written, a story folder or one of its fixed files that is a link.
    Status _refuse_links(const std::string& id);
    Result<LoadedProject> _read(const std::filesystem::path& path, const std::string& expected_id);
    Status _read_bytes(const std::filesystem::path& path, std::string& bytes);
    Result<LoadedProject> _decode(std::string_view bytes, const std::string& expected_id);
    // Takes the store's lock before the first operation; `writing` makes the root when it is missing.
    Status _hold_lock(bool writing);
    Result<StoryProject> _commit(const StoryProject& project, const std::string& text, Target target);
    // Writes the verified main file's bytes to a new backup, reads it back and puts it in place of the old
    // one, so the old backup stays whole until the new one is. `needed` is what the whole save writes.
    Status _backup(const std::string& id, const std::string& verified_main, const char* copy_failed,
                   const char* check_failed, std::uint64_t needed);
    // The state of a folder that holds no readable story file but only what an unfinished first save
    // left; nothing when it holds anything else.
    std::optional<std::string> _unfinished(const std::string& id);
    // Removes a folder that a failed first save made, with what that save left in it.
    void _discard_new_folder(const std::string& id);
    // Removes what earlier writes left in a story folder: uncommitted copies but the newest whole one and
    // unfinished backups, all older than `started`. `light` leaves a single uncommitted copy unread.
    void _tidy_story(const std::string& id, std::int64_t started, bool light);
    // Removes staging folders of imports and folders of deletions older than `started`.
    void _sweep_root(std::int64_t started);
    bool _remove_tree(const std::filesystem::path& folder, int depth);
};

}  // namespace zorvik
