#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "application/ports/video_encoder_port.hpp"
#include "domain/support/json.hpp"

namespace zorvik {

class LifeTrajectoryEngine;
class ProjectService;
class TimelineEngine;
struct StoryProject;

// A picture read back from the export's frame, top row first, no row gaps: 8-bit RGBA, or 8-bit
// YUV 4:2:0 planes as the encoder port describes them (VideoEncoderPort::submitPlanes).
struct VideoPicture {
    int width = 0;
    int height = 0;
    std::span<const std::uint8_t> bytes;
    bool planes = false;
    // Still being drawn: ask again once the source has called the wake of `wake_when_ready`.
    bool pending = false;
};

// The export's off-screen frame with its renderer (no playback timer). Frames are asked for in
// order; a source with a drawing thread of its own draws up to `depth()` of them ahead, while the
// earlier ones are read back and encoded.
class VideoFrameSource {
  public:
    virtual ~VideoFrameSource() = default;
    // Asks for the picture of a second (shown and drawn once).
    virtual void draw(double seconds) = 0;
    // The oldest asked-for picture not yet released; empty when it failed. Valid until released.
    virtual VideoPicture picture() = 0;
    // Done with the oldest picture.
    virtual void release() {}
    // Pictures that may be asked for beyond the oldest one not yet released, plus one.
    virtual int depth() const { return 1; }
    // Calls `wake`, from any thread, once the oldest picture is no longer pending (at once when it
    // is not).
    virtual void wake_when_ready(std::function<void()> wake) { wake(); }
};

// Makes the frames of a story's output format.
class VideoFrameFactory {
  public:
    virtual ~VideoFrameFactory() = default;
    // The output resolution of the visual settings.
    virtual std::pair<int, int> resolution(const Json& visual) = 0;
    // `planes`: the pictures are wanted as YUV 4:2:0 planes, when the source can make them (it
    // says so in each picture).
    virtual std::unique_ptr<VideoFrameSource> create(const LifeTrajectoryEngine& geometry, const Json& visual,
                                                     bool planes) = 0;
};

// The soundtrack of the export, rendered block after block in order. A source may still be preparing
// off the user-interface thread when it is built: the export then draws its first pictures and waits
// for it before the first block; an error of that preparation comes from the first render.
class VideoSoundSource {
  public:
    virtual ~VideoSoundSource() = default;
    // Whether the first render can run without waiting.
    virtual bool ready() const { return true; }
    // `count` stereo frames from frame `first`, interleaved left, right; "" or the error message.
    virtual std::string render(std::int64_t first, std::int64_t count, std::vector<float>& interleaved) = 0;
};

class VideoSoundFactory {
  public:
    virtual ~VideoSoundFactory() = default;
    struct Built {
        std::string error;
        std::unique_ptr<VideoSoundSource> source;
    };
    // The soundtrack of the story at the stored volume levels; an error when it cannot be built.
    virtual Built build(const StoryProject& project, const TimelineEngine& timeline) = 0;
};

// What the export needs from the running app: its turns between display frames and the screen.
class VideoExportHost {
  public:
    virtual ~VideoExportHost() = default;
    // Runs `step` once the app has drawn its next frame and handled its pending events.
    virtual void next_frame(std::function<void()> step) = 0;
    // Runs `step` after `seconds`.
    virtual void after(double seconds, std::function<void()> step) = 0;
    // Runs `step` on the user-interface thread soon; may be called from any thread.
    virtual void post(std::function<void()> step) { next_frame(std::move(step)); }
    virtual bool keep_screen_on() const = 0;
    virtual void set_keep_screen_on(bool keep_on) = 0;
};

// Turns the active story into a video of its whole playback through the encoder module, paced by
// the module's status: a frame goes in only when the module asks for it, and the frame source draws
// at most its depth ahead of that. Runs on the user-interface thread as a chain of short steps, so
// the app stays responsive. One export at a time in the whole process.
class VideoExport {
  public:
    static constexpr int FPS = VideoEncoderPort::FPS;
    static constexpr int SOUND_FRAMES = VideoEncoderPort::SOUND_FRAMES_PER_PICTURE;
    static constexpr double BUSY_WAIT = 0.01;
    static constexpr double BAD_STATUS_WAIT = 0.1;
    // Unreadable statuses in a row after which the export stops waiting for the module to end.
    static constexpr int BAD_STATUS_LIMIT = 50;

    static constexpr const char* REFUSED_RUNNING = "Экспорт уже выполняется.";
    static constexpr const char* REFUSED_NO_STORY = "Сначала открой историю.";
    static constexpr const char* REFUSED_RECOVERY = "Сначала восстанови сохранённую историю.";
    static constexpr const char* REFUSED_NO_MODULE = "Экспорт MP4 доступен в Android-сборке с модулем видео.";
    static constexpr const char* ERROR_STATUS = "Не удалось получить состояние кодировщика.";
    static constexpr const char* ERROR_FRAME = "Не удалось получить полный кадр истории.";

    struct Parts {
        std::shared_ptr<VideoEncoderPort> backend;  // null: this build cannot export
        std::shared_ptr<VideoExportHost> host;
        std::shared_ptr<VideoFrameFactory> frames;
        std::shared_ptr<VideoSoundFactory> sound;
    };

    explicit VideoExport(Parts parts);
    // Leaving while active cancels the module and clears the flags without a `finished` event.
    ~VideoExport();
    VideoExport(const VideoExport&) = delete;
    VideoExport& operator=(const VideoExport&) = delete;

    // "" when the export has started, otherwise why not.
    std::string start(ProjectService& service, const LifeTrajectoryEngine& geometry);
    void cancel();
    // The app went to the background.
    void on_background() { cancel(); }

    bool active() const { return _active; }
    static bool running() { return _running; }
    VideoEncoderPort* backend() const { return _parts.backend.get(); }
    int frame_count() const { return _frame_count; }

    // After every readable status, and once at the end with the final status.
    std::function<void(const Json&)> on_progress;
    std::function<void(const Json&)> on_finished;

  private:
    void _schedule_next_frame(std::function<void()> step);
    void _schedule_after(double seconds, std::function<void()> step);
    void _loop();
    void _render_frame(int index);
    void _take_frame(int index);
    void _submit_frame(int index, const VideoPicture& picture);
    void _end(Json state);
    void _clean_up();

    static inline bool _running = false;

    Parts _parts;
    bool _active = false;
    bool _screen_was_on = false;
    std::string _render_error;
    int _frame_count = 0;
    int _width = 0;
    int _height = 0;
    int _bad_statuses = 0;
    bool _planes = false;
    int _asked = 0;     // frames asked of the source
    int _released = 0;  // frames done with
    std::unique_ptr<VideoFrameSource> _frame;
    std::unique_ptr<VideoSoundSource> _sound;
    std::vector<float> _samples;
    // Steps scheduled on the host check this, so none runs after the export is gone or restarted.
    std::shared_ptr<int> _generation;
};

}  // namespace zorvik
