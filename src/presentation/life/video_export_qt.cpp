/*
 * Supplies a video export with its Qt and desktop parts: sources that draw the story at a given
 * second, timers and queued calls that run the export's steps, and the encoder with its way of
 * opening results. The frame source either draws on the calling thread or draws ahead on a thread
 * of its own. In the threaded one, draw queues a second, picture looks at the oldest request and
 * release drops it, so pictures come out in the order they were asked for. One mutex guards the
 * queues both threads share, and the worker lets go of it while it draws or waits for a read-back.
 */
#include "presentation/life/video_export_qt.hpp"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "application/video/soundtrack_video_sound.hpp"
#include "infrastructure/media/audio_decoder_ffmpeg.hpp"
#include "infrastructure/media/video_encoder_ffmpeg.hpp"
#include "presentation/device/data_folders.hpp"
#include "presentation/device/device.hpp"
#include "presentation/life/asset_path.hpp"
#include "presentation/life/gl_support.hpp"
#include "presentation/life/life_renderer.hpp"

namespace zorvik {

namespace {

// Drawn on the calling thread, one picture at a time, when asked for.
class LifeVideoFrame final : public VideoFrameSource {
  public:
    // Planes are used only when asked for and supported at this resolution; otherwise the pictures
    // are RGBA.
    LifeVideoFrame(const LifeTrajectoryEngine& geometry, const Json& visual, bool planes)
        : _viewport(frames::create_viewport(geometry, visual, false)),
          _planes(planes && Yuv420Layout::supported(PortraitFrame::resolution(visual))) {}

    void draw(double seconds) override {
        // Empty bytes mean failure. They are cleared first and again when a step fails, so
        // picture() can hand out neither the previous picture nor a partly read one.
        _bytes.clear();
        const auto pixels = _planes ? ReadbackPixels::YUV420 : ReadbackPixels::RGBA;
        if (!_viewport || !_viewport->render(seconds) || !_viewport->frame().start_read(0, pixels) ||
            !_viewport->frame().finish_read(0, _bytes))
            _bytes.clear();
    }

    VideoPicture picture() override {
        if (_bytes.empty()) return {};
        const QSize size = _viewport->frame().resolution();
        // The span points into `_bytes`, so it holds only until the next draw.
        return {size.width(), size.height(), std::span<const std::uint8_t>(_bytes), _planes};
    }

  private:
    std::unique_ptr<LifeViewport> _viewport;
    bool _planes;
    std::vector<std::uint8_t> _bytes;
};

// Drawn on a thread of its own with its own GL context, up to DEPTH pictures ahead of the one taken;
// each picture is drawn before the read-back of the one before it is waited for.
class ThreadedLifeVideoFrame final : public VideoFrameSource {
  public:
    ThreadedLifeVideoFrame(const LifeTrajectoryEngine& geometry, const Json& visual, bool planes)
        : _geometry(geometry),
          _visual(visual),
          _size(PortraitFrame::resolution(visual)),
          _planes(planes && Yuv420Layout::supported(_size)),
          _context(gl::OffscreenContext::for_thread()) {
        // Started in the body, not in the initializer list, so that the mutex, the queues and the
        // context exist before _run uses them.
        _thread = std::thread([this] { _run(); });
    }

    ~ThreadedLifeVideoFrame() override {
        {
            // Setting the flag under the mutex keeps the worker from testing its wait condition
            // just before the change and then missing the notification.
            std::lock_guard lock(_mutex);
            _stop = true;
        }
        _work.notify_all();
        // The join comes before the context is reset because _run uses the context up to its last
        // line.
        if (_thread.joinable()) _thread.join();
        // The surface goes on the user-interface thread, where it was made.
        _context.reset();
    }

    void draw(double seconds) override {
        {
            std::lock_guard lock(_mutex);
            // The request and its empty placeholder are added together, so picture() can already
            // report it as pending and the order of asking is kept.
            _asked.push_back(seconds);
            _pictures.emplace_back();
        }
        _work.notify_all();
    }

    // Nothing asked or a failed front gives an empty picture; an unfinished front gives the size
    // without bytes and the last flag set. Otherwise the span views the front's bytes, which stay
    // in place until release(), even while draw() adds more requests.
    VideoPicture picture() override {
        std::lock_guard lock(_mutex);
        if (_pictures.empty()) return {};
        const Picture& front = _pictures.front();
        if (!front.done) return {_size.width(), _size.height(), {}, _planes, true};
        if (front.failed) return {};
        return {_size.width(), _size.height(), std::span<const std::uint8_t>(front.bytes), _planes};
    }

    void release() override {
        std::lock_guard lock(_mutex);
        if (_pictures.empty()) return;
        // Finished buffers are kept for reuse, at most DEPTH of them, which saves allocating a
        // full picture each time.
        if (_spare.size() < static_cast<std::size_t>(LifeVideoFrames::DEPTH))
            _spare.push_back(std::move(_pictures.front().bytes));
        _pictures.pop_front();
        ++_first;
    }

    int depth() const override { return LifeVideoFrames::DEPTH; }

    // The callback is stored only while the front picture is unfinished, and then runs on the
    // worker thread; otherwise it runs at once on the caller's thread. Both calls are made without
    // the mutex, since a callback that calls picture() or draw() would otherwise deadlock. A later
    // call replaces a stored callback.
    void wake_when_ready(std::function<void()> wake) override {
        {
            std::lock_guard lock(_mutex);
            if (!_pictures.empty() && !_pictures.front().done) {
                _wake = std::move(wake);
                return;
            }
        }
        wake();
    }

