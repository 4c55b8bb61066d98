/*
 * Carries each change of a story from request to store to listeners. An edit starts from
 * _editable_copy(), alters the copy and ends in _commit_edit(), which stamps, validates and stores
 * it and passes the stored result to _activate(). With write-behind on, a new look takes another
 * path: it becomes active first and is queued for the writer thread. The mutex in Writer guards
 * that queue; _active and the other state belong to the calling thread, and the writer thread does
 * not touch them. Store access on the calling thread is preceded by flush(), which keeps the two
 * threads apart.
 */
#include "application/projects/project_service.hpp"

#include <algorithm>

#include "application/projects/json_text.hpp"
#include "domain/models/event_order.hpp"
#include "domain/models/model_identity.hpp"
#include "domain/timeline/timeline_engine.hpp"
#include "domain/validation/project_validator.hpp"

namespace zorvik {

namespace {

constexpr const char* NO_PROJECT = "Сначала открой историю.";
constexpr const char* RESTORE_FIRST = "Сначала восстанови сохранённую копию.";
constexpr const char* STALE_PLAN = "История изменилась. Проверь состав удаления ещё раз.";
constexpr const char* PERSON_GONE = "Человек уже отсутствует.";

// Trims the characters 0..32 that a name may not consist of.
std::string trimmed(const std::string& text) {
    // Cast first: Cyrillic letters are UTF-8 bytes from 0x80 up, which a signed char would make
    // negative and so count as blank.
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    const auto first = std::find_if_not(text.begin(), text.end(), blank);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), blank).base();
    // For text that is all blank, first is the end and last is the beginning, a reversed range
    // that must not reach the string constructor.
    return first < last ? std::string(first, last) : std::string();
}

// A new "updated_at" that never sorts before the record's "created_at", even when the device clock was
// set back since the record was made; otherwise every edit of it would be refused.
std::string stamp(const std::string& created_at) {
    const std::string now = ModelIdentity::utc_now();
    // The times are compared as text, which relies on a format whose text order is time order.
    return now < created_at ? created_at : now;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) {
        // Tests the output, not the position, so empty lines at the front leave no line break: ""
        // and "a" give "a".
        if (!out.empty()) out += "\n";
        out += line;
    }
    return out;
}

StoryProject deep_copy(const StoryProject& project) {
    return project;
}

// A failure handed on as a result of another type, with its warnings.
template <class T, class R>
Result<T> refused(const R& result) {
    // For failed results only, since error() is read without a check.
    Result<T> out(result.error());
    out.warnings = result.warnings;
    return out;
}

bool has_participant(const StoryEvent& event, const std::string& id) {
    return std::find(event.participants.begin(), event.participants.end(), id) != event.participants.end();
}

}  // namespace

ProjectService::ProjectService(std::shared_ptr<ProjectRepository> repository)
    : _repository(std::move(repository)) {
    // Replacing a null repository here lets the other methods use _repository without testing it.
    if (!_repository) _repository = std::make_shared<ProjectRepository>();
}

ProjectService::~ProjectService() {
    if (!_writer) return;
    {
        const std::lock_guard<std::mutex> lock(_writer->mutex);
        _writer->stopping = true;  // the thread writes what is waiting first
    }
    // The thread uses _writer and _repository, so it has to be joined before the members are
    // destroyed; destroying a std::thread that is still joinable would end the program.
    _writer->wake.notify_all();
    _writer->thread.join();
}

// ---- Looks written behind

void ProjectService::write_behind(Poster poster, std::function<void(const Error&)> failed) {
    // A second call is ignored, and without a poster the service goes on storing looks at once in
    // the calling thread.
    if (_writer || !poster) return;
    _writer = std::make_unique<Writer>();
    _writer->poster = std::move(poster);
    _writer->failed = std::move(failed);
    // Started last, because the loop reads _writer and its callbacks without waiting for them to
    // be set.
    _writer->thread = std::thread([this] { _write_loop(); });
}

void ProjectService::flush() {
    if (!_writer) return;
    std::unique_lock<std::mutex> lock(_writer->mutex);
    // Both conditions are needed: the thread takes the story out of waiting before it writes, so
    // an empty queue alone does not mean the write is done. A failed write ends the wait too.
    _writer->wake.wait(lock, [this] { return !_writer->waiting && !_writer->writing; });
}

