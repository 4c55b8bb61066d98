#include "presentation/life/video_export_qt.hpp"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "application/video/soundtrack_video_sound.hpp"
#include "infrastructure/media/audio_decoder_ffmpeg.hpp"
#include "infrastructure/media/video_encoder_ffmpeg.hpp"
#include "presentation/device/data_folders.hpp"
#include "presentation/device/device.hpp"
#include "presentation/life/asset_path.hpp"
#include "presentation/life/life_renderer.hpp"

namespace zorvik {

namespace {

class LifeVideoFrame final : public VideoFrameSource {
  public:
    LifeVideoFrame(const LifeTrajectoryEngine& geometry, const Json& visual)
        : _viewport(frames::create_viewport(geometry, visual, false)) {}

    void draw(double seconds) override {
        _image = QImage();
        if (_viewport && _viewport->render(seconds)) _image = _viewport->image();
    }

    VideoPicture picture() override {
        if (_image.isNull()) return {};
        if (_image.format() != QImage::Format_RGBA8888)
            _image = _image.convertToFormat(QImage::Format_RGBA8888);
        const auto row = static_cast<qsizetype>(_image.width()) * 4;
        if (_image.bytesPerLine() != row) {
            // Rows with padding are packed tightly, as the module wants them.
            _packed.resize(static_cast<std::size_t>(row * _image.height()));
            for (int y = 0; y < _image.height(); ++y)
                std::memcpy(_packed.data() + y * row, _image.constScanLine(y), static_cast<std::size_t>(row));
            return {_image.width(), _image.height(), std::span<const std::uint8_t>(_packed)};
        }
        return {_image.width(), _image.height(),
                std::span<const std::uint8_t>(_image.constBits(),
                                              static_cast<std::size_t>(_image.sizeInBytes()))};
    }

  private:
    std::unique_ptr<LifeViewport> _viewport;
    QImage _image;
    std::vector<std::uint8_t> _packed;
};

}  // namespace

QtVideoExportHost::QtVideoExportHost() : _context(std::make_unique<QObject>()) {}
QtVideoExportHost::~QtVideoExportHost() = default;

void QtVideoExportHost::next_frame(std::function<void()> step) {
    QTimer::singleShot(0, _context.get(), std::move(step));
}

void QtVideoExportHost::after(double seconds, std::function<void()> step) {
    QTimer::singleShot(std::max(0, static_cast<int>(std::lround(seconds * 1000.0))), Qt::PreciseTimer,
                       _context.get(), std::move(step));
}

bool QtVideoExportHost::keep_screen_on() const {
    return Device::current().keep_screen_on();
}

void QtVideoExportHost::set_keep_screen_on(bool keep_on) {
    Device::current().set_keep_screen_on(keep_on);
}

std::pair<int, int> LifeVideoFrames::resolution(const Json& visual) {
    const QSize size = PortraitFrame::resolution(visual);
    return {size.width(), size.height()};
}

std::unique_ptr<VideoFrameSource> LifeVideoFrames::create(const LifeTrajectoryEngine& geometry,
                                                          const Json& visual) {
    return std::make_unique<LifeVideoFrame>(geometry, visual);
}

std::shared_ptr<VideoEncoderPort> make_desktop_video_module(const QString& movies_folder) {
    const QString folder = movies_folder.isEmpty() ? zorvik::movies_folder() : movies_folder;
    FfmpegVideoEncoderOptions options;
    options.movies_folder = std::filesystem::path(folder.toStdString());
    options.opener = [](const std::string& uri, bool share) {
        const QUrl url(QString::fromStdString(uri));
        if (!url.isLocalFile()) return false;
        if (!share) return QDesktopServices::openUrl(url);
        // Sharing from a desktop: show the file in its folder, from where it can go anywhere.
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(url.toLocalFile()).absolutePath()));
    };
    return std::make_shared<FfmpegVideoEncoder>(std::move(options));
}

double playback_seconds(const LifeTrajectoryEngine& geometry) {
    return geometry.timeline.total_seconds;
}

VideoExport::Parts desktop_video_parts() {
    SoundAssets assets{gl::asset_root_path(),
                       std::make_shared<FfmpegAudioDecoderPort>()};
    return VideoExport::Parts{VideoEncoderModule::find(), std::make_shared<QtVideoExportHost>(),
                              std::make_shared<LifeVideoFrames>(),
                              std::make_shared<SoundtrackVideoSound>(std::move(assets))};
}

}  // namespace zorvik
