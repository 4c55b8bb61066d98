#pragma once

#include <cstddef>
#include <vector>

#include "application/ports/audio_frame.hpp"

namespace zorvik {

// A streaming audio output at 48 kHz stereo fed with pushed frames.
class AudioOutputPort {
  public:
    virtual ~AudioOutputPort() = default;

    // False when there is no output device: the caller then plays nothing.
    virtual bool available() const = 0;
    // Begins a new run with an empty buffer; false when the device refused.
    virtual bool start() = 0;
    virtual void stop() = 0;
    // Seconds of audio the device has taken from the buffer since start().
    virtual double played_seconds() const = 0;
    // Seconds since the device last took audio from the buffer.
    virtual double since_last_mix_seconds() const = 0;
    // Seconds between what the device takes and what is heard.
    virtual double latency_seconds() const = 0;
    // Frames the buffer can take now.
    virtual std::size_t frames_free() const = 0;
    virtual void push(const std::vector<AudioFrame>& frames) = 0;
};

}  // namespace zorvik
