#pragma once

#include <QAudioDevice>
#include <QAudioFormat>
#include <memory>

#include "application/audio/story_audio_player.hpp"
#include "application/ports/audio_output_port.hpp"

class QAudioSink;
class QIODevice;

namespace zorvik {

// The default audio output as a pushed 48 kHz stereo stream with a 0.12 s buffer. Without an output
// device (or one that takes neither float nor 16-bit stereo at 48 kHz) it is unavailable and the
// story plays silently.
class LiveAudioOutput final : public AudioOutputPort {
  public:
    static constexpr double BUFFER_SECONDS = 0.12;

    LiveAudioOutput();
    ~LiveAudioOutput() override;

    bool available() const override;
    bool start() override;
    void stop() override;
    double played_seconds() const override;
    double since_last_mix_seconds() const override;
    double latency_seconds() const override;
    std::size_t frames_free() const override;
    void push(const std::vector<AudioFrame>& frames) override;

  private:
    QAudioDevice _device;
    QAudioFormat _format;
    bool _usable = false;
    std::unique_ptr<QAudioSink> _sink;
    QIODevice* _stream = nullptr;
};

// A live player wired to the default output, the installed decoder (AudioDecoderModule) and the
// app's assets.
std::unique_ptr<StoryAudioPlayer> make_live_audio_player();

}  // namespace zorvik