void ProjectService::_write_loop() {
    Writer& writer = *_writer;
    std::unique_lock<std::mutex> lock(writer.mutex);
    for (;;) {
        writer.wake.wait(lock, [&] { return writer.waiting || writer.stopping; });
        // Stopping alone does not end the loop while a story waits; it is written first, and the
        // next pass finds the queue empty and returns.
        if (!writer.waiting) return;
        StoryProject story = std::move(*writer.waiting);
        writer.waiting.reset();
        // Set under the same lock that emptied waiting, so flush() cannot wake between the two and
        // take the store for idle.
        writer.writing = true;
        // Released for the disk write, so that a new look can be queued meanwhile without blocking
        // the interface.
        lock.unlock();
        // The UI thread waits in flush() before it touches the store itself, so the store is never used
        // by two threads at once.
        const Result<StoryProject> stored = _repository->save_project(story);
        if (!stored.ok()) {
            Error error{stored.code(), "Оформление истории не сохранено: " + stored.message()};
            // The step captures copies and not the service, so it can still run after the service
            // is gone. The poster must not run it inline: writing is still true here, and a
            // flush() from this thread would never return.
            writer.poster([failed = writer.failed, error] {
                if (failed) failed(error);
            });
        }
        lock.lock();
        writer.writing = false;
        // flush() and this loop wait on the same condition variable, so all waiters are woken and
        // each tests its own condition.
        writer.wake.notify_all();
    }
}

std::string ProjectService::content_revision() const {
    if (!_active) return {};
    if (_content_revision.empty()) {
        StoryProject copy = *_active;
        // The time of change is blanked and the visual settings are reduced to scale_side, so
        // edits of the look alone leave the token as it was.
        copy.updated_at.clear();
        const Json& visual = _active->visual_settings;
        copy.visual_settings = Json::object();
        // operator[] on a const Json must not be given a missing key, hence the test before it.
        if (visual.is_object() && visual.contains("scale_side"))
            copy.visual_settings["scale_side"] = visual["scale_side"];
        // Kept until _activate() clears it, because each computation serialises and hashes the
        // whole story.
        _content_revision = project_revision(copy);
    }
    return _content_revision;
}

// ---- changed

int ProjectService::add_changed_listener(Listener listener) {
    // Handles count up and are not reused, so a stale handle cannot remove a later listener.
    const int handle = _next_listener++;
    _listeners.emplace_back(handle, std::move(listener));
    return handle;
}

void ProjectService::remove_changed_listener(int handle) {
    _listeners.erase(std::remove_if(_listeners.begin(), _listeners.end(),
                                    [handle](const auto& entry) { return entry.first == handle; }),
                     _listeners.end());
}

void ProjectService::_emit_changed() {
    // A listener may add or remove listeners while it runs.
    const auto listeners = _listeners;
    // The loop runs over the copy: a listener removed during this round is still called in it, and
    // one added waits for the next change.
    for (const auto& [handle, listener] : listeners)
        if (listener) listener();
}

void ProjectService::_activate(const StoryProject& project, bool recovery_required,
                               const std::vector<std::string>& warnings) {
    // Assigned over the story held so far, so that records of it a screen still points at stay where they
    // are while the lists keep their size.
    _active = project;
    _content_revision.clear();
    _recovery_required = recovery_required;
    // Replaces the previous notice; with no warnings it becomes empty.
    _notice = joined(warnings);
    // Comes last, so that listeners reading the story, the notice or the recovery flag see the new
    // state in full.
    _emit_changed();
}

// Callers dereference _active once this returns ok, so the test for an open story comes first.
Status ProjectService::_edit_refusal() const {
    if (!_active) return Error{"no_project", NO_PROJECT};
    if (_recovery_required) return Error{"recovery_required", RESTORE_FIRST};
    return Status();
}

Result<StoryProject> ProjectService::_editable_copy() const {
    auto refusal = _edit_refusal();
    if (!refusal.ok()) return refusal.error();
    return deep_copy(*_active);
}

