/*
 * Saves, restores, migrates, deletes and inserts stories in a temporary folder while file
 * operations fail, processes are killed, the disk is full or read-only, or another process holds
 * the store, then looks at what is left on disk. Doubles derived from StoreFileSystem are handed
 * to a JsonProjectRepository to inject the trouble; a plain repository on the same folder prepares
 * the state or judges the outcome. The kill tests fork a child that saves, wait for one byte on a
 * pipe to know it is running, send SIGKILL after a random delay and inspect the folder only once
 * waitpid has reaped the child. Children report through their exit code, because a gtest failure
 * recorded in a child would never reach the parent.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <thread>

#include "application/projects/json_text.hpp"
#include "infrastructure/persistence/json_project_repository.hpp"
#include "infrastructure/persistence/project_codec.hpp"
#include "store_fixture.hpp"
#include "support/result_access.hpp"
#include "support/story_generator.hpp"
#include "support/temp_dir.hpp"

namespace zorvik {
namespace {

namespace fs = std::filesystem;

// Fails the n-th file operation (counting every read, write, rename, remove, folder creation, listing and
// sync); a failing write leaves half its bytes behind, as a full disk would.
class FailingFileSystem final : public StoreFileSystem {
  public:
    // Counting starts at 1, since fails() increments before it compares. A number beyond the
    // operations actually made leaves the run undisturbed.
    explicit FailingFileSystem(int fail_at) : _fail_at(fail_at) {}
    // Tells whether the chosen operation was reached at all; the scenario loop uses it to know
    // when it has run out of steps to break.
    bool failed() const { return _failed; }

    // The short circuit keeps the real call from happening on the failing step, so the folder is
    // not touched. The overrides for rename, remove, list and sync_directory work the same way.
    bool create_directories(const fs::path& path) override {
        return !fails() && StoreFileSystem::create_directories(path);
    }
    ReadOutcome read_file(const fs::path& path, std::string& bytes) override {
        return fails() ? ReadOutcome::cannot_open : StoreFileSystem::read_file(path, bytes);
    }
    WriteOutcome write_file(const fs::path& path, std::string_view bytes, bool durable) override {
        if (!fails()) return StoreFileSystem::write_file(path, bytes, durable);
        // The qualified call goes straight to the base class, so the partial write is not counted
        // as another operation. Of 9 bytes, 4 reach the file, and the outcome of that write is
        // dropped in favour of write_error.
        StoreFileSystem::write_file(path, bytes.substr(0, bytes.size() / 2), durable);
        return WriteOutcome::write_error;
    }
    bool rename(const fs::path& from, const fs::path& to) override {
        return !fails() && StoreFileSystem::rename(from, to);
    }
    bool remove(const fs::path& path) override { return !fails() && StoreFileSystem::remove(path); }
    bool list(const fs::path& folder, std::vector<Entry>& entries) override {
        return !fails() && StoreFileSystem::list(folder, entries);
    }
    bool sync_directory(const fs::path& folder) override {
        return !fails() && StoreFileSystem::sync_directory(folder);
    }

  private:
    int _fail_at;
    int _calls = 0;
    bool _failed = false;
    // One counter serves all overrides, so the step number follows the order in which the store
    // works. Exactly one call fails: with _fail_at 3, calls 1 and 2 pass, call 3 fails, and call 4
    // onwards pass again. Whatever cleanup the store does after the failure therefore meets a
    // working disk.
    bool fails() {
        if (++_calls != _fail_at) return false;
        _failed = true;
        return true;
    }
};

// Two overloads let every scenario return a plain Status, whether the store method gives a Result
// or a Status already. Only success and the error survive; the value is dropped.
template <class T>
Status status_of(const Result<T>& result) {
    return result.ok() ? Status() : Status::failed(result);
}
Status status_of(const Status& result) {
    return result;
}

// The renamed story is a separate object with the same project id, so saving it replaces the
// earlier version in the same folder, and the name tells the checks which version they read back.
StoryProject named(const StoryProject& story, const std::string& name) {
    StoryProject copy = StoryProject::from_validated_dict(story.to_dict());
    copy.project_name = name;
    return copy;
}

// prepare and check receive the undisturbed repository, run the failing one, all on the same
// folder. The Status from run goes on to check, because the state allowed afterwards depends on
// whether success was reported.
struct Scenario {
    const char* name;
    std::function<void(JsonProjectRepository&, const StoryProject&)> prepare;  // on the real file system
    std::function<Status(JsonProjectRepository&, const StoryProject&)> run;
    // What a real store must see afterwards, given whether the operation reported success.
    std::function<void(JsonProjectRepository&, const StoryProject&, const Status&)> check;
};

// A failed load is recorded and yields an empty name, so the result is not dereferenced and the
// caller's comparison fails as well. Callers that expect the story to come from its backup pass
// expect_recovery as true.
std::string loaded_name(JsonProjectRepository& store, const std::string& id, bool expect_recovery = false) {
    const auto loaded = store.load_project(id);
    EXPECT_TRUE(loaded.ok()) << loaded.message();
    if (!loaded.ok()) return {};
    EXPECT_EQ(loaded->recovery_required, expect_recovery);
    return ptr_of<StoryProject>(loaded)->project_name;
}

TEST(StoreCrashSafety, EveryFailingStepLeavesAStoryThatLoads) {
    const std::vector<Scenario> scenarios = {
        {"first save", [](JsonProjectRepository&, const StoryProject&) {},
         [](JsonProjectRepository& store, const StoryProject& story) {
             return status_of(store.save_project(named(story, "new")));
         },
         [](JsonProjectRepository& store, const StoryProject& story, const Status& result) {
             const auto loaded = store.load_project(story.project_id);
             if (result.ok()) {
                 EXPECT_EQ(loaded_name(store, story.project_id), "new");
             } else if (loaded.ok()) {  // a verified pending file is kept as a read-only copy
                 EXPECT_EQ(ptr_of<StoryProject>(loaded)->project_name, "new");
                 EXPECT_EQ(loaded->recovery_required, true);
             } else {
                 // With neither a saved story nor a pending copy, the id must look as if it had
                 // never been used.
                 EXPECT_EQ(loaded.code(), "not_found");
             }
         }},
        {"second save",
         [](JsonProjectRepository& store, const StoryProject& story) {
             ASSERT_TRUE(store.save_project(named(story, "old")).ok());
         },
         [](JsonProjectRepository& store, const StoryProject& story) {
             return status_of(store.save_project(named(story, "new")));
         },
         [](JsonProjectRepository& store, const StoryProject& story, const Status& result) {
             // Reported success and the stored version must agree in both directions: a failed
             // save may not have replaced the old story, and a successful one may not still show
             // it.
             EXPECT_EQ(loaded_name(store, story.project_id), result.ok() ? "new" : "old");
             // The store is never left wedged: the next save goes through.
             EXPECT_TRUE(store.save_project(named(story, "after")).ok());
         }},
        {"restore",
         [](JsonProjectRepository& store, const StoryProject& story) {
             // Two saves are needed so that "old" becomes the backup of "damaged". The main file
             // is then cut to a lone brace, which is not valid JSON, leaving "old" as the version
             // to come back.
             ASSERT_TRUE(store.save_project(named(story, "old")).ok());
             ASSERT_TRUE(store.save_project(named(story, "damaged")).ok());
             test::write_bytes(store.root() / story.project_id / "project.json", "{");
         },
         [](JsonProjectRepository& store, const StoryProject& story) {
             return status_of(store.restore_project(story.project_id));
         },
         [](JsonProjectRepository& store, const StoryProject& story, const Status& result) {
             // The name is "old" either way. After a failed restore it is still read through
             // recovery, so the flag must be set; after a successful one the flag must be gone.
             EXPECT_EQ(loaded_name(store, story.project_id, !result.ok()), "old");
         }},
        {"seed migration",
         [](JsonProjectRepository& store, const StoryProject& story) {
             // Removing the key and writing the file directly, past the store, imitates a story
             // stored without a seed.
             Json data = named(story, "old").to_dict();
             data.erase("sky_seed");
             test::write_bytes(store.root() / story.project_id / "project.json", JsonText::file_layout(data));
         },
         [](JsonProjectRepository& store, const StoryProject& story) {
             StoryProject read = named(story, "old");
             // The seed is computed from the project id, so the version handed to the migration is
             // complete although the file on disk has none.
             read.sky_seed = ModelIdentity::sky_seed_from_id(story.project_id);
             return status_of(store.migrate_sky_seed(read));
         },
         [](JsonProjectRepository& store, const StoryProject& story, const Status& result) {
             EXPECT_EQ(loaded_name(store, story.project_id), "old");
             // sky_seed_source is filled as long as the stored file still lacks its seed. A
             // successful migration must clear it, and a failed one must leave it, so the
             // migration can be tried again.
             EXPECT_EQ(store.load_project(story.project_id)->sky_seed_source.has_value(), !result.ok());
         }},
        {"delete",
         [](JsonProjectRepository& store, const StoryProject& story) {
             ASSERT_TRUE(store.save_project(named(story, "old")).ok());
         },
         [](JsonProjectRepository& store, const StoryProject& story) {
             // Deletion takes the revision of the version to delete, computed here from the same
             // content that prepare saved.
             return status_of(store.delete_project(story.project_id, project_revision(named(story, "old"))));
         },
         [](JsonProjectRepository& store, const StoryProject& story, const Status& result) {
             if (result.ok()) {
                 EXPECT_EQ(store.load_project(story.project_id).code(), "not_found");
             } else {
                 EXPECT_EQ(loaded_name(store, story.project_id), "old");
             }
         }},
        {"insert", [](JsonProjectRepository&, const StoryProject&) {},
         [](JsonProjectRepository& store, const StoryProject& story) {
             return status_of(store.insert_project(named(story, "new")));
         },
         [](JsonProjectRepository& store, const StoryProject& story, const Status& result) {
             const auto loaded = store.load_project(story.project_id);
             if (result.ok()) {
                 EXPECT_EQ(loaded_name(store, story.project_id), "new");
             } else {
                 // Stricter than the first save above: a failed insert may not leave even a
                 // read-only recovery copy behind.
                 EXPECT_EQ(loaded.code(), "not_found");
             }
         }},
    };
    const StoryProject story = generate_story(11, 12);
    int failures_injected = 0;
    for (const auto& scenario : scenarios) {
        // The number of file operations is not known beforehand, so the loop goes on until a run
        // never reaches its failing step. If an operation makes 7 calls, steps 1 to 7 break one
        // each and step 8 runs undisturbed. The check comes before the break, so that clean run is
        // verified too.
        for (int step = 1;; ++step) {
            SCOPED_TRACE(std::string(scenario.name) + ", failing step " + std::to_string(step));
            // A new folder for each step keeps the remains of one failure out of the next.
            test::TempDir temp;
            JsonProjectRepository real(temp / "projects");
            scenario.prepare(real, story);
            // Created after prepare, which uses the real file system, so that step 1 is the first
            // operation of the tested run. The shared pointer is kept here to ask afterwards
            // whether the failure happened.
            auto files = std::make_shared<FailingFileSystem>(step);
            JsonProjectRepository faulty(temp / "projects", files);
            const auto result = scenario.run(faulty, story);
            scenario.check(real, story, result);
            if (!files->failed()) break;
            ++failures_injected;
        }
    }
    std::cout << "injected failures: " << failures_injected << "\n";
    // Guards against a test that passes without testing: if the store stopped using the injected
    // file system, each scenario would end after its first step with no failure.
    EXPECT_GT(failures_injected, 40);
}

// Saves in a child process and kills it at random moments; the story must always load whole, as the old or
// the new version.
TEST(StoreCrashSafety, KilledSavesLeaveTheOldOrTheNewVersion) {
    test::TempDir temp;
    const fs::path root = temp / "projects";
    const StoryProject story = generate_story(5, 10);
    JsonProjectRepository store(root);
    // The two timed saves cover both creating the story and replacing it; half their total sets
    // the scale for the kill delays.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(store.save_project(named(story, "v0")).ok());
    ASSERT_TRUE(store.save_project(named(story, "v0")).ok());
    const auto save_micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started)
            .count() /
        2;
    std::mt19937 random(20261230);
    // Delays reach one and a half times a save, so kills fall throughout it and some come after
    // its end. A save of 1000 us gives 0 to 1500 us; one of 100 us would give 150, so the lower
    // bound of 200 applies.
    std::uniform_int_distribution<long> delay(0, std::max<long>(200, save_micros * 3 / 2));
    constexpr int RUNS = 220;
    int killed = 0;
    int finished = 0;
    // Number of the version last found on disk. A run that leaves the old version in place makes
    // the next run try the same number again.
    int current = 0;
    for (int run = 0; run < RUNS; ++run) {
        const StoryProject next = named(story, "v" + std::to_string(current + 1));
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            JsonProjectRepository own(root);
            const char go = 1;
            // Exit code 4 means the pipe failed, 3 that the save was refused, 0 that it succeeded.
            // _exit skips the exit handlers and the flushing of stdio buffers that the child
            // inherited from the test process.
            if (write(ready[1], &go, 1) != 1) _exit(4);
            _exit(own.save_project(next).ok() ? 0 : 3);
        }
        // Once the parent has closed its write end, the child holds the last one, so a child that
        // dies early makes the read below return 0 instead of blocking.
        close(ready[1]);
        char go = 0;
        ASSERT_EQ(read(ready[0], &go, 1),
                  1);  // the kill lands inside the save, not in the start of the process
        close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        // A child that has already finished stays a zombie until waitpid, so its pid cannot belong
        // to another process yet and the signal has no effect.
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (WIFSIGNALED(status)) ++killed;
        if (WIFEXITED(status)) {
            // A child that got to its end must have saved successfully; the kills so far may not
            // make a later save fail.
            ASSERT_EQ(WEXITSTATUS(status), 0);
            ++finished;
        }
        const auto loaded = store.load_project(story.project_id);
        ASSERT_TRUE(loaded.ok()) << "run " << run << ": " << loaded.message();
        ASSERT_FALSE(loaded->recovery_required);
        const std::string name = ptr_of<StoryProject>(loaded)->project_name;
        const std::string old_name = "v" + std::to_string(current);
        ASSERT_TRUE(name == old_name || name == next.project_name) << name;
        // Judged by the disk and not by the exit code, since a child can be killed after its new
        // version is in place but before it exits.
        if (name == next.project_name) ++current;
    }
    std::cout << "one save: " << save_micros << " us; kills: " << RUNS << ", killed mid-save: " << killed
              << ", finished first: " << finished << ", versions advanced: " << current << "\n";
    // With 220 runs at least 23 children must die by the signal; otherwise the saves were hardly
    // ever interrupted and the checks above prove little.
    EXPECT_GT(killed, RUNS / 10);
}

}  // namespace
}  // namespace zorvik

namespace zorvik {
namespace {

// Refuses every removal and leaves all else to the real file system, so a deletion can move the
// story away but cannot clear it up.
class NoRemovals final : public StoreFileSystem {
  public:
    bool remove(const std::filesystem::path&) override { return false; }
};

// Deletion counts as done once the story has left the list. Leftover files become a warning, not
// an error, and the folder moved aside waits under a ".deleted-" name for a later cleanup.
TEST(StoreCrashSafety, DeleteWhoseCleanupFailsStillLeavesTheList) {
    test::TempDir temp;
    JsonProjectRepository real(temp / "projects");
    test::Family family;
    ASSERT_TRUE(real.save_project(family.story).ok());
    JsonProjectRepository stuck(temp / "projects", std::make_shared<NoRemovals>());
    const auto deleted = stuck.delete_project(family.story.project_id, project_revision(family.story));
    ASSERT_TRUE(deleted.ok()) << deleted.message();
    EXPECT_EQ(deleted.warnings, std::vector<std::string>{
                                    "История удалена из списка; очистка её служебной папки не завершена."});
    // Counts the folders moved aside for this story. rfind with position 0 matches only at the
    // start of the name, and each comparison adds 0 or 1.
    const auto moved_aside = [&] {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(temp / "projects"))
            count +=
                entry.path().filename().string().rfind(".deleted-" + family.story.project_id + "-", 0) == 0;
        return count;
    };
    EXPECT_EQ(moved_aside(), 1);
    // The next listing that can remove files finishes the cleanup.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Listing is called for its side effect as well: it has to return no rows and also clear the
    // folder that the deletion could not.
    EXPECT_TRUE(ptr_of<std::vector<ProjectListRow>>(real.list_projects())->empty());
    EXPECT_EQ(moved_aside(), 0);
}

}  // namespace
}  // namespace zorvik

namespace zorvik {
namespace {

namespace fs = std::filesystem;

// A disk with `room` bytes left (a write beyond it keeps what fits and reports the full disk), or one
// that is mounted read-only and refuses every change.
class SmallDisk final : public StoreFileSystem {
  public:
    // The room only shrinks during the life of the object: removing or renaming a file gives
    // nothing back. It plays no part when the disk is read-only, because writes are refused first.
    explicit SmallDisk(std::uint64_t room, bool read_only = false) : _room(room), _read_only(read_only) {}

    WriteOutcome write_file(const fs::path& path, std::string_view bytes, bool durable) override {
        if (_read_only) return WriteOutcome::read_only;
        // An exact fit still succeeds. With 10 bytes of room, a write of 6 leaves 4; a second
        // write of 6 stores its first 4 bytes, sets the room to 0 and reports no_space.
        if (bytes.size() <= _room) {
            _room -= bytes.size();
            return StoreFileSystem::write_file(path, bytes, durable);
        }
        StoreFileSystem::write_file(path, bytes.substr(0, _room), durable);
        _room = 0;
        return WriteOutcome::no_space;
    }
    bool create_directories(const fs::path& path) override {
        if (!_read_only) return StoreFileSystem::create_directories(path);
        // Sets the reason a real read-only mount would give, for a caller that looks at errno
        // after the plain false.
        errno = EROFS;
        return false;
    }
    bool rename(const fs::path& from, const fs::path& to) override {
        return !_read_only && StoreFileSystem::rename(from, to);
    }
    bool remove(const fs::path& path) override { return !_read_only && StoreFileSystem::remove(path); }

  private:
    std::uint64_t _room;
    bool _read_only;
};

// Every file below the root with its bytes.
std::map<std::string, std::string> files_below(const fs::path& root) {
    std::map<std::string, std::string> files;
    // A root that does not exist yet gives an empty map, so a store without stories can be
    // compared too.
    if (!fs::exists(root)) return files;
    // Folders are entered as "/", so an empty folder left behind shows up as a difference. The
    // ".lock" file is left out because it is no part of a story.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.path().filename() != ".lock")
            files[fs::relative(entry.path(), root).string()] =
                entry.is_regular_file() ? test::read_bytes(entry.path()) : "/";
    return files;
}

// The size a full-disk message names, in bytes, from "около 12 КБ" or "около 4,8 МБ".
double named_room(const std::string& message) {
    const auto at = message.find("около ");
    if (at == std::string::npos) return -1;
    std::string number = message.substr(at + std::string("около ").size());
    // find returns npos, the largest value, for a unit that is absent, so the unit present
    // compares as smaller. "4,8 МБ" becomes 4.8 * 1048576, about 5033165 bytes; "12 КБ" becomes
    // 12288.
    const bool megabytes = number.find(" МБ") < number.find(" КБ");
    number = number.substr(0, number.find(' '));
    // The message writes a decimal comma, while std::stod expects a point in the default C locale
    // and would stop at the comma.
    std::replace(number.begin(), number.end(), ',', '.');
    return std::stod(number) * (megabytes ? 1024.0 * 1024.0 : 1024.0);
}

TEST(StoreFullDisk, AFullOrReadOnlyDiskIsNamedAndLeavesTheFilesAsTheyWere) {
    const StoryProject story = generate_story(11, 12);
    // The lengths of these two texts are the sizes the store has to write: text for the story
    // already stored, changed_text for the version that replaces it.
    const std::string text = JsonText::file_layout(story.to_dict());
    const std::string changed_text = JsonText::file_layout(named(story, "new").to_dict());
    const std::string full = "На диске закончилось место: для сохранения нужно около ";
    const std::string read_only = "Диск с историями доступен только для чтения, записать на него нельзя. ";
    struct Case {
        const char* name;
        bool stored_first;  // the story is there, with a backup, before the failing write
        std::uint64_t room;
        bool read_only;
        bool import;
        std::string message_start;
        std::string message_end;
        double room_named;  // what the message must ask for, at least (0: no size)
    };
    // A second save writes a backup of the main file and then the new version. With no room the
    // message must ask for both sizes; with text.size() + 10 bytes the backup fits, 10 bytes
    // remain for the new version, and only changed_text.size() is still needed.
    const std::vector<Case> cases = {
        {"new story, full disk", false, 0, false, false, full, "Новая история не сохранена.",
         double(text.size())},
        {"new story, disk fills up", false, text.size() / 2, false, false, full,
         "Новая история не сохранена.", double(text.size())},
        {"new story, read-only disk", false, 0, true, false, read_only, "Новая история не сохранена.", 0},
        {"second save, full before the backup", true, 0, false, false, full, "Основной файл не изменён.",
         double(text.size() + changed_text.size())},
        {"second save, full after the backup", true, text.size() + 10, false, false, full,
         "Основной файл не изменён.", double(changed_text.size())},
        {"second save, read-only disk", true, 0, true, false, read_only, "Основной файл не изменён.", 0},
        {"import, full disk", false, 10, false, true, full, "Другие истории не изменены.",
         double(text.size())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir temp;
        const fs::path root = temp / "projects";
        // Two saves leave "old" in the backup and the unrenamed story in the main file, so the two
        // differ and a mix-up would show.
        if (c.stored_first) {
            JsonProjectRepository real(root);
            ASSERT_TRUE(real.save_project(named(story, "old")).ok());
            ASSERT_TRUE(real.save_project(story).ok());
        }
        const auto before = files_below(root);
        JsonProjectRepository disk(root, std::make_shared<SmallDisk>(c.room, c.read_only));
        const auto result = c.import ? disk.insert_project(story) : disk.save_project(named(story, "new"));
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.message().rfind(c.message_start, 0), 0u) << result.message();
        // The min keeps the start position from wrapping below zero when the message is shorter
        // than the expected ending; the whole message is then compared and fails normally.
        EXPECT_EQ(result.message().substr(result.message().size() -
                                          std::min(result.message().size(), c.message_end.size())),
                  c.message_end)
            << result.message();
        EXPECT_EQ(result.message().find("Предыдущая"), std::string::npos) << result.message();
        if (c.room_named > 0) {
            EXPECT_GE(named_room(result.message()), c.room_named) << result.message();
            // The upper bound leaves room for a small reserve and for rounding to whole units: for
            // 20000 bytes the message may name from 20000 up to just under 23024.
            EXPECT_LT(named_room(result.message()), c.room_named * 1.1 + 1024) << result.message();
        }
        // The main file and the backup byte for byte, and nothing half-written left beside them. A backup
        // that was made whole before the disk filled holds the main file, as after any save that began.
        auto expected = before;
        // Holds only for the case whose room exceeds the old text. There the backup already
        // contains the former main file, while the main file itself must be unchanged.
        if (c.stored_first && c.room > text.size()) {
            const std::string folder = story.project_id + "/";
            expected[folder + "project.json.bak"] = expected[folder + "project.json"];
        }
        EXPECT_EQ(files_below(root), expected);
    }
}

// Runs `work` in a child process and kills it after a random delay, `rounds` times; `check` runs in the
// parent after each round with whether the child finished.
void kill_rounds(int rounds, long max_delay_micros, std::uint32_t seed, const std::function<bool(int)>& work,
                 const std::function<void(int, bool)>& check) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> delay(0, max_delay_micros);
    for (int round = 0; round < rounds; ++round) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const char go = 1;
            if (write(ready[1], &go, 1) != 1) _exit(4);
            // The result of work becomes the exit code: 0 for true, 3 for false. The parent
            // accepts only 0 from a child that ended by itself.
            _exit(work(round) ? 0 : 3);
        }
        close(ready[1]);
        char go = 0;
        // The byte is sent before work begins, so opening the repository inside work can be
        // interrupted too, not only the save.
        ASSERT_EQ(read(ready[0], &go, 1), 1);
        close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (WIFEXITED(status)) {
            ASSERT_EQ(WEXITSTATUS(status), 0) << "round " << round;
        }
        check(round, WIFEXITED(status));
        // A failed ASSERT inside check returns from that callback alone; without this line the
        // remaining rounds would run on after a fatal failure.
        if (::testing::Test::HasFatalFailure()) return;
    }
}

long micros_of(const std::function<void()>& work) {
    const auto started = std::chrono::steady_clock::now();
    work();
    return long(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started)
            .count());
}

// A first save has no older version to fall back on, so a kill may leave a folder that holds no
// loadable story. Such a remnant must be reported as unfinished_story and be deletable, after
// which the list contains only whole stories.
TEST(StoreCrashSafety, KilledFirstSavesLeaveNoStoryThatCannotBeRemoved) {
    test::TempDir temp;
    const fs::path root = temp / "projects";
    const StoryProject story = generate_story(5, 10);
    // Timed in a scratch folder, so that the store under test is still empty when the first child
    // starts.
    const long save_micros = micros_of([&] {
        test::TempDir scratch;
        ASSERT_TRUE(JsonProjectRepository(scratch / "projects").save_project(story).ok());
    });
    std::vector<std::string> ids;
    // Ids are drawn before any fork, so the child that saves and the parent that checks agree on
    // the id of a round.
    for (int round = 0; round < 60; ++round) ids.push_back(ModelIdentity::uuid());
    int stuck_then_deleted = 0;
    kill_rounds(
        int(ids.size()), save_micros * 3 / 2 + 200, 20270105,
        [&](int round) {
            // A new id in every round makes every save a first save, even though all rounds share
            // one store.
            StoryProject fresh = StoryProject::from_validated_dict(story.to_dict());
            fresh.project_id = ids[round];
            return JsonProjectRepository(root).save_project(fresh).ok();
        },
        [&](int round, bool) {
            // Opened after the child was reaped and destroyed at the end of the callback, before
            // the next fork, so the parent holds no open store while a child works.
            JsonProjectRepository store(root);
            const auto loaded = store.load_project(ids[round]);
            if (loaded.ok() || loaded.code() == "not_found") return;
            // What the kill left can be removed from its card.
            ASSERT_EQ(loaded.code(), "unfinished_story") << loaded.message();
            // The revision is empty because nothing could be loaded to compute one from.
            const auto deleted = store.delete_project(ids[round], "");
            ASSERT_TRUE(deleted.ok()) << deleted.message();
            ++stuck_then_deleted;
        });
    JsonProjectRepository store(root);
    const auto listed = store.list_projects();
    ASSERT_TRUE(listed.ok());
    for (const auto& row : *ptr_of<std::vector<ProjectListRow>>(listed))
        EXPECT_TRUE(row.project.has_value()) << row.id << ": " << row.error;
    std::cout << "unfinished first saves removed: " << stuck_then_deleted << " of " << ids.size() << "\n";
}

TEST(StoreCrashSafety, KilledSavesKeepAWholeBackupAndLeaveNoGrowingLitter) {
    test::TempDir temp;
    const fs::path root = temp / "projects";
    const StoryProject story = generate_story(5, 10);
    const std::string id = story.project_id;
    long save_micros = 0;
    {
        // The block closes this repository before any child is forked. Its first save creates the
        // story; the second, timed one replaces it, which is the kind of save the rounds repeat,
        // and leaves a backup for the checks to read.
        JsonProjectRepository store(root);
        ASSERT_TRUE(store.save_project(named(story, "v0")).ok());
        save_micros = micros_of([&] { ASSERT_TRUE(store.save_project(named(story, "v0")).ok()); });
    }
    constexpr int ROUNDS = 80;
    std::size_t most_files = 0;
    kill_rounds(
        ROUNDS, save_micros * 3 / 2 + 200, 20270106,
        [&](int round) {
            return JsonProjectRepository(root)
                .save_project(named(story, "v" + std::to_string(round + 1)))
                .ok();
        },
        [&](int, bool) {
            JsonProjectRepository store(root);
            ASSERT_TRUE(store.load_project(id).ok());
            // The backup is always a whole, valid story of this folder.
            std::string backup = test::read_bytes(root / id / "project.json.bak");
            const auto decoded = ProjectCodec::decode(backup);
            ASSERT_TRUE(decoded.ok) << decoded.message;
            EXPECT_EQ(ptr_of<StoryProject>(decoded)->project_id, id);
            std::vector<std::string> files;
            for (const auto& entry : fs::directory_iterator(root / id))
                files.push_back(entry.path().filename().string());
            // Main file, backup, at most one uncommitted copy kept, and what the last kill left (a pending
            // file, a new backup in the making, one more copy set aside).
            EXPECT_LE(files.size(), 6u) << ::testing::PrintToString(files);
            // The maximum is taken over all rounds in one folder that is never reset, so litter
            // that piled up from kill to kill would break the limit above.
            most_files = std::max(most_files, files.size());
        });
    std::cout << "most files in the story folder: " << most_files << "\n";
}

TEST(StoreLock, ASecondProcessIsRefusedWhileTheFirstHoldsTheStore) {
    test::TempDir temp;
    const fs::path root = temp / "projects";
    const StoryProject story = generate_story(3, 4);
    // One pipe for each direction: held tells the parent that the first process has saved, release
    // tells that process to go on.
    int held[2];
    int release[2];
    ASSERT_EQ(pipe(held), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t first = fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        JsonProjectRepository store(root);
        const bool saved = store.save_project(named(story, "first")).ok();
        const char done = saved ? 1 : 0;
        if (write(held[1], &done, 1) != 1) _exit(4);
        char go = 0;
        // Blocking here keeps the repository open, and the store with it, for as long as the
        // second process tries its luck.
        if (read(release[0], &go, 1) != 1) _exit(5);
        _exit(saved && store.save_project(named(story, "first again")).ok() ? 0 : 3);
    }
    char done = 0;
    ASSERT_EQ(read(held[0], &done, 1), 1);
    ASSERT_EQ(done, 1);
    // Another process (forked before this one touched the store, so it holds nothing of it).
    const pid_t second = fork();
    ASSERT_GE(second, 0);
    if (second == 0) {
        JsonProjectRepository store(root);
        const auto refused = store.save_project(named(story, "second"));
        // Both the code and the exact text are compared in the child, which folds them into its
        // exit code. Listing must be refused as well, so reading is locked out along with saving.
        const bool told = refused.code() == "store_busy" &&
                          refused.message() ==
                              "Истории сейчас открыты в другом окне Zorvik. Закрой его или "
                              "переключись на него и попробуй снова.";
        const bool list_refused = store.list_projects().code() == "store_busy";
        _exit(told && list_refused ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(second, &status, 0), second);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Sent only after the second process has ended, so its attempts surely fell in the time the
    // first one held the store.
    const char go = 1;
    ASSERT_EQ(write(release[1], &go, 1), 1);
    ASSERT_EQ(waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Once the first has gone, the store is free again.
    JsonProjectRepository after(root);
    const auto loaded = after.load_project(story.project_id);
    ASSERT_TRUE(loaded.ok()) << loaded.message();
    // The first process could still save after the other was refused, and its last version is the
    // one on disk.
    EXPECT_EQ(ptr_of<StoryProject>(loaded)->project_name, "first again");
    EXPECT_TRUE(after.save_project(named(story, "after")).ok());
}

}  // namespace
}  // namespace zorvik
