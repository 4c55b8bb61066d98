// Files made to break the store: deep nesting, links placed in and around the store, oversized files,
// doubled byte-order marks and extreme numbers.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <map>

#include "application/projects/json_text.hpp"
#include "domain/validation/project_validator.hpp"
#include "infrastructure/persistence/json_project_repository.hpp"
#include "infrastructure/persistence/project_codec.hpp"
#include "store_fixture.hpp"
#include "support/result_access.hpp"
#include "support/temp_dir.hpp"

namespace zorvik {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::write_bytes;

// Expected refusal text for data nested too deeply. The tests compare it whole, and save adds its
// own prefix in front of it, so a change of wording in the store must be matched here.
const std::string JSON_VALUES_MESSAGE =
    "В данных допустимы только значения JSON: без объектов, бесконечности и циклических ссылок.";
const std::string LINK_MESSAGE = "В хранилище историй найдена символическая ссылка. Файлы не изменены.";

// Runs `work` on a thread with a small stack, as threads off the main one have on phones.
void on_small_stack(std::size_t stack_bytes, const std::function<void()>& work) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // The size has to be set before pthread_create, since a running thread's stack can't be
    // resized.
    pthread_attr_setstacksize(&attributes, stack_bytes);
    pthread_t thread;
    // The thread entry point takes just a void*, so the callable is copied to the heap and its
    // address passed as the argument.
    auto* task = new std::function<void()>(work);
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* arg) -> void* {
                      // The new thread takes ownership here, so the copy is freed once the job
                      // returns. A fatal assertion inside the job leaves that job alone; the test
                      // that started it carries on after the join.
                      std::unique_ptr<std::function<void()>> job(static_cast<std::function<void()>*>(arg));
                      (*job)();
                      return nullptr;
                  },
                  task),
              0);
    // Callers pass lambdas that capture their locals by reference, so this must not return before
    // the thread has ended.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

// Maps each path under the folder to what is there, so comparing two snapshots shows files that
// were added, removed, changed or swapped for links. A regular file maps to its bytes, a link to
// "-> " plus its target, and other entries, such as folders, to "/".
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // The store's lock file holds no data; it appears with the first operation.
        if (entry.path().filename() == ".lock") continue;
        // symlink_status looks at the entry itself. Plain status would follow the link and record
        // a linked file as if it were a regular one.
        const auto status = fs::symlink_status(entry.path());
        files[fs::relative(entry.path(), folder).string()] =
            fs::is_symlink(status)        ? "-> " + fs::read_symlink(entry.path()).string()
            : fs::is_regular_file(status) ? read_bytes(entry.path())
                                          : "/";
    }
    return files;
}

// Gives each test its own store in "projects" and a sibling folder "elsewhere" that stands for the
// world outside it. Members initialise in declaration order: both paths are built from temp and
// the store from root, so temp must stay first and root ahead of store.
class HostileFileTest : public ::testing::Test {
  protected:
    test::TempDir temp;
    fs::path root = temp / "projects";
    fs::path elsewhere = temp / "elsewhere";
    JsonProjectRepository store{root};
    test::Family family;

    void SetUp() override {
        fs::create_directories(root);
        fs::create_directories(elsewhere);
    }
    const std::string& id() const { return family.story.project_id; }
    fs::path folder() const { return root / id(); }
    std::string text() const { return JsonText::file_layout(family.story.to_dict()); }
    // Copies through the dictionary form and keeps the project id, so saving the result aims at
    // the same folder as family.story.
    StoryProject renamed(const std::string& name) const {
        StoryProject copy = StoryProject::from_validated_dict(family.story.to_dict());
        copy.project_name = name;
        return copy;
    }
    // The story's text with one more parameter in its first pair event.
    std::string with_parameter(const std::string& value) const {
        // The value is pasted in as raw text, so a test can nest it to a depth that would be hard
        // to build as a tree. With "[[]]" the event gains "extra": [[]], just before
        // relationship_category. The anchor must occur in the text: otherwise find returns npos
        // and insert throws.
        std::string out = text();
        const std::string anchor = "\"relationship_category\": ";
        out.insert(out.find(anchor), "\"extra\": " + value + ",\n\t\t\t\t");
        return out;
    }
};

