#include "render/export_frames.hpp"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFunctions>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "render/gl_support.hpp"
#include "render/life_renderer.hpp"

namespace zorvik {

namespace {

using StageClock = LifeVideoFrames::StageClock;

// Adds the time since `begin` to a stage and returns now.
std::chrono::steady_clock::time_point lap(std::atomic<std::int64_t>& stage,
                                          std::chrono::steady_clock::time_point begin) {
    const auto now = std::chrono::steady_clock::now();
    stage += std::chrono::duration_cast<std::chrono::nanoseconds>(now - begin).count();
    return now;
}

// Sets a viewport's renderer up for an export, with its GL context current: the line layer lets go of
// the mesh once it is uploaded, and in a software GL, which holds a frame's triangles until it
// rasterises them, hands its triangles over part by part.
void set_up_for_export(LifeViewport& viewport) {
    LifeLineLayer& lines = viewport.renderer().line_layer();
    lines.keep_mesh = false;
    const QOpenGLContext* context = QOpenGLContext::currentContext();
    const auto* name = context ? context->functions()->glGetString(GL_RENDERER) : nullptr;
    const QByteArray renderer(name ? reinterpret_cast<const char*>(name) : "");
    if (renderer.contains("llvmpipe") || renderer.contains("softpipe") || renderer.contains("Software")) {
        lines.flush_triangles = LifeVideoFrames::SOFTWARE_FLUSH_TRIANGLES;
        lines.flushes_in_flight = LifeVideoFrames::SOFTWARE_FLUSHES_IN_FLIGHT;
    }
}

// Drawn on the calling thread, one picture at a time, when asked for.
class LifeVideoFrame final : public VideoFrameSource {
  public:
    LifeVideoFrame(const LifeTrajectoryEngine& geometry, const Json& visual, bool planes,
                   std::shared_ptr<StageClock> clock)
        : _viewport(frames::create_viewport(geometry, visual, false)),
          _planes(planes && Yuv420Layout::supported(PortraitFrame::resolution(visual))),
          _clock(std::move(clock)) {
        if (_viewport) set_up_for_export(*_viewport);
    }

    void draw(double seconds) override {
        _bytes.clear();
        const auto pixels = _planes ? ReadbackPixels::YUV420 : ReadbackPixels::RGBA;
        auto begin = std::chrono::steady_clock::now();
        const bool drawn = _viewport && _viewport->render(seconds);
        begin = lap(_clock->drawing, begin);
        if (!drawn || !_viewport->frame().start_read(0, pixels) || !_viewport->frame().finish_read(0, _bytes))
            _bytes.clear();
        lap(_clock->reading, begin);
    }

    VideoPicture picture() override {
        if (_bytes.empty()) return {};
        const QSize size = _viewport->frame().resolution();
        return {size.width(), size.height(), std::span<const std::uint8_t>(_bytes), _planes};
    }

  private:
    std::unique_ptr<LifeViewport> _viewport;
    bool _planes;
    std::shared_ptr<StageClock> _clock;
    std::vector<std::uint8_t> _bytes;
};

// Drawn on up to DRAWING_THREADS threads, each with its own GL context and renderer, each taking the
// next picture when free, up to DEPTH pictures ahead of the one taken (a second thread only for
// stories of modest size: see SECOND_THREAD_MESH_BYTES). Each drawing thread has a reading thread
// beside it, with a context that shares its textures and fences: a picture drawn is handed over with a
// fence, and while the reader waits for it, converts it and reads it back, the next ones are drawn
// into the frame's other two targets (with two, the drawing stood waiting for the reader for a third
// of an export at 400 people; with three it is the drawing that sets the pace). A software GL makes a thread
// that reads a picture wait until every picture drawn in that context before is rasterised; in a context of
// its own the wait holds up only the reading. Where no reading context can be had, a drawing thread reads its
// own pictures back, drawing each one before it waits for the read-back of the one before.
class ThreadedLifeVideoFrame final : public VideoFrameSource {
  public:
    ThreadedLifeVideoFrame(const LifeTrajectoryEngine& geometry, const Json& visual, bool planes, int threads,
                           std::shared_ptr<StageClock> clock)
        : _geometry(geometry),
          _visual(visual),
          _size(PortraitFrame::resolution(visual)),
          _planes(planes && Yuv420Layout::supported(_size)),
          _clock(std::move(clock)) {
        // Surfaces are made here, on the user-interface thread.
        for (int i = 0; i < std::max(1, threads); ++i) {
            _drawers.push_back(std::make_unique<Drawer>());
            _drawers.back()->context = gl::OffscreenContext::for_thread();
            _drawers.back()->reader_context = gl::OffscreenContext::for_thread();
        }
        for (auto& drawer : _drawers) {
            drawer->thread = std::thread(
                [this, d = drawer.get(), first = drawer == _drawers.front()] { _run(*d, first); });
            drawer->reader = std::thread([this, d = drawer.get()] { _read(*d); });
        }
    }

