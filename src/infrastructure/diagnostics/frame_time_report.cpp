/*
 * Turns the frame times of one run into a JSON report, saves it as a file and prints it as one
 * line on the standard output. Publishing works out the file name, builds the report, writes it
 * and then logs it, so the log line comes even when the write fails. The percentiles are read
 * straight from the sorted samples. Separately, the process's resident memory is read from the
 * Linux proc file system.
 */
#include "infrastructure/diagnostics/frame_time_report.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <numeric>
#include <system_error>

namespace zorvik {

Json FrameTimeReport::build(FrameTimeRun run) {
    // `run` is the caller's copy or a moved-in value, so sorting in place disturbs nobody else's
    // samples. The percentiles and `s.back()` as the worst frame rely on this order.
    std::vector<double>& s = run.samples_ms;
    std::sort(s.begin(), s.end());
    const std::size_t n = s.size();
    const double total = std::accumulate(s.begin(), s.end(), 0.0);
    const auto at = [&](double q) {
        if (n == 0) return 0.0;
        // With 200 samples and q = 0.5 the index is 100, the 101st smallest; there is no
        // interpolation. The clamp below would keep q = 1 inside the list.
        const auto index = static_cast<std::size_t>(std::floor(static_cast<double>(n) * q));
        return s[std::min(index, n - 1)];
    };
    const auto over = std::count_if(s.begin(), s.end(), [](double ms) { return ms > SLOW_FRAME_MS; });
    Json report = Json::object();
    report["people"] = run.people;
    report["theme"] = run.theme;
    report["frames"] = n;
    report["warmup_seconds"] = run.warmup_seconds;
    report["sample_seconds"] = total / 1000.0;
    // Frames divided by the summed time, so long frames pull the average down; an empty run gives
    // 0 instead of a division by zero.
    report["fps"] = total > 0.0 ? static_cast<double>(n) * 1000.0 / total : 0.0;
    report["p50_ms"] = at(0.5);
    report["p95_ms"] = at(0.95);
    report["p99_ms"] = at(0.99);
    report["worst_ms"] = n == 0 ? 0.0 : s.back();
    report["over_33ms"] = over;
    report["runtime_static_peak_mib"] = static_cast<double>(run.static_peak_bytes) / 1048576.0;
    report["peak_draw_calls"] = run.peak_draw_calls;
    report["platform"] = run.platform;
    return report;
}

std::string FrameTimeReport::file_name(const std::string& stage, int people, const std::string& theme) {
    return stage + "-" + std::to_string(people) + "-" + theme + ".json";
}

bool FrameTimeReport::write(const std::filesystem::path& folder, const std::string& name,
                            const Json& report) {
    std::error_code error;
    // The error code keeps this call from throwing on a file system error; a folder that could not
    // be made shows up as a failed open below.
    std::filesystem::create_directories(folder, error);
    std::ofstream file(folder / name, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file << report.dump(1, '\t') << '\n';
    // Flushing here brings buffered write errors into the result; the destructor would swallow
    // them.
    return static_cast<bool>(file.flush());
}

std::string FrameTimeReport::log_line(const Json& report) {
    return "ZORVIK_PERF " + report.dump();
}

std::uint64_t resident_memory_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0;
    std::uint64_t resident = 0;
    if (!(statm >> size >> resident)) return 0;
    // The kernel counts this field in pages, hence the multiplication by the page size.
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

Json FrameTimeReportFiles::publish(FrameTimeRun run, const std::filesystem::path& folder) {
    // The name must be taken before `run` is moved away in the next step.
    const std::string name = FrameTimeReport::file_name(run.stage, run.people, run.theme);
    Json report = FrameTimeReport::build(std::move(run));
    // A file that cannot be written still leaves the log line.
    FrameTimeReport::write(folder, name, report);
    std::cout << FrameTimeReport::log_line(report) << std::endl;
    return report;
}

std::uint64_t FrameTimeReportFiles::resident_memory_bytes() {
    return zorvik::resident_memory_bytes();
}

}  // namespace zorvik
