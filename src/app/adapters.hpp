#pragma once

#include <QString>
#include <filesystem>
#include <memory>

#include "application/ports/notification_module_port.hpp"
#include "application/ports/project_repository.hpp"
#include "application/ports/video_encoder_port.hpp"

namespace zorvik {

// The one place where the app makes its infrastructure: the layers below the app see only the
// application's ports, handed to them or installed here at start-up.

// The story store over `stories_root`: one folder per story, JSON files with their backups.
std::shared_ptr<ProjectRepository> open_story_store(const std::filesystem::path& stories_root);

// The desktop encoder module: videos go to `movies_folder`/Zorvik (the user's Movies folder when
// empty), are opened with the desktop's viewer and shown in the file manager to share them.
std::shared_ptr<VideoEncoderPort> make_desktop_video_module(const QString& movies_folder = {});

// Installs the process's media and diagnostics modules: the desktop video encoder, the FFmpeg sound
// decoder, the frame-time report files of development builds and the family file reader.
void install_platform_modules();

// Keeps the volume levels in "audio.cfg" of the app's private data folder; call once at start-up.
void install_audio_preferences();

// Keeps the reminder settings through the platform's reminder module when one is given (Android),
// otherwise in "notifications.cfg" of the app's private data folder; the module is told about
// `stories_folder` (empty: "projects" in the private data folder). Call once at start-up, before
// NotificationPreferences::initialize().
void install_notification_preferences(const QString& stories_folder = {},
                                      std::shared_ptr<ZorvikNotifications> module = nullptr);

}  // namespace zorvik