TEST_F(HostileFileTest, AMillionNestedArraysAreRefusedOnASmallStackEverywhereTheFileIsRead) {
    // Two million brackets make about 2 MB of text, well under the 16 MB limit, so the refusal
    // comes from the depth and not from the size.
    constexpr std::size_t LEVELS = 1000000;
    const std::string deep = with_parameter(std::string(LEVELS, '[') + std::string(LEVELS, ']'));
    write_bytes(elsewhere / "deep.json", deep);
    fs::create_directories(folder());
    write_bytes(folder() / JsonProjectRepository::MAIN_FILE, deep);
    const auto before = snapshot(root);

    // 512 KiB shared among a million levels is about half a byte each, so code that recursed once
    // per level would overflow the stack and crash the test.
    on_small_stack(512 * 1024, [&] {
        const auto imported = store.read_project_json(elsewhere / "deep.json");
        EXPECT_EQ(imported.code(), "invalid_data");
        EXPECT_EQ(imported.message(), JSON_VALUES_MESSAGE);
        const auto loaded = store.load_project(id());
        EXPECT_EQ(loaded.message(), JSON_VALUES_MESSAGE);
        // One unreadable story must not fail the whole listing: the call succeeds and the error is
        // carried in that story's row.
        const auto listed = store.list_projects();
        ASSERT_TRUE(listed.ok());
        const auto& rows = *ptr_of<std::vector<ProjectListRow>>(listed);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].error, JSON_VALUES_MESSAGE);
        // Saving a good story is also refused while the main file on disk can't be read, so the
        // unreadable file is not replaced.
        EXPECT_EQ(store.save_project(family.story).message(),
                  "Сохранение заблокировано: " + JSON_VALUES_MESSAGE);
        EXPECT_EQ(store.migrate_sky_seed(family.story).message(), JSON_VALUES_MESSAGE);
        // Just inside the bound a story still reads, and its parameter is carried through whole.
        // The parameters sit at depth 3 (root, events, event), so their values start at depth 4.
        const std::size_t allowed = ProjectValidator::MAX_DEPTH - 3;
        const auto fits =
            ProjectCodec::decode(with_parameter(std::string(allowed, '[') + std::string(allowed, ']')));
        ASSERT_TRUE(fits.ok) << fits.message;
        // The outermost array sits at depth 4, so `allowed` arrays end exactly at MAX_DEPTH. One
        // more pair puts the innermost at MAX_DEPTH + 1, which pins the bound from both sides.
        const auto one_more = ProjectCodec::decode(
            with_parameter(std::string(allowed + 1, '[') + std::string(allowed + 1, ']')));
        EXPECT_EQ(one_more.message, JSON_VALUES_MESSAGE);
    });
    EXPECT_EQ(snapshot(root), before);
}

TEST_F(HostileFileTest, AStoryFolderThatLinksElsewhereIsNeverWrittenThrough) {
    ASSERT_TRUE(store.save_project(family.story).ok());
    // The story's folder is swapped for a link to a copy of it outside the store.
    fs::rename(folder(), elsewhere / id());
    fs::create_directory_symlink(elsewhere / id(), folder());
    const auto outside = snapshot(elsewhere);

    // All four calls run, left to right, while the list is built, before the first result is
    // checked.
    for (const auto& result : {store.save_project(renamed("Другая")), store.migrate_sky_seed(family.story),
                               store.restore_project(id()), store.insert_project(family.story)}) {
        EXPECT_FALSE(result.ok());
    }
    EXPECT_EQ(store.save_project(renamed("Другая")).message(), LINK_MESSAGE);
    EXPECT_EQ(store.load_project(id()).message(), LINK_MESSAGE);
    EXPECT_EQ(snapshot(elsewhere), outside);
}

