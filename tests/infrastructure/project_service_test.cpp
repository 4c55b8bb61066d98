/*
 * Drives ProjectService over a real store in a temporary folder and compares the active story in
 * memory, the files on disk and the number of change notifications. Most tests use a fixture that
 * stores and opens one family story, with a shared check that a refusal leaves all three alone.
 * Deletions take two steps: a plan is made, and its revision is handed back to show that the story
 * has not changed since. One test swaps in a store whose writes stop at a gate, so that it can
 * watch looks being written in the background, replaced while they wait, failing, and finished
 * when the service is destroyed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "application/projects/json_text.hpp"
#include "application/projects/project_service.hpp"
#include "domain/models/model_identity.hpp"
#include "infrastructure/persistence/json_project_repository.hpp"
#include "store_fixture.hpp"
#include "support/result_access.hpp"
#include "support/temp_dir.hpp"

namespace zorvik {
namespace {

namespace fs = std::filesystem;

// The service over a real store in a temporary folder, with the family story stored and active.
class ServiceTest : public ::testing::Test {
  protected:
    // Declaration order matters: the store is built from this folder and the service from the
    // store, and they are destroyed in reverse, so the folder goes after both.
    test::TempDir temp;
    std::shared_ptr<JsonProjectRepository> store = std::make_shared<JsonProjectRepository>(temp / "projects");
    ProjectService service{store};
    test::Family family;
    int changes = 0;

    void SetUp() override {
        ASSERT_TRUE(store->save_project(family.story).ok());
        ASSERT_TRUE(service.open_project(family.story.project_id).ok());
        // Added after open_project, so opening the story is not counted and each test starts from
        // zero.
        service.add_changed_listener([this] { ++changes; });
    }
    // Call it only while a story is open: active_project is null otherwise, as after the active
    // story is deleted.
    const StoryProject& active() const { return *service.active_project(); }
    // Reads the story from disk again, past the service, to compare what was written with what is
    // active. It returns a copy because the Result it reads from is gone at the end of the
    // statement.
    StoryProject stored() const {
        return *ptr_of<StoryProject>(store->load_project(family.story.project_id));
    }
    // Follows the family story, not the active one, so after create_project or an import it still
    // names the family's file.
    fs::path main_file() const { return store->root() / family.story.project_id / "project.json"; }
    // Expects a refusal that changes neither the active story nor the file, and raises nothing.
    template <class Operation>
    void expect_refused(Operation operation, const std::string& code, const std::string& message) {
        // The three snapshots are taken before the operation runs. The file is compared as raw
        // bytes, so a rewrite of the same story in another layout would show as well.
        const std::string token = service.revision();
        const std::string bytes = test::read_bytes(main_file());
        const int before = changes;
        const auto result = operation();
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.code(), code);
        EXPECT_EQ(result.message(), message);
        EXPECT_EQ(service.revision(), token);
        EXPECT_EQ(test::read_bytes(main_file()), bytes);
        EXPECT_EQ(changes, before);
    }
};

TEST_F(ServiceTest, EditsMakeTheStoredCopyActiveAndRaiseChangedOnce) {
    // The spaces and the tab around the name are there to be trimmed: the service stores
    // "Дмитрий", while this local copy keeps them.
    Person added = test::make_person("  Дмитрий \t", "1990-01-01");
    const auto saved = service.save_person(added);
    ASSERT_TRUE(saved.ok()) << saved.message();
    EXPECT_EQ(changes, 1);
    ASSERT_NE(service.person_by_id(added.person_id), nullptr);
    EXPECT_EQ(service.person_by_id(added.person_id)->name, "Дмитрий");
    // The story read back from disk has the revision of the active one, so memory and file agree
    // after the save.
    EXPECT_EQ(project_revision(stored()), service.revision());
    EXPECT_EQ(service.revision().size(), 64u);

    // A refused edit (a death before the birth) changes nothing.
    added.death_date = "1980-01-01";
    expect_refused([&] { return service.save_person(added); }, "invalid_data",
                   "Дата смерти не может быть раньше даты рождения.");
}

TEST_F(ServiceTest, RecoveryStateRefusesEditsUntilRestored) {
    // This second save gives the store an earlier state to keep as the copy that is opened once
    // the main file is broken.
    ASSERT_TRUE(service.save_person(test::make_person("Дмитрий", "1990-01-01")).ok());
    // A lone brace is not complete JSON, so the main file cannot be read and opening falls back to
    // the copy.
    test::write_bytes(main_file(), "{");
    ASSERT_TRUE(service.open_project(family.story.project_id).ok());
    EXPECT_TRUE(service.recovery_required());
    EXPECT_EQ(
        service.notice(),
        "Основной файл недоступен. Открыта сохранённая копия только для чтения; требуется восстановление.");
    const Person edited = test::make_person("Елена", "1991-01-01");
    const std::string restore_first = "Сначала восстанови сохранённую копию.";
    // The byte check in expect_refused matters here: the main file must still be the lone brace,
    // so a refused edit does not write over the damaged file.
    expect_refused([&] { return service.save_person(edited); }, "recovery_required", restore_first);
    expect_refused([&] { return service.rename_project("Другое"); }, "recovery_required", restore_first);
    // Even a plan is refused, although planning a deletion writes nothing.
    expect_refused([&] { return service.person_delete_plan(family.anna.person_id); }, "recovery_required",
                   restore_first);

    const auto restored = service.restore_active();
    ASSERT_TRUE(restored.ok()) << restored.message();
    EXPECT_FALSE(service.recovery_required());
    EXPECT_EQ(service.notice(),
              "История восстановлена из сохранённой копии. Копия на одно сохранение старше: проверь, на "
              "месте ли последние изменения.");
    EXPECT_TRUE(service.save_person(edited).ok());
    // The notice about the restored copy lasts until the next successful save clears it.
    EXPECT_TRUE(service.notice().empty());
}

TEST_F(ServiceTest, PersonDeletionPlansKeepTwoParentBirthsWithTheOtherParent) {
    // These are the fixture's own events, which the service does not change, so their ids can
    // still be used after the deletions below.
    const auto& events = family.story.events;  // acquaintance, marriage, Vera's birth, Gleb's birth
    {
        const auto plan = service.person_delete_plan(family.vera.person_id);
        ASSERT_TRUE(plan.ok());
        // Vera is the child in this birth, so it goes with her and there is nothing to retain.
        EXPECT_EQ(ptr_of<PersonDeletePlan>(plan)->event_ids, std::vector<std::string>{events[2].event_id});
        EXPECT_TRUE(ptr_of<PersonDeletePlan>(plan)->retained_event_ids.empty());
    }
    auto timeline = active().timeline_settings;
    timeline["start_mode"] = "person";
    // The timeline is made to start at Boris so that deleting him has a setting to reset.
    timeline["start_person_id"] = family.boris.person_id;
    ASSERT_TRUE(service.save_timeline_settings(timeline, "right").ok());

    const auto planned = service.person_delete_plan(family.boris.person_id);
    ASSERT_TRUE(planned.ok());
    const PersonDeletePlan plan = *ptr_of<PersonDeletePlan>(planned);
    // The acquaintance and the marriage need both partners, so they go. Vera's birth still has
    // Anna and is retained. Gleb's birth is in neither list because Boris has no part in it.
    EXPECT_EQ(plan.event_ids, (std::vector<std::string>{events[0].event_id, events[1].event_id}));
    EXPECT_EQ(plan.retained_event_ids, std::vector<std::string>{events[2].event_id});
    EXPECT_TRUE(plan.reset_start);
    ASSERT_TRUE(service.delete_person(family.boris.person_id, plan.revision).ok());
    const StoryEvent* kept = service.event_by_id(events[2].event_id);
    ASSERT_NE(kept, nullptr);
    // Only the role Boris held is dropped; Anna stays parent_1 and the participants shrink to
    // match the roles.
    EXPECT_EQ(kept->participant_roles,
              (std::map<std::string, std::string>{{"parent_1", family.anna.person_id},
                                                  {"child", family.vera.person_id}}));
    EXPECT_EQ(kept->participants, (std::vector<std::string>{family.anna.person_id, family.vera.person_id}));
    EXPECT_EQ(kept->event_date, family.vera.birth_date);
    // A start tied to a person who no longer exists falls back to "auto", with the id set to null.
    EXPECT_EQ(active().timeline_settings["start_mode"], "auto");
    EXPECT_TRUE(active().timeline_settings["start_person_id"].is_null());
    // Four events less the two deleted leaves the two births.
    EXPECT_EQ(active().events.size(), 2u);

    // Anna is now the only parent of both children: both births go, the children stay.
    const auto only_parent = service.person_delete_plan(family.anna.person_id);
    ASSERT_TRUE(only_parent.ok());
    EXPECT_EQ(ptr_of<PersonDeletePlan>(only_parent)->event_ids,
              (std::vector<std::string>{events[2].event_id, events[3].event_id}));
    // The plan was made after Boris was deleted, so its revision is current; the one from his plan
    // would be stale by now.
    ASSERT_TRUE(
        service.delete_person(family.anna.person_id, ptr_of<PersonDeletePlan>(only_parent)->revision).ok());
    EXPECT_TRUE(active().events.empty());
    EXPECT_EQ(active().persons.size(), 2u);
    EXPECT_EQ(service.person_delete_plan(family.anna.person_id).message(), "Человек уже отсутствует.");
}

TEST_F(ServiceTest, EventDeletionCascadesThroughLaterChangesOfTheRelationship) {
    // The id ties the events of one relationship together. Two ids for the same pair of people
    // show that the cascade follows the relationship and not the people.
    const std::string friends = ModelIdentity::uuid();
    const std::string other = ModelIdentity::uuid();
    StoryEvent met =
        test::make_pair_event("acquaintance", "1990-01-01", family.vera, family.gleb, friends, "friendship");
    StoryEvent parted =
        test::make_pair_event("separation", "1995-01-01", family.vera, family.gleb, friends, "friendship");
    StoryEvent again = test::make_pair_event("reconciliation", "2000-01-01", family.vera, family.gleb,
                                             friends, "friendship");
    // Dated 1996, after the separation, and between the same two people, yet it must survive
    // because it carries the other id.
    StoryEvent unrelated =
        test::make_pair_event("acquaintance", "1996-01-01", family.vera, family.gleb, other, "romantic");
    for (const auto& event : {met, unrelated, parted, again}) ASSERT_TRUE(service.save_event(event).ok());

    const auto all = service.event_delete_plan(met.event_id);
    ASSERT_TRUE(all.ok());
    EXPECT_EQ(ptr_of<EventDeletePlan>(all)->event_ids,
              (std::vector<std::string>{met.event_id, parted.event_id, again.event_id}));
    // The cascade runs forward only: removing the 1995 separation takes the 2000 reconciliation
    // with it and leaves the 1990 acquaintance.
    const auto later = service.event_delete_plan(parted.event_id);
    EXPECT_EQ(ptr_of<EventDeletePlan>(later)->event_ids,
              (std::vector<std::string>{parted.event_id, again.event_id}));
    const auto alone = service.event_delete_plan(again.event_id);
    EXPECT_EQ(ptr_of<EventDeletePlan>(alone)->event_ids, std::vector<std::string>{again.event_id});

    ASSERT_TRUE(service.delete_event(parted.event_id, ptr_of<EventDeletePlan>(later)->revision).ok());
    EXPECT_NE(service.event_by_id(met.event_id), nullptr);
    EXPECT_NE(service.event_by_id(unrelated.event_id), nullptr);
    EXPECT_EQ(service.event_by_id(again.event_id), nullptr);
    EXPECT_EQ(service.event_delete_plan(parted.event_id).message(), "Событие уже отсутствует.");
}

TEST_F(ServiceTest, PlansTakenBeforeAnotherEditAreStale) {
    const std::string stale = "История изменилась. Проверь состав удаления ещё раз.";
    const auto person_plan = service.person_delete_plan(family.gleb.person_id);
    const auto event_plan = service.event_delete_plan(family.story.events[3].event_id);
    // Clearing a death date has no plan of its own, so the bare revision is its confirmation.
    const std::string token = service.revision();
    const auto story_plan = service.project_delete_plan(family.story.project_id);
    ASSERT_TRUE(person_plan.ok() && event_plan.ok() && story_plan.ok());
    EXPECT_EQ(ptr_of<StoryDeletePlan>(story_plan)->title, "Семья");
    // The rename touches neither Gleb nor his birth, yet it makes each plan stale, because the
    // revision stands for the whole story.
    ASSERT_TRUE(service.rename_project("Семья Ивановых").ok());

    expect_refused(
        [&] {
            return service.delete_person(family.gleb.person_id,
                                         ptr_of<PersonDeletePlan>(person_plan)->revision);
        },
        "stale_confirmation", stale);
    expect_refused(
        [&] {
            return service.delete_event(family.story.events[3].event_id,
                                        ptr_of<EventDeletePlan>(event_plan)->revision);
        },
        "stale_confirmation", stale);
    // An old token is refused here just as in a deletion, since clearing the date also removes
    // data.
    expect_refused([&] { return service.clear_death_date(family.boris.person_id, token); },
                   "stale_confirmation", stale);
    expect_refused(
        [&] {
            return service.delete_project(family.story.project_id,
                                          ptr_of<StoryDeletePlan>(story_plan)->revision);
        },
        "stale_confirmation", "История изменилась. Подтверди удаление заново.");

    ASSERT_TRUE(service.clear_death_date(family.boris.person_id, service.revision()).ok());
    EXPECT_FALSE(service.person_by_id(family.boris.person_id)->death_date.has_value());
    // Planned again because clearing the death date has just changed the revision.
    const auto fresh = service.project_delete_plan(family.story.project_id);
    const int before = changes;
    ASSERT_TRUE(
        service.delete_project(family.story.project_id, ptr_of<StoryDeletePlan>(fresh)->revision).ok());
    // Deleting the active story leaves none open and is announced once, not once for the deletion
    // and again for the closing.
    EXPECT_EQ(service.active_project(), nullptr);
    EXPECT_EQ(changes, before + 1);
    EXPECT_EQ(service.save_person(family.anna).message(), "Сначала открой историю.");
}

TEST_F(ServiceTest, BirthDatesDriveChildbirthEvents) {
    // A copy is edited, so the active story changes only through save_person.
    Person vera = *service.person_by_id(family.vera.person_id);
    vera.birth_date = "1981-02-03";
    ASSERT_TRUE(service.save_person(vera).ok());
    // The person's birth date is the source: moving it to 1981-02-03 moves the date of the birth
    // event with it.
    EXPECT_EQ(service.event_by_id(family.story.events[2].event_id)->event_date, "1981-02-03");
    EXPECT_EQ(service.person_by_id(vera.person_id)->created_at, family.vera.created_at);

    StoryEvent birth = *service.event_by_id(family.story.events[3].event_id);
    birth.event_date = "2001-01-01";
    ASSERT_TRUE(service.save_event(birth).ok());
    // The other direction does not hold. Saving the event with 2001-01-01 succeeds, but its date
    // is set back to Gleb's birth date.
    EXPECT_EQ(service.event_by_id(birth.event_id)->event_date, family.gleb.birth_date);
    // The event keeps its place in the list.
    EXPECT_EQ(active().events[3].event_id, birth.event_id);
}

TEST_F(ServiceTest, TimelineSettingsAreCheckedBeforeTheyAreStored) {
    Json years = active().timeline_settings;
    years["start_mode"] = "year";
    // A start in 2000 with an end in 1990 is in the wrong order; both modes must be "year" for the
    // two numbers to be compared.
    years["start_year"] = 2000;
    years["end_mode"] = "year";
    years["end_year"] = 1990;
    expect_refused([&] { return service.save_timeline_settings(years, "left"); }, "invalid_data",
                   "Конечный год должен быть позже начального.");

    // The person can be saved, but with a birth in 9998 the automatic end of the timeline falls
    // past year 9999, so the settings are refused until an end year is given.
    Person late = test::make_person("Поздний", "9998-06-01");
    ASSERT_TRUE(service.save_person(late).ok());
    expect_refused([&] { return service.save_timeline_settings(active().timeline_settings, "left"); },
                   "calendar_overflow",
                   "Автоматическое окончание выходит за 9999 год. Выбери конечный год вручную.");

    Json final_scene = active().final_scene_settings;
    final_scene["duration_seconds"] = 10;
    // With 2000 to 2010 set by hand the automatic end is not used, so the save passes although the
    // late person is still in the story.
    years["end_year"] = 2010;
    ASSERT_TRUE(service.save_timeline_settings(years, "right", final_scene).ok());
    // The side is passed along with the timeline settings but is stored among the visual settings.
    EXPECT_EQ(active().visual_settings["scale_side"], "right");
    EXPECT_EQ(active().final_scene_settings["duration_seconds"], 10);
}

TEST_F(ServiceTest, VisualSettingsTakeOnlyTheirOwnKeys) {
    expect_refused(
        [&] {
            // scale_side does exist in the visual settings, but it is set through
            // save_timeline_settings, so this call refuses it.
            return service.save_visual_settings(Json{{"scale_side", "right"}});
        },
        "invalid_visual", "Неизвестный параметр изображения.");
    ASSERT_TRUE(service.save_visual_settings(Json{{"video_format", "1:1"}, {"line_width", 2.5}}).ok());
    EXPECT_EQ(stored().visual_settings["video_format"], "1:1");
    EXPECT_EQ(stored().visual_settings["line_width"], 2.5);
    // The historical background is kept, refused when unknown, and cleared back to none by null.
    ASSERT_TRUE(service.save_visual_settings(Json{{"historical_background", "russia"}}).ok());
    EXPECT_EQ(stored().visual_settings["historical_background"], "russia");
    EXPECT_FALSE(service.save_visual_settings(Json{{"historical_background", "europe"}}).ok());
    EXPECT_EQ(stored().visual_settings["historical_background"], "russia");
    ASSERT_TRUE(service.save_visual_settings(Json{{"historical_background", nullptr}}).ok());
    EXPECT_FALSE(stored().visual_settings.contains("historical_background"));
    // Saves merge into what is stored: the format set earlier is still there after calls that
    // named only the background.
    EXPECT_EQ(stored().visual_settings["video_format"], "1:1");
    ASSERT_TRUE(service
                    .save_final_scene_settings(
                        Json{{"show_names", false}, {"show_life_years", true}, {"duration_seconds", 5}})
                    .ok());
    EXPECT_EQ(stored().final_scene_settings["show_names"], false);
}

TEST_F(ServiceTest, RenameOfAnotherStoryOnlyAnnouncesTheChange) {
    ASSERT_TRUE(service.create_project("  Вторая  ").ok());
    // A new story becomes the active one, with its name trimmed.
    EXPECT_EQ(active().project_name, "Вторая");
    const std::string second = active().project_id;
    const int before = changes;
    // With an id the rename goes to that story on disk; the active story stays as it was, but
    // listeners still hear of it because a list of stories would change.
    ASSERT_TRUE(service.rename_project("Первая", family.story.project_id).ok());
    EXPECT_EQ(changes, before + 1);
    EXPECT_EQ(active().project_id, second);
    EXPECT_EQ(stored().project_name, "Первая");
    // Without an id the active story is meant, and a name of only blanks counts as empty.
    expect_refused([&] { return service.rename_project(" \t "); }, "invalid_data", "Введи название истории.");
    expect_refused([&] { return service.create_project(""); }, "invalid_data", "Введи название истории.");
}

TEST_F(ServiceTest, OpeningAStoryWithoutASeedWritesItOnce) {
    Json data = family.story.to_dict();
    data.erase("sky_seed");
    const std::string original = JsonText::file_layout(data);
    // Written straight to disk, past the service, to stand for a story saved without a seed.
    test::write_bytes(main_file(), original);
    ASSERT_TRUE(service.open_project(family.story.project_id).ok());
    EXPECT_EQ(active().sky_seed, ModelIdentity::sky_seed_from_id(family.story.project_id));
    // Opening derived the seed and saved the story, which moved the earlier bytes into the .bak
    // file unchanged.
    EXPECT_EQ(test::read_bytes(main_file().string() + ".bak"), original);
    const std::string migrated = test::read_bytes(main_file());
    EXPECT_NE(migrated.find("\"sky_seed\": "), std::string::npos);
    ASSERT_TRUE(service.open_project(family.story.project_id).ok());
    EXPECT_EQ(test::read_bytes(main_file()), migrated);
    // The backup shows that the second opening wrote nothing: another save would have replaced the
    // original here with the migrated text.
    EXPECT_EQ(test::read_bytes(main_file().string() + ".bak"), original);
}

TEST_F(ServiceTest, ImportsOfATakenIdBecomeCopies) {
    // The export needs a folder outside the store, since one into the store's own root is refused,
    // as the last check shows.
    test::TempDir elsewhere;
    ASSERT_TRUE(service.export_project_json(elsewhere / "family.json").ok());
    const std::string before = test::read_bytes(main_file());
    const auto copied = service.import_project_json(elsewhere / "family.json");
    ASSERT_TRUE(copied.ok()) << copied.message();
    EXPECT_EQ(copied->imported_copy, true);
    // The id is taken, so the import gets a new one and the family's file is left alone. The seed
    // and the ids of the people are carried over as they were.
    EXPECT_NE(active().project_id, family.story.project_id);
    EXPECT_EQ(active().sky_seed, family.story.sky_seed);
    EXPECT_EQ(active().persons[0].person_id, family.anna.person_id);
    EXPECT_EQ(test::read_bytes(main_file()), before);

    StoryProject fresh = StoryProject::from_validated_dict(family.story.to_dict());
    // An id the store does not hold yet, so this import can keep it and is not marked as a copy.
    fresh.project_id = ModelIdentity::uuid();
    ASSERT_TRUE(store->write_project_json(fresh, elsewhere / "fresh.json").ok());
    const auto kept = service.import_project_json(elsewhere / "fresh.json");
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(kept->imported_copy, false);
    EXPECT_EQ(active().project_id, fresh.project_id);
    // Three stories by now: the family, its imported copy and the fresh one.
    EXPECT_EQ(ptr_of<std::vector<ProjectListRow>>(service.list_projects())->size(), 3u);
    EXPECT_EQ(service.export_project_json(store->root() / "x.json").code(), "storage_error");
}

TEST_F(ServiceTest, ResolveRelationshipFindsOneMatchOrStartsANewOne) {
    const std::string first = ModelIdentity::uuid();
    const std::string second = ModelIdentity::uuid();
    ASSERT_TRUE(service
                    .save_event(test::make_pair_event("acquaintance", "1990-01-01", family.vera, family.gleb,
                                                      first, "friendship"))
                    .ok());
    {
        // The two people are given in the reverse order of the event, and the same relationship is
        // found.
        const auto one =
            service.resolve_relationship(family.gleb.person_id, family.vera.person_id, "friendship");
        EXPECT_EQ(*ptr_of<std::string>(one), first);
    }
    ASSERT_TRUE(service
                    .save_event(test::make_pair_event("acquaintance", "1995-01-01", family.vera, family.gleb,
                                                      second, "friendship"))
                    .ok());
    const auto choices = service.relationship_choices();
    // The fixture's couple comes first, followed by the two friendships just added.
    ASSERT_EQ(choices.size(), 3u);
    EXPECT_EQ(choices[0].id, family.couple);
    EXPECT_EQ(choices[1].category, "friendship");
    // Two friendships now match this pair, so the service reports the ambiguity and does not pick
    // one.
    const auto ambiguous =
        service.resolve_relationship(family.vera.person_id, family.gleb.person_id, "friendship");
    EXPECT_EQ(ambiguous.code(), "ambiguous_relationship");
    EXPECT_EQ(ambiguous.message(),
              "У этой пары несколько связей данной категории. Измени существующее событие нужной связи.");
    // No romantic relationship links this pair, so a new id is returned for the caller to put into
    // an event.
    const auto fresh = service.resolve_relationship(family.vera.person_id, family.gleb.person_id, "romantic");
    ASSERT_TRUE(fresh.ok());
    EXPECT_TRUE(ModelIdentity::is_uuid(*ptr_of<std::string>(fresh)));
    EXPECT_NE(*ptr_of<std::string>(fresh), first);
}

// The store of a real folder whose writes wait at a gate the test opens, and can be told to fail.
class GatedStore final : public ProjectRepository {
  public:
    explicit GatedStore(const fs::path& root) : store(std::make_shared<JsonProjectRepository>(root)) {}
    Result<StoryProject> save_project(const StoryProject& project) override {
        std::unique_lock<std::mutex> lock(mutex);
        // Recorded before the wait, so wait_asked can see a write that is still held at the gate.
        asked.push_back(project.visual_settings);
        // One condition variable serves both the test waiting for a request and the writer waiting
        // for the gate, so all waiters are woken and each checks its own condition.
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
        if (!refusal.empty()) return Error{"storage_error", refusal};
        // The mutex is released before the disk write, so the test can move the gate or read the
        // requests meanwhile.
        lock.unlock();
        return store->save_project(project);
    }
    Result<LoadedProject> load_project(const std::string& id) override { return store->load_project(id); }
    void set_open(bool value) {
        const std::lock_guard<std::mutex> lock(mutex);
        open = value;
        changed.notify_all();
    }
    // Waits until `count` writes have been asked for.
    bool wait_asked(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        // The limit turns a write that never comes into a failed check and not a test that hangs.
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return asked.size() >= count; });
    }
    // Returns a copy because the writer may append to the list while the test looks at it.
    std::vector<Json> asked_copy() {
        const std::lock_guard<std::mutex> lock(mutex);
        return asked;
    }

    // Public so that the test can read and write the folder directly, past the gate.
    std::shared_ptr<JsonProjectRepository> store;
    std::mutex mutex;
    std::condition_variable changed;
    bool open = true;
    std::vector<Json> asked;
    std::string refusal;
};

// Looks written behind: active and announced at once, written in order with only the latest of
// those that wait, waited for by every other operation, and a failed write handed to the UI thread.
TEST(ProjectServiceWritingBehind, LooksReachTheDiskInOrderAndFailuresAreHandedBack) {
    test::TempDir temp;
    auto gated = std::make_shared<GatedStore>(temp / "projects");
    test::Family family;
    ASSERT_TRUE(gated->store->save_project(family.story).ok());
    const std::string id = family.story.project_id;
    // Reads through the inner store, so it shows what is on disk even while a write is held.
    const auto stored = [&] { return *ptr_of<StoryProject>(gated->store->load_project(id)); };
    std::vector<std::function<void()>> posted;
    std::mutex posted_mutex;
    std::vector<std::string> failures;
    // Held by pointer so that the test can destroy the service at a chosen moment, near the end.
    auto service = std::make_unique<ProjectService>(gated);
    ASSERT_TRUE(service->open_project(id).ok());
    // The first callback queues a step for the UI thread and may run on the writer's thread, hence
    // the lock. The second gets the error when such a step is run, which this test does on its own
    // thread.
    service->write_behind(
        [&](std::function<void()> step) {
            const std::lock_guard<std::mutex> lock(posted_mutex);
            posted.push_back(std::move(step));
        },
        [&](const Error& error) { failures.push_back(error.message); });
    int changes = 0;
    service->add_changed_listener([&] { ++changes; });

    // The first look is held at the gate; the two after it wait, and only the later one is written.
    gated->set_open(false);
    ASSERT_TRUE(service->save_visual_settings(Json{{"video_format", "1:1"}}).ok());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(service->active_project()->visual_settings["video_format"], "1:1");
    // Needed for the count below: until the first look has reached the gate it is still waiting,
    // and a later look could replace it, leaving one write and not two.
    ASSERT_TRUE(gated->wait_asked(1));
    ASSERT_TRUE(service->save_visual_settings(Json{{"video_format", "16:9"}}).ok());
    ASSERT_TRUE(service->save_visual_settings(Json{{"line_width", 3.0}}).ok());
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(stored().visual_settings.value("video_format", "9:16"), "9:16") << "nothing written yet";
    // The gate opens before flush, which waits for the writes; with it shut, this thread would
    // wait on itself.
    gated->set_open(true);
    service->flush();
    const std::vector<Json> asked = gated->asked_copy();
    // Three looks, two writes: 1:1 was already at the gate, and 16:9 was replaced by the look
    // after it. That one set only line_width but carries 16:9 too, since the whole story is
    // written.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0]["video_format"], "1:1");
    EXPECT_EQ(asked[1]["video_format"], "16:9");
    EXPECT_EQ(asked[1]["line_width"], 3.0);
    EXPECT_EQ(project_revision(stored()), service->revision());

    // An edit waits for the look before it and keeps it.
    gated->set_open(false);
    ASSERT_TRUE(service->save_visual_settings(Json{{"theme", "light"}}).ok());
    // save_person below blocks this thread until the pending look is written, so the gate has to
    // be opened from another one. The pause gives the save time to start waiting.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gated->set_open(true);
    });
    const Person added = test::make_person("Дмитрий", "1990-01-01");
    ASSERT_TRUE(service->save_person(added).ok());
    opener.join();
    EXPECT_EQ(stored().visual_settings["theme"], "light");
    EXPECT_EQ(project_revision(stored()), service->revision());

    // A refused look is refused at once and queues nothing.
    const std::size_t before = gated->asked_copy().size();
    EXPECT_EQ(service->save_visual_settings(Json{{"scale_side", "right"}}).code(), "invalid_visual");
    service->flush();
    EXPECT_EQ(gated->asked_copy().size(), before);

    // A failed write reaches the UI thread's turn with its message; the look stays on screen, and the
    // next edit writes it along.
    gated->refusal = "Нет места на устройстве.";
    ASSERT_TRUE(service->save_visual_settings(Json{{"glow_intensity", 0.5}}).ok());
    service->flush();
    EXPECT_TRUE(failures.empty()) << "handed over on the UI thread, not from the writer";
    {
        const std::lock_guard<std::mutex> lock(posted_mutex);
        // Running the queued steps plays the part of the UI thread. The lock is held meanwhile, so
        // a step must not post another one.
        for (const auto& step : posted) step();
    }
    EXPECT_EQ(failures,
              std::vector<std::string>{"Оформление истории не сохранено: Нет места на устройстве."});
    EXPECT_EQ(service->active_project()->visual_settings["glow_intensity"], 0.5);
    gated->refusal.clear();
    // Saving a person writes the whole active story, so the look that failed reaches the disk
    // without being set again.
    ASSERT_TRUE(service->save_person(test::make_person("Елена", "1992-02-02")).ok());
    EXPECT_EQ(stored().visual_settings["glow_intensity"], 0.5);

    // Going away writes what still waits.
    gated->set_open(false);
    ASSERT_TRUE(service->save_visual_settings(Json{{"point_size", 6.0}}).ok());
    std::thread late_opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gated->set_open(true);
    });
    // Destroying the service waits for the pending write, which is still held at the gate, so the
    // second thread must already be running to open it.
    service.reset();
    late_opener.join();
    EXPECT_EQ(stored().visual_settings["point_size"], 6.0);
}

TEST(ProjectServiceWithoutStory, RefusesEditsAndRemovesListeners) {
    test::TempDir temp;
    ProjectService service(std::make_shared<JsonProjectRepository>(temp / "projects"));
    int calls = 0;
    const int handle = service.add_changed_listener([&] { ++calls; });
    // Even an empty set of changes gets no_project: with no story open there is nothing to apply
    // it to.
    EXPECT_EQ(service.save_visual_settings(Json::object()).code(), "no_project");
    EXPECT_EQ(service.restore_active().message(), "Сначала открой историю.");
    EXPECT_EQ(service.export_project_json(temp / "a.json").message(), "Сначала выбери историю для экспорта.");
    EXPECT_EQ(service.rename_project("Имя").code(), "no_project");
    EXPECT_EQ(service.revision(), "");
    EXPECT_TRUE(service.relationship_choices().empty());
    ASSERT_TRUE(service.create_project("Новая").ok());
    // One call, from the story just created; the refusals before it raised nothing.
    EXPECT_EQ(calls, 1);
    service.remove_changed_listener(handle);
    // The rename succeeds and would be announced, so the unchanged count shows that the handle
    // removed the listener.
    ASSERT_TRUE(service.rename_project("Другая").ok());
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace zorvik

namespace zorvik {
namespace {

TEST_F(ServiceTest, AStoryWhoseFirstSaveNeverFinishedIsPlannedAndDeletedWithoutAToken) {
    const std::string id = ModelIdentity::uuid();
    // The folder holds only a pending file with its text cut off and no project.json, as when the
    // first save stops partway.
    test::write_bytes(store->root() / id / "project.json.pending", "{\"project_id\": ");
    const auto planned = service.project_delete_plan(id);
    ASSERT_TRUE(planned.ok()) << planned.message();
    const auto& plan = *ptr_of<StoryDeletePlan>(planned);
    EXPECT_TRUE(plan.unfinished);
    EXPECT_EQ(plan.id, id);
    // No complete story exists to take a revision from, so the token is empty, and delete_project
    // accepts it for such a folder.
    EXPECT_TRUE(plan.revision.empty());
    const auto deleted = service.delete_project(id, plan.revision);
    ASSERT_TRUE(deleted.ok()) << deleted.message();
    EXPECT_FALSE(fs::exists(store->root() / id));
    // The deletion is announced although the story that is open was not touched.
    EXPECT_EQ(changes, 1);
    // The story that was open stays open.
    EXPECT_EQ(active().project_id, family.story.project_id);
}

}  // namespace
}  // namespace zorvik