    ~ThreadedLifeVideoFrame() override {
        {
            std::lock_guard lock(_mutex);
            _stop = true;
        }
        _work.notify_all();
        for (auto& drawer : _drawers) {
            if (drawer->reader.joinable()) drawer->reader.join();
            if (drawer->thread.joinable()) drawer->thread.join();
        }
        // The surfaces go on the user-interface thread, where they were made.
        _drawers.clear();
        _mesh.reset();
    }

    void draw(double seconds) override {
        {
            std::lock_guard lock(_mutex);
            const std::uint64_t number = _first + _pictures.size();
            _asked.push_back({number, seconds});
            _pictures.emplace_back();
        }
        _work.notify_all();
    }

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
        if (_spare.size() < static_cast<std::size_t>(LifeVideoFrames::DEPTH))
            _spare.push_back(std::move(_pictures.front().bytes));
        _pictures.pop_front();
        ++_first;
    }

    int depth() const override { return LifeVideoFrames::DEPTH; }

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
    struct Asked {
        std::uint64_t number;
        double seconds;
    };
    struct InFlight {
        std::uint64_t number;
        bool started;
        int slot;
    };
    // A picture drawn, handed to the reader: the target it is on, its texture and the fence after it.
    struct Handed {
        std::uint64_t number;
        int target;
        unsigned texture;
        void* fence;
    };
    enum class Stage { STARTING, READY, FAILED, GONE };
    static constexpr int TARGETS = 3;
    struct Drawer {
        std::unique_ptr<gl::OffscreenContext> context;
        std::unique_ptr<gl::OffscreenContext> reader_context;
        std::thread thread;
        std::thread reader;
        // Between the two threads, under _mutex:
        Stage drawing = Stage::STARTING;  // READY once the renderer and both targets are made, else FAILED
        Stage reading = Stage::STARTING;  // READY once the reading context shares the drawing one's, GONE
                                          // once the reader has stopped, else FAILED
        std::deque<Handed> handed;
        bool target_free[TARGETS] = {true, true, true};
    };

    // Whether a line mesh is small enough for a second drawing thread, whose renderer and GL context
    // hold their own copy of it and of what each picture's lines take to draw.
    static bool worth_a_second_thread(const LineMesh* mesh) {
        if (mesh == nullptr) return false;
        const std::size_t bytes =
            mesh->vertices.size() * sizeof(LineVertex) + mesh->indices.size() * sizeof(quint32);
        return bytes <= LifeVideoFrames::SECOND_THREAD_MESH_BYTES;
    }

    // A drawing thread has its renderer, or is not needed: after the last one the offer goes.
    void _set_up_done() {
        std::unique_ptr<SharedLineMesh> offer;
        std::lock_guard lock(_mutex);
        if (++_set_up == _drawers.size()) offer = std::move(_mesh);
    }

    // Bytes for a picture: a released one's when there is one (under _mutex).
    std::vector<std::uint8_t> _bytes_for_picture() {
        std::vector<std::uint8_t> bytes;
        if (!_spare.empty()) {
            bytes = std::move(_spare.back());
            _spare.pop_back();
        }
        return bytes;
    }

    // Hands a read picture to the export, waking it when it waits for this one (under `lock`).
    void _deliver(std::unique_lock<std::mutex>& lock, std::uint64_t number, std::vector<std::uint8_t> bytes,
                  bool read) {
        if (number < _first) return;  // released unseen
        Picture& picture = _pictures[static_cast<std::size_t>(number - _first)];
        picture.bytes = std::move(bytes);
        picture.done = true;
        picture.failed = !read;
        if (number == _first && _wake) {
            std::function<void()> wake = std::move(_wake);
            _wake = nullptr;
            lock.unlock();
            wake();
            lock.lock();
        }
    }

