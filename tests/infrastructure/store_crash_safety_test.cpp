#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <random>
#include <thread>

#include "application/projects/json_text.hpp"
#include "infrastructure/persistence/json_project_repository.hpp"
#include "store_fixture.hpp"
#include "support/story_generator.hpp"
#include "support/temp_dir.hpp"

namespace zorvik {
namespace {

namespace fs = std::filesystem;

// Fails the n-th file operation (counting every read, write, rename, remove, folder creation, listing and
// sync); a failing write leaves half its bytes behind, as a full disk would.
class FailingFileSystem final : public StoreFileSystem {
  public:
    explicit FailingFileSystem(int fail_at) : _fail_at(fail_at) {}
    bool failed() const { return _failed; }

    bool create_directories(const fs::path& path) override {
        return !fails() && StoreFileSystem::create_directories(path);
    }
    ReadOutcome read_file(const fs::path& path, std::string& bytes) override {
        return fails() ? ReadOutcome::cannot_open : StoreFileSystem::read_file(path, bytes);
    }
    WriteOutcome write_file(const fs::path& path, std::string_view bytes, bool durable) override {
        if (!fails()) return StoreFileSystem::write_file(path, bytes, durable);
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
    bool fails() {
        if (++_calls != _fail_at) return false;
        _failed = true;
        return true;
    }
};

StoryProject named(const StoryProject& story, const std::string& name) {
    StoryProject copy = StoryProject::from_validated_dict(story.to_dict());
    copy.project_name = name;
    return copy;
}

struct Scenario {
    const char* name;
    std::function<void(JsonProjectRepository&, const StoryProject&)> prepare;  // on the real file system
    std::function<OperationResult(JsonProjectRepository&, const StoryProject&)> run;
    // What a real store must see afterwards, given whether the operation reported success.
    std::function<void(JsonProjectRepository&, const StoryProject&, const OperationResult&)> check;
};

std::string loaded_name(JsonProjectRepository& store, const std::string& id, bool expect_recovery = false) {
    const auto loaded = store.load_project(id);
    EXPECT_TRUE(loaded.ok) << loaded.message;
    if (!loaded.ok) return {};
    EXPECT_EQ(loaded.details.value("recovery_required", false), expect_recovery);
    return loaded.value_as<StoryProject>()->project_name;
}

TEST(StoreCrashSafety, EveryFailingStepLeavesAStoryThatLoads) {
    const std::vector<Scenario> scenarios = {
        {"first save", [](JsonProjectRepository&, const StoryProject&) {},
         [](JsonProjectRepository& store, const StoryProject& story) {
             return store.save_project(named(story, "new"));
         },
         [](JsonProjectRepository& store, const StoryProject& story, const OperationResult& result) {
             const auto loaded = store.load_project(story.project_id);
             if (result.ok) {
                 EXPECT_EQ(loaded_name(store, story.project_id), "new");
             } else if (loaded.ok) {  // a verified pending file is kept as a read-only copy
                 EXPECT_EQ(loaded.value_as<StoryProject>()->project_name, "new");
                 EXPECT_EQ(loaded.details["recovery_required"], true);
             } else {
                 EXPECT_EQ(loaded.code, "not_found");
             }
         }},
        {"second save",
         [](JsonProjectRepository& store, const StoryProject& story) {
             ASSERT_TRUE(store.save_project(named(story, "old")).ok);
         },
         [](JsonProjectRepository& store, const StoryProject& story) {
             return store.save_project(named(story, "new"));
         },
         [](JsonProjectRepository& store, const StoryProject& story, const OperationResult& result) {
             EXPECT_EQ(loaded_name(store, story.project_id), result.ok ? "new" : "old");
             // The store is never left wedged: the next save goes through.
             EXPECT_TRUE(store.save_project(named(story, "after")).ok);
         }},
        {"restore",
         [](JsonProjectRepository& store, const StoryProject& story) {
             ASSERT_TRUE(store.save_project(named(story, "old")).ok);
             ASSERT_TRUE(store.save_project(named(story, "damaged")).ok);
             test::write_bytes(store.root() / story.project_id / "project.json", "{");
         },
         [](JsonProjectRepository& store, const StoryProject& story) {
             return store.restore_project(story.project_id);
         },
         [](JsonProjectRepository& store, const StoryProject& story, const OperationResult& result) {
             EXPECT_EQ(loaded_name(store, story.project_id, !result.ok), "old");
         }},
        {"seed migration",
         [](JsonProjectRepository& store, const StoryProject& story) {
             Json data = named(story, "old").to_dict();
             data.erase("sky_seed");
             test::write_bytes(store.root() / story.project_id / "project.json", JsonText::file_layout(data));
         },
         [](JsonProjectRepository& store, const StoryProject& story) {
             StoryProject read = named(story, "old");
             read.sky_seed = ModelIdentity::sky_seed_from_id(story.project_id);
             return store.migrate_sky_seed(read);
         },
         [](JsonProjectRepository& store, const StoryProject& story, const OperationResult& result) {
             EXPECT_EQ(loaded_name(store, story.project_id), "old");
             EXPECT_EQ(store.load_project(story.project_id).details.contains("sky_seed_source"), !result.ok);
         }},
        {"delete",
         [](JsonProjectRepository& store, const StoryProject& story) {
             ASSERT_TRUE(store.save_project(named(story, "old")).ok);
         },
         [](JsonProjectRepository& store, const StoryProject& story) {
             return store.delete_project(story.project_id, project_revision(named(story, "old")));
         },
         [](JsonProjectRepository& store, const StoryProject& story, const OperationResult& result) {
             if (result.ok) {
                 EXPECT_EQ(store.load_project(story.project_id).code, "not_found");
             } else {
                 EXPECT_EQ(loaded_name(store, story.project_id), "old");
             }
         }},
        {"insert", [](JsonProjectRepository&, const StoryProject&) {},
         [](JsonProjectRepository& store, const StoryProject& story) {
             return store.insert_project(named(story, "new"));
         },
         [](JsonProjectRepository& store, const StoryProject& story, const OperationResult& result) {
             const auto loaded = store.load_project(story.project_id);
             if (result.ok) {
                 EXPECT_EQ(loaded_name(store, story.project_id), "new");
             } else {
                 EXPECT_EQ(loaded.code, "not_found");
             }
         }},
    };
    const StoryProject story = generate_story(11, 12);
    int failures_injected = 0;
    for (const auto& scenario : scenarios) {
        for (int step = 1;; ++step) {
            SCOPED_TRACE(std::string(scenario.name) + ", failing step " + std::to_string(step));
            test::TempDir temp;
            JsonProjectRepository real(temp / "projects");
            scenario.prepare(real, story);
            auto files = std::make_shared<FailingFileSystem>(step);
            JsonProjectRepository faulty(temp / "projects", files);
            const auto result = scenario.run(faulty, story);
            scenario.check(real, story, result);
            if (!files->failed()) break;
            ++failures_injected;
        }
    }
    std::cout << "injected failures: " << failures_injected << "\n";
    EXPECT_GT(failures_injected, 40);
}

// Saves in a child process and kills it at random moments; the story must always load whole, as the old or
// the new version.
TEST(StoreCrashSafety, KilledSavesLeaveTheOldOrTheNewVersion) {
    test::TempDir temp;
    const fs::path root = temp / "projects";
    const StoryProject story = generate_story(5, 10);
    JsonProjectRepository store(root);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(store.save_project(named(story, "v0")).ok);
    ASSERT_TRUE(store.save_project(named(story, "v0")).ok);
    const auto save_micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started)
            .count() /
        2;
    std::mt19937 random(20261230);
    std::uniform_int_distribution<long> delay(0, std::max<long>(200, save_micros * 3 / 2));
    constexpr int RUNS = 220;
    int killed = 0;
    int finished = 0;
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
            if (write(ready[1], &go, 1) != 1) _exit(4);
            _exit(own.save_project(next).ok ? 0 : 3);
        }
        close(ready[1]);
        char go = 0;
        ASSERT_EQ(read(ready[0], &go, 1),
                  1);  // the kill lands inside the save, not in the start of the process
        close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (WIFSIGNALED(status)) ++killed;
        if (WIFEXITED(status)) {
            ASSERT_EQ(WEXITSTATUS(status), 0);
            ++finished;
        }
        const auto loaded = store.load_project(story.project_id);
        ASSERT_TRUE(loaded.ok) << "run " << run << ": " << loaded.message;
        ASSERT_FALSE(loaded.details.contains("recovery_required"));
        const std::string name = loaded.value_as<StoryProject>()->project_name;
        const std::string old_name = "v" + std::to_string(current);
        ASSERT_TRUE(name == old_name || name == next.project_name) << name;
        if (name == next.project_name) ++current;
    }
    std::cout << "one save: " << save_micros << " us; kills: " << RUNS << ", killed mid-save: " << killed
              << ", finished first: " << finished << ", versions advanced: " << current << "\n";
    EXPECT_GT(killed, RUNS / 10);
}

}  // namespace
}  // namespace zorvik

namespace zorvik {
namespace {

class NoRemovals final : public StoreFileSystem {
  public:
    bool remove(const std::filesystem::path&) override { return false; }
};

TEST(StoreCrashSafety, DeleteWhoseCleanupFailsStillLeavesTheList) {
    test::TempDir temp;
    JsonProjectRepository real(temp / "projects");
    test::Family family;
    ASSERT_TRUE(real.save_project(family.story).ok);
    JsonProjectRepository stuck(temp / "projects", std::make_shared<NoRemovals>());
    const auto deleted = stuck.delete_project(family.story.project_id, project_revision(family.story));
    ASSERT_TRUE(deleted.ok) << deleted.message;
    EXPECT_EQ(deleted.warnings, std::vector<std::string>{
                                    "История удалена из списка; очистка её служебной папки не завершена."});
    EXPECT_TRUE(real.list_projects().value_as<std::vector<ProjectListRow>>()->empty());
    int moved_aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(temp / "projects"))
        moved_aside +=
            entry.path().filename().string().rfind(".deleted-" + family.story.project_id + "-", 0) == 0;
    EXPECT_EQ(moved_aside, 1);
}

}  // namespace
}  // namespace zorvik
