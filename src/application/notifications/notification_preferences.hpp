#pragma once

#include <filesystem>
#include <memory>

#include <cstdint>
#include <optional>
#include "application/ports/audio_settings_port.hpp"
#include "application/ports/notification_module_port.hpp"

#include "domain/support/json.hpp"
#include "domain/support/result.hpp"

namespace zorvik {

// Where the reminder settings live on this device: the platform's reminder module when there is
// one, otherwise a small settings file beside the stories.
struct NotificationPlatform {
    bool android = false;
    // The module registered by the platform; only an Android build ever has one.
    std::shared_ptr<ZorvikNotifications> module;
    // The settings file used where there is no module.
    std::shared_ptr<AudioSettingsPort> file;
    std::filesystem::path file_path;
    // Absolute path of the folder that holds one folder per story.
    std::filesystem::path stories_folder;
};

// Which reminders are on and at what local time.
struct ReminderSettings {
    bool birthdays = false;
    bool weddings = false;
    bool deaths = false;
    std::int64_t hour = 10;
    std::int64_t minute = 0;

    // A time of day: hour 0..23, minute 0..59.
    bool in_range() const { return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59; }
    // The settings of a dictionary that holds all five keys with valid values, otherwise nothing.
    static std::optional<ReminderSettings> from_json(const Json& data);
    // {"birthdays", "weddings", "deaths", "hour", "minute"}, whole numbers as integers.
    Json to_json() const;
    bool operator==(const ReminderSettings&) const = default;
};

// Reminder settings: which reminders are on ("birthdays", "weddings", "deaths") and at what local
// time ("hour", "minute"). Nothing is cached: every values() reads the module or the file anew.
// User-interface thread only.
class NotificationPreferences {
  public:
    static constexpr const char* SECTION = "notifications";
    static constexpr const char* FILE_NAME = "notifications.cfg";

    // Installs the platform (start-up, tests). A default platform has neither module nor file.
    static void use_platform(NotificationPlatform platform);

    // The module, when this is an Android build that has one; otherwise null.
    static ZorvikNotifications* plugin();
    // The settings file's path (empty when none is installed).
    static std::filesystem::path path();

    // Hands the story folder to the module; nothing without one.
    static void initialize();
    // The current settings, always valid: the defaults stand in for anything unreadable or invalid.
    static ReminderSettings values();
    static bool valid(const Json& data);
    // Codes: "invalid_parameter" (a time out of range), "cannot_create" (the module refused),
    // "unavailable" (Android without the module), "storage_error" (the file could not be written).
    static Status save(const ReminderSettings& settings);
    // Asks the module to rebuild its schedule; run after every change of the stories.
    static void sync();
    static bool permission_granted();
    static void request_permission();
};

}  // namespace zorvik
