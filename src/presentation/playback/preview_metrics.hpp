#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "domain/support/json.hpp"

namespace zorvik {

// Frame-time diagnostics of one play run of the preview, in development builds only: after a 2 s
// warm-up every display frame's time is sampled, and the run ends at the pause or after 14 s with a
// report in "diagnostics" of the app's data folder and a "ZORVIK_PERF " log line.
class PreviewMetrics {
  public:
    static constexpr double WARMUP_SECONDS = 2.0;
    static constexpr double RUN_SECONDS = 14.0;

    using Clock = std::function<std::int64_t()>;  // monotonic microseconds

    PreviewMetrics(int count, QString theme_name, QString stage = QStringLiteral("stage4"));
    // Tests and benchmarks: their own clock, and whether to measure regardless of the build.
    PreviewMetrics(int count, QString theme_name, QString stage, Clock clock, bool enabled);

    void tick();
    void finish();

    bool done() const { return _done; }
    const std::vector<double>& samples() const { return _samples; }
    // The last report written (empty before).
    const Json& report() const { return _report; }
    // Where reports go: "diagnostics" of the app's private data folder.
    static QString folder();

    static std::int64_t monotonic_usec();

  private:
    Clock _clock;
    bool _enabled = false;
    std::int64_t _start = 0;
    std::int64_t _previous = 0;
    std::vector<double> _samples;
    int _people = 0;
    QString _theme;
    bool _done = false;
    std::uint64_t _static_peak = 0;
    std::uint64_t _peak_draw_calls = 0;
    std::uint64_t _draw_calls_before = 0;
    QString _stage;
    Json _report;
};

}  // namespace zorvik
