/*
 * Exports generated stories to real MP4 files and checks them by probing and decoding the result.
 * A helper runs one export at a time in a local event loop and returns its final state as JSON.
 * The format tests compare two decoded frames with pictures drawn afresh by the renderer, and the
 * last test cancels an export and then repeats it in the same folder. Output goes to a temporary
 * folder, so the tests can count exactly what an export leaves behind.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <chrono>

#include "application/video/video_export.hpp"
#include "infrastructure/media/video_encoder_ffmpeg.hpp"
#include "presentation/playback/video_export_host.hpp"
#include "render/export_frames.hpp"
#include "render/life_renderer.hpp"
#include "support/temp_dir.hpp"
#include "support/theme_artifacts.hpp"
#include "support/video_probe.hpp"
#include "video_export_support.hpp"

namespace zorvik {
namespace {

using test::VideoProbe;

// Runs one export with the real renderer, soundtrack and FFmpeg module into `movies`.
Json export_story(testing::ExportStory& story, const std::filesystem::path& movies,
                  const std::function<void(VideoExport&, const Json&)>& on_progress = {}) {
    VideoExport::Parts parts = desktop_video_parts();
    FfmpegVideoEncoderOptions encoder;
    encoder.movies_folder = movies.string();
    parts.backend = std::make_shared<FfmpegVideoEncoder>(std::move(encoder));
    VideoExport job(parts);
    Json result;
    bool ended = false;
    // Waiting in the event loop leaves the cores to the drawing thread and the encoder.
    QEventLoop loop;
    // Both callbacks are in place before start(), so no state is missed. The job is passed along
    // so that a test can cancel from within a progress report.
    job.on_progress = [&](const Json& state) {
        if (on_progress) on_progress(job, state);
    };
    job.on_finished = [&](const Json& state) {
        result = state;
        ended = true;
        loop.quit();
    };
    const std::string refusal = job.start(*story.service, *story.geometry);
    // This object has no "phase", so callers that read the phase get an empty string, fail their
    // check and print the refusal.
    if (!refusal.empty()) return Json{{"refusal", refusal}};
    // The end may already have been reported during start(). quit() has no effect on a loop that
    // is not running yet, so entering it then would wait forever.
    if (!ended) loop.exec();
    return result;
}

double mean_brightness(const std::vector<std::uint8_t>& rgba) {
    // Averages the colour bytes and skips every fourth one, the alpha. A single pixel 30, 60, 90,
    // 255 gives 180 / 3 = 60. Empty input counts as full white, so a frame that failed to decode
    // cannot pass for a dark one.
    double sum = 0.0;
    for (std::size_t i = 0; i < rgba.size(); ++i)
        if (i % 4 != 3) sum += rgba[i];
    return rgba.empty() ? 255.0 : sum / (rgba.size() * 3.0 / 4.0);
}

struct Format {
    const char* format;
    int width;
    int height;
};

class VideoExportFormats : public ::testing::TestWithParam<Format> {};

// One test per format, so they can run side by side.
TEST_P(VideoExportFormats, ExportsAThirtySecondStory) {
    const auto [format, width, height] = GetParam();
    {
        testing::ExportStory story(30, format);
        ASSERT_TRUE(story.geometry);
        test::TempDir movies;
        const Json state = export_story(story, movies.path());
        ASSERT_EQ(state.value("phase", ""), "done") << state.dump();
        const auto file = FfmpegVideoEncoder::path_of_uri(state["uri"]);
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        EXPECT_EQ(file.parent_path(), movies.path() / "Zorvik");

        const Json probe = VideoProbe::probe(file);
        const Json video = VideoProbe::stream(probe, "video");
        const Json audio = VideoProbe::stream(probe, "audio");
        ASSERT_TRUE(video.is_object() && audio.is_object()) << probe.dump();
        EXPECT_EQ(video["codec_name"], "h264");
        EXPECT_EQ(video["pix_fmt"], "yuv420p");
        EXPECT_EQ(video["width"], width);
        EXPECT_EQ(video["height"], height);
        // 30 s at 30 frames a second; the probe gives this count as text, not as a number.
        EXPECT_EQ(video["nb_read_frames"], "900");
        EXPECT_EQ(audio["codec_name"], "aac");
        EXPECT_EQ(audio["sample_rate"], "48000");
        EXPECT_EQ(audio["channels"], 2);
        // Counted in samples, 1,440,000 of them, so the sound must match the length of the story
        // exactly.
        EXPECT_EQ(audio["duration_ts"], 30 * 48000);
        EXPECT_EQ(VideoProbe::decode_errors(file), "");

        // Second 1 of the video is the renderer's picture of second 1, without the timer.
        auto viewport =
            frames::create_viewport(*story.geometry, story.service->active_project()->visual_settings, false);
        ASSERT_TRUE(viewport->render(1.0));
        const QImage still = viewport->image().convertToFormat(QImage::Format_RGBA8888);
        // Four bytes a pixel leave no padding at the ends of rows, so the image can be copied as
        // one block and compared byte by byte with the decoded frame.
        const std::vector<std::uint8_t> expected(still.constBits(), still.constBits() + still.sizeInBytes());
        // Index 30 is the frame at 30 / 30 = 1.0 s. H.264 is lossy, so the comparison allows a
        // small mean difference.
        const auto decoded = VideoProbe::frame_rgba(file, 30);
        EXPECT_LT(VideoProbe::mean_difference(decoded, expected), 3.0);

        const auto last = VideoProbe::frame_rgba(file, 899);
        // Must hold before the buffer is wrapped in a QImage below, which would otherwise read
        // past its end.
        ASSERT_EQ(last.size(), std::size_t(width) * height * 4);
        ASSERT_TRUE(viewport->render(899 / 30.0));
        const QImage end = viewport->image().convertToFormat(QImage::Format_RGBA8888);
        const std::vector<std::uint8_t> end_expected(end.constBits(), end.constBits() + end.sizeInBytes());
        EXPECT_LT(VideoProbe::mean_difference(last, end_expected), 3.0);
        EXPECT_LT(mean_brightness(last), 20.0) << "the finale has nearly faded to black";
        EXPECT_LT(mean_brightness(last), mean_brightness(decoded) / 2)
            << "the finale has nearly faded to black";

        const QString name = QStringLiteral("video_export_%1x%2_").arg(width).arg(height);
        // A QImage built on foreign memory does not own it; copy() gives the saved picture its own
        // pixels.
        testing_artifacts::save_artifact(
            QImage(decoded.data(), width, height, width * 4, QImage::Format_RGBA8888).copy(),
            name + "second_1.png");
        testing_artifacts::save_artifact(
            QImage(last.data(), width, height, width * 4, QImage::Format_RGBA8888).copy(), name + "last.png");
    }
}

INSTANTIATE_TEST_SUITE_P(VideoExportEndToEnd, VideoExportFormats,
                         ::testing::Values(Format{"9:16", 1080, 1920}, Format{"16:9", 1920, 1080},
                                           Format{"1:1", 1080, 1080}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // size is used instead of a format such as "9:16".
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

TEST(VideoExportEndToEnd, CancelLeavesNoFileAndTheNextExportSucceeds) {
    // Six seconds are 180 frames. The finale is cut to 2 s, since the default of 8 would be longer
    // than the story.
    testing::ExportStory story(6, "1:1", 2);
    ASSERT_TRUE(story.geometry);
    test::TempDir movies;
    const Json cancelled = export_story(story, movies.path(), [](VideoExport& job, const Json& state) {
        // Waits until some frames are in, so that there is work to discard. Later reports may call
        // cancel() again.
        if (state.value("frames", 0) >= 20) job.cancel();
    });
    EXPECT_EQ(cancelled.value("phase", ""), "cancelled") << cancelled.dump();
    const auto folder = movies.path() / "Zorvik";
    EXPECT_TRUE(!std::filesystem::exists(folder) || std::filesystem::is_empty(folder));
    EXPECT_FALSE(VideoExport::running());

    const Json done = export_story(story, movies.path());
    EXPECT_EQ(done.value("phase", ""), "done") << done.dump();
    // Exactly one entry: the finished video, with no leftovers from either run.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

}  // namespace
}  // namespace zorvik