TEST_F(HostileFileTest, LinkedFilesInsideAStoryFolderAreNeverWrittenThrough) {
    ASSERT_TRUE(store.save_project(family.story).ok());
    const std::string victim_text = "чужой файл";
    for (const char* name : {JsonProjectRepository::BACKUP_FILE, JsonProjectRepository::PENDING_FILE,
                             JsonProjectRepository::MAIN_FILE}) {
        SCOPED_TRACE(name);
        const fs::path victim = elsewhere / (std::string(name) + ".victim");
        write_bytes(victim, victim_text);
        const fs::path link = folder() / name;
        // Testing the link's own status asks whether the name is taken, without following it. A
        // real file is set aside so the link can take its place; if there is none, nothing is
        // kept.
        if (fs::exists(fs::symlink_status(link))) fs::rename(link, elsewhere / "kept");
        fs::create_symlink(victim, link);

        EXPECT_EQ(store.save_project(renamed("Другая")).message(), LINK_MESSAGE);
        const StoryProject unseeded = family.story;
        EXPECT_FALSE(store.migrate_sky_seed(unseeded).ok());
        EXPECT_FALSE(store.restore_project(id()).ok());
        EXPECT_EQ(read_bytes(victim), victim_text);
        // The link must also survive: a save that renamed a new file over it would leave the
        // victim intact but still change the folder.
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));

        // remove deletes the link and not its target. Putting the kept file back gives the next
        // name an ordinary story folder to start from.
        fs::remove(link);
        if (fs::exists(elsewhere / "kept")) fs::rename(elsewhere / "kept", link);
    }
}

TEST_F(HostileFileTest, ExportThroughALinkIntoTheStoreIsRefused) {
    ASSERT_TRUE(store.save_project(family.story).ok());
    const auto inside = snapshot(root);
    const std::string refused =
        "Выбери папку вне внутреннего хранилища Zorvik. Исходные истории не изменены.";
    // Dangling links whose targets would be created in the store, and one to an existing file there.
    const fs::path targets[] = {folder() / JsonProjectRepository::PENDING_FILE,
                                root / ModelIdentity::uuid() / JsonProjectRepository::MAIN_FILE,
                                root / "new.json", folder() / JsonProjectRepository::MAIN_FILE};
    int n = 0;
    for (const auto& target : targets) {
        // n grows here, so the folder link made later in the same pass has the next number:
        // link0.json goes with dir1.
        const fs::path link = elsewhere / ("link" + std::to_string(n++) + ".json");
        fs::create_symlink(target, link);
        const auto exported = store.write_project_json(family.story, link);
        EXPECT_EQ(exported.message(), refused) << target;
        // A link in a parent folder of the target is resolved the same way.
        fs::create_directory_symlink(root, elsewhere / ("dir" + std::to_string(n)));
        EXPECT_EQ(store.write_project_json(family.story, elsewhere / ("dir" + std::to_string(n)) / "x.json")
                      .message(),
                  refused);
    }
    EXPECT_EQ(snapshot(root), inside);
    // A link that leads out of the store is followed: exports land where the user pointed.
    fs::create_symlink(elsewhere / "real.json", elsewhere / "outward.json");
    ASSERT_TRUE(store.write_project_json(family.story, elsewhere / "outward.json").ok());
    EXPECT_EQ(read_bytes(elsewhere / "real.json"), text());
}

