#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "application/ports/video_encoder_port.hpp"

namespace zorvik {

struct FfmpegVideoEncoderOptions {
    // Videos are saved in `movies_folder` / "Zorvik".
    std::filesystem::path movies_folder;
    // Opens a file URL in the desktop's viewer (share false) or shows it in the file manager (share
    // true); false when that failed. Without one, opening always fails.
    std::function<bool(const std::string& uri, bool share)> opener;
    // Today's local date as YYYY-MM-DD, for file names; the system clock when empty.
    std::function<std::string()> today;
    // Frames waiting for the encoder at most; a full queue reports "encoding".
    int queue_frames = 3;
    // x264 constant quality: low enough that thin lines and small text stay sharp.
    int crf = 18;
    std::string preset = "veryfast";
};

// The desktop video encoder module: H.264 (yuv420p) and AAC 48 kHz stereo in an MP4 with its index
// at the front, encoded on a thread of its own. It takes RGBA pictures (converted here) or YUV 4:2:0
// planes as they are. The file grows under a hidden temporary name in the
// target folder and gets its readable name only once it is complete, so a cancelled or failed
// export leaves nothing behind.
class FfmpegVideoEncoder final : public VideoEncoderPort {
  public:
    static constexpr const char* FOLDER = "Zorvik";

    explicit FfmpegVideoEncoder(FfmpegVideoEncoderOptions options);
    ~FfmpegVideoEncoder() override;
    FfmpegVideoEncoder(const FfmpegVideoEncoder&) = delete;
    FfmpegVideoEncoder& operator=(const FfmpegVideoEncoder&) = delete;

    std::string beginVideo(int width, int height, int frame_count) override;
    std::string videoStatus() override;
    void submitFrame(std::span<const std::uint8_t> picture, int index,
                     std::span<const std::uint8_t> sound) override;
    bool acceptsPlanes() const override { return true; }
    void submitPlanes(std::span<const std::uint8_t> planes, int index,
                      std::span<const std::uint8_t> sound) override;
    void finishVideo() override;
    void cancelVideo() override;
    void openVideo(const std::string& uri, bool share) override;
    void nameVideo(const std::string& title) override;

    std::filesystem::path folder() const { return _options.movies_folder / FOLDER; }

    // Where the encoding thread spent the last video's time, in seconds: waiting for pictures,
    // bringing them to the encoder's planes, encoding picture and sound, and completing the file.
    struct StageSeconds {
        double waiting = 0.0;
        double converting = 0.0;
        double encoding = 0.0;
        double finishing = 0.0;
    };
    StageSeconds stage_seconds() const;

    // A story name made into a file name stem that every common file system accepts: no path
    // separators, reserved or control characters, no leading dots or dashes, at most 80 bytes of
    // whole UTF-8 characters; "Zorvik" when nothing is left.
    static std::string safe_file_stem(const std::string& title);
    // "file://" URL of an absolute path, percent-encoded.
    static std::string file_uri(const std::filesystem::path& path);
    // The path of a file URL made by file_uri; empty when it is not one.
    static std::filesystem::path path_of_uri(const std::string& uri);

  private:
    struct Item {
        std::vector<std::uint8_t> picture;
        bool planes = false;  // YUV 4:2:0 as submitPlanes takes it, else RGBA
        std::vector<float> sound;
    };
    class Session;

    void _run(std::unique_ptr<Session> session);
    void _submit(std::span<const std::uint8_t> picture, bool planes, int index,
                 std::span<const std::uint8_t> sound);
    void _abort_locked(const std::string& message);
    void _join();
    void _remove_abandoned() const;
    std::string _final_name_locked() const;

    FfmpegVideoEncoderOptions _options;
    std::thread _worker;

    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::string _phase;  // empty: no video begun
    int _frames = 0;
    int _total = 0;
    int _width = 0;
    int _height = 0;
    std::string _error;
    std::string _uri;
    std::string _title;
    std::filesystem::path _temporary;
    bool _finish = false;
    bool _cancel = false;
    std::string _abort_message;
    std::deque<Item> _queue;
    std::vector<Item> _spare;
    StageSeconds _stages;
};

}  // namespace zorvik
