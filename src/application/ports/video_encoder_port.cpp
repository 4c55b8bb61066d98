/*
 * Shares one encoder module across the process through a static created on first use; installing
 * another swaps it for later lookups.
 */
#include "application/ports/video_encoder_port.hpp"

#include <utility>

namespace zorvik {

namespace {
std::shared_ptr<VideoEncoderPort>& installed() {
    static std::shared_ptr<VideoEncoderPort> module;
    return module;
}
}  // namespace

std::shared_ptr<VideoEncoderPort> VideoEncoderModule::find() {
    return installed();
}

void VideoEncoderModule::install(std::shared_ptr<VideoEncoderPort> module) {
    installed() = std::move(module);
}

}  // namespace zorvik
