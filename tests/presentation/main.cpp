#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>
#include <chrono>

#include "application/ports/audio_decoder_port.hpp"
#include "application/ports/frame_report_port.hpp"
#include "infrastructure/diagnostics/frame_time_report.hpp"
#include "infrastructure/media/audio_decoder_ffmpeg.hpp"
#include "presentation/playback/story_build.hpp"
#include "support/gl_test_support.hpp"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    zorvik::render_testing::take_gl_options(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    // Widgets and GL run on the offscreen platform unless a run asks for another: no window manager or
    // window activation to wait for. (The GL still comes from the X server that scripts/test starts.)
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Screens get their story's engines as soon as they are built, as for a small story on a
    // phone; the test of the background build itself sets its own wait.
    zorvik::StoryBuild::quick_wait() = std::chrono::minutes(2);
    // The modules the app installs at start-up.
    zorvik::AudioDecoderModule::install(std::make_shared<zorvik::FfmpegAudioDecoderPort>());
    zorvik::FrameReportModule::install(std::make_shared<zorvik::FrameTimeReportFiles>());
    return RUN_ALL_TESTS();
}
