/*
 * Drives an encoder module through one export as a chain of short host callbacks. After start()
 * has claimed the process-wide flag, _loop reads the module's status and, when a frame is wanted,
 * control passes through _render_frame, _take_frame and _submit_frame and back to _loop. A failure
 * on this side is kept in _render_error and cancels the module, but the loop goes on reading the
 * status until a final phase, or too many unreadable answers, leads to _end.
 */
#include "application/video/video_export.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "application/projects/project_service.hpp"
#include "domain/trajectories/life_trajectory_engine.hpp"

namespace zorvik {

VideoExport::VideoExport(Parts parts) : _parts(std::move(parts)) {}

VideoExport::~VideoExport() {
    // _running is shared by the whole process, so an idle object must not reach _clean_up: it
    // would clear the flag of an export that another object is running.
    if (!_active) return;
    if (_parts.backend) _parts.backend->cancelVideo();
    _clean_up();
}

std::string VideoExport::start(ProjectService& service, const LifeTrajectoryEngine& geometry) {
    if (_running) return REFUSED_RUNNING;
    if (service.recovery_required()) return REFUSED_RECOVERY;
    const StoryProject* project = service.active_project();
    if (!project) return REFUSED_NO_STORY;
    if (!_parts.backend || !_parts.host || !_parts.frames || !_parts.sound) return REFUSED_NO_MODULE;

    // The sound is built before the module is begun, so a failure here returns with no module
    // session to cancel. The flags are set after the last possible refusal for the same reason.
    auto built = _parts.sound->build(*project, geometry.timeline);
    if (!built.error.empty()) return built.error;
    if (!built.source) return REFUSED_NO_MODULE;

    const Json visual = project->visual_settings;
    const auto [width, height] = _parts.frames->resolution(visual);
    // Rounded, not truncated: a product that lands a hair under a whole number of frames would
    // otherwise lose the last picture.
    const auto count = static_cast<int>(std::llround(geometry.timeline.total_seconds * FPS));

    _parts.backend->nameVideo(project->project_name);
    const std::string refusal = _parts.backend->beginVideo(width, height, count);
    if (!refusal.empty()) return refusal;

    _running = true;
    _active = true;
    _render_error.clear();
    _bad_statuses = 0;
    _frame_count = count;
    _width = width;
    _height = height;
    _screen_was_on = _parts.host->keep_screen_on();
    _parts.host->set_keep_screen_on(true);
    _sound = std::move(built.source);
    _planes = _parts.backend->acceptsPlanes();
    _asked = 0;
    _released = 0;
    _frame = _parts.frames->create(geometry, visual, _planes);
    _generation = std::make_shared<int>(0);
    _schedule_next_frame([this] { _loop(); });
    return "";
}

void VideoExport::cancel() {
    // This just asks the module to stop. The export stays active, and start() keeps refusing,
    // until _loop reads a final phase and calls _end.
    if (_active) _parts.backend->cancelVideo();
}

void VideoExport::_schedule_next_frame(std::function<void()> step) {
    // The steps capture `this`, so the token has to be tested before anything else is touched.
    std::weak_ptr<int> alive = _generation;
    _parts.host->next_frame([alive, step = std::move(step)] {
        if (!alive.expired()) step();
    });
}

void VideoExport::_schedule_after(double seconds, std::function<void()> step) {
    std::weak_ptr<int> alive = _generation;
    _parts.host->after(seconds, [alive, step = std::move(step)] {
        if (!alive.expired()) step();
    });
}

void VideoExport::_loop() {
    while (_active) {
        // Parsing without exceptions turns broken text into a discarded value, which then fails
        // the is_object() test below.
        const Json state = Json::parse(_parts.backend->videoStatus(), nullptr, false);
        const bool readable = state.is_object() && state.contains("phase") && state["phase"].is_string() &&
                              (!state.contains("frames") || state["frames"].is_number());
        if (!readable) {
            // The error stays set even if later statuses can be read, so the run is reported as
            // failed whatever phase the module ends in.
            _render_error = ERROR_STATUS;
            cancel();
            // A module that never answers sensibly again would keep the export alive for good.
            if (++_bad_statuses >= BAD_STATUS_LIMIT) {
                _end(Json{
                    {"phase", "error"}, {"frames", 0}, {"total", _frame_count}, {"error", ERROR_STATUS}});
                return;
            }
            _schedule_after(BAD_STATUS_WAIT, [this] { _loop(); });
            return;
        }
        _bad_statuses = 0;
        if (on_progress) on_progress(state);
        if (!_active) return;  // a listener may have torn the export down

        const std::string phase = state["phase"];
        if (phase == VideoPhase::DONE || phase == VideoPhase::CANCELLED || phase == VideoPhase::ERROR) {
            _end(state);
            return;
        }
        if (phase != VideoPhase::READY) {
            _schedule_after(BUSY_WAIT, [this] { _loop(); });
            return;
        }
        const double frames = state.value("frames", 0.0);
        const int index = static_cast<int>(std::floor(frames));
        // Frames are numbered from 0, so a count equal to the total means that the last one is in.
        // The status is then read again at once, without a wait.
        if (index >= _frame_count) {
            _parts.backend->finishVideo();
            continue;
        }
        _render_frame(std::max(0, index));
        return;
    }
}

void VideoExport::_render_frame(int index) {
    if (!_frame) return;
    // Pictures of the frames the module has counted are done with.
    while (_released < index && _released < _asked) {
        _frame->release();
        ++_released;
    }
    // They differ when the module goes back to a released frame or jumps past those asked for:
    // with 3 asked for and index 5, releasing stops at 3.
    if (index != _released) {
        // The module asks for a frame out of order: none of the pictures in hand is it.
        _render_error = ERROR_FRAME;
        cancel();
        _schedule_after(BUSY_WAIT, [this] { _loop(); });
        return;
    }
    // At least 1, so that the wanted frame itself is asked for. With depth 3 and index 5, frames
    // up to 7 are asked for; once the first three are out, each further index adds one.
    const int depth = std::max(1, _frame->depth());
    while (_asked < _frame_count && _asked < index + depth) {
        _frame->draw(static_cast<double>(_asked) / FPS);
        ++_asked;
    }
    _schedule_next_frame([this, index] {
        if (_active) _take_frame(index);
    });
}

void VideoExport::_take_frame(int index) {
    // Rendering sound that is not ready could block the user-interface thread, so the step polls
    // here instead.
    if (!_sound->ready()) {
        _schedule_after(BUSY_WAIT, [this, index] {
            if (_active) _take_frame(index);
        });
        return;
    }
    const VideoPicture picture = _frame->picture();
    if (picture.pending) {
        // The drawing thread wakes the loop; the step runs on this thread only while this run lives.
        std::weak_ptr<int> alive = _generation;
        // The wake may come after this object is gone, so it reaches the host through its own
        // pointer and leaves `this` to the posted step, behind the token check.
        std::shared_ptr<VideoExportHost> host = _parts.host;
        _frame->wake_when_ready([host, alive, this, index] {
            host->post([alive, this, index] {
                if (!alive.expired() && _active) _take_frame(index);
            });
        });
        return;
    }
    _submit_frame(index, picture);
    // Needed after a failed submit too: the loop is what sees the cancelled module reach its final
    // phase.
    _loop();
}

void VideoExport::_submit_frame(int index, const VideoPicture& picture) {
    const auto pixels = static_cast<std::size_t>(_width) * static_cast<std::size_t>(_height);
    // A 1920 by 1080 picture has 2073600 pixels: 3110400 bytes as planes, with both colour planes
    // at quarter size, or 8294400 as RGBA.
    const std::size_t expected = picture.planes ? pixels + pixels / 2 : pixels * 4;
    if (picture.bytes.empty() || picture.width != _width || picture.height != _height ||
        picture.bytes.size() != expected || (picture.planes && !_planes)) {
        _render_error = ERROR_FRAME;
        cancel();
        return;
    }
    const std::string sound_error =
        _sound->render(static_cast<std::int64_t>(index) * SOUND_FRAMES, SOUND_FRAMES, _samples);
    if (!sound_error.empty() || _samples.size() != static_cast<std::size_t>(SOUND_FRAMES) * 2) {
        _render_error = sound_error.empty() ? ERROR_FRAME : sound_error;
        cancel();
        return;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(_samples.data());
    const std::span sound(bytes, _samples.size() * sizeof(float));
    if (picture.planes)
        _parts.backend->submitPlanes(picture.bytes, index, sound);
    else
        _parts.backend->submitFrame(picture.bytes, index, sound);
}

void VideoExport::_end(Json state) {
    // A module cancelled because of an error here may report a plain cancellation, so the stored
    // error replaces its phase.
    if (!_render_error.empty()) {
        state["phase"] = VideoPhase::ERROR;
        state["error"] = _render_error;
    }
    // Cleaning up first releases the process-wide flag, so a listener can start the next export
    // from inside on_finished.
    _clean_up();
    if (on_finished) on_finished(state);
}

void VideoExport::_clean_up() {
    _active = false;
    _running = false;
    if (_parts.host) _parts.host->set_keep_screen_on(_screen_was_on);
    _frame.reset();
    _sound.reset();
    _samples = {};
    _generation.reset();
}

}  // namespace zorvik
