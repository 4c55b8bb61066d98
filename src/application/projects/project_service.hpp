#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "application/ports/project_repository.hpp"
#include "domain/models/operation_result.hpp"
#include "domain/models/story_project.hpp"
#include "domain/support/json.hpp"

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

struct RelationshipChoice {
    std::string id;
    std::vector<std::string> participants;
    std::string category;
};

// Holds the active story and is the only way to change stories: every edit is made on a copy, validated,
// stored, and only then made active. Deletions are planned first and confirmed against a revision token.
// Success values: StoryProject for every operation that returns a story; std::vector<ProjectListRow>;
// the plan structs above; std::string for a path or a relationship id; no value for deletions.
class ProjectService {
  public:
    using Listener = std::function<void()>;

    explicit ProjectService(std::shared_ptr<ProjectRepository> repository);

    // ---- State
    const StoryProject* active_project() const { return _active ? &*_active : nullptr; }
    bool recovery_required() const { return _recovery_required; }
    const std::string& notice() const { return _notice; }
    ProjectRepository& repository() { return *_repository; }

    // ---- The `changed` event: raised once per successful change, listeners run before the operation
    // returns.
    int add_changed_listener(Listener listener);
    void remove_changed_listener(int handle);

    // ---- Story list and the active story
    OperationResult list_projects();
    OperationResult create_project(const std::string& title);
    OperationResult open_project(const std::string& id);
    OperationResult rename_project(const std::string& title, const std::string& id = "");
    OperationResult restore_active();
    OperationResult project_delete_plan(const std::string& id);
    OperationResult delete_project(const std::string& id, const std::string& expected_revision);
    OperationResult export_project_json(const std::filesystem::path& path,
                                        const StoryProject* snapshot = nullptr);
    OperationResult import_project_json(const std::filesystem::path& path);

    // ---- Edits of the active story
    OperationResult save_person(const Person& person);
    OperationResult save_event(const StoryEvent& event);
    OperationResult save_timeline_settings(const Json& timeline, const std::string& side,
                                           const Json& final_scene = Json::object());
    OperationResult save_visual_settings(const Json& visual);
    OperationResult save_final_scene_settings(const Json& settings);
    OperationResult clear_death_date(const std::string& id, const std::string& expected_revision);
    OperationResult delete_person(const std::string& id, const std::string& expected_revision);
    OperationResult delete_event(const std::string& id, const std::string& expected_revision);

    // ---- Queries
    const Person* person_by_id(const std::string& id) const;
    const StoryEvent* event_by_id(const std::string& id) const;
    std::string revision() const;
    OperationResult person_delete_plan(const std::string& id);
    OperationResult event_delete_plan(const std::string& id);
    std::vector<RelationshipChoice> relationship_choices() const;
    OperationResult resolve_relationship(const std::string& a, const std::string& b,
                                         const std::string& category);

  private:
    std::shared_ptr<ProjectRepository> _repository;
    std::optional<StoryProject> _active;
    bool _recovery_required = false;
    std::string _notice;
    std::vector<std::pair<int, Listener>> _listeners;
    int _next_listener = 1;

    void _emit_changed();
    void _activate(const OperationResult& result);
    // Refuses edits and plans while no story is open or the story waits for a restore.
    OperationResult _edit_refusal() const;
    OperationResult _editable_copy() const;
    OperationResult _commit_edit(StoryProject copy);
};

}  // namespace zorvik