// The shared end of the edits. A failure at any step returns before _activate(), so the active
// story, the notice and the listeners are left alone.
Result<StoryProject> ProjectService::_commit_edit(StoryProject copy) {
    // Stamped before validation, so that the dictionary checked is the one that gets stored.
    copy.updated_at = stamp(copy.created_at);
    auto checked = ProjectValidator::validate_for_edit(copy.to_dict());
    if (!checked.ok()) return refused<StoryProject>(checked);
    // A look still queued holds an older story; written after this save it would overwrite the
    // edit. Waiting after the check means a refused edit does not wait for the disk.
    flush();
    auto stored = _repository->save_project(copy);
    // Activates the story the repository returned, not the copy handed to it.
    if (stored.ok()) _activate(*stored, false, stored.warnings);
    return stored;
}

// ---- Story list and the active story

Result<std::vector<ProjectListRow>> ProjectService::list_projects() {
    flush();
    return _repository->list_projects();
}

Result<StoryProject> ProjectService::create_project(const std::string& title) {
    StoryProject project;
    // A title of blanks alone becomes an empty name; the repository's answer then decides whether
    // the story is created.
    project.project_name = trimmed(title);
    flush();
    auto stored = _repository->save_project(project);
    if (stored.ok()) _activate(*stored, false, stored.warnings);
    return stored;
}

Result<StoryProject> ProjectService::open_project(const std::string& id) {
    flush();
    auto loaded = _repository->load_project(id);
    // A failed load leaves the story opened before as the active one.
    if (!loaded.ok()) return refused<StoryProject>(loaded);
    // A story that needs recovery is not migrated, since that would store it before the restore.
    // If the migration fails, its error is returned and nothing is activated.
    if (!loaded->recovery_required && loaded->sky_seed_source) {
        auto migrated = _repository->migrate_sky_seed(loaded->project);
        if (migrated.ok()) _activate(*migrated, false, migrated.warnings);
        return migrated;
    }
    // A story in need of recovery still becomes active and can be shown; _edit_refusal() then
    // blocks edits until restore_active() succeeds. _activate() copies the story, so it has to run
    // before the move below.
    _activate(loaded->project, loaded->recovery_required, loaded.warnings);
    Result<StoryProject> opened(std::move(loaded->project));
    opened.warnings = loaded.warnings;
    return opened;
}

Result<StoryProject> ProjectService::rename_project(const std::string& title, const std::string& id) {
    if (id.empty() && !_active) return Error{"no_project", NO_PROJECT};
    // An empty id stands for the active story; the test above has made sure there is one.
    const std::string target = id.empty() ? _active->project_id : id;
    flush();
    // Starts from the stored story, so one that is not open can be renamed too. The flush before
    // it matters: a look still queued would be missing from what is loaded.
    auto loaded = _repository->load_project(target);
    if (!loaded.ok()) return refused<StoryProject>(loaded);
    if (loaded->recovery_required) return Error{"recovery_required", RESTORE_FIRST};
    StoryProject copy = deep_copy(loaded->project);
    copy.project_name = trimmed(title);
    copy.updated_at = stamp(copy.created_at);
    auto stored = _repository->save_project(copy);
    if (!stored.ok()) return stored;
    // Renaming another story leaves the active one and its notice as they are, but listeners still
    // hear of it.
    if (_active && _active->project_id == target)
        _activate(*stored, false, stored.warnings);
    else
        _emit_changed();
    return stored;
}

Result<StoryProject> ProjectService::restore_active() {
    // Checks only for an open story and not _edit_refusal(), which would block the very call that
    // lifts the recovery state.
    if (!_active) return Error{"no_project", NO_PROJECT};
    flush();
    auto restored = _repository->restore_project(_active->project_id);
    if (restored.ok()) _activate(*restored, false, restored.warnings);
    return restored;
}

Result<StoryDeletePlan> ProjectService::project_delete_plan(const std::string& id) {
    flush();
    auto loaded = _repository->load_project(id);
    // A story whose first save never finished cannot be loaded, yet it still gets a plan, so that
    // it can be deleted.
    if (!loaded.ok() && loaded.code() == "unfinished_story")
        return StoryDeletePlan{id, std::string(), std::string(), true};
    if (!loaded.ok()) return refused<StoryDeletePlan>(loaded);
    const StoryProject& story = loaded->project;
    // The token is taken from the stored story, not the active one, and goes back to
    // delete_project() with the confirmation.
    return StoryDeletePlan{story.project_id, story.project_name, project_revision(story)};
}

