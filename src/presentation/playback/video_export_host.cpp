/*
 * Hands each step of the video export to Qt's event loop, with one shared QObject as context, so
 * destroying the host drops the steps still waiting, and bundles such a host with the encoder,
 * frames and sound.
 */
#include "presentation/playback/video_export_host.hpp"

#include <QTimer>
#include <algorithm>
#include <cmath>

#include "application/ports/audio_decoder_port.hpp"
#include "application/ports/video_encoder_port.hpp"
#include "application/video/soundtrack_video_sound.hpp"
#include "presentation/device/device.hpp"
#include "render/asset_path.hpp"
#include "render/export_frames.hpp"

namespace zorvik {

QtVideoExportHost::QtVideoExportHost() : _context(std::make_unique<QObject>()) {}
QtVideoExportHost::~QtVideoExportHost() = default;

void QtVideoExportHost::next_frame(std::function<void()> step) {
    QTimer::singleShot(0, _context.get(), std::move(step));
}

void QtVideoExportHost::after(double seconds, std::function<void()> step) {
    // The wait is rounded to whole milliseconds, so 0.0334 s becomes 33 ms, and a negative one is
    // raised to 0.
    QTimer::singleShot(std::max(0, static_cast<int>(std::lround(seconds * 1000.0))), Qt::PreciseTimer,
                       _context.get(), std::move(step));
}

void QtVideoExportHost::post(std::function<void()> step) {
    // The queued connection defers the step even when the caller is already on the context's
    // thread, so post returns before the step runs.
    QMetaObject::invokeMethod(_context.get(), std::move(step), Qt::QueuedConnection);
}

bool QtVideoExportHost::keep_screen_on() const {
    return Device::current().keep_screen_on();
}

void QtVideoExportHost::set_keep_screen_on(bool keep_on) {
    Device::current().set_keep_screen_on(keep_on);
}

VideoExport::Parts desktop_video_parts() {
    SoundAssets assets{gl::asset_root_path(), AudioDecoderModule::find()};
    return VideoExport::Parts{VideoEncoderModule::find(), std::make_shared<QtVideoExportHost>(),
                              std::make_shared<LifeVideoFrames>(),
                              std::make_shared<SoundtrackVideoSound>(std::move(assets))};
}

}  // namespace zorvik
