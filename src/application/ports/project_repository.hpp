#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "domain/models/operation_result.hpp"
#include "domain/models/story_project.hpp"

namespace zorvik {

// One story folder as the story list shows it.
struct ProjectListRow {
    std::string id;                       // the folder name
    std::optional<StoryProject> project;  // empty when neither the main file nor a copy could be read
    std::string error;                    // the load failure's message; empty when loaded
    std::vector<std::string> warnings;
    bool recovery_required = false;
};

// Where the project service keeps its stories. Every operation answers with an OperationResult; a store
// that does not offer one answers "not_implemented".
//
// Success values: list_projects -> std::vector<ProjectListRow>; load, save, migrate, restore, read and
// insert -> StoryProject; delete -> no value; write_project_json -> std::string (the path written).
class ProjectRepository {
  public:
    virtual ~ProjectRepository() = default;

    virtual OperationResult list_projects();
    virtual OperationResult load_project(const std::string& id);
    virtual OperationResult save_project(const StoryProject& project);
    // Writes the derived sky seed into a stored file that has none.
    virtual OperationResult migrate_sky_seed(const StoryProject& project);
    virtual OperationResult restore_project(const std::string& id);
    virtual OperationResult delete_project(const std::string& id, const std::string& revision);
    virtual OperationResult read_project_json(const std::filesystem::path& path);
    virtual OperationResult write_project_json(const StoryProject& project,
                                               const std::filesystem::path& path);
    virtual OperationResult insert_project(const StoryProject& project);

    // The folder that holds one folder per story, for those who read the stories from disk (the
    // reminders); empty for a store that is not a folder.
    virtual std::filesystem::path stories_folder() const { return {}; }
};

}  // namespace zorvik