Status ProjectService::delete_project(const std::string& id, const std::string& expected_revision) {
    flush();
    // The token is not compared here; the repository receives it along with the id.
    auto deleted = _repository->delete_project(id, expected_revision);
    if (!deleted.ok()) return deleted;
    if (_active && _active->project_id == id) {
        // The cached content token can stay: content_revision() returns an empty string while no
        // story is open, and the next _activate() clears it.
        _active.reset();
        _recovery_required = false;
    }
    _notice = joined(deleted.warnings);
    _emit_changed();
    return deleted;
}

Result<std::string> ProjectService::export_project_json(const std::filesystem::path& path,
                                                        const StoryProject* snapshot) {
    // A given snapshot takes precedence over the active story and can be exported with none open.
    // Export reads without changing state, so a pending recovery does not block it.
    const StoryProject* story = snapshot ? snapshot : active_project();
    if (!story) return Error{"no_project", "Сначала выбери историю для экспорта."};
    flush();
    return _repository->write_project_json(*story, path);
}

Result<ImportedProject> ProjectService::import_project_json(const std::filesystem::path& path) {
    flush();
    auto read = _repository->read_project_json(path);
    if (!read.ok()) return refused<ImportedProject>(read);
    StoryProject story = std::move(read->project);
    const std::string file_id = story.project_id;
    // The first attempt uses the id from the file, the other three a fresh one each. If the file's
    // id is taken and the next is free, the story is stored on the second attempt and marked as a
    // copy.
    for (int attempt = 0; attempt < 4; ++attempt) {
        auto inserted = _repository->insert_project(story);
        if (inserted.ok()) {
            // Activated before the move below empties the inserted story.
            _activate(*inserted, false, inserted.warnings);
            Result<ImportedProject> imported(
                ImportedProject{std::move(*inserted), story.project_id != file_id});
            imported.warnings = inserted.warnings;
            return imported;
        }
        // Only a taken id is worth another attempt; other failures are returned at once.
        if (inserted.code() != "id_exists") return refused<ImportedProject>(inserted);
        story.project_id = ModelIdentity::uuid();
    }
    return Error{"id_exists", "Не удалось назначить свободный ID для копии истории. Попробуй ещё раз."};
}

// ---- Edits

Result<StoryProject> ProjectService::save_person(const Person& person) {
    auto editable = _editable_copy();
    if (!editable.ok()) return editable;
    StoryProject& copy = *editable;
    Person saved = Person::from_validated_dict(person.to_dict());
    saved.name = trimmed(saved.name);
    // The id decides between the two cases: a match is replaced in its place in the list, and a
    // person without one is appended.
    const auto same = std::find_if(copy.persons.begin(), copy.persons.end(),
                                   [&](const Person& other) { return other.person_id == saved.person_id; });
    // The stored creation time wins over the one passed in. This has to precede the stamp, which
    // is compared against it.
    if (same != copy.persons.end()) saved.created_at = same->created_at;
    saved.updated_at = stamp(saved.created_at);
    if (same != copy.persons.end())
        *same = saved;
    else
        copy.persons.push_back(saved);
    // The child's birth event follows the birth date on the card.
    for (auto& event : copy.events) {
        // Events other than this person's own birth are left untouched, including births where the
        // person is a parent.
        if (!event.is_childbirth() || event.role("child") != saved.person_id) continue;
        event.event_date = saved.birth_date;
        // Keeps the event from being changed before it was created: if the person is stamped 10:00
        // and the event was created at 10:05, the event gets 10:05.
        event.updated_at = std::max(saved.updated_at, event.created_at);
    }
    return _commit_edit(std::move(copy));
}

