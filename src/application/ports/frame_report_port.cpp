/*
 * Stores the report sink in one process-wide slot; lookups return a shared copy, or null before an
 * install or after installing null.
 */
#include "application/ports/frame_report_port.hpp"

#include <utility>

namespace zorvik {

namespace {
std::shared_ptr<FrameReportPort>& installed() {
    static std::shared_ptr<FrameReportPort> module;
    return module;
}
}  // namespace

std::shared_ptr<FrameReportPort> FrameReportModule::find() {
    return installed();
}

void FrameReportModule::install(std::shared_ptr<FrameReportPort> module) {
    installed() = std::move(module);
}

}  // namespace zorvik
