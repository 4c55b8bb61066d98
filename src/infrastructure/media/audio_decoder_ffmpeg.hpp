#pragma once

#include <memory>
#include <optional>
#include <string>

#include "application/ports/audio_decoder_port.hpp"

namespace zorvik {

// Decodes any sound file FFmpeg can read, resampled to 48 kHz stereo.
class FfmpegAudioDecoderPort final : public AudioDecoderPort {
  public:
    FfmpegAudioDecoderPort();

    std::optional<double> length_seconds(const std::string& path) override;
    std::unique_ptr<AudioDecoder> open(const std::string& path) override;

  private:
    static std::optional<double> _decoded_length(const std::string& path);
};

}  // namespace zorvik
