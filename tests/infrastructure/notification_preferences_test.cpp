/*
 * Checks how reminder settings are read, validated and stored, in the two places they can live: a
 * small settings file, or a platform module that exchanges JSON text. The preferences are static,
 * so a test first chooses the platform with use_platform and resets it when done; otherwise the
 * choice would reach the next test. The fixture does this for the file tests, while the module
 * tests do it themselves. A recording module stands in for the real one and shows exactly what was
 * passed to it.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "application/notifications/notification_preferences.hpp"
#include "infrastructure/settings/settings_file.hpp"
#include "support/temp_dir.hpp"

namespace zorvik {
namespace {

using test::read_bytes;
using test::TempDir;
using test::write_bytes;

// A reminder module that records what it was asked and answers what the test set.
class RecordingModule final : public ZorvikNotifications {
  public:
    std::string folder;
    // Tests replace this text to play a module whose stored settings are complete, incomplete or
    // not JSON at all.
    std::string stored = "{}";
    std::string answer;  // of saveNotificationSettings
    // Keeps each saved text in order, so a test can check both the exact content and that a
    // refused save never got this far.
    std::vector<std::string> saved;
    int reschedules = 0;
    int permission_requests = 0;
    bool allowed = false;

    void configureNotifications(const std::string& stories_folder) override { folder = stories_folder; }
    std::string getNotificationSettings() override { return stored; }
    std::string saveNotificationSettings(const std::string& settings_json) override {
        saved.push_back(settings_json);
        return answer;
    }
    void rescheduleNotifications() override { ++reschedules; }
    bool notificationsAllowed() override { return allowed; }
    void requestNotificationPermission() override { ++permission_requests; }
    // The listener is dropped and never called; tests change the allowed flag directly instead.
    int add_permission_listener(std::function<void()>) override { return 1; }
    void remove_permission_listener(int) override {}
};

// The complete file for default settings: the section line, an empty line and five values, seven
// lines in all. Tests compare it byte for byte, so the order of the keys matters.
const std::string DEFAULT_FILE =
    "[notifications]\n\nbirthdays=false\nweddings=false\ndeaths=false\nhour=10\nminute=0\n";

// Runs the preferences without a module, on a file in a temporary folder. The file does not exist
// until a test saves or writes it.
struct ReminderFile : ::testing::Test {
    TempDir folder;
    std::filesystem::path file = folder / "notifications.cfg";
    void SetUp() override {
        NotificationPreferences::use_platform(
            {false, nullptr, std::make_shared<SettingsFile>(file), file, folder / "projects"});
    }
    void TearDown() override { NotificationPreferences::use_platform({}); }
};

TEST_F(ReminderFile, MissingFileGivesTheDefaultsAndSavingThemWritesTheSevenLines) {
    EXPECT_EQ(NotificationPreferences::values(), ReminderSettings{});
    EXPECT_EQ(NotificationPreferences::values().to_json().dump(),
              R"({"birthdays":false,"weddings":false,"deaths":false,"hour":10,"minute":0})");
    ASSERT_TRUE(NotificationPreferences::save(ReminderSettings{}).ok());
    EXPECT_EQ(read_bytes(file), DEFAULT_FILE);
    // A finished save must not leave its temporary file next to the real one.
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".pending"));
}

TEST_F(ReminderFile, SavesOnlyTheFiveKeysInTheirOrderAndReadsThemBack) {
    // The keys are out of order, one is unknown, and the minute is a real number. The unknown key
    // must disappear, and 30.0 passes because it is whole; it is written as 30.
    Json data = {{"minute", 30.0}, {"hour", 7},         {"extra", "x"},
                 {"deaths", true}, {"weddings", false}, {"birthdays", true}};
    const auto settings = ReminderSettings::from_json(data);
    ASSERT_TRUE(settings);
    ASSERT_TRUE(NotificationPreferences::save(*settings).ok());
    EXPECT_EQ(read_bytes(file),
              "[notifications]\n\nbirthdays=true\nweddings=false\ndeaths=true\nhour=7\nminute=30\n");
    const ReminderSettings back = NotificationPreferences::values();
    EXPECT_TRUE(back.birthdays);
    EXPECT_TRUE(back.deaths);
    EXPECT_EQ(back.hour, 7);
    EXPECT_EQ(back.minute, 30);
}

// Keys missing from the file take their defaults, but a single invalid value makes the whole file
// count for nothing, including the values that are valid.
TEST_F(ReminderFile, ReadingOverlaysTheDefaultsAndOneBadValueDiscardsAll) {
    struct Case {
        const char* text;
        ReminderSettings expected;
    };
    ReminderSettings only_birthdays;
    only_birthdays.birthdays = true;
    // The fields run birthdays, weddings, deaths, hour, minute, so this means weddings on at 8:05.
    const ReminderSettings reordered{false, true, false, 8, 5};
    // In the second case the hour 25 also cancels the valid birthdays=true. In the sixth,
    // birthdays belongs to another section and colour is unknown, so both are skipped without
    // harm. In the last there is no section line, so the value is not found.
    const std::vector<Case> cases = {
        {"[notifications]\nbirthdays=true\n", only_birthdays},
        {"[notifications]\nbirthdays=true\nhour=25\n", ReminderSettings{}},
        {"[notifications]\nbirthdays=yes\n", ReminderSettings{}},
        {"[notifications]\nhour=7.5\n", ReminderSettings{}},
        {"[notifications]\nminute=-1\n", ReminderSettings{}},
        {"[other]\nbirthdays=true\n[notifications]\nminute=5\nhour=8\nweddings=true\ncolour=red\n",
         reordered},
        {"birthdays=true\n", ReminderSettings{}},
    };
    for (const Case& c : cases) {
        write_bytes(file, c.text);
        EXPECT_EQ(NotificationPreferences::values(), c.expected) << c.text;
    }
}

TEST_F(ReminderFile, InvalidDataIsRefusedWithoutTouchingTheFile) {
    // Stores a known file first, so the comparison at the end can show that no refused change
    // reached it.
    ASSERT_TRUE(NotificationPreferences::save(ReminderSettings{}).ok());
    const std::vector<std::pair<const char*, Json>> changes = {
        {"hour", 12.5}, {"minute", 60}, {"hour", -1}, {"hour", "10"}, {"birthdays", 1}, {"hour", nullptr}};
    // Each round breaks one value in otherwise valid data. Nothing is converted: the text "10" is
    // not an hour and the number 1 is not a yes.
    for (const auto& [key, value] : changes) {
        Json data = ReminderSettings{}.to_json();
        data["birthdays"] = true;
        data[key] = value;
        EXPECT_FALSE(ReminderSettings::from_json(data)) << key << "=" << value.dump();
    }
    // JSON data must have all five keys, whereas the file may leave some out.
    Json missing = ReminderSettings{}.to_json();
    missing.erase("weddings");
    EXPECT_FALSE(ReminderSettings::from_json(missing));
    EXPECT_FALSE(ReminderSettings::from_json(Json::array()));
    // The four pairs lie just outside the limits of 0 to 23 and 0 to 59. Only the first names its
    // type, from which the type of the others is deduced.
    for (const auto& [hour, minute] : {std::pair{24, 0}, {-1, 0}, {12, 60}, {12, -1}}) {
        // A settings object can be filled directly, without the JSON check, so save has to test
        // the range itself.
        const ReminderSettings late{true, false, false, hour, minute};
        const Status result = NotificationPreferences::save(late);
        EXPECT_FALSE(result.ok()) << hour << ":" << minute;
        EXPECT_EQ(result.code(), "invalid_parameter");
    }
    EXPECT_EQ(read_bytes(file), DEFAULT_FILE);
}

TEST_F(ReminderFile, WithoutAModuleThePlatformCallsDoNothing) {
    EXPECT_EQ(NotificationPreferences::plugin(), nullptr);
    EXPECT_FALSE(NotificationPreferences::permission_granted());
    // With no module these three calls have nothing to act on and must simply return.
    NotificationPreferences::initialize();
    NotificationPreferences::sync();
    NotificationPreferences::request_permission();
    EXPECT_EQ(NotificationPreferences::path(), file);
}

TEST(ReminderModule, SettingsGoThroughTheModule) {
    auto module = std::make_shared<RecordingModule>();
    TempDir folder;
    // There is no settings file here, so values and saves can only go through the module.
    NotificationPreferences::use_platform({true, module, nullptr, {}, folder / "projects"});

    NotificationPreferences::initialize();
    EXPECT_EQ(module->folder, (folder / "projects").string());
    EXPECT_TRUE(std::filesystem::path(module->folder).is_absolute());

    module->stored = R"({"birthdays":true,"deaths":false,"hour":8.0,"minute":30,"weddings":true})";
    const ReminderSettings used = NotificationPreferences::values();
    EXPECT_EQ(used, (ReminderSettings{true, true, false, 8, 30}));  // a whole real hour counts
    // The weddings key is missing, so all values fall back to the defaults, even the
    // birthdays=true that is present. A settings file with a gap would have kept it.
    module->stored = R"({"birthdays":true,"deaths":false,"hour":8,"minute":30})";
    EXPECT_EQ(NotificationPreferences::values(), ReminderSettings{});
    module->stored = "not json";
    EXPECT_EQ(NotificationPreferences::values(), ReminderSettings{});

    ASSERT_TRUE(NotificationPreferences::save(ReminderSettings{}).ok());
    ASSERT_TRUE(NotificationPreferences::save(used).ok());
    // The module receives the keys in alphabetical order, unlike the order that to_json gives
    // elsewhere.
    EXPECT_EQ(module->saved,
              (std::vector<std::string>{
                  R"({"birthdays":false,"deaths":false,"hour":10,"minute":0,"weddings":false})",
                  R"({"birthdays":true,"deaths":false,"hour":8,"minute":30,"weddings":true})"}));
    ReminderSettings bad = used;
    bad.minute = 60;
    EXPECT_FALSE(NotificationPreferences::save(bad).ok());
    // Still two entries: the minute 60 was refused before the module was called.
    EXPECT_EQ(module->saved.size(), 2u);

    // Text in the module's reply is taken as the reason for a failure, and save turns it into an
    // error.
    module->answer = "disk full";
    const Status refused = NotificationPreferences::save(used);
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.code(), "cannot_create");

    NotificationPreferences::sync();
    NotificationPreferences::request_permission();
    EXPECT_EQ(module->reschedules, 1);
    EXPECT_EQ(module->permission_requests, 1);
    EXPECT_FALSE(NotificationPreferences::permission_granted());
    // The permission is asked of the module on each call and not remembered, so the change shows
    // at once.
    module->allowed = true;
    EXPECT_TRUE(NotificationPreferences::permission_granted());
    NotificationPreferences::use_platform({});
}

TEST(ReminderModule, AModuleCountsOnlyOnAndroidAndAndroidWithoutOneCannotSave) {
    auto module = std::make_shared<RecordingModule>();
    TempDir folder;
    const auto file = folder / "notifications.cfg";
    // A module is supplied but the platform flag is false, so it is ignored and the save goes to
    // the file.
    NotificationPreferences::use_platform({false, module, std::make_shared<SettingsFile>(file), file, {}});
    EXPECT_EQ(NotificationPreferences::plugin(), nullptr);
    EXPECT_TRUE(NotificationPreferences::save(ReminderSettings{}).ok());
    EXPECT_TRUE(module->saved.empty());

    // Removes the file just written, so that its absence after the next save proves the refusal
    // wrote nothing.
    std::filesystem::remove(file);
    // The flag is true but there is no module. Although a settings file is supplied, the save must
    // not fall back to it and reports "unavailable".
    NotificationPreferences::use_platform({true, nullptr, std::make_shared<SettingsFile>(file), file, {}});
    ReminderSettings on;
    on.birthdays = true;
    const Status result = NotificationPreferences::save(on);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.code(), "unavailable");
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(NotificationPreferences::values(), ReminderSettings{});
    NotificationPreferences::use_platform({});
}

}  // namespace
}  // namespace zorvik
