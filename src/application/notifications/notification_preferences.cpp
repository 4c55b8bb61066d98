/*
 * Picks between two stores for the reminder settings: the Android module when one is installed,
 * otherwise a section of a settings file. Both routes of reading end in from_json, which accepts a
 * complete valid set or nothing, so values() can fall back to the defaults. The installed platform
 * is the only shared state, and use_platform has to run before initialize, since without a module
 * that call does nothing. Saving writes to one store and does not reschedule; sync is a separate
 * call.
 */
#include "application/notifications/notification_preferences.hpp"

#include <cmath>
#include <string>
#include <utility>

namespace zorvik {

namespace {

constexpr const char* FLAGS[] = {"birthdays", "weddings", "deaths"};

NotificationPlatform& platform() {
    static NotificationPlatform instance;
    return instance;
}

// A missing key or a non-number gives false instead of an exception. A real without a fraction
// passes: 7.0 is accepted as an hour, 7.5 is not.
bool whole_in_range(const Json& data, const char* key, double low, double high) {
    const auto found = data.find(key);
    if (found == data.end() || !found->is_number()) return false;
    const double value = found->get<double>();
    return std::isfinite(value) && std::floor(value) == value && value >= low && value <= high;
}

// Expects a number that valid() has already accepted, so rounding changes nothing (7.0 gives 7)
// and the result fits the integer.
std::int64_t whole(const Json& value) {
    return static_cast<std::int64_t>(std::llround(value.get<double>()));
}

bool flag(const Json& data, const char* key) {
    return data.at(key).get<bool>();
}

// A settings-file value as it stands in a settings dictionary: true/false as booleans, numbers as
// numbers, anything else as text (which then fails the validity rule).
Json from_file_value(const SettingsValue& value) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) return *number;
    if (const auto* real = std::get_if<double>(&value)) return *real;
    const std::string& text = std::get<std::string>(value);
    if (text == "true") return true;
    if (text == "false") return false;
    return text;
}

// Lays the file's values over the defaults: a missing file or key keeps its default, an unknown
// key is dropped, and of duplicate keys the last one wins. Nothing is range-checked here; hour =
// 25 passes through and makes from_json refuse the whole set.
Json read_file() {
    Json result = ReminderSettings{}.to_json();
    AudioSettingsPort* file = platform().file.get();
    if (!file) return result;
    const auto document = file->load();
    if (!document) return result;
    for (const SettingsSection& section : *document) {
        if (section.name != NotificationPreferences::SECTION) continue;
        for (const auto& [key, value] : section.values) {
            if (result.contains(key)) result[key] = from_file_value(value);
        }
    }
    return result;
}

}  // namespace

std::optional<ReminderSettings> ReminderSettings::from_json(const Json& data) {
    // Has to come first: flag() and whole() throw on a missing key or a wrong type. One bad value
    // discards all five settings.
    if (!NotificationPreferences::valid(data)) return std::nullopt;
    ReminderSettings settings;
    settings.birthdays = flag(data, "birthdays");
    settings.weddings = flag(data, "weddings");
    settings.deaths = flag(data, "deaths");
    settings.hour = whole(data.at("hour"));
    settings.minute = whole(data.at("minute"));
    return settings;
}

Json ReminderSettings::to_json() const {
    return Json{{"birthdays", birthdays},
                {"weddings", weddings},
                {"deaths", deaths},
                {"hour", hour},
                {"minute", minute}};
}

void NotificationPreferences::use_platform(NotificationPlatform next) {
    platform() = std::move(next);
}

// A module is ignored unless the platform is also marked as Android. The pointer is not owning, so
// fetch it anew for each use and don't keep it across use_platform.
ZorvikNotifications* NotificationPreferences::plugin() {
    return platform().android ? platform().module.get() : nullptr;
}

std::filesystem::path NotificationPreferences::path() {
    return platform().file_path;
}

void NotificationPreferences::initialize() {
    if (ZorvikNotifications* module = plugin()) {
        module->configureNotifications(std::filesystem::absolute(platform().stories_folder).string());
    }
}

bool NotificationPreferences::valid(const Json& data) {
    if (!data.is_object()) return false;
    for (const char* key : FLAGS) {
        const auto found = data.find(key);
        if (found == data.end() || !found->is_boolean()) return false;
    }
    return whole_in_range(data, "hour", 0, 23) && whole_in_range(data, "minute", 0, 59);
}

ReminderSettings NotificationPreferences::values() {
    if (ZorvikNotifications* module = plugin()) {
        // Parsing with exceptions off turns malformed text into a discarded value, which is not an
        // object, so valid() refuses it and the defaults are returned.
        const Json parsed = Json::parse(module->getNotificationSettings(), nullptr, false);
        return ReminderSettings::from_json(parsed).value_or(ReminderSettings{});
    }
    return ReminderSettings::from_json(read_file()).value_or(ReminderSettings{});
}

Status NotificationPreferences::save(const ReminderSettings& settings) {
    // Checked before either store is touched, so a refused time leaves the stored settings as they
    // were.
    if (!settings.in_range()) {
        return Status::failure("invalid_parameter", "Часы: от 00 до 23, минуты: от 00 до 59.");
    }
    if (ZorvikNotifications* module = plugin()) {
        // Alphabetical keys, whole numbers without a decimal point, as the module reads them.
        const nlohmann::json text = {{"birthdays", settings.birthdays},
                                     {"deaths", settings.deaths},
                                     {"hour", settings.hour},
                                     {"minute", settings.minute},
                                     {"weddings", settings.weddings}};
        if (module->saveNotificationSettings(text.dump()).empty()) return {};
        return Status::failure("cannot_create", "Не удалось сохранить настройки уведомлений.");
    }
    // On Android the settings are not written to the file in place of a missing module; the save
    // fails instead.
    if (platform().android) {
        return Status::failure("unavailable", "Не удалось сохранить настройки уведомлений.");
    }
    AudioSettingsPort* file = platform().file.get();
    if (!file) return Status::failure("storage_error", "Не удалось сохранить настройки уведомлений.");
    SettingsSection section{SECTION, {}};
    const Json values = settings.to_json();
    for (const auto& item : values.items()) {
        const Json& value = item.value();
        if (value.is_boolean()) {
            // SettingsValue has no boolean alternative, so flags are written as text and
            // from_file_value turns them back when reading.
            section.values.emplace_back(item.key(), std::string(value.get<bool>() ? "true" : "false"));
        } else {
            section.values.emplace_back(item.key(), value.get<std::int64_t>());
        }
    }
    return file->save({section});
}

void NotificationPreferences::sync() {
    if (ZorvikNotifications* module = plugin()) module->rescheduleNotifications();
}

bool NotificationPreferences::permission_granted() {
    ZorvikNotifications* module = plugin();
    return module && module->notificationsAllowed();
}

void NotificationPreferences::request_permission() {
    if (ZorvikNotifications* module = plugin()) module->requestNotificationPermission();
}

}  // namespace zorvik
