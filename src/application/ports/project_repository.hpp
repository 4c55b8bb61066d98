#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "domain/models/story_project.hpp"
#include "domain/support/json.hpp"
#include "domain/support/result.hpp"

namespace zorvik {

// One story folder as the story list shows it.
struct ProjectListRow {
    std::string id;                       // the folder name
    std::optional<StoryProject> project;  // empty when neither the main file nor a copy could be read
    std::string error;                    // the load failure's message; empty when loaded
    std::vector<std::string> warnings;
    bool recovery_required = false;
    // A first save stopped before anything readable was written: the folder can only be deleted, with
    // an empty revision token.
    bool unfinished = false;
};

// A story as read from a file.
struct LoadedProject {
    StoryProject project;
    // Read from a copy because the main file is damaged or missing: read-only until restored.
    bool recovery_required = false;
    std::filesystem::path source;  // the copy that was read, when recovery is required
    // The file has no sky seed (the story carries the one derived from its id): the dictionary as read,
    // for writing the seed into it.
    std::optional<Json> sky_seed_source;
};

// Where the project service keeps its stories. A store that does not offer an operation answers
// "not_implemented".
class ProjectRepository {
  public:
    virtual ~ProjectRepository() = default;

    virtual Result<std::vector<ProjectListRow>> list_projects();
    virtual Result<LoadedProject> load_project(const std::string& id);
    // The story as saved.
    virtual Result<StoryProject> save_project(const StoryProject& project);
    // Writes the derived sky seed into a stored file that has none.
    virtual Result<StoryProject> migrate_sky_seed(const StoryProject& project);
    virtual Result<StoryProject> restore_project(const std::string& id);
    virtual Status delete_project(const std::string& id, const std::string& revision);
    // The story in a file outside the store; nothing is stored.
    virtual Result<LoadedProject> read_project_json(const std::filesystem::path& path);
    // The path written.
    virtual Result<std::string> write_project_json(const StoryProject& project,
                                                   const std::filesystem::path& path);
    virtual Result<StoryProject> insert_project(const StoryProject& project);

    // The folder that holds one folder per story, for those who read the stories from disk (the
    // reminders); empty for a store that is not a folder.
    virtual std::filesystem::path stories_folder() const { return {}; }
};

}  // namespace zorvik
