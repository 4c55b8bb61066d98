/*
 * Runs the JSON story store on real temporary folders and judges it by the bytes it leaves on disk
 * as much as by the codes and messages it returns. Each test builds a starting state, either
 * through saves or by writing files directly, makes a call, and then compares files, names or
 * whole folder snapshots. The first fixture covers the main file, its backup, the pending copy,
 * deletion, listing, import and export. The second ages files on purpose, to check which leftovers
 * of interrupted writes are cleaned up and which must survive. Both build the store on a root
 * folder that does not exist yet.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <tuple>

#include "application/projects/json_text.hpp"
#include "infrastructure/persistence/json_project_repository.hpp"
#include "store_fixture.hpp"
#include "support/result_access.hpp"
#include "support/temp_dir.hpp"

namespace zorvik {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::write_bytes;

// Every file below a folder with its bytes, to prove that an operation changed nothing.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    // The directory iterator throws on a missing path, so an absent folder gives an empty map
    // instead.
    if (!fs::exists(folder)) return files;
    // Folders are recorded too, with "/" in place of bytes, so that adding or removing even an
    // empty folder makes two snapshots differ. Times are not recorded, so a rewrite with identical
    // bytes goes unnoticed.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        files[fs::relative(entry.path(), folder).string()] =
            entry.is_regular_file() ? read_bytes(entry.path()) : "/";
    return files;
}

// Matches only at the start of the name, because rfind with position 0 cannot look any further in.
// The prefix "project.json.corrupt-" therefore finds the copies set aside but not "project.json"
// itself. The folder has to exist, and the names come in no particular order, so callers check the
// count before they use the first one.
std::vector<std::string> names_starting(const fs::path& folder, const std::string& prefix) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    return names;
}

// Gives each test its own temporary folder, a store over a root inside it and one sample story.
// The helpers work out paths and expected bytes without asking the store, so that the checks do
// not depend on the code they test.
class StoreTest : public ::testing::Test {
  protected:
    // Members are built in the order they are declared: the root path needs the temporary folder
    // and the store needs the root, so these three lines cannot change places.
    test::TempDir temp;
    fs::path root = temp / "projects";
    JsonProjectRepository store{root};
    test::Family family;

    fs::path folder() const { return root / family.story.project_id; }
    fs::path file(const std::string& name) const { return folder() / name; }

    // Copies the sample story through its dictionary form and changes only the name. The ID stays
    // the same, so saving the result writes a second version of the same story and not a new one.
    StoryProject renamed(const std::string& name) const {
        StoryProject copy = StoryProject::from_validated_dict(family.story.to_dict());
        copy.project_name = name;
        return copy;
    }
    // A failed ASSERT leaves only this helper, not the test that called it, so the test carries on
    // after the failure is recorded.
    void save(const StoryProject& story) {
        const auto saved = store.save_project(story);
        ASSERT_TRUE(saved.ok()) << saved.message();
    }
    // The exact bytes expected on disk for a story, which lets tests compare whole files instead
    // of single fields.
    std::string text_of(const StoryProject& story) const { return JsonText::file_layout(story.to_dict()); }
};

TEST_F(StoreTest, FirstSaveWritesTheMainFileOnlyAndTheSecondKeepsABackup) {
    // A name of one space is refused before anything is created: even the root folder must still
    // be absent afterwards.
    StoryProject broken = renamed(" ");
    EXPECT_EQ(store.save_project(broken).message(), "Введи название истории.");
    EXPECT_FALSE(fs::exists(root));

    // This number is 2^53 + 1, the first positive whole number that a double cannot hold. If it
    // passed through a floating-point value on the way to disk or back, it would return as
    // 9007199254740992.
    family.story.events[0].parameters["archive_number"] = std::int64_t{9007199254740993};
    save(family.story);
    EXPECT_EQ(store.load_project(family.story.project_id)->project.events[0].parameters["archive_number"],
              std::int64_t{9007199254740993});
    EXPECT_EQ(read_bytes(file("project.json")), text_of(family.story));
    EXPECT_FALSE(fs::exists(file("project.json.bak")));
    EXPECT_FALSE(fs::exists(file("project.json.pending")));

    // The second save moves the earlier content into the backup, so the backup is one save behind
    // the main file and not a copy of it.
    save(renamed("Второе имя"));
    EXPECT_EQ(read_bytes(file("project.json.bak")), text_of(family.story));
    const auto loaded = store.load_project(family.story.project_id);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(ptr_of<StoryProject>(loaded)->project_name, "Второе имя");
    EXPECT_TRUE(loaded.warnings.empty());
    EXPECT_FALSE(loaded->recovery_required);
}

// Follows a damaged main file through its whole course: a load falls back to the backup, saves are
// blocked, a restore repairs the pair, and a second restore finds nothing to do.
TEST_F(StoreTest, DamagedMainOpensTheBackupReadOnlyBlocksSavesAndRestoreKeepsTheCorruptCopy) {
    save(family.story);
    save(renamed("Новое"));
    // Damages only the main file. The backup still holds the first version, which is why the load
    // below returns the first name and not "Новое".
    write_bytes(file("project.json"), "{\"a\": }");

    const auto loaded = store.load_project(family.story.project_id);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(ptr_of<StoryProject>(loaded)->project_name, "Семья");
    EXPECT_EQ(loaded.warnings,
              std::vector<std::string>{"Основной файл недоступен. Открыта сохранённая копия только "
                                       "для чтения; требуется восстановление."});
    EXPECT_EQ(loaded->recovery_required, true);
    EXPECT_EQ(loaded->source.string(), file("project.json.bak").string());

    // The refusal carries the parse error of the main file, both in its code and inside the
    // message, and the damaged bytes stay exactly as they were.
    const auto blocked = store.save_project(renamed("Третье"));
    EXPECT_EQ(blocked.code(), "invalid_json");
    EXPECT_EQ(blocked.message(),
              "Сохранение заблокировано: Повреждён JSON (строка 1): неожиданный символ «}»");
    EXPECT_EQ(read_bytes(file("project.json")), "{\"a\": }");

    const auto restored = store.restore_project(family.story.project_id);
    ASSERT_TRUE(restored.ok()) << restored.message();
    EXPECT_EQ(restored.warnings,
              std::vector<std::string>{"История восстановлена из сохранённой копии. Копия на одно "
                                       "сохранение старше: проверь, на месте ли последние изменения."});
    // A restore moves the damaged file aside under a new name instead of overwriting it, so its
    // bytes can still be examined. The part after the prefix must be a UUID.
    const auto corrupt = names_starting(folder(), "project.json.corrupt-");
    ASSERT_EQ(corrupt.size(), 1u);
    EXPECT_TRUE(ModelIdentity::is_uuid(corrupt[0].substr(std::string("project.json.corrupt-").size())));
    EXPECT_EQ(read_bytes(folder() / corrupt[0]), "{\"a\": }");
    // After the restore, main and backup both hold the first version. The second version existed
    // only in the damaged file, which is what the warning about an older copy tells the user.
    EXPECT_EQ(read_bytes(file("project.json")), text_of(family.story));
    EXPECT_EQ(read_bytes(file("project.json.bak")), text_of(family.story));
    const auto reopened = store.load_project(family.story.project_id);
    ASSERT_TRUE(reopened.ok());
    EXPECT_FALSE(reopened->recovery_required);
    // Restoring an intact story changes nothing.
    const auto before = snapshot(folder());
    EXPECT_TRUE(store.restore_project(family.story.project_id).ok());
    EXPECT_EQ(snapshot(folder()), before);
}

// A missing main file differs from a damaged one: the save is refused with "recovery_required" and
// not with a parse error, and the restore has no bad file to keep.
TEST_F(StoreTest, MissingMainUsesTheBackupAndRestoreMakesNoCorruptCopy) {
    save(family.story);
    save(renamed("Новое"));
    fs::remove(file("project.json"));
    const auto loaded = store.load_project(family.story.project_id);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded->recovery_required, true);
    // If this save were let through, it would create a new main file beside a backup that the user
    // has not yet chosen to restore. The check below confirms that no main file appeared.
    const auto refused = store.save_project(renamed("Третье"));
    EXPECT_EQ(refused.code(), "recovery_required");
    EXPECT_EQ(refused.message(), "Сначала восстановите существующую копию истории.");
    EXPECT_FALSE(fs::exists(file("project.json")));
    ASSERT_TRUE(store.restore_project(family.story.project_id).ok());
    EXPECT_EQ(read_bytes(file("project.json")), text_of(family.story));
    EXPECT_TRUE(names_starting(folder(), "project.json.corrupt-").empty());
}

// With neither main nor backup present, the load turns to the pending copy and reports that path
// as its source.
TEST_F(StoreTest, PendingCopyIsTheLastResortAndIsSetAsideOnRestore) {
    save(family.story);
    // Renaming the only file leaves the folder as it would be had a first save written its pending
    // copy whole and stopped before putting it in place.
    fs::rename(file("project.json"), file("project.json.pending"));
    const auto loaded = store.load_project(family.story.project_id);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded->source.string(), file("project.json.pending").string());
    ASSERT_TRUE(store.restore_project(family.story.project_id).ok());
    EXPECT_EQ(read_bytes(file("project.json")), text_of(family.story));
    // The restore writes the main file and also keeps the pending copy under an "uncommitted"
    // name, so no bytes are lost and the pending name is free again.
    EXPECT_EQ(names_starting(folder(), "project.json.uncommitted-").size(), 1u);
    EXPECT_FALSE(fs::exists(file("project.json.pending")));
}

// A file of another format version must stop every operation tried here, even though a readable
// backup lies next to it. Falling back to that backup would hide the newer file and could lead to
// overwriting it.
TEST_F(StoreTest, AnotherFormatVersionIsNeverTouched) {
    save(family.story);
    save(renamed("Новое"));
    Json future = family.story.to_dict();
    future["schema_version"] = 2;
    write_bytes(file("project.json"), future.dump());
    const auto before = snapshot(root);
    const std::string id = family.story.project_id;
    // The elements of a braced list are evaluated from left to right, so the five calls run in
    // this order on the same folder. One snapshot comparison after the loop then covers them all.
    const Error results[] = {store.load_project(id).error(), store.save_project(renamed("x")).error(),
                             store.restore_project(id).error(),
                             store.delete_project(id, project_revision(family.story)).error(),
                             store.migrate_sky_seed(family.story).error()};
    for (const auto& result : results) EXPECT_EQ(result.code, "unsupported_version") << result.message;
    EXPECT_EQ(snapshot(root), before);

    // A backup of another version met before any readable copy ends the load too.
    fs::remove(file("project.json"));
    // Now the backup has the other version and the pending copy is readable. Candidates are tried
    // in the order main, backup, pending, so the load stops at the backup and never reaches the
    // good pending copy.
    write_bytes(file("project.json.bak"), future.dump());
    write_bytes(file("project.json.pending"), text_of(family.story));
    EXPECT_EQ(store.load_project(id).code(), "unsupported_version");
}

TEST_F(StoreTest, LoadFailuresAndIdMismatch) {
    // Both strings are refused for their form. The second would lead out of the root if it were
    // joined to the path as it stands.
    EXPECT_EQ(store.load_project("NOT-A-UUID").code(), "invalid_id");
    EXPECT_EQ(store.load_project("../../etc").message(), "Некорректный идентификатор истории.");
    EXPECT_EQ(store.load_project(family.story.project_id).code(), "not_found");

    StoryProject other = renamed("Чужая");
    other.project_id = ModelIdentity::uuid();
    // The folder carries one ID and the file inside it another, as when a file has been copied
    // into the wrong folder. This also relies on write_bytes to create the missing folders.
    write_bytes(file("project.json"), text_of(other));
    const auto mismatch = store.load_project(family.story.project_id);
    EXPECT_EQ(mismatch.code(), "id_mismatch");
    EXPECT_EQ(mismatch.message(), "ID истории не совпадает с её папкой. Файл не изменён.");
    // Once a backup with the right ID exists, the mismatched main file counts as unusable rather
    // than fatal: the load falls back and asks for recovery.
    write_bytes(file("project.json.bak"), text_of(family.story));
    const auto fallback = store.load_project(family.story.project_id);
    ASSERT_TRUE(fallback.ok());
    EXPECT_EQ(fallback->recovery_required, true);
}

TEST_F(StoreTest, LeftoverPendingFileIsIgnoredThenSetAside) {
    save(family.story);
    // The main file is intact, so an unreadable pending file beside it must cause neither a
    // failure nor a warning.
    write_bytes(file("project.json.pending"), "half a write");
    const auto loaded = store.load_project(family.story.project_id);
    ASSERT_TRUE(loaded.ok());
    EXPECT_TRUE(loaded.warnings.empty());
    // A whole copy is set aside and kept; a torn one is set aside and then removed with the litter.
    for (const std::string& left : {text_of(renamed("Проверенная копия")), std::string("half a write")}) {
        write_bytes(file("project.json.pending"), left);
        // Moves the file's time back one minute, so that it is clearly older than the save that
        // follows and does not look like a write still in progress.
        fs::last_write_time(file("project.json.pending"),
                            fs::file_time_type::clock::now() - std::chrono::minutes(1));
        save(renamed("Новое"));
        const auto aside = names_starting(folder(), "project.json.uncommitted-");
        ASSERT_EQ(aside.size(), 1u);
        // Both rounds expect the same bytes. In the first round the whole copy has just been set
        // aside; in the second the torn one is removed again and the whole copy from the first
        // round remains.
        EXPECT_EQ(read_bytes(folder() / aside[0]), text_of(renamed("Проверенная копия")));
        EXPECT_FALSE(fs::exists(file("project.json.pending")));
    }
}

// A story stored without a seed gets one worked out from its ID. Loading only computes the value,
// and the migration is what writes it to disk.
TEST_F(StoreTest, SkySeedMigrationAddsOnlyTheSeedAndRunsOnce) {
    Json data = family.story.to_dict();
    // Removing the key gives a file that is valid apart from the missing seed. Its exact text is
    // kept to compare with the backup later.
    data.erase("sky_seed");
    const std::string original = JsonText::file_layout(data);
    write_bytes(file("project.json"), original);

    const auto loaded = store.load_project(family.story.project_id);
    ASSERT_TRUE(loaded.ok());
    const std::int64_t derived = ModelIdentity::sky_seed_from_id(family.story.project_id);
    EXPECT_EQ(ptr_of<StoryProject>(loaded)->sky_seed, derived);
    ASSERT_TRUE(loaded->sky_seed_source.has_value());

    const auto migrated = store.migrate_sky_seed(*ptr_of<StoryProject>(loaded));
    ASSERT_TRUE(migrated.ok()) << migrated.message();
    EXPECT_EQ(ptr_of<StoryProject>(migrated)->sky_seed, derived);
    // The expected file is the original data plus this one key, so a migration that altered any
    // other field would fail the comparison.
    data["sky_seed"] = derived;
    EXPECT_EQ(read_bytes(file("project.json")), JsonText::file_layout(data));
    EXPECT_EQ(read_bytes(file("project.json.bak")), original);

    // With the seed stored, a second migration must write nothing. Another save here would show up
    // as a changed backup, because the current main file would replace the original text there.
    const auto before = snapshot(folder());
    EXPECT_TRUE(store.migrate_sky_seed(*ptr_of<StoryProject>(migrated)).ok());
    EXPECT_EQ(snapshot(folder()), before);
}

// Deletion needs a token derived from the story's content. A token taken before a later save no
// longer matches, so a confirmation given for an old version cannot remove a newer one.
TEST_F(StoreTest, DeleteChecksTheTokenAndTheFolder) {
    save(family.story);
    const std::string id = family.story.project_id;
    const std::string old_token = project_revision(*ptr_of<StoryProject>(store.load_project(id)));
    save(renamed("Новое"));
    const auto stale = store.delete_project(id, old_token);
    EXPECT_EQ(stale.code(), "stale_confirmation");
    EXPECT_EQ(stale.message(), "История изменилась. Подтверди удаление заново.");
    EXPECT_TRUE(fs::exists(file("project.json")));

    const std::string token = project_revision(*ptr_of<StoryProject>(store.load_project(id)));
    // The token is right this time, so only the extra folder can be the reason for the refusal.
    // Once it is removed, the same token works, which shows that the refused attempt changed
    // nothing the token depends on.
    fs::create_directories(folder() / "photos");
    const auto nested = store.delete_project(id, token);
    EXPECT_EQ(nested.message(), "В папке истории найдены дополнительные папки. Удаление отменено.");
    EXPECT_TRUE(fs::exists(file("project.json")));
    fs::remove(folder() / "photos");

    const auto deleted = store.delete_project(id, token);
    ASSERT_TRUE(deleted.ok()) << deleted.message();
    EXPECT_TRUE(deleted.warnings.empty());
    EXPECT_FALSE(fs::exists(folder()));
    // Folders with this prefix belong to deletions; none may remain after one that finished
    // without warnings.
    EXPECT_TRUE(names_starting(root, ".deleted-").empty());
}

TEST_F(StoreTest, DeleteRefusesAStoryFolderThatIsALink) {
    // The real story lives under another root and is reached here only through a link that has the
    // story's ID as its name.
    test::TempDir elsewhere;
    JsonProjectRepository outside(elsewhere.path());
    ASSERT_TRUE(outside.save_project(family.story).ok());
    fs::create_directories(root);
    fs::create_directory_symlink(elsewhere / family.story.project_id, folder());
    // A linked story folder is neither read nor deleted through.
    const std::string link_found = "В хранилище историй найдена символическая ссылка. Файлы не изменены.";
    EXPECT_EQ(store.load_project(family.story.project_id).message(), link_found);
    // The token is read through the other store, so it matches the linked story. The refusal must
    // then come from the link and not from a stale confirmation.
    const auto refused = store.delete_project(
        family.story.project_id,
        project_revision(*ptr_of<StoryProject>(outside.load_project(family.story.project_id))));
    EXPECT_EQ(refused.code(), "storage_error");
    EXPECT_EQ(refused.message(), "Папка истории недоступна для удаления.");
    EXPECT_TRUE(fs::exists(elsewhere / family.story.project_id / "project.json"));
}

TEST_F(StoreTest, ListingOrderAndIgnoredFolders) {
    {
        // The root folder does not exist yet, and that counts as an empty list, not as an error.
        auto listed = store.list_projects();
        ASSERT_TRUE(listed.ok());
        EXPECT_TRUE(ptr_of<std::vector<ProjectListRow>>(listed)->empty());
    }
    // Saves a story under a new ID with a chosen update time. The creation time is the same for
    // all, so it cannot decide the order.
    auto at = [&](const std::string& name, const std::string& updated) {
        StoryProject story = renamed(name);
        story.project_id = ModelIdentity::uuid();
        story.created_at = "2020-01-01T00:00:00Z";
        story.updated_at = updated;
        save(story);
        return story.project_id;
    };
    const std::string older = at("Старая", "2021-01-01T00:00:00Z");
    const std::string newer = at("Новая", "2024-01-01T00:00:00Z");
    // Two stories with equal update times, to see how a tie is settled: by ID, smaller first.
    const std::string tie_a = at("A", "2022-01-01T00:00:00Z");
    const std::string tie_b = at("B", "2022-01-01T00:00:00Z");
    const std::string broken = ModelIdentity::uuid();
    write_bytes(root / broken / "project.json", "nope");
    // Each folder in the loop below holds a valid story, so only its name can keep it off the
    // list: an uppercase UUID, an ordinary word, and the two prefixes the store uses for its own
    // temporary folders.
    std::string upper = ModelIdentity::uuid();
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    for (const std::string& ignored : {upper, std::string("notes"), ".import-" + ModelIdentity::uuid(),
                                       ".deleted-" + newer + "-" + ModelIdentity::uuid()})
        write_bytes(root / ignored / "project.json", text_of(family.story));
    write_bytes(root / ModelIdentity::uuid(), "a file, not a folder");

    const auto listed = store.list_projects();
    ASSERT_TRUE(listed.ok());
    // The rows are a reference into the result above, so that result has to stay alive until the
    // last check.
    const auto& rows = *ptr_of<std::vector<ProjectListRow>>(listed);
    std::vector<std::string> ids;
    for (const auto& row : rows) ids.push_back(row.id);
    // minmax returns references to its arguments. That is fine here because both are named strings
    // that outlive the pair. The IDs are random, so the order of the two has to be worked out on
    // each run.
    const auto [first_tie, second_tie] = std::minmax(tie_a, tie_b);
    // The unreadable story comes first, then the readable ones from newest to oldest: 2024, the
    // two from 2022 by ID, 2021.
    EXPECT_EQ(ids, (std::vector<std::string>{broken, newer, first_tie, second_tie, older}));
    // A story that cannot be read keeps its row, with the reason as text and no project, so one
    // bad file does not fail the whole listing.
    EXPECT_FALSE(rows[0].project.has_value());
    EXPECT_EQ(rows[0].error, "Повреждён JSON (строка 1): неизвестное слово «nope»");
    EXPECT_EQ(rows[1].project->project_name, "Новая");
    EXPECT_TRUE(rows[1].error.empty());
}

// An export may not write into the store, whichever way the path is spelled, and outside the store
// it replaces an existing file.
TEST_F(StoreTest, ExportRefusesTheStoreAndReplacesFilesElsewhere) {
    save(family.story);
    test::TempDir elsewhere;
    fs::create_directory_symlink(root, elsewhere / "link-to-store");
    // The targets are the root itself, a new file in it, a story's main file, a path that leaves
    // and re-enters through "..", and a path through a link elsewhere. The last two do not look
    // like the root when compared as text, so the path has to be resolved first.
    const fs::path refused_targets[] = {root, root / "x.json", folder() / "project.json",
                                        root / ".." / "projects" / "y.json",
                                        elsewhere / "link-to-store" / "z.json"};
    const auto before = snapshot(root);
    for (const auto& target : refused_targets) {
        const auto refused = store.write_project_json(family.story, target);
        EXPECT_EQ(refused.code(), "storage_error") << target;
        EXPECT_EQ(refused.message(),
                  "Выбери папку вне внутреннего хранилища Zorvik. Исходные истории не изменены.");
    }
    EXPECT_EQ(snapshot(root), before);

    const fs::path target = elsewhere / "story.json";
    write_bytes(target, "old content that is longer than nothing");
    const auto written = store.write_project_json(family.story, target);
    ASSERT_TRUE(written.ok()) << written.message();
    EXPECT_EQ(*ptr_of<std::string>(written), target.string());
    EXPECT_EQ(read_bytes(target), text_of(family.story));
    // The export does not create missing folders; a target in an absent one simply fails.
    EXPECT_EQ(store.write_project_json(family.story, elsewhere / "missing" / "a.json").message(),
              "Не удалось создать выбранный JSON-файл.");
}

TEST_F(StoreTest, ImportReadsStrictUtf8WithAnOptionalByteOrderMark) {
    test::TempDir elsewhere;
    const std::string text = text_of(family.story);
    // These three bytes are the UTF-8 byte order mark. The import must skip them, since they are
    // not part of the JSON text.
    write_bytes(elsewhere / "bom.json", "\xEF\xBB\xBF" + text);
    const auto with_bom = store.read_project_json(elsewhere / "bom.json");
    ASSERT_TRUE(with_bom.ok()) << with_bom.message();
    EXPECT_EQ(ptr_of<StoryProject>(with_bom)->project_name, "Семья");
    EXPECT_FALSE(fs::exists(root));  // nothing stored

    // Starts with the little-endian UTF-16 mark, after which each ASCII character is followed by a
    // zero byte, so "{" becomes 7B 00. The braces around c and the zero matter: they build a
    // string of two characters, where parentheses would mean a repeat count.
    std::string utf16 = "\xFF\xFE";
    for (const char c : std::string("{\"a\": 1}")) utf16 += std::string{c, '\0'};
    write_bytes(elsewhere / "utf16.json", utf16);
    // C0 AF spells "/" (2F) in two bytes where one is enough. UTF-8 forbids such long forms, so a
    // strict reader has to refuse it.
    write_bytes(elsewhere / "overlong.json", "{\"a\": \"\xC0\xAF\"}");
    // ED A0 80 would decode to U+D800, half of a UTF-16 surrogate pair, which is not a character
    // and is not allowed in UTF-8.
    write_bytes(elsewhere / "surrogate.json", "{\"a\": \"\xED\xA0\x80\"}");
    for (const char* name : {"utf16.json", "overlong.json", "surrogate.json"}) {
        const auto refused = store.read_project_json(elsewhere / name);
        EXPECT_EQ(refused.code(), "invalid_encoding") << name;
        EXPECT_EQ(refused.message(), "Файл истории должен быть в кодировке UTF-8.");
    }
    EXPECT_EQ(store.read_project_json(elsewhere / "absent.json").message(),
              "Не удалось открыть выбранный JSON-файл.");
    // A folder in place of a file gives the same message as a file that is not there.
    EXPECT_EQ(store.read_project_json(elsewhere.path()).message(), "Не удалось открыть выбранный JSON-файл.");
}

// Unlike a save, an insert never replaces: a story with the same ID is refused and the stored
// bytes stay as they were.
TEST_F(StoreTest, InsertRefusesATakenIdAndLeavesNoStagingBehind) {
    const auto inserted = store.insert_project(family.story);
    ASSERT_TRUE(inserted.ok()) << inserted.message();
    EXPECT_EQ(read_bytes(file("project.json")), text_of(family.story));
    const auto again = store.insert_project(renamed("Копия"));
    EXPECT_EQ(again.code(), "id_exists");
    EXPECT_EQ(again.message(), "История с таким ID уже существует.");
    EXPECT_EQ(read_bytes(file("project.json")), text_of(family.story));
    EXPECT_TRUE(names_starting(root, ".import-").empty());
    // The new ID rules out the taken-ID refusal, so the blank name alone must cause the
    // "invalid_data" result.
    StoryProject blank = renamed(" ");
    blank.project_id = ModelIdentity::uuid();
    EXPECT_EQ(store.insert_project(blank).code(), "invalid_data");
    EXPECT_TRUE(names_starting(root, ".import-").empty());
}

}  // namespace
}  // namespace zorvik

namespace zorvik {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::write_bytes;

// Lists every entry of a folder in sorted order. Directory iteration has no fixed order, and the
// tests compare the result with a complete list, so an unexpected extra file fails them as surely
// as a missing one.
std::vector<std::string> entry_names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Sets up folders as an interrupted earlier run could have left them. Nothing is saved in advance,
// so each test decides which files exist and how old they are.
class LeftoverTest : public ::testing::Test {
  protected:
    test::TempDir temp;
    fs::path root = temp / "projects";
    JsonProjectRepository store{root};
    test::Family family;
    // Has to follow the sample story, since members are initialised in the order they are
    // declared.
    std::string id = family.story.project_id;

    fs::path file(const std::string& name) const { return root / id / name; }
    std::string text_named(const std::string& name) const {
        StoryProject copy = StoryProject::from_validated_dict(family.story.to_dict());
        copy.project_name = name;
        return JsonText::file_layout(copy.to_dict());
    }
    // Leaves a file (or a folder's time) as an earlier run would have, `minutes` ago.
    static void aged(const fs::path& path, int minutes) {
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(minutes));
    }
    // Writes first and ages afterwards, because writing sets the time to now. The same holds for
    // folders: adding an entry renews a folder's time, so callers age a folder only when its
    // contents are complete.
    static void leave(const fs::path& path, const std::string& bytes, int minutes) {
        write_bytes(path, bytes);
        aged(path, minutes);
    }
};

// When a first save broke off so early that nothing readable exists, the story is reported as
// unfinished and can be deleted. The second half shows what takes a folder out of that state.
TEST_F(LeftoverTest, AFolderThatAFirstSaveLeftUnreadableIsOfferedForDeletionOnly) {
    const std::string empty =
        "Папка истории пуста: первое сохранение не завершилось, и читать в ней нечего. Её можно только "
        "удалить.";
    const std::string torn =
        "В папке истории только недописанная запись первого сохранения, прочитать её нельзя. Историю можно "
        "только удалить.";
    // The first 200 bytes of a story file, cut off inside the JSON, so it cannot be parsed.
    const std::string half = text_named("Половина").substr(0, 200);
    // Pairs a way of leaving the folder with the message it must give. The functions hold
    // references to the local text and the fixture, and run later in the loop while both still
    // exist.
    const std::vector<std::tuple<const char*, std::function<void()>, std::string>> cases = {
        {"an empty folder", [&] { fs::create_directories(root / id); }, empty},
        {"an empty pending file", [&] { write_bytes(file("project.json.pending"), ""); }, torn},
        {"a torn pending file", [&] { write_bytes(file("project.json.pending"), half); }, torn},
        {"torn writes set aside and a torn backup in the making",
         [&] {
             write_bytes(file("project.json.uncommitted-1"), half);
             write_bytes(file("project.json.bak.new"), half);
         },
         torn},
    };
    for (const auto& [name, leave_behind, state] : cases) {
        SCOPED_TRACE(name);
        // Starts each case from nothing, so files from the case before cannot affect it.
        fs::remove_all(root / id);
        leave_behind();
        const auto loaded = store.load_project(id);
        EXPECT_EQ(loaded.code(), "unfinished_story");
        EXPECT_EQ(loaded.message(), state);
        // The listing must report the same state as the load, and must leave the folder in place
        // for the deletion below.
        const auto listed = store.list_projects();
        ASSERT_TRUE(listed.ok()) << listed.message();
        const auto& rows = *ptr_of<std::vector<ProjectListRow>>(listed);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_TRUE(rows[0].unfinished);
        EXPECT_EQ(rows[0].error, state);
        // Its token is the empty one: a confirmation made for a readable story does not delete it.
        EXPECT_EQ(store.delete_project(id, project_revision(family.story)).code(), "stale_confirmation");
        const auto deleted = store.delete_project(id, "");
        ASSERT_TRUE(deleted.ok()) << deleted.message();
        EXPECT_FALSE(fs::exists(root / id));
    }
    // Anything that can still be read, or that is not a write of the store's, keeps the folder.
    const std::vector<std::pair<const char*, std::function<void()>>> kept = {
        {"a damaged main file", [&] { write_bytes(file("project.json"), "{"); }},
        {"a whole pending file", [&] { write_bytes(file("project.json.pending"), text_named("Готово")); }},
        {"a whole uncommitted copy",
         [&] {
             // On its own, an empty pending file is one of the unfinished cases above. Adding one
             // whole copy beside it is what must change the outcome.
             write_bytes(file("project.json.pending"), "");
             write_bytes(file("project.json.uncommitted-2"), text_named("Готово"));
         }},
        {"a file of the user's",
         [&] {
             // The same unfinished state again, this time with a file that the store did not
             // write. Deleting the folder would take the user's notes with it.
             write_bytes(file("project.json.pending"), "");
             write_bytes(file("notes.txt"), "не удалять");
         }},
    };
    for (const auto& [name, leave_behind] : kept) {
        SCOPED_TRACE(name);
        fs::remove_all(root / id);
        leave_behind();
        // The exact result differs between these cases, so only two things are checked: the story
        // is not called unfinished, and a delete with the empty token leaves the folder.
        EXPECT_NE(store.load_project(id).code(), "unfinished_story");
        EXPECT_FALSE(store.delete_project(id, "").ok());
        EXPECT_TRUE(fs::exists(root / id));
    }
}

// Something other than a real folder may sit under a story's ID. Load, save and delete must each
// fail with a fitting message and leave it untouched.
TEST_F(LeftoverTest, PlainFilesAndLinksWhereStoryFoldersBelongAreNamedForWhatTheyAre) {
    write_bytes(root / id, "a file where the story folder belongs");
    EXPECT_EQ(store.load_project(id).message(), "Файл истории не найден.");
    EXPECT_EQ(store.save_project(family.story).message(), "Не удалось создать папку истории.");
    EXPECT_EQ(read_bytes(root / id), "a file where the story folder belongs");
    // A link named like a story's folder but pointing at a file.
    fs::remove(root / id);
    write_bytes(temp / "elsewhere.json", text_named("Чужая"));
    // The link points at a readable story file outside the root, so a delete that followed it
    // would destroy data which is not in the store.
    fs::create_symlink(temp / "elsewhere.json", root / id);
    EXPECT_EQ(store.delete_project(id, "").message(), "Папка истории недоступна для удаления.");
    EXPECT_EQ(read_bytes(temp / "elsewhere.json"), text_named("Чужая"));
}

// A link is refused as a story's own folder, but the root, or a folder above it, may be one. Save,
// list, restore, insert and delete all have to work through it.
TEST_F(LeftoverTest, TheRootMayBeALinkOrLieBelowOne) {
    // As when the user has moved the data folder to another disk and left a link in its place.
    for (const bool link_above : {false, true}) {
        SCOPED_TRACE(link_above ? "a link above the root" : "the root is a link");
        // A fresh place for each round, so the links and stories of the first do not meet those of
        // the second.
        test::TempDir place;
        const fs::path disk = place / "disk" / "projects";
        fs::create_directories(disk);
        fs::path linked_root;
        if (link_above) {
            fs::create_directory_symlink(place / "disk", place / "moved");
            linked_root = place / "moved" / "projects";
        } else {
            fs::create_directory_symlink(disk, place / "projects");
            linked_root = place / "projects";
        }
        JsonProjectRepository linked(linked_root);
        ASSERT_TRUE(linked.save_project(family.story).ok());
        StoryProject changed = StoryProject::from_validated_dict(family.story.to_dict());
        changed.project_name = "Вторая версия";
        const auto saved = linked.save_project(changed);
        ASSERT_TRUE(saved.ok()) << saved.message();
        // Checked through the real path and not through the link, to prove that the files landed
        // on the other disk. The second save is needed because only then does a backup exist.
        EXPECT_EQ(read_bytes(disk / id / "project.json.bak"), JsonText::file_layout(family.story.to_dict()));
        const auto listed = linked.list_projects();
        ASSERT_TRUE(listed.ok()) << listed.message();
        EXPECT_EQ(ptr_of<std::vector<ProjectListRow>>(listed)->size(), 1u);
        EXPECT_TRUE(linked.restore_project(id).ok());
        StoryProject other = StoryProject::from_validated_dict(family.story.to_dict());
        other.project_id = ModelIdentity::uuid();
        const auto inserted = linked.insert_project(other);
        ASSERT_TRUE(inserted.ok()) << inserted.message();
        EXPECT_TRUE(fs::exists(disk / other.project_id / "project.json"));
        // The token comes from the story in memory, so it matches only if the store saved and kept
        // exactly that content.
        const auto deleted = linked.delete_project(id, project_revision(changed));
        ASSERT_TRUE(deleted.ok()) << deleted.message();
        EXPECT_FALSE(fs::exists(disk / id));
    }
}

TEST_F(LeftoverTest, SavesAndListingsRemoveWhatEarlierWritesLeftButTheNewestWholeCopy) {
    ASSERT_TRUE(store.save_project(family.story).ok());
    const std::string other = ModelIdentity::uuid();
    // The newest copy is torn and the next one is whole. Going by age alone would keep the useless
    // one, so the store has to check that a copy is readable before it picks the newest.
    leave(file("project.json.uncommitted-newest-torn"), "{\"half", 10);
    leave(file("project.json.uncommitted-newest-whole"), text_named("Проверенная копия"), 20);
    leave(file("project.json.uncommitted-older-whole"), text_named("Старая копия"), 30);
    leave(file("project.json.bak.new"), "{\"half", 5);
    // The oldest file of all, yet it must stay: copies of damaged files are not part of this
    // cleanup.
    leave(file("project.json.corrupt-1"), "{", 40);
    leave(root / (".import-1") / other / "project.json.pending", text_named("Импорт"), 10);
    // The inner folder is aged as well as the outer one, so that nothing in this staging folder
    // except the freshly finished save looks recent.
    aged(root / ".import-1" / other, 10);
    aged(root / ".import-1", 10);
    // A story already set aside for deletion is removed even though its file could still be read.
    leave(root / (".deleted-" + other + "-1") / "project.json", text_named("Удалённая"), 10);
    aged(root / (".deleted-" + other + "-1"), 10);
    // Made after the save began, as by a write still running: left alone.
    write_bytes(root / ".import-2" / other / "project.json", text_named("Идёт импорт"));
    // A time five minutes ahead is certain to be later than the start of the save, without the
    // test having to run two writes at once.
    fs::last_write_time(root / ".import-2", fs::file_time_type::clock::now() + std::chrono::minutes(5));

    StoryProject changed = StoryProject::from_validated_dict(family.story.to_dict());
    changed.project_name = "Новое";
    ASSERT_TRUE(store.save_project(changed).ok());
    EXPECT_EQ(entry_names(root / id),
              (std::vector<std::string>{"project.json", "project.json.bak", "project.json.corrupt-1",
                                        "project.json.uncommitted-newest-whole"}));
    // The root keeps the recent import folder, the story and the ".lock" file. Names with a
    // leading dot sort before an ID, whose first character is a digit or a letter.
    EXPECT_EQ(entry_names(root), (std::vector<std::string>{".import-2", ".lock", id}));

    // A listing does the same, once there is more than one uncommitted copy to choose from.
    leave(file("project.json.uncommitted-later-whole"), text_named("Ещё новее"), 1);
    leave(root / (".deleted-" + other + "-2") / "project.json", text_named("Удалённая"), 10);
    aged(root / (".deleted-" + other + "-2"), 10);
    ASSERT_TRUE(store.list_projects().ok());
    // The copy aged one minute now wins over the one aged twenty, which was kept before. Whole
    // copies are compared by time, and the word "newest" in the old name counts for nothing.
    EXPECT_EQ(entry_names(root / id),
              (std::vector<std::string>{"project.json", "project.json.bak", "project.json.corrupt-1",
                                        "project.json.uncommitted-later-whole"}));
    EXPECT_EQ(entry_names(root), (std::vector<std::string>{".import-2", ".lock", id}));
}

}  // namespace
}  // namespace zorvik
