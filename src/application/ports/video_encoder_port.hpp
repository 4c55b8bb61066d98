#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace zorvik {

// The phases a video encoder module reports in its status.
namespace VideoPhase {
inline constexpr const char* STARTING = "starting";
inline constexpr const char* READY = "ready";
inline constexpr const char* ENCODING = "encoding";
inline constexpr const char* FINALIZING = "finalizing";
inline constexpr const char* SAVING = "saving";
inline constexpr const char* DONE = "done";
inline constexpr const char* CANCELLED = "cancelled";
inline constexpr const char* ERROR = "error";
}  // namespace VideoPhase

// The platform's video encoder module. It encodes 30 frames per second of RGBA pictures with
// 48 kHz stereo float sound into an MP4 and saves it to the movie library; its status is a JSON
// object with "phase", "frames" (frames accepted = index of the next one wanted), "total", "error"
// and, once done, "uri". Every call returns promptly; the work runs on the module's own threads.
class VideoEncoderPort {
  public:
    static constexpr int FPS = 30;
    static constexpr int SAMPLE_RATE = 48000;
    static constexpr int SOUND_FRAMES_PER_PICTURE = SAMPLE_RATE / FPS;
    static constexpr std::size_t SOUND_BYTES = SOUND_FRAMES_PER_PICTURE * 2 * sizeof(float);

    virtual ~VideoEncoderPort() = default;

    // Prepares an encoding of `frame_count` frames; "" on success, otherwise a message for the user.
    virtual std::string beginVideo(int width, int height, int frame_count) = 0;
    // The status record as JSON text.
    virtual std::string videoStatus() = 0;
    // Picture: width * height * 4 bytes RGBA, top row first. Sound: 1,600 frames of two
    // little-endian floats. Afterwards the status counts the frame or no longer reports "ready".
    virtual void submitFrame(std::span<const std::uint8_t> picture, int index,
                             std::span<const std::uint8_t> sound) = 0;
    // Whether the module also takes pictures as YUV 4:2:0 planes (`submitPlanes`), which saves it
    // the colour conversion and carries 1.5 bytes a pixel instead of 4.
    virtual bool acceptsPlanes() const { return false; }
    // Like `submitFrame`, with the picture as 8-bit limited-range BT.709 YUV 4:2:0, top row first:
    // the luma plane (width x height bytes), then height / 2 rows of width bytes, each holding one
    // chroma row's blue difference (width / 2 bytes) followed by its red difference.
    virtual void submitPlanes(std::span<const std::uint8_t> planes, int index,
                              std::span<const std::uint8_t> sound) {
        (void)planes;
        (void)index;
        (void)sound;
    }
    // After the last frame: completes and saves the file.
    virtual void finishVideo() = 0;
    virtual void cancelVideo() = 0;
    // Shows the saved video (share false) or offers it to other apps (share true).
    virtual void openVideo(const std::string& uri, bool share) = 0;

    // A readable name for the next video (the story's name); modules that name files themselves
    // may ignore it.
    virtual void nameVideo(const std::string& title) { (void)title; }
};

// The module of this process, looked up by the export; none means the build cannot export.
class VideoEncoderModule {
  public:
    static std::shared_ptr<VideoEncoderPort> find();
    static void install(std::shared_ptr<VideoEncoderPort> module);
};

}  // namespace zorvik
