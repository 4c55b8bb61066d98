#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "application/ports/project_repository.hpp"
#include "infrastructure/persistence/store_file_system.hpp"

namespace zorvik {

// The story store over real files: one folder per story below `root`, every write through a verified
// pending file, a verified backup before every overwrite, read-only fallback to the copies.
class JsonProjectRepository final : public ProjectRepository {
  public:
    static constexpr const char* MAIN_FILE = "project.json";
    static constexpr const char* BACKUP_FILE = "project.json.bak";
    static constexpr const char* PENDING_FILE = "project.json.pending";
    static constexpr std::uint64_t MAX_FILE_BYTES = StoreFileSystem::MAX_FILE_BYTES;

    explicit JsonProjectRepository(
        const std::filesystem::path& root,
        std::shared_ptr<StoreFileSystem> files = std::make_shared<StoreFileSystem>());

    const std::filesystem::path& root() const { return _root; }
    std::filesystem::path stories_folder() const override { return _root; }

    OperationResult list_projects() override;
    OperationResult load_project(const std::string& id) override;
    OperationResult save_project(const StoryProject& project) override;
    OperationResult migrate_sky_seed(const StoryProject& project) override;
    OperationResult restore_project(const std::string& id) override;
    OperationResult delete_project(const std::string& id, const std::string& revision) override;
    OperationResult read_project_json(const std::filesystem::path& path) override;
    OperationResult write_project_json(const StoryProject& project,
                                       const std::filesystem::path& path) override;
    OperationResult insert_project(const StoryProject& project) override;

  private:
    std::filesystem::path _root;
    std::shared_ptr<StoreFileSystem> _files;

    std::filesystem::path _folder(const std::string& id) const { return _root / id; }
    // The main-file text this store verified last (read or committed), so that the save that usually
    // follows need not decode it again. Compared byte for byte, so a changed file is always decoded.
    std::string _verified_id;
    std::string _verified_text;

    // Refuses, before anything is written, a story folder or one of its fixed files that is a link.
    OperationResult _refuse_links(const std::string& id);
    OperationResult _read(const std::filesystem::path& path, const std::string& expected_id);
    OperationResult _read_bytes(const std::filesystem::path& path, std::string& bytes);
    OperationResult _decode(std::string_view bytes, const std::string& expected_id);
    OperationResult _commit(const StoryProject& project, const std::string& text);
    // Writes the verified main file's bytes over the backup and reads the copy back.
    OperationResult _backup(const std::string& id, const std::string& verified_main, const char* copy_failed,
                            const char* check_failed);
};

}  // namespace zorvik
