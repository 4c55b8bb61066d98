#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "application/ports/project_repository.hpp"
#include "domain/models/story_project.hpp"
#include "domain/support/json.hpp"
#include "domain/support/result.hpp"

namespace zorvik {

// What a story deletion will remove.
struct StoryDeletePlan {
    std::string id;
    std::string title;
    std::string revision;  // token of the story as stored
    // The folder holds nothing readable (a first save that never finished): no title, an empty token.
    bool unfinished = false;
};

// What a person deletion will remove and keep.
struct PersonDeletePlan {
    std::string person_id;
    std::vector<std::string> event_ids;           // events that will be deleted
    std::vector<std::string> retained_event_ids;  // two-parent births kept with the other parent
    std::string revision;
    bool reset_start = false;  // the person is the timeline's start person
};

// The event first, then the later changes of its relationship that go with it.
struct EventDeletePlan {
    std::vector<std::string> event_ids;
    std::string revision;
};

// A story brought in from a file, stored and made active.
struct ImportedProject {
    StoryProject project;
    bool imported_copy = false;  // stored under a fresh id because the file's was taken
};

struct RelationshipChoice {
    std::string id;
    std::vector<std::string> participants;
    std::string category;
};

// Holds the active story and is the only way to change stories: every edit is made on a copy, validated,
// stored, and only then made active. Deletions are planned first and confirmed against a revision token.
class ProjectService {
  public:
    using Listener = std::function<void()>;
    // Runs a step on the user-interface thread soon; may be called from any thread.
    using Poster = std::function<void(std::function<void()>)>;

    explicit ProjectService(std::shared_ptr<ProjectRepository> repository);
    // Waits for a story still being written behind.
    ~ProjectService();
    ProjectService(const ProjectService&) = delete;
    ProjectService& operator=(const ProjectService&) = delete;

    // ---- Looks written behind
    // From now on a new look (save_visual_settings) is checked, made active and announced at once, and
    // its story is written by a thread of its own through the same store: in order, and of looks that
    // come faster than the disk takes them only the latest, each as the store's atomic replacement.
    // Every other operation, and `repository()`, first waits until that write is done, so nothing reads
    // or writes a story file meanwhile. A failed write is handed to `failed` (its message is Russian)
    // through `poster`, on the user-interface thread.
    void write_behind(Poster poster, std::function<void(const Error&)> failed);
    // Waits until every look written behind is on disk (before the app quits or goes to the background).
    void flush();

    // ---- State
    const StoryProject* active_project() const { return _active ? &*_active : nullptr; }
    bool recovery_required() const { return _recovery_required; }
    const std::string& notice() const { return _notice; }
    ProjectRepository& repository() {
        flush();
        return *_repository;
    }
    // The active story's token without its look and its time of change (the side of the date scale
    // counts): what the playback engines are built from. Empty when no story is open.
    std::string content_revision() const;

    // ---- The `changed` event: raised once per successful change, listeners run before the operation
    // returns.
    int add_changed_listener(Listener listener);
    void remove_changed_listener(int handle);

    // ---- Story list and the active story
    Result<std::vector<ProjectListRow>> list_projects();
    Result<StoryProject> create_project(const std::string& title);
    Result<StoryProject> open_project(const std::string& id);
    Result<StoryProject> rename_project(const std::string& title, const std::string& id = "");
    Result<StoryProject> restore_active();
    Result<StoryDeletePlan> project_delete_plan(const std::string& id);
    Status delete_project(const std::string& id, const std::string& expected_revision);
    Result<std::string> export_project_json(const std::filesystem::path& path,
                                            const StoryProject* snapshot = nullptr);
    Result<ImportedProject> import_project_json(const std::filesystem::path& path);

    // ---- Edits of the active story
    Result<StoryProject> save_person(const Person& person);
    Result<StoryProject> save_event(const StoryEvent& event);
    Result<StoryProject> save_timeline_settings(const Json& timeline, const std::string& side,
                                                const Json& final_scene = Json::object());
    Result<StoryProject> save_visual_settings(const Json& visual);
    Result<StoryProject> save_final_scene_settings(const Json& settings);
    Result<StoryProject> clear_death_date(const std::string& id, const std::string& expected_revision);
    Result<StoryProject> delete_person(const std::string& id, const std::string& expected_revision);
    Result<StoryProject> delete_event(const std::string& id, const std::string& expected_revision);

    // ---- Queries
    const Person* person_by_id(const std::string& id) const;
    const StoryEvent* event_by_id(const std::string& id) const;
    std::string revision() const;
    Result<PersonDeletePlan> person_delete_plan(const std::string& id);
    Result<EventDeletePlan> event_delete_plan(const std::string& id);
    std::vector<RelationshipChoice> relationship_choices() const;
    Result<std::string> resolve_relationship(const std::string& a, const std::string& b,
                                             const std::string& category);

  private:
    std::shared_ptr<ProjectRepository> _repository;
    std::optional<StoryProject> _active;
    bool _recovery_required = false;
    std::string _notice;
    std::vector<std::pair<int, Listener>> _listeners;
    int _next_listener = 1;
    mutable std::string _content_revision;  // of the active story; empty until asked

    // The look written behind: the latest story waiting, whether one is being written, and the thread.
    struct Writer {
        Poster poster;
        std::function<void(const Error&)> failed;
        std::mutex mutex;
        std::condition_variable wake;
        std::optional<StoryProject> waiting;
        bool writing = false;
        bool stopping = false;
        std::thread thread;
    };
    std::unique_ptr<Writer> _writer;
    void _write_loop();

    void _emit_changed();
    void _activate(const StoryProject& project, bool recovery_required,
                   const std::vector<std::string>& warnings);
    // Refuses edits and plans while no story is open or the story waits for a restore.
    Status _edit_refusal() const;
    Result<StoryProject> _editable_copy() const;
    Result<StoryProject> _commit_edit(StoryProject copy);
};

}  // namespace zorvik
