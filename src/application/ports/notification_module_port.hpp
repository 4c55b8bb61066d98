#pragma once

#include <functional>
#include <string>

namespace zorvik {

// The platform reminder module. It schedules the system notifications itself, reads the stories
// from the folder it is given, and keeps the reminder settings. Every call returns at once and is
// made on the user-interface thread.
class ZorvikNotifications {
  public:
    virtual ~ZorvikNotifications() = default;

    // The absolute path of the story folder; called once, before any other call.
    virtual void configureNotifications(const std::string& stories_folder) = 0;
    // The stored settings as a JSON object text.
    virtual std::string getNotificationSettings() = 0;
    // Stores and applies the settings (compact JSON); empty on success, any other text on failure.
    virtual std::string saveNotificationSettings(const std::string& settings_json) = 0;
    // Rebuilds the schedule from the stories as they are on disk now.
    virtual void rescheduleNotifications() = 0;
    virtual bool notificationsAllowed() = 0;
    virtual void requestNotificationPermission() = 0;

    // `permission_changed`: raised when the permission may have changed. Listeners are removed by
    // the handle they were added with.
    virtual int add_permission_listener(std::function<void()> listener) = 0;
    virtual void remove_permission_listener(int handle) = 0;
};

}  // namespace zorvik