TEST_F(HostileFileTest, OversizedFilesAreRefusedBeforeTheyAreRead) {
    const std::string too_large = "Файл истории слишком большой (больше 16 МБ). Файл не изменён.";
    // A sparse file: refusing it must not depend on reading it.
    const auto sparse = [](const fs::path& path) {
        write_bytes(path, "");
        // One byte over the limit is the smallest size that must be refused.
        fs::resize_file(path, JsonProjectRepository::MAX_FILE_BYTES + 1);
    };
    sparse(elsewhere / "huge.json");
    const auto imported = store.read_project_json(elsewhere / "huge.json");
    EXPECT_EQ(imported.code(), "file_too_large");
    EXPECT_EQ(imported.message(), too_large);

    fs::create_directories(folder());
    sparse(folder() / JsonProjectRepository::MAIN_FILE);
    write_bytes(folder() / JsonProjectRepository::BACKUP_FILE, text());
    const auto loaded = store.load_project(id());
    ASSERT_TRUE(loaded.ok()) << loaded.message();
    // The load succeeds from the backup and flags that the main file needs recovery. Saving stays
    // blocked in that state, so the oversized file is not overwritten.
    EXPECT_TRUE(loaded->recovery_required);
    EXPECT_EQ(store.save_project(family.story).message(), "Сохранение заблокировано: " + too_large);
}

TEST_F(HostileFileTest, AStoryTooLargeToReadBackIsNeverWritten) {
    const std::string message = "История слишком большая: её файл занял бы больше 16 МБ. Файл не изменён.";
    ASSERT_TRUE(store.save_project(family.story).ok());
    const auto before = snapshot(root);
    StoryProject huge = renamed("Большая история");
    // The note alone is as long as the limit, so the rest of the story is certain to push the file
    // over it.
    huge.events.front().parameters["note"] = std::string(JsonProjectRepository::MAX_FILE_BYTES, 'a');
    // A new id makes this a story the store doesn't hold yet, so any folder left behind by a
    // refused save or insert would show up in the snapshot.
    huge.project_id = "0d4f1c7a-2b3e-4c5d-8e6f-7a8b9c0d1e2f";

    const auto saved = store.save_project(StoryProject::from_validated_dict(huge.to_dict()));
    EXPECT_EQ(saved.code(), "file_too_large");
    EXPECT_EQ(saved.message(), message);
    const auto inserted = store.insert_project(huge);
    EXPECT_EQ(inserted.code(), "file_too_large");
    EXPECT_EQ(store.write_project_json(huge, elsewhere / "huge.json").message(), message);
    EXPECT_FALSE(fs::exists(elsewhere / "huge.json"));
    // The story already stored keeps its files, and nothing else appeared in the store.
    EXPECT_EQ(snapshot(root), before);
}

TEST_F(HostileFileTest, ByteOrderMarksAndExtremeNumbersOnImport) {
    const std::string bom = "\xEF\xBB\xBF";
    write_bytes(elsewhere / "one.json", bom + text());
    EXPECT_TRUE(store.read_project_json(elsewhere / "one.json").ok());
    write_bytes(elsewhere / "two.json", bom + bom + text());
    // One leading mark is accepted, but the second is left in front of the text, where JSON allows
    // no such character.
    EXPECT_EQ(store.read_project_json(elsewhere / "two.json").code(), "invalid_json");

    const auto with_glow = [&](const std::string& number) {
        std::string out = text();
        const std::string anchor = "\"scale_side\": ";
        out.insert(out.find(anchor), "\"glow_intensity\": " + number + ",\n\t\t");
        write_bytes(elsewhere / "glow.json", out);
        return store.read_project_json(elsewhere / "glow.json");
    };
    // These are too small for a double and must round to zero instead of being refused. In the
    // last one 1e-320 alone would still fit as a subnormal; the leading zeros push it below the
    // range.
    for (const char* tiny : {"1e-400", "-1e-400", "0.0000000000000000000000000000000000001e-320"}) {
        const auto read = with_glow(tiny);
        ASSERT_TRUE(read.ok()) << tiny << ": " << read.message();
        // -1e-400 may come back as negative zero, which still compares equal to 0.0.
        EXPECT_EQ(ptr_of<StoryProject>(read)->visual_settings["glow_intensity"].get<double>(), 0.0);
    }
    // The largest double is about 1.8e308, so 1e400 could only become infinity, and it is refused
    // as invalid JSON.
    EXPECT_EQ(with_glow("1e400").code(), "invalid_json");
    EXPECT_EQ(with_glow("-1e400").code(), "invalid_json");
}

}  // namespace
}  // namespace zorvik
