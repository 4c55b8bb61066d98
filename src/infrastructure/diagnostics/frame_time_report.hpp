#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "application/ports/frame_report_port.hpp"

namespace zorvik {

// Frame-time reports of development builds, one JSON file per stage, people count and theme.
class FrameTimeReport {
  public:
    static constexpr double SLOW_FRAME_MS = 33.334;
    static constexpr std::size_t MIN_SAMPLES = FrameReportPort::MIN_SAMPLES;

    // The report of a run; the samples are taken sorted ascending.
    static Json build(FrameTimeRun run);
    // "stage61-5-dark.json".
    static std::string file_name(const std::string& stage, int people, const std::string& theme);
    // Writes the report into `folder` (created when missing), replacing an older file; tab indents.
    static bool write(const std::filesystem::path& folder, const std::string& name, const Json& report);
    // "ZORVIK_PERF " and the compact report.
    static std::string log_line(const Json& report);
};

// Resident memory of this process in bytes (0 where unknown).
std::uint64_t resident_memory_bytes();

// The reports of a development build: written into the given folder, each also logged as one line
// on the standard output.
class FrameTimeReportFiles final : public FrameReportPort {
  public:
    Json publish(FrameTimeRun run, const std::filesystem::path& folder) override;
    std::uint64_t resident_memory_bytes() override;
};

}  // namespace zorvik
