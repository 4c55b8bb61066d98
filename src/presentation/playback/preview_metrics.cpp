/*
 * Collects the frame times, memory peak and draw-call peak of one play run and publishes them as a
 * single report. The clock starts in the constructor, so an object belongs to one run and must be
 * made when playing begins. tick() follows once per display frame, and finish() closes the run,
 * called by tick() at the time limit or earlier by the owner.
 */
#include "presentation/playback/preview_metrics.hpp"

#include <QDir>
#include <QStandardPaths>
#include <chrono>

#include "application/ports/frame_report_port.hpp"
#include "presentation/device/device.hpp"
#include "render/gl_support.hpp"

namespace zorvik {

std::int64_t PreviewMetrics::monotonic_usec() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

PreviewMetrics::PreviewMetrics(int count, QString theme_name, QString stage)
    : PreviewMetrics(count, std::move(theme_name), std::move(stage), &PreviewMetrics::monotonic_usec,
                     Device::current().is_development_build()) {}

PreviewMetrics::PreviewMetrics(int count, QString theme_name, QString stage, Clock clock, bool enabled)
    : _clock(std::move(clock)),
      _enabled(enabled),
      _people(count),
      _theme(std::move(theme_name)),
      _stage(std::move(stage)) {
    _start = _clock();
    _previous = _start;
    _draw_calls_before = gl::draw_call_counter();
}

void PreviewMetrics::tick() {
    if (_done || !_enabled) return;
    const std::int64_t now = _clock();
    const double age = static_cast<double>(now - _start) / 1e6;
    const std::uint64_t draw_calls = gl::draw_call_counter();
    // Warm-up frames are not sampled, yet _previous moves on with them, so the first sample spans
    // one frame and not the whole two seconds. 16700 µs between ticks is stored as 16.7 ms.
    if (age >= WARMUP_SECONDS) {
        _samples.push_back(static_cast<double>(now - _previous) / 1000.0);
        const auto reports = FrameReportModule::find();
        _static_peak = std::max(_static_peak, reports ? reports->resident_memory_bytes() : 0);
        // The counter is a running total, so one frame's calls are the difference to the last
        // tick.
        _peak_draw_calls = std::max(_peak_draw_calls, draw_calls - _draw_calls_before);
    }
    _draw_calls_before = draw_calls;
    _previous = now;
    if (age >= RUN_SECONDS) finish();
}

QString PreviewMetrics::folder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("diagnostics"));
}

void PreviewMetrics::finish() {
    // A run with too few samples stays open: nothing is published, and a later tick() past the
    // time limit tries again. After a report, further calls change nothing.
    if (_done || _samples.size() < FrameReportPort::MIN_SAMPLES) return;
    _done = true;
    FrameTimeRun run;
    run.stage = _stage.toStdString();
    run.people = _people;
    run.theme = _theme.toStdString();
    run.samples_ms = _samples;
    run.warmup_seconds = WARMUP_SECONDS;
    run.static_peak_bytes = _static_peak;
    run.peak_draw_calls = _peak_draw_calls;
    run.platform = Device::current().os_name().toStdString();
    // Without a report sink the run is measured but not reported.
    if (const auto reports = FrameReportModule::find())
        _report = reports->publish(std::move(run), folder().toStdString());
}

}  // namespace zorvik