Result<StoryProject> ProjectService::save_event(const StoryEvent& event) {
    auto editable = _editable_copy();
    if (!editable.ok()) return editable;
    StoryProject& copy = *editable;
    StoryEvent saved = StoryEvent::from_validated_dict(event.to_dict());
    const auto same = std::find_if(copy.events.begin(), copy.events.end(),
                                   [&](const StoryEvent& other) { return other.event_id == saved.event_id; });
    if (same != copy.events.end()) saved.created_at = same->created_at;
    // The child's card sets the date of a birth, so a date passed in with the event is
    // overwritten. If the child is not in the story, the passed date stays.
    if (saved.is_childbirth())
        if (const Person* child = copy.find_person(saved.role("child"))) saved.event_date = child->birth_date;
    saved.updated_at = stamp(saved.created_at);
    if (same != copy.events.end())
        *same = saved;
    else
        copy.events.push_back(saved);
    return _commit_edit(std::move(copy));
}

Result<StoryProject> ProjectService::save_timeline_settings(const Json& timeline, const std::string& side,
                                                            const Json& final_scene) {
    auto editable = _editable_copy();
    if (!editable.ok()) return editable;
    StoryProject& copy = *editable;
    copy.timeline_settings = timeline;
    // The side of the scale is stored among the visual settings but counts toward
    // content_revision(), so it is saved here and not with the look.
    copy.visual_settings["scale_side"] = side;
    // An empty final scene, the default argument, means that the stored one stays.
    if (!final_scene.empty()) copy.final_scene_settings = final_scene;
    // Runs the full validate() in addition to the validate_for_edit() that _commit_edit()
    // performs.
    auto checked = ProjectValidator::validate(copy.to_dict());
    if (!checked.ok()) return refused<StoryProject>(checked);
    if (!copy.persons.empty()) {
        // The timeline is built as a trial and thrown away: settings it cannot be built from are
        // refused before they are stored. A story without persons skips the trial.
        auto built = TimelineEngine::build(copy);
        if (!built.ok()) return refused<StoryProject>(built);
    }
    return _commit_edit(std::move(copy));
}

Result<StoryProject> ProjectService::save_visual_settings(const Json& visual) {
    auto editable = _editable_copy();
    if (!editable.ok()) return editable;
    StoryProject& copy = *editable;
    static const char* const KEYS[] = {
        "theme",        "glow_intensity",  "line_width",           "point_size",
        "video_format", "label_font_size", "historical_background"};
    if (!visual.is_object()) return Error{"invalid_visual", "Неизвестный параметр изображения."};
    for (const auto& item : visual.items()) {
        // A plain reference, not a structured binding: clang before 16 cannot capture those in a lambda.
        const std::string& key = item.key();
        // One unknown key refuses the whole call; keys already applied went into the copy and are
        // dropped with it. scale_side is not in the list, so a look saved here cannot change the
        // content token.
        if (std::none_of(std::begin(KEYS), std::end(KEYS), [&](const char* known) { return key == known; }))
            return Error{"invalid_visual", "Неизвестный параметр изображения."};
        // An optional setting given as null is cleared (the historical background then is none).
        if (item.value().is_null() && key == "historical_background")
            copy.visual_settings.erase(key);
        else
            copy.visual_settings[key] = item.value();
    }
    // Without a writer thread the look is stored before it becomes active, as other edits are.
    if (!_writer) return _commit_edit(std::move(copy));
    // Written behind: checked as every edit is, then active at once with the engines' token it had.
    copy.updated_at = stamp(copy.created_at);
    auto checked = ProjectValidator::validate_for_edit(copy.to_dict());
    if (!checked.ok()) return refused<StoryProject>(checked);
    {
        const std::lock_guard<std::mutex> lock(_writer->mutex);
        // Replacing loses no earlier look: each queued story is complete and was copied from the
        // active one, which already held the look before it.
        _writer->waiting = copy;  // a look still waiting is replaced: only the latest is written
    }
    _writer->wake.notify_all();
    // _activate() is not used here, since it would clear the token and have the next request hash
    // the story again for an unchanged result.
    std::string content = std::move(_content_revision);
    _active = copy;
    _content_revision = std::move(content);
    _recovery_required = false;
    _notice.clear();
    _emit_changed();
    // Success means that the look was checked and made active, not that it is on disk; a later
    // write error arrives through the failed callback.
    return copy;
}

Result<StoryProject> ProjectService::save_final_scene_settings(const Json& settings) {
    auto editable = _editable_copy();
    if (!editable.ok()) return editable;
    StoryProject& copy = *editable;
    // Replaces the settings as a whole, unlike save_visual_settings(), which merges key by key.
    copy.final_scene_settings = settings;
    return _commit_edit(std::move(copy));
}