    void _run(Drawer& drawer, bool first) {
        // One line mesh serves every drawing thread: the preview's when it offers one, else laid once.
        std::call_once(_mesh_laid, [this] {
            if (!SharedLineMesh::find(_geometry))
                _mesh = std::make_unique<SharedLineMesh>(_geometry, LifeRenderer::line_mesh(_geometry));
        });
        const bool needed = first || worth_a_second_thread(SharedLineMesh::find(_geometry).get());
        std::unique_ptr<LifeViewport> viewport;
        if (needed && drawer.context && drawer.context->open()) {
            viewport = std::make_unique<LifeViewport>(_geometry, _visual, false, 0, drawer.context.get());
            if (!viewport->valid()) viewport.reset();
        }
        // Once on the GPU the mesh lives on in its buffers: the renderer lets go of it, and once every
        // drawing thread has its renderer, so does the offer (the mesh stays only while someone else,
        // the preview say, holds it).
        if (viewport) set_up_for_export(*viewport);
        _set_up_done();
        if (!needed) {
            _finish(drawer, nullptr);
            return;
        }
        std::unique_ptr<OffscreenFrame> second;
        std::unique_ptr<OffscreenFrame> third;
        if (viewport) {
            second = std::make_unique<OffscreenFrame>(_size, 0, drawer.context.get(), &viewport->frame());
            third = std::make_unique<OffscreenFrame>(_size, 0, drawer.context.get(), &viewport->frame());
        }
        std::unique_lock lock(_mutex);
        drawer.drawing = viewport && second->valid() && third->valid() ? Stage::READY : Stage::FAILED;
        _work.notify_all();
        _work.wait(lock, [&] { return _stop || drawer.reading != Stage::STARTING; });
        const bool handing = drawer.drawing == Stage::READY && drawer.reading == Stage::READY;
        if (!handing) {
            second.reset();
            third.reset();
        }
        lock.unlock();
        if (handing)
            _draw_for_reader(drawer, *viewport, {&viewport->frame(), second.get(), third.get()});
        else
            _draw_and_read(viewport.get());
        _finish(drawer, viewport ? drawer.context.get() : nullptr);
        // GL objects go with the context they were made in, on this thread.
        third.reset();
        second.reset();
        viewport.reset();
        if (drawer.context) drawer.context->close();
    }

    // Once the drawing stops: the reader ends with what was handed to it, so the targets may go.
    void _finish(Drawer& drawer, gl::OffscreenContext* context) {
        std::unique_lock lock(_mutex);
        if (drawer.drawing == Stage::STARTING) drawer.drawing = Stage::FAILED;
        _work.notify_all();
        _work.wait(lock, [&] { return drawer.reading == Stage::GONE || drawer.reading == Stage::FAILED; });
        // Fences the reader never took.
        if (context != nullptr && !drawer.handed.empty() && context->make_current()) {
            QOpenGLExtraFunctions& f = *QOpenGLContext::currentContext()->extraFunctions();
            for (const Handed& handed : drawer.handed)
                if (handed.fence) f.glDeleteSync(static_cast<GLsync>(handed.fence));
        }
        drawer.handed.clear();
    }

    // Draws each picture taken into the next free target and hands it to the reader.
    void _draw_for_reader(Drawer& drawer, LifeViewport& viewport,
                          std::array<OffscreenFrame*, TARGETS> targets) {
        QOpenGLExtraFunctions& f = *QOpenGLContext::currentContext()->extraFunctions();
        int next = 0;
        std::unique_lock lock(_mutex);
        while (true) {
            _work.wait(lock, [&] { return _stop || !_asked.empty(); });
            auto begin = std::chrono::steady_clock::now();
            _work.wait(lock, [&] { return _stop || (!_asked.empty() && drawer.target_free[next]); });
            if (_stop) break;
            begin = lap(_clock->waiting_for_target, begin);
            const Asked asked = _asked.front();
            _asked.pop_front();
            const int target = next;
            next = (next + 1) % TARGETS;
            drawer.target_free[target] = false;
            lock.unlock();
            viewport.renderer().show_time(asked.seconds);
            const bool drawn = targets[static_cast<std::size_t>(target)]->render(viewport.renderer());
            const unsigned texture = drawn ? targets[static_cast<std::size_t>(target)]->texture() : 0;
            void* fence = texture != 0 ? f.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0) : nullptr;
            f.glFlush();
            lap(_clock->drawing, begin);
            lock.lock();
            drawer.handed.push_back({asked.number, target, texture, fence});
            _work.notify_all();
        }
    }

    // Reads the pictures a drawing thread hands over, in a context sharing its textures and fences.
    void _read(Drawer& drawer) {
        std::unique_lock lock(_mutex);
        _work.wait(lock, [&] { return _stop || drawer.drawing != Stage::STARTING; });
        const bool ready = !_stop && drawer.drawing == Stage::READY && drawer.reader_context;
        lock.unlock();
        const bool open = ready && drawer.reader_context->open(drawer.context.get());
        lock.lock();
        if (!open) {
            drawer.reading = Stage::FAILED;
            _work.notify_all();
            lock.unlock();
            if (drawer.reader_context) drawer.reader_context->close();
            return;
        }
        drawer.reading = Stage::READY;
        _work.notify_all();
        const auto pixels = _planes ? ReadbackPixels::YUV420 : ReadbackPixels::RGBA;
        QOpenGLExtraFunctions& f = *QOpenGLContext::currentContext()->extraFunctions();
        PictureReader reader(_size);
        while (true) {
            _work.wait(lock, [&] { return _stop || !drawer.handed.empty(); });
            if (_stop) break;
            const Handed handed = drawer.handed.front();
            drawer.handed.pop_front();
            std::vector<std::uint8_t> bytes = _bytes_for_picture();
            lock.unlock();
            // The read-back's own fence is passed only once the conversion has read the target, which is
            // then free for the next picture.
            auto begin = std::chrono::steady_clock::now();
            const bool drawn = gl::wait_fence(f, handed.fence);
            begin = lap(_clock->rasterising, begin);
            bool read = drawn && reader.start_read(handed.texture, 0, pixels);
            begin = lap(_clock->reading, begin);
            read = read && reader.finish_read(0, bytes);
            lap(_clock->copying, begin);
            lock.lock();
            drawer.target_free[handed.target] = true;
            _work.notify_all();
            _deliver(lock, handed.number, std::move(bytes), read);
        }
        lock.unlock();
        reader.release_gl();
        drawer.reader_context->close();
        lock.lock();
        drawer.reading = Stage::GONE;
        _work.notify_all();
    }

