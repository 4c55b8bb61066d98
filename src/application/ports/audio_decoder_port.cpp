/*
 * Holds the process's decoder in a function-local static; a later install replaces it, while
 * callers holding the earlier pointer keep that decoder alive.
 */
#include "application/ports/audio_decoder_port.hpp"

#include <utility>

namespace zorvik {

namespace {
std::shared_ptr<AudioDecoderPort>& installed() {
    static std::shared_ptr<AudioDecoderPort> module;
    return module;
}
}  // namespace

std::shared_ptr<AudioDecoderPort> AudioDecoderModule::find() {
    return installed();
}

void AudioDecoderModule::install(std::shared_ptr<AudioDecoderPort> module) {
    installed() = std::move(module);
}

}  // namespace zorvik