Result<StoryProject> ProjectService::clear_death_date(const std::string& id,
                                                      const std::string& expected_revision) {
    auto editable = _editable_copy();
    if (!editable.ok()) return editable;
    // The token covers the whole active story, its look and time of change included, so an edit
    // made after the question was shown makes the confirmation stale.
    if (revision() != expected_revision) return Error{"stale_confirmation", STALE_PLAN};
    StoryProject& copy = *editable;
    const auto person = std::find_if(copy.persons.begin(), copy.persons.end(),
                                     [&](const Person& other) { return other.person_id == id; });
    if (person == copy.persons.end()) return Error{"not_found", PERSON_GONE};
    person->death_date.reset();
    person->updated_at = stamp(person->created_at);
    return _commit_edit(std::move(copy));
}

Result<StoryProject> ProjectService::delete_person(const std::string& id,
                                                   const std::string& expected_revision) {
    // The plan is worked out again from the active story. A matching token shows that the story is
    // the one the user confirmed, so this plan has the same content as the one shown.
    auto planned = person_delete_plan(id);
    if (!planned.ok()) return refused<StoryProject>(planned);
    const PersonDeletePlan plan = *planned;
    if (plan.revision != expected_revision) return Error{"stale_confirmation", STALE_PLAN};
    auto editable = _editable_copy();
    if (!editable.ok()) return editable;
    StoryProject& copy = *editable;
    const auto listed = [](const std::vector<std::string>& ids, const std::string& event_id) {
        return std::find(ids.begin(), ids.end(), event_id) != ids.end();
    };
    std::erase_if(copy.persons, [&](const Person& person) { return person.person_id == id; });
    std::erase_if(copy.events,
                  [&](const StoryEvent& event) { return listed(plan.event_ids, event.event_id); });
    for (auto& event : copy.events) {
        if (!listed(plan.retained_event_ids, event.event_id)) continue;
        // The remaining parent moves into parent_1 whichever slot was freed: with A and B as
        // parents, deleting A leaves B there and deleting B leaves A. Both ids are copied out
        // before the roles are overwritten.
        const std::string other =
            event.role("parent_1") == id ? event.role("parent_2") : event.role("parent_1");
        const std::string child = event.role("child");
        event.participant_roles = {{"parent_1", other}, {"child", child}};
        // The participants are a separate list from the roles, so the person has to be taken out
        // of both.
        std::erase(event.participants, id);
        event.updated_at = stamp(event.created_at);
    }
    // Otherwise the timeline would still name a start person who is no longer in the story.
    if (plan.reset_start) {
        copy.timeline_settings["start_mode"] = "auto";
        copy.timeline_settings["start_person_id"] = nullptr;
    }
    return _commit_edit(std::move(copy));
}

Result<StoryProject> ProjectService::delete_event(const std::string& id,
                                                  const std::string& expected_revision) {
    // As in delete_person(), the plan is made anew and the token must match. It may name later
    // events of the same relationship, and these are removed in the same edit.
    auto planned = event_delete_plan(id);
    if (!planned.ok()) return refused<StoryProject>(planned);
    const EventDeletePlan plan = *planned;
    if (plan.revision != expected_revision) return Error{"stale_confirmation", STALE_PLAN};
    auto editable = _editable_copy();
    if (!editable.ok()) return editable;
    StoryProject& copy = *editable;
    std::erase_if(copy.events, [&](const StoryEvent& event) {
        return std::find(plan.event_ids.begin(), plan.event_ids.end(), event.event_id) !=
               plan.event_ids.end();
    });
    return _commit_edit(std::move(copy));
}

// ---- Queries

const Person* ProjectService::person_by_id(const std::string& id) const {
    // The pointer leads into the active story, so it should not be kept across a change or a
    // switch of story.
    return _active ? _active->find_person(id) : nullptr;
}

const StoryEvent* ProjectService::event_by_id(const std::string& id) const {
    return _active ? _active->find_event(id) : nullptr;
}

std::string ProjectService::revision() const {
    // Hashed anew on each call, unlike content_revision(), which keeps its result.
    return _active ? project_revision(*_active) : std::string();
}