    // Draws and reads back on this thread alone: a picture is drawn before the read-back of the one
    // before it is waited for.
    void _draw_and_read(LifeViewport* viewport) {
        const auto pixels = _planes ? ReadbackPixels::YUV420 : ReadbackPixels::RGBA;
        std::deque<InFlight> flight;
        int next_slot = 0;
        std::unique_lock lock(_mutex);
        while (true) {
            _work.wait(lock, [&] { return _stop || !_asked.empty() || !flight.empty(); });
            if (_stop) break;
            if (!_asked.empty()) {
                const Asked asked = _asked.front();
                _asked.pop_front();
                const int slot = next_slot;
                next_slot = (next_slot + 1) % OffscreenFrame::READ_SLOTS;
                lock.unlock();
                const auto begin = std::chrono::steady_clock::now();
                const bool started =
                    viewport && viewport->render(asked.seconds) && viewport->frame().start_read(slot, pixels);
                lap(_clock->drawing, begin);
                lock.lock();
                flight.push_back({asked.number, started, slot});
                // Draw the next picture before waiting for this one's read-back.
                if (flight.size() < static_cast<std::size_t>(OffscreenFrame::READ_SLOTS) && !_asked.empty())
                    continue;
            }
            const InFlight oldest = flight.front();
            flight.pop_front();
            std::vector<std::uint8_t> bytes = _bytes_for_picture();
            lock.unlock();
            const auto begin = std::chrono::steady_clock::now();
            const bool read = oldest.started && viewport->frame().finish_read(oldest.slot, bytes);
            lap(_clock->reading, begin);
            lock.lock();
            _deliver(lock, oldest.number, std::move(bytes), read);
        }
    }

    const LifeTrajectoryEngine& _geometry;
    const Json _visual;
    const QSize _size;
    const bool _planes;
    const std::shared_ptr<StageClock> _clock;
    std::once_flag _mesh_laid;
    // Offered while the drawing threads set up their renderers, when no one else offers one; under
    // _mutex once laid.
    std::unique_ptr<SharedLineMesh> _mesh;
    std::size_t _set_up = 0;  // drawing threads set up (under _mutex)

    std::mutex _mutex;
    std::condition_variable _work;
    std::deque<Asked> _asked;       // pictures to draw, in order, taken by whichever thread is free
    std::deque<Picture> _pictures;  // every asked picture not yet released, oldest first
    std::uint64_t _first = 0;       // number of the oldest picture in `_pictures`
    std::vector<std::vector<std::uint8_t>> _spare;
    std::function<void()> _wake;
    bool _stop = false;
    std::vector<std::unique_ptr<Drawer>> _drawers;
};

}  // namespace

std::pair<int, int> LifeVideoFrames::resolution(const Json& visual) {
    const QSize size = PortraitFrame::resolution(visual);
    return {size.width(), size.height()};
}

std::unique_ptr<VideoFrameSource> LifeVideoFrames::create(const LifeTrajectoryEngine& geometry,
                                                          const Json& visual, bool planes) {
    if (_threaded && gl::OffscreenContext::threads_can_draw())
        return std::make_unique<ThreadedLifeVideoFrame>(geometry, visual, planes,
                                                        static_cast<int>(DRAWING_THREADS), _clock);
    return std::make_unique<LifeVideoFrame>(geometry, visual, planes, _clock);
}

LifeVideoFrames::StageSeconds LifeVideoFrames::stage_seconds() const {
    const auto seconds = [](const std::atomic<std::int64_t>& ns) {
        return static_cast<double>(ns.load()) * 1e-9;
    };
    return {seconds(_clock->drawing), seconds(_clock->waiting_for_target), seconds(_clock->rasterising),
            seconds(_clock->reading), seconds(_clock->copying)};
}

double playback_seconds(const LifeTrajectoryEngine& geometry) {
    return geometry.timeline.total_seconds;
}

}  // namespace zorvik
