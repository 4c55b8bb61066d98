#pragma once

#include <cstdint>
#include <filesystem>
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

// Frame-time reports of development builds, one JSON file per stage, people count and theme.
class FrameTimeReport {
  public:
    static constexpr double SLOW_FRAME_MS = 33.334;
    static constexpr std::size_t MIN_SAMPLES = 10;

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

}  // namespace zorvik
