/*
 * Tests the video encoder by producing real MP4 files in a temporary folder and probing them.
 * Synthetic pictures and tones go in through a polling loop that reads the encoder's JSON status
 * and answers it, while the fixture replaces the file opener and the date. The tests cover the
 * finished file, cancelling and failing, leftover temporary files, refused requests and opening
 * saved videos. The last group checks the static helpers for file names and file URIs without
 * encoding anything.
 */
#include "infrastructure/media/video_encoder_ffmpeg.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include <unistd.h>

#include "support/temp_dir.hpp"
#include "support/video_probe.hpp"

namespace zorvik {
namespace {

using test::TempDir;
using test::VideoProbe;

constexpr int W = 320;
constexpr int H = 180;

// A dark picture with a one-pixel white line that moves one step per frame and a solid block.
std::vector<std::uint8_t> picture(int index) {
    // Four bytes per pixel in rows without padding: 320 * 180 * 4 = 230400 bytes. The size test
    // below relies on the encoder expecting exactly this.
    std::vector<std::uint8_t> rgba(W * H * 4);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            std::uint8_t* p = &rgba[(y * W + x) * 4];
            // The line is at column 40 in frame 0 and at column 84 in frame 44, so it stays clear
            // of the block, which begins at column 200.
            const bool line = x == 40 + index;
            const bool block = x >= 200 && x < 260 && y >= 60 && y < 120;
            p[0] = line ? 255 : block ? 200 : 10;
            p[1] = line ? 255 : block ? 60 : 14;
            p[2] = line ? 255 : block ? 40 : 30;
            p[3] = 255;
        }
    return rgba;
}

// Makes one picture's share of stereo sound as interleaved floats, left sample first. Time is
// counted from the start of the video and not of the picture, so the waves run on without a jump
// from one call to the next.
std::vector<std::uint8_t> tone(int index) {
    std::vector<float> samples(VideoEncoderPort::SOUND_FRAMES_PER_PICTURE * 2);
    for (int i = 0; i < VideoEncoderPort::SOUND_FRAMES_PER_PICTURE; ++i) {
        const double t = (index * VideoEncoderPort::SOUND_FRAMES_PER_PICTURE + i) / 48000.0;
        samples[2 * i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 440 * t));
        // The right channel has its own pitch, so the two channels carry different data.
        samples[2 * i + 1] = static_cast<float>(0.3 * std::sin(2 * M_PI * 660 * t));
    }
    std::vector<std::uint8_t> bytes(VideoEncoderPort::SOUND_BYTES);
    // The length comes from SOUND_BYTES, so that constant must match two floats per sound frame; a
    // larger value would read past the end of samples.
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

Json status_of(VideoEncoderPort& encoder) {
    return Json::parse(encoder.videoStatus());
}

// Drives the encoder the way the export does: one frame whenever it asks, then finish; returns the
// final status. `stop_at` cancels once that many frames are in.
Json drive(VideoEncoderPort& encoder, int total, int stop_at = -1) {
    // The status can stay at "ready" with all frames in for several polls after finishing was
    // requested; this flag keeps the request from being repeated.
    bool finished = false;
    // Bounds the wait so that a stuck encoder fails the test instead of hanging it. Each waiting
    // poll sleeps 2 ms, so 200000 of them are at least 400 seconds; after that the result is a
    // null Json without a phase.
    for (int guard = 0; guard < 200000; ++guard) {
        const Json status = status_of(encoder);
        const std::string phase = status["phase"];
        if (phase == "done" || phase == "cancelled" || phase == "error") return status;
        if (phase == "ready") {
            const int frames = status["frames"];
            // Checked before the other cases so that cancelling wins over sending another frame.
            // The default of -1 matches no frame count, and setting it back to -1 makes the cancel
            // happen once.
            if (frames == stop_at) {
                encoder.cancelVideo();
                stop_at = -1;
            } else if (frames == total && !finished) {
                encoder.finishVideo();
                finished = true;
            } else if (frames < total) {
                // The encoder's own count selects the picture, its number and its sound, so the
                // three cannot drift apart. The next poll follows without a sleep, because the
                // encoder may already want another frame.
                encoder.submitFrame(picture(frames), frames, tone(frames));
                continue;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return Json();
}

std::vector<std::filesystem::path> files_in(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    // A folder that was not created counts as empty; directory_iterator would throw for it.
    if (!std::filesystem::exists(folder)) return files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
    return files;
}

// The order of the members matters. The encoder's initializer reads movies and its opener uses
// opened and opener_works, so those come first; members are destroyed in reverse, so the encoder
// also goes before them.
struct EncoderFixture : ::testing::Test {
    TempDir movies;
    std::vector<std::pair<std::string, bool>> opened;
    bool opener_works = true;
    // The fixed date in these options makes the file names predictable, and the opener only
    // records its calls and answers with opener_works.
    FfmpegVideoEncoder encoder{FfmpegVideoEncoderOptions{movies.path(),
                                                         [this](const std::string& uri, bool share) {
                                                             opened.emplace_back(uri, share);
                                                             return opener_works;
                                                         },
                                                         [] { return std::string("2026-12-30"); }}};
    std::filesystem::path folder() const { return movies.path() / "Zorvik"; }
};

TEST_F(EncoderFixture, EncodesAPlayableFaststartMp4UnderAReadableName) {
    // At 30 pictures a second 45 frames last 1.5 seconds, the duration checked below.
    constexpr int frames = 45;
    encoder.nameVideo("Семья: Ивановы/Петровы");
    ASSERT_EQ(encoder.beginVideo(W, H, frames), "");
    const Json status = drive(encoder, frames);
    ASSERT_EQ(status["phase"], "done") << status.dump();
    EXPECT_EQ(status["frames"], frames);
    EXPECT_EQ(status["total"], frames);

    // The colon and the slash of the title are gone and leave single spaces between the words.
    const auto file = folder() / "Семья Ивановы Петровы 2026-12-30.mp4";
    EXPECT_EQ(status["uri"], FfmpegVideoEncoder::file_uri(file));
    EXPECT_EQ(FfmpegVideoEncoder::path_of_uri(status["uri"]), file);
    // The temporary file is gone: the folder holds only the video.
    EXPECT_EQ(files_in(folder()), std::vector<std::filesystem::path>{file});

    const Json probe = VideoProbe::probe(file);
    const Json video = VideoProbe::stream(probe, "video");
    const Json audio = VideoProbe::stream(probe, "audio");
    ASSERT_TRUE(video.is_object()) << probe.dump();
    ASSERT_TRUE(audio.is_object()) << probe.dump();
    EXPECT_EQ(video["codec_name"], "h264");
    EXPECT_EQ(video["pix_fmt"], "yuv420p");
    EXPECT_EQ(video["width"], W);
    EXPECT_EQ(video["height"], H);
    EXPECT_EQ(video["r_frame_rate"], "30/1");
    EXPECT_EQ(video["nb_read_frames"], std::to_string(frames));
    EXPECT_EQ(audio["codec_name"], "aac");
    EXPECT_EQ(audio["sample_rate"], "48000");
    EXPECT_EQ(audio["channels"], 2);
    EXPECT_NEAR(std::stod(probe["format"]["duration"].get<std::string>()), 1.5, 0.03);
    // The container declares exactly the sound that was given; decoders may add the tail of the last
    // AAC packet.
    EXPECT_EQ(audio["duration_ts"], frames * 1600);
    // With this time base one unit is one sample, so the duration above reads 45 * 1600 = 72000
    // samples, or 1.5 seconds.
    EXPECT_EQ(audio["time_base"], "1/48000");
    EXPECT_GE(VideoProbe::audio_frames(file), frames * 1600);
    // An AAC packet holds 1024 samples. 72000 samples need 71 packets, which decode to 72704, so
    // the surplus stays below one packet.
    EXPECT_LT(VideoProbe::audio_frames(file), frames * 1600 + 1024);
    EXPECT_EQ(VideoProbe::decode_errors(file), "");

    const auto boxes = VideoProbe::top_level_boxes(file);
    // With moov in front a player can start before it has read the whole file.
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    ASSERT_NE(moov, boxes.end());
    ASSERT_NE(mdat, boxes.end());
    EXPECT_LT(moov, mdat) << "the index must come before the media data";

    // Picture fidelity, the one-pixel line included.
    for (int index : {0, 30, 44}) {
        const auto decoded = VideoProbe::frame_rgba(file, index);
        ASSERT_EQ(decoded.size(), std::size_t(W * H * 4));
        const auto expected = picture(index);
        EXPECT_LT(VideoProbe::mean_difference(decoded, expected), 2.0) << "frame " << index;
        const int y = 30;
        // The average above would hardly notice a lost line, which is one column of 320, so one of
        // its pixels is checked directly. Row 30 lies above the block; in frame 30 the pixel is at
        // column 70. Green is 255 on the line and 14 beside it, so 150 leaves room for lossy
        // compression.
        const std::uint8_t* on_line = &decoded[(y * W + 40 + index) * 4];
        EXPECT_GT(on_line[1], 150) << "the thin line stays bright in frame " << index;
    }

    // The same story on the same day gets the next free name; the first video is kept.
    encoder.nameVideo("Семья: Ивановы/Петровы");
    ASSERT_EQ(encoder.beginVideo(W, H, 3), "");
    const Json again = drive(encoder, 3);
    ASSERT_EQ(again["phase"], "done");
    EXPECT_EQ(FfmpegVideoEncoder::path_of_uri(again["uri"]),
              folder() / "Семья Ивановы Петровы 2026-12-30 (2).mp4");
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(files_in(folder()).size(), 2u);
}

TEST_F(EncoderFixture, CancelAndFailuresLeaveNoFileBehind) {
    ASSERT_EQ(encoder.beginVideo(W, H, 60), "");
    const Json cancelled = drive(encoder, 60, 20);
    EXPECT_EQ(cancelled["phase"], "cancelled");
    EXPECT_TRUE(files_in(folder()).empty());

    // A picture of the wrong size fails the video.
    ASSERT_EQ(encoder.beginVideo(W, H, 10), "");
    // drive() sends only well-formed pictures, so the test waits for "ready" itself before it
    // sends a bad one.
    for (int guard = 0; guard < 10000 && status_of(encoder)["phase"] != "ready"; ++guard)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // 100 bytes stand against the 230400 that a 320 by 180 picture needs; the sound is correct, so
    // the picture alone causes the failure.
    encoder.submitFrame(std::vector<std::uint8_t>(100), 0, tone(0));
    const Json failed = drive(encoder, 10);
    EXPECT_EQ(failed["phase"], "error");
    EXPECT_EQ(failed["error"], "Кадр видео не того размера.");
    EXPECT_TRUE(files_in(folder()).empty());

    // Finishing before the last frame is an error too, and the encoder works again afterwards.
    ASSERT_EQ(encoder.beginVideo(W, H, 10), "");
    drive(encoder, 10, 4);  // cancels at 4
    ASSERT_EQ(encoder.beginVideo(W, H, 10), "");
    for (int guard = 0; guard < 10000 && status_of(encoder)["phase"] != "ready"; ++guard)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // No frame has been submitted at this point, so 0 of the 10 announced frames are in.
    encoder.finishVideo();
    EXPECT_EQ(drive(encoder, 10)["error"], "Видео завершено раньше последнего кадра.");
    EXPECT_TRUE(files_in(folder()).empty());

    ASSERT_EQ(encoder.beginVideo(W, H, 4), "");
    EXPECT_EQ(drive(encoder, 4)["phase"], "done");
    // One file in total shows that the earlier attempts in this folder left nothing and did not
    // use up a name.
    EXPECT_EQ(files_in(folder()).size(), 1u);
}

TEST_F(EncoderFixture, RemovesTemporaryFilesOfProcessesThatAreGone) {
    std::filesystem::create_directories(folder());
    // No process has this number (above any pid limit); the second belongs to this process, the
    // third is the user's own file.
    const auto abandoned = folder() / ".zorvik-2147483000-1.mp4.part";
    // The number after ".zorvik-" is the process id of the file's owner, and it decides whether
    // the file is abandoned.
    const auto own = folder() / (".zorvik-" + std::to_string(::getpid()) + "-999.mp4.part");
    const auto users = folder() / "notes.mp4.part";
    for (const auto& file : {abandoned, own, users}) test::write_bytes(file, "x");
    // The cleanup is finished when beginVideo returns, so the checks can follow at once, before
    // any frame is sent.
    ASSERT_EQ(encoder.beginVideo(W, H, 2), "");
    EXPECT_FALSE(std::filesystem::exists(abandoned));
    EXPECT_TRUE(std::filesystem::exists(own));
    EXPECT_TRUE(std::filesystem::exists(users));
    EXPECT_EQ(drive(encoder, 2)["phase"], "done");
}

TEST_F(EncoderFixture, RefusesBadSizesAndASecondVideoWhileBusy) {
    // The cases are a zero width, an odd width, an odd height and no frames. In yuv420p two by two
    // pixels share their colour samples, so both sides have to be even.
    for (auto [w, h, n] : {std::tuple{0, 100, 10}, {321, 180, 10}, {320, 181, 10}, {320, 180, 0}})
        EXPECT_EQ(encoder.beginVideo(w, h, n), "Неверный размер видео.") << w << "x" << h << " " << n;
    ASSERT_EQ(encoder.beginVideo(W, H, 10), "");
    // The refused call must leave the running video alone; the cancel below still reaches it.
    EXPECT_EQ(encoder.beginVideo(W, H, 10), "Кодировщик уже создаёт видео.");
    encoder.cancelVideo();
    EXPECT_EQ(drive(encoder, 10)["phase"], "cancelled");
}

TEST_F(EncoderFixture, OpensOnlyItsOwnSavedVideosAndReportsFailures) {
    ASSERT_EQ(encoder.beginVideo(W, H, 2), "");
    const Json done = drive(encoder, 2);
    ASSERT_EQ(done["phase"], "done");
    const std::string uri = done["uri"];
    // No name was given in this test, so the file name falls back to "Zorvik" and the date.
    EXPECT_EQ(FfmpegVideoEncoder::path_of_uri(uri).filename(), "Zorvik 2026-12-30.mp4");

    encoder.openVideo(uri, false);
    encoder.openVideo(uri, true);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], std::pair(uri, false));
    EXPECT_EQ(opened[1], std::pair(uri, true));
    EXPECT_EQ(status_of(encoder)["error"], "");
    EXPECT_EQ(status_of(encoder)["phase"], "done");

    opener_works = false;
    encoder.openVideo(uri, true);
    EXPECT_EQ(status_of(encoder)["error"], "Не удалось показать видео в папке.");
    // The opener works again, so the errors below come from the encoder's own check of the
    // reference.
    opener_works = true;
    // One reference has a foreign scheme, one has no absolute path and one names a file that does
    // not exist.
    for (const std::string bad :
         {"https://example.org/a.mp4", "file://relative", "file:///no/such/file.mp4"}) {
        encoder.openVideo(bad, false);
        EXPECT_EQ(status_of(encoder)["error"], "Не удалось открыть видео.") << bad;
    }
    EXPECT_EQ(opened.size(), 3u);  // the failed share; the bad references never reach the opener
}

TEST(VideoFileNames, StoryNamesBecomeSafeFileNames) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Наша семья", "Наша семья"},
        {"../../etc/passwd", "etc passwd"},
        {"  ...-Hidden  ", "Hidden"},
        {"a\\b:c*d?e\"f<g>h|i", "a b c d e f g h i"},
        {"tab\tnew\nline", "tab new line"},
        {"", "Zorvik"},
        {"///", "Zorvik"},
        {"broken \xff utf", "broken utf"},
        {std::string(100, 'x'), std::string(80, 'x')},
        {"конец.", "конец"},
        // Long names are cut between words, and never inside brackets.
        {"История семьи Гарсиа Бланко из Сантьяго де Компостела (пять поколений)",
         "История семьи Гарсиа Бланко из Сантьяго де"},
        {"Семья Гарсиа Бланко (пять поколений и все их потомки до наших дней)", "Семья Гарсиа Бланко"},
        {"Семья (Ивановы) и все их родные, друзья и соседи по дому номер сорок два",
         "Семья (Ивановы) и все их родные, друзья и"},
    };
    // The stem is limited to 80 bytes, as the row of 100 letters shows. That row has no space to
    // cut at, so it is cut in the middle of the word.
    for (const auto& [title, stem] : cases)
        EXPECT_EQ(FfmpegVideoEncoder::safe_file_stem(title), stem) << title;
    // Cut at a character boundary: 41 two-byte letters are 82 bytes, 40 of them fit.
    std::string cyrillic;
    for (int i = 0; i < 41; ++i) cyrillic += "ж";
    EXPECT_EQ(FfmpegVideoEncoder::safe_file_stem(cyrillic).size(), 80u);
}

TEST(VideoFileNames, FileUrisRoundTrip) {
    // The path contains the characters that need escaping: Cyrillic letters, spaces, a percent
    // sign and a hash.
    const std::filesystem::path path = "/home/anna/Видео/Zorvik/Семья 100% #1 2026-12-30.mp4";
    const auto uri = FfmpegVideoEncoder::file_uri(path);
    // %D0%92 is the UTF-8 form of the first letter of the Cyrillic folder name; the slashes stay
    // as they are.
    EXPECT_EQ(uri.rfind("file:///home/anna/%D0%92", 0), 0u) << uri;
    EXPECT_EQ(uri.find(' '), std::string::npos);
    EXPECT_EQ(uri.find('#'), std::string::npos);
    // The literal percent sign must be escaped as well, or decoding would take it for the start of
    // an escape.
    EXPECT_EQ(FfmpegVideoEncoder::path_of_uri(uri), path);
}

}  // namespace
}  // namespace zorvik