Result<PersonDeletePlan> ProjectService::person_delete_plan(const std::string& id) {
    auto refusal = _edit_refusal();
    if (!refusal.ok()) return refusal.error();
    if (!_active->find_person(id)) return Error{"not_found", PERSON_GONE};
    PersonDeletePlan plan;
    plan.person_id = id;
    for (const auto& event : _active->events) {
        if (!has_participant(event, id)) continue;
        const bool parent = event.role("parent_1") == id || event.role("parent_2") == id;
        // A birth is kept when the person is a parent and a second parent is recorded. With
        // parents A and B and child C, deleting A or B keeps the event, while deleting C removes
        // it; so does deleting a sole parent.
        if (event.is_childbirth() && parent && !event.role("parent_2").empty() && event.role("child") != id)
            plan.retained_event_ids.push_back(event.event_id);
        else
            plan.event_ids.push_back(event.event_id);
    }
    // The start person may be null, as delete_person() leaves it, and reading null as a string
    // would throw, hence the is_string() test.
    const auto start = _active->timeline_settings.find("start_person_id");
    plan.reset_start =
        start != _active->timeline_settings.end() && start->is_string() && start->get<std::string>() == id;
    plan.revision = revision();
    return plan;
}

Result<EventDeletePlan> ProjectService::event_delete_plan(const std::string& id) {
    auto editable = _editable_copy();
    if (!editable.ok()) return editable.error();
    StoryProject& copy = *editable;
    // Looked up in the active story and not in the copy, because the copy loses this event on the
    // next step and the pointer is still used afterwards.
    const StoryEvent* event = _active->find_event(id);
    if (!event) return Error{"not_found", "Событие уже отсутствует."};
    std::erase_if(copy.events, [&](const StoryEvent& other) { return other.event_id == id; });
    EventDeletePlan plan;
    plan.event_ids.push_back(id);
    const std::string relationship = event->relationship_id();
    // Tries the story without the event. If it is still valid, or the event has no relationship,
    // the event goes alone.
    if (!ProjectValidator::validate(copy.to_dict()).ok() && !relationship.empty()) {
        for (const auto& other : _active->events) {
            if (other.event_id == id || other.relationship_id() != relationship) continue;
            // Takes the events that do not come before this one, ties included. For a relationship
            // with events 1, 2 and 3 in order, deleting 2 takes 3 along and leaves 1.
            if (!EventOrder::before(other, *event)) plan.event_ids.push_back(other.event_id);
        }
    }
    plan.revision = revision();
    return plan;
}

std::vector<RelationshipChoice> ProjectService::relationship_choices() const {
    std::vector<RelationshipChoice> choices;
    if (!_active) return choices;
    for (const auto& event : _active->events) {
        const std::string id = event.relationship_id();
        // Births and events without a relationship id offer nothing to choose.
        if (event.is_childbirth() || id.empty()) continue;
        // The first event of a relationship in list order supplies its participants and category;
        // later ones with the same id are passed over.
        if (std::any_of(choices.begin(), choices.end(), [&](const auto& choice) { return choice.id == id; }))
            continue;
        choices.push_back({id, event.participants, event.relationship_category()});
    }
    return choices;
}

Result<std::string> ProjectService::resolve_relationship(const std::string& a, const std::string& b,
                                                         const std::string& category) {
    std::vector<std::string> matches;
    for (const auto& choice : relationship_choices()) {
        const auto has = [&](const std::string& id) {
            return std::find(choice.participants.begin(), choice.participants.end(), id) !=
                   choice.participants.end();
        };
        // The order of the two people does not matter, but the category has to be equal.
        if (choice.category == category && has(a) && has(b)) matches.push_back(choice.id);
    }
    // With several matches the choice is left to the user, since picking one could attach the
    // event to the wrong relationship.
    if (matches.size() > 1)
        return Error{
            "ambiguous_relationship",
            "У этой пары несколько связей данной категории. Измени существующее событие нужной связи."};
    if (matches.size() == 1) return matches.front();
    // No match means a new relationship. The fresh id is only returned; nothing is stored until an
    // event that carries it is saved.
    return ModelIdentity::uuid();
}

}  // namespace zorvik
