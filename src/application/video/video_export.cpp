#include "application/video/video_export.hpp"

#include <cmath>
#include <cstring>
#include <utility>

#include "application/projects/project_service.hpp"
#include "domain/trajectories/life_trajectory_engine.hpp"

namespace zorvik {

VideoExport::VideoExport(Parts parts) : _parts(std::move(parts)) {}

VideoExport::~VideoExport() {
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

    auto built = _parts.sound->build(*project, geometry.timeline);
    if (!built.error.empty()) return built.error;
    if (!built.source) return REFUSED_NO_MODULE;

    const Json visual = project->visual_settings;
    const auto [width, height] = _parts.frames->resolution(visual);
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
    _frame = _parts.frames->create(geometry, visual);
    _generation = std::make_shared<int>(0);
    _schedule_next_frame([this] { _loop(); });
    return "";
}

void VideoExport::cancel() {
    if (_active) _parts.backend->cancelVideo();
}

void VideoExport::_schedule_next_frame(std::function<void()> step) {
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
        const Json state = Json::parse(_parts.backend->videoStatus(), nullptr, false);
        const bool readable = state.is_object() && state.contains("phase") && state["phase"].is_string() &&
                              (!state.contains("frames") || state["frames"].is_number());
        if (!readable) {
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
        if (index >= _frame_count) {
            _parts.backend->finishVideo();
            continue;
        }
        _render_frame(std::max(0, index));
        return;
    }
}

void VideoExport::_render_frame(int index) {
    if (_frame) _frame->draw(static_cast<double>(index) / FPS);
    _schedule_next_frame([this, index] {
        if (!_active) return;
        _submit_frame(index);
        _loop();
    });
}

void VideoExport::_submit_frame(int index) {
    const VideoPicture picture = _frame ? _frame->picture() : VideoPicture{};
    const std::size_t expected = static_cast<std::size_t>(_width) * static_cast<std::size_t>(_height) * 4;
    if (picture.rgba.empty() || picture.width != _width || picture.height != _height ||
        picture.rgba.size() != expected) {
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
    _parts.backend->submitFrame(picture.rgba, index, std::span(bytes, _samples.size() * sizeof(float)));
}

void VideoExport::_end(Json state) {
    if (!_render_error.empty()) {
        state["phase"] = VideoPhase::ERROR;
        state["error"] = _render_error;
    }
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
