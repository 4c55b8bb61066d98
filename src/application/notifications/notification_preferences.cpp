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

bool whole_in_range(const Json& data, const char* key, double low, double high) {
    const auto found = data.find(key);
    if (found == data.end() || !found->is_number()) return false;
    const double value = found->get<double>();
    return std::isfinite(value) && std::floor(value) == value && value >= low && value <= high;
}

std::int64_t whole(const Json& value) {
    return static_cast<std::int64_t>(std::llround(value.get<double>()));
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

Json read_file() {
    Json result = NotificationPreferences::DEFAULTS;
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

void NotificationPreferences::use_platform(NotificationPlatform next) {
    platform() = std::move(next);
}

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

Json NotificationPreferences::values() {
    if (ZorvikNotifications* module = plugin()) {
        Json parsed = Json::parse(module->getNotificationSettings(), nullptr, false);
        return valid(parsed) ? parsed : DEFAULTS;
    }
    Json stored = read_file();
    return valid(stored) ? stored : DEFAULTS;
}

OperationResult NotificationPreferences::save(const Json& data) {
    if (!valid(data)) {
        return OperationResult::failure("invalid_parameter", "Часы: от 00 до 23, минуты: от 00 до 59.");
    }
    if (ZorvikNotifications* module = plugin()) {
        // Alphabetical keys, whole numbers without a decimal point, as the module reads them.
        const nlohmann::json text = {{"birthdays", data.at("birthdays").get<bool>()},
                                     {"deaths", data.at("deaths").get<bool>()},
                                     {"hour", whole(data.at("hour"))},
                                     {"minute", whole(data.at("minute"))},
                                     {"weddings", data.at("weddings").get<bool>()}};
        if (module->saveNotificationSettings(text.dump()).empty()) return OperationResult::success();
        return OperationResult::failure("cannot_create", "Не удалось сохранить настройки уведомлений.");
    }
    if (platform().android) {
        return OperationResult::failure("unavailable", "Не удалось сохранить настройки уведомлений.");
    }
    AudioSettingsPort* file = platform().file.get();
    if (!file)
        return OperationResult::failure("storage_error", "Не удалось сохранить настройки уведомлений.");
    SettingsSection section{SECTION, {}};
    for (const auto& item : DEFAULTS.items()) {
        const std::string& key = item.key();
        const Json& value = data.at(key);
        if (value.is_boolean()) {
            section.values.emplace_back(key, std::string(value.get<bool>() ? "true" : "false"));
        } else {
            section.values.emplace_back(key, whole(value));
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
