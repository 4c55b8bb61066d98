#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "domain/support/json.hpp"

namespace zorvik {

// What one measured play run gives: the frame-time samples and the facts around them.
struct FrameTimeRun {
    std::string stage;
    int people = 0;
    std::string theme;
    std::vector<double> samples_ms;  // any order
    double warmup_seconds = 2.0;
    std::uint64_t static_peak_bytes = 0;
    std::uint64_t peak_draw_calls = 0;
    std::string platform;
};

// Where the frame-time reports of development builds go, and what they read of the process.
class FrameReportPort {
  public:
    // A run with fewer samples is not worth a report.
    static constexpr std::size_t MIN_SAMPLES = 10;

    virtual ~FrameReportPort() = default;

    // Builds the run's report, writes it into `folder` and logs it; the report, also when the file
    // could not be written.
    virtual Json publish(FrameTimeRun run, const std::filesystem::path& folder) = 0;
    // Resident memory of this process in bytes (0 where unknown).
    virtual std::uint64_t resident_memory_bytes() = 0;
};

// The report sink of this process, installed at start-up; none means runs are measured but not
// reported.
class FrameReportModule {
  public:
    static std::shared_ptr<FrameReportPort> find();
    static void install(std::shared_ptr<FrameReportPort> module);
};

}  // namespace zorvik