  private:
    struct Picture {
        std::vector<std::uint8_t> bytes;
        bool done = false;
        bool failed = false;
    };
    struct InFlight {
        std::uint64_t number;
        bool started;
        int slot;
    };

    void _run() {
        const auto pixels = _planes ? ReadbackPixels::YUV420 : ReadbackPixels::RGBA;
        std::unique_ptr<LifeViewport> viewport;
        // The context is opened and the viewport built on this thread, because a GL context is
        // current per thread. If either fails, the loop still runs and marks each request it
        // handles as failed, so the consumer is not left waiting for it.
        if (_context && _context->open()) {
            viewport = std::make_unique<LifeViewport>(_geometry, _visual, false, 0, _context.get());
            if (!viewport->valid()) viewport.reset();
        }
        std::deque<InFlight> flight;
        std::uint64_t next = 0;
        std::unique_lock lock(_mutex);
        while (true) {
            // A picture in flight also ends the wait: it still needs its read-back when nothing
            // new has been asked for.
            _work.wait(lock, [&] { return _stop || !_asked.empty() || !flight.empty(); });
            if (_stop) break;
            if (!_asked.empty()) {
                const double seconds = _asked.front();
                _asked.pop_front();
                // At most READ_SLOTS - 1 pictures are in flight at this point, and they are the
                // latest ones, so the slot chosen by the remainder is not one still waiting to be
                // read.
                const int slot = static_cast<int>(next % OffscreenFrame::READ_SLOTS);
                lock.unlock();
                const bool started =
                    viewport && viewport->render(seconds) && viewport->frame().start_read(slot, pixels);
                lock.lock();
                // A picture that could not be started joins the flight too; its number must be
                // used up to stay in step with `_pictures`.
                flight.push_back({next++, started, slot});
                // Draw the next picture before waiting for this one's read-back.
                if (flight.size() < static_cast<std::size_t>(OffscreenFrame::READ_SLOTS) && !_asked.empty())
                    continue;
            }
            const InFlight oldest = flight.front();
            flight.pop_front();
            std::vector<std::uint8_t> bytes;
            if (!_spare.empty()) {
                bytes = std::move(_spare.back());
                _spare.pop_back();
            }
            lock.unlock();
            const bool read = oldest.started && viewport->frame().finish_read(oldest.slot, bytes);
            lock.lock();
            if (oldest.number < _first) continue;  // released unseen
            // Numbers count all requests, while indexes start at the oldest one kept: with
            // `_first` at 5, picture 7 is at index 2. The check above keeps the unsigned
            // subtraction from wrapping.
            Picture& picture = _pictures[static_cast<std::size_t>(oldest.number - _first)];
            picture.bytes = std::move(bytes);
            picture.done = true;
            picture.failed = !read;
            // Only the front picture ends a wait. The callback is moved out first, so it runs once
            // and a new one can be stored during the call.
            if (oldest.number == _first && _wake) {
                std::function<void()> wake = std::move(_wake);
                _wake = nullptr;
                lock.unlock();
                wake();
                lock.lock();
            }
        }
        lock.unlock();
        // GL objects go with the context they were made in, on this thread.
        viewport.reset();
        if (_context) _context->close();
    }

    // Held by reference, so the geometry must outlive this source; the visual below is a copy.
    const LifeTrajectoryEngine& _geometry;
    const Json _visual;
    const QSize _size;
    const bool _planes;
    std::unique_ptr<gl::OffscreenContext> _context;

    std::mutex _mutex;
    std::condition_variable _work;
    std::deque<double> _asked;      // seconds to draw
    std::deque<Picture> _pictures;  // every asked picture not yet released, oldest first
    std::uint64_t _first = 0;       // number of the oldest picture in `_pictures`
    std::vector<std::vector<std::uint8_t>> _spare;
    std::function<void()> _wake;
    bool _stop = false;
    std::thread _thread;
};

}  // namespace

// This object is the receiver of the host's timers and queued calls, so destroying the host drops
// the steps that have not run yet.
QtVideoExportHost::QtVideoExportHost() : _context(std::make_unique<QObject>()) {}
QtVideoExportHost::~QtVideoExportHost() = default;

void QtVideoExportHost::next_frame(std::function<void()> step) {
    QTimer::singleShot(0, _context.get(), std::move(step));
}

void QtVideoExportHost::after(double seconds, std::function<void()> step) {
    // Rounded to whole milliseconds, so 0.0166 s waits 17 ms; a negative time becomes 0.
    QTimer::singleShot(std::max(0, static_cast<int>(std::lround(seconds * 1000.0))), Qt::PreciseTimer,
                       _context.get(), std::move(step));
}

// Can be called from another thread: the step is queued to the thread that owns `_context`, and
// even on that thread it runs only after control returns to the event loop.
void QtVideoExportHost::post(std::function<void()> step) {
    QMetaObject::invokeMethod(_context.get(), std::move(step), Qt::QueuedConnection);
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
                                                          const Json& visual, bool planes) {
    if (_threaded && gl::OffscreenContext::threads_can_draw())
        return std::make_unique<ThreadedLifeVideoFrame>(geometry, visual, planes);
    return std::make_unique<LifeVideoFrame>(geometry, visual, planes);
}

std::shared_ptr<VideoEncoderPort> make_desktop_video_module(const QString& movies_folder) {
    // The parameter hides the function of the same name, hence the qualified call.
    const QString folder = movies_folder.isEmpty() ? zorvik::movies_folder() : movies_folder;
    FfmpegVideoEncoderOptions options;
    options.movies_folder = std::filesystem::path(folder.toStdString());
    options.opener = [](const std::string& uri, bool share) {
        const QUrl url(QString::fromStdString(uri));
        // Anything but a file URL is turned down before the desktop is asked to open it.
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
