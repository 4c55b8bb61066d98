/*
 * Feeds the story's mixed frames to the system's default output through a QAudioSink in push mode.
 * The device and sample format are settled once, at construction. start() then opens a sink,
 * frames_free() tells how much its queue can take, push() writes the frames, and played_seconds()
 * with latency_seconds() report how far the sound has come. Without an open sink the time and
 * queue queries return zero and push() drops its frames.
 */
#include "presentation/playback/live_audio_output.hpp"

#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <algorithm>
#include <cmath>

#include "application/ports/audio_decoder_port.hpp"
#include "render/asset_path.hpp"

namespace zorvik {

LiveAudioOutput::LiveAudioOutput() : _device(QMediaDevices::defaultAudioOutput()) {
    if (_device.isNull()) return;
    _format.setSampleRate(StorySoundtrack::RATE);
    _format.setChannelCount(2);
    _format.setSampleFormat(QAudioFormat::Float);
    // Float is tried first and 16-bit next; _usable stays false when the device takes neither, and
    // start() then refuses.
    if (!_device.isFormatSupported(_format)) _format.setSampleFormat(QAudioFormat::Int16);
    _usable = _device.isFormatSupported(_format);
}

LiveAudioOutput::~LiveAudioOutput() {
    stop();
}

bool LiveAudioOutput::available() const {
    return _usable;
}

bool LiveAudioOutput::start() {
    // Starting again replaces the running sink, so processedUSecs() counts from zero after each
    // start.
    stop();
    if (!_usable) return false;
    _sink = std::make_unique<QAudioSink>(_device, _format);
    // Must come before start(), which fixes the queue: 0.12 s at 48 kHz is 5760 frames, 46080
    // bytes as float and 23040 as 16-bit.
    _sink->setBufferSize(
        static_cast<qsizetype>(_format.bytesForDuration(static_cast<qint64>(BUFFER_SECONDS * 1e6))));
    _stream = _sink->start();
    if (!_stream || _sink->error() != QAudio::NoError) {
        _sink.reset();
        _stream = nullptr;
        return false;
    }
    return true;
}

void LiveAudioOutput::stop() {
    if (_sink) _sink->stop();
    _sink.reset();
    // The sink owns the stream device, so this pointer must not outlive it.
    _stream = nullptr;
}

double LiveAudioOutput::played_seconds() const {
    return _sink ? _sink->processedUSecs() / 1e6 : 0.0;
}

// The sink counts as processed what it has handed to the audio system, and that keeps draining
// the queue on its own; so what is heard is the processed time less what still waits in the queue.
double LiveAudioOutput::since_last_mix_seconds() const {
    return 0.0;
}

double LiveAudioOutput::latency_seconds() const {
    if (!_sink) return 0.0;
    const qsizetype queued = std::max<qsizetype>(0, _sink->bufferSize() - _sink->bytesFree());
    return static_cast<double>(_format.durationForBytes(static_cast<qint32>(queued))) / 1e6;
}

std::size_t LiveAudioOutput::frames_free() const {
    if (!_sink || !_stream) return 0;
    // Whole frames only: 100 free bytes at 8 bytes a frame give 12.
    return static_cast<std::size_t>(std::max<qsizetype>(0, _sink->bytesFree()) / _format.bytesPerFrame());
}

void LiveAudioOutput::push(const std::vector<AudioFrame>& frames) {
    if (!_stream || frames.empty()) return;
    QByteArray bytes;
    if (_format.sampleFormat() == QAudioFormat::Float) {
        bytes.resize(static_cast<qsizetype>(frames.size() * 2 * sizeof(float)));
        auto* out = reinterpret_cast<float*>(bytes.data());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            out[2 * i] = static_cast<float>(frames[i].left);
            out[2 * i + 1] = static_cast<float>(frames[i].right);
        }
    } else {
        bytes.resize(static_cast<qsizetype>(frames.size() * 2 * sizeof(qint16)));
        auto* out = reinterpret_cast<qint16*>(bytes.data());
        const auto convert = [](double v) {
            // Clamped first, because a value over 1.0 would not fit qint16: 1.5 becomes 32767, 0.5
            // becomes 16384.
            return static_cast<qint16>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
        };
        for (std::size_t i = 0; i < frames.size(); ++i) {
            out[2 * i] = convert(frames[i].left);
            out[2 * i + 1] = convert(frames[i].right);
        }
    }
    _stream->write(bytes);
}

std::unique_ptr<StoryAudioPlayer> make_live_audio_player() {
    SoundAssets assets{gl::asset_root_path(), AudioDecoderModule::find()};
    return std::make_unique<StoryAudioPlayer>(std::make_shared<LiveAudioOutput>(), std::move(assets));
}

}  // namespace zorvik
