#pragma once

// Shared pieces of the settings tests: volume and reminder settings in a temporary folder, and a
// screenshot of a whole window.

#include <QApplication>
#include <QWidget>

#include <memory>

#include "application/audio/audio_preferences.hpp"
#include "application/notifications/notification_preferences.hpp"
#include "infrastructure/settings/settings_file.hpp"
#include "support/temp_dir.hpp"
#include "support/theme_artifacts.hpp"

namespace zorvik::settings_testing {

// The app's two settings files, in a folder of their own for one test.
struct SettingsFiles {
    test::TempDir folder;
    std::filesystem::path reminders = folder / "notifications.cfg";
    std::filesystem::path audio = folder / "audio.cfg";

    SettingsFiles() {
        install_audio_settings(folder.path());
        NotificationPreferences::use_platform(
            {false, nullptr, std::make_shared<SettingsFile>(reminders), reminders, folder / "projects"});
    }
    ~SettingsFiles() {
        AudioPreferences::use_store(nullptr);
        NotificationPreferences::use_platform({});
    }
};

// A settings store that refuses every write.
class RefusingStore final : public AudioSettingsPort {
  public:
    std::optional<SettingsDocument> load() override { return std::nullopt; }
    Status save(const SettingsDocument&) override {
        return Status::failure("storage_error", "Не удалось сохранить настройки.");
    }
};

inline void screenshot(QWidget& window, const QString& name) {
    // Widgets added to a shown layout appear on the next pass of the event loop.
    QApplication::processEvents();
    QApplication::processEvents();
    window.repaint();
    testing_artifacts::save_artifact(window.grab(), name);
}

}  // namespace zorvik::settings_testing
