/*
 * Builds the concrete adapters for storage, video, audio, frame reports, family files and
 * settings, and hands them to the application's ports. The install functions register process-wide
 * implementations, so they belong before the code that uses those ports. Audio and notification
 * preferences share one private data folder.
 */
#include "app/adapters.hpp"

#include <QDesktopServices>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include "application/notifications/notification_preferences.hpp"
#include "application/ports/audio_decoder_port.hpp"
#include "application/ports/frame_report_port.hpp"
#include "infrastructure/diagnostics/frame_time_report.hpp"
#include "infrastructure/genealogy/family_file_reader.hpp"
#include "infrastructure/media/audio_decoder_ffmpeg.hpp"
#include "infrastructure/media/video_encoder_ffmpeg.hpp"
#include "infrastructure/persistence/json_project_repository.hpp"
#include "infrastructure/settings/settings_file.hpp"
#include "presentation/device/data_folders.hpp"
#include "presentation/device/device.hpp"

namespace zorvik {

namespace {

// Qt derives this path from the organization and application names, so both must be set before the
// first call or the settings land in a different folder.
std::filesystem::path private_data_folder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
}

}  // namespace

std::shared_ptr<ProjectRepository> open_story_store(const std::filesystem::path& stories_root) {
    return std::make_shared<JsonProjectRepository>(stories_root);
}

std::shared_ptr<VideoEncoderPort> make_desktop_video_module(const QString& movies_folder) {
    // The parameter hides the function of the same name, hence the zorvik:: qualifier. An empty
    // argument selects the default folder.
    const QString folder = movies_folder.isEmpty() ? zorvik::movies_folder() : movies_folder;
    FfmpegVideoEncoderOptions options;
    options.movies_folder = std::filesystem::path(folder.toStdString());
    options.opener = [](const std::string& uri, bool share) {
        const QUrl url(QString::fromStdString(uri));
        // Only file: URLs pass. A bare path such as /tmp/a.mp4 has no scheme, so it is refused
        // with false.
        if (!url.isLocalFile()) return false;
        if (!share) return QDesktopServices::openUrl(url);
        // Sharing from a desktop: show the file in its folder, from where it can go anywhere.
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(url.toLocalFile()).absolutePath()));
    };
    return std::make_shared<FfmpegVideoEncoder>(std::move(options));
}

void install_platform_modules() {
    VideoEncoderModule::install(make_desktop_video_module());
    AudioDecoderModule::install(std::make_shared<FfmpegAudioDecoderPort>());
    FrameReportModule::install(std::make_shared<FrameTimeReportFiles>());
    FamilyFileReader::install(make_family_file_reader());
}

void install_audio_preferences() {
    install_audio_settings(private_data_folder());
}

void install_notification_preferences(const QString& stories_folder,
                                      std::shared_ptr<ZorvikNotifications> module) {
    const std::filesystem::path folder = private_data_folder();
    NotificationPlatform platform;
    platform.android = Device::current().is_android();
    platform.module = std::move(module);
    platform.file_path = folder / NotificationPreferences::FILE_NAME;
    // Reads the file_path set on the line before, so the two assignments must keep this order.
    platform.file = std::make_shared<SettingsFile>(platform.file_path);
    // Without a given folder, stories are looked for in "projects" inside the private data folder.
    // A given one goes through UTF-16, which std::filesystem converts to the native encoding
    // itself.
    platform.stories_folder = stories_folder.isEmpty()
                                  ? folder / "projects"
                                  : std::filesystem::path(stories_folder.toStdU16String());
    NotificationPreferences::use_platform(std::move(platform));
}

}  // namespace zorvik
