#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "application/audio/story_soundtrack.hpp"
#include "application/ports/audio_decoder_port.hpp"
#include "application/ports/audio_output_port.hpp"

namespace zorvik::testing {

// Writes the lowest byte first: 0x1234 with size 2 becomes 34 12. Size must not exceed 4, the
// width of the value.
inline void put_le(std::vector<std::uint8_t>& bytes, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>((value >> (8 * i)) & 0xff));
}

// A RIFF WAVE file of 16-bit (or 8-bit) PCM; `samples` are interleaved.
inline std::vector<std::uint8_t> wave_bytes(int rate, int channels, const std::vector<int>& samples,
                                            int bits = 16, int format = 1) {
    std::vector<std::uint8_t> bytes;
    // Counts samples, not frames: two stereo frames at 16 bits are 4 samples and so 8 bytes.
    const auto data = static_cast<std::uint32_t>(samples.size() * static_cast<std::size_t>(bits / 8));
    bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first 8 bytes, so the 44-byte header adds 36 to the data.
    put_le(bytes, 36 + data, 4);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // Length of the format fields that follow: 2 + 2 + 4 + 4 + 2 + 2 = 16 bytes.
    put_le(bytes, 16, 4);
    put_le(bytes, static_cast<std::uint32_t>(format), 2);
    put_le(bytes, static_cast<std::uint32_t>(channels), 2);
    put_le(bytes, static_cast<std::uint32_t>(rate), 4);
    // Bytes per second, for example 48000 * 2 * 16 / 8 = 192000; the next field is the bytes in
    // one frame, here 4.
    put_le(bytes, static_cast<std::uint32_t>(rate * channels * bits / 8), 4);
    put_le(bytes, static_cast<std::uint32_t>(channels * bits / 8), 2);
    put_le(bytes, static_cast<std::uint32_t>(bits), 2);
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    put_le(bytes, data, 4);
    // Masking keeps the low bits of a negative sample in two's complement, so -1 is stored as ff
    // ff. WAVE holds 8-bit samples unsigned, so for those pass 0 to 255 with 128 as silence.
    for (int s : samples)
        put_le(bytes, static_cast<std::uint32_t>(bits == 16 ? s & 0xffff : s & 0xff), bits / 8);
    return bytes;
}

inline void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    // Opening a stream does not create folders, so the parents have to exist first.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A constant 16-bit stereo sound of `frames` frames at 48 kHz.
inline std::vector<std::uint8_t> constant_wave(int frames, int value) {
    // Two equal samples per frame, one for each side; 9600 frames last 0.2 s.
    return wave_bytes(48000, 2, std::vector<int>(static_cast<std::size_t>(frames) * 2, value));
}

// A fresh folder under the system's temporary folder, removed at the end of the test. Test processes
// run side by side, so the name carries the process id and a count.
struct TempFolder {
    std::filesystem::path path;
    explicit TempFolder(const std::string& name) {
        static int made = 0;
        path = std::filesystem::temp_directory_path() /
               (name + "_" + std::to_string(::getpid()) + "_" + std::to_string(++made));
        // Clears what an earlier process with the same id may have left behind.
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempFolder() {
        // With an error code the removal cannot throw; an exception leaving a destructor would end
        // the test process. Pass the folder by reference, since a copy would delete it as soon as
        // the copy ends.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// A decoder of a made-up sound: frame n is signal(n) on both sides, for `frames` frames.
struct FakeDecoderLog {
    // The seconds asked for, in the order of the calls.
    std::vector<double> restarts;
    // Frames actually delivered, which near the end of the sound is less than the number asked
    // for.
    std::int64_t frames_read = 0;
    int opened = 0;
};

class FakeDecoder final : public AudioDecoder {
  public:
    // The log is borrowed, not owned.
    FakeDecoder(std::function<double(std::int64_t)> signal, std::int64_t frames, FakeDecoderLog* log)
        : _signal(std::move(signal)), _frames(frames), _log(log) {}
    bool restart(double seconds) override {
        _log->restarts.push_back(seconds);
        // Rounded rather than cut off, so a product that lands just under a whole frame still
        // reaches it; 0.5 s is frame 24000.
        _position = std::llround(seconds * 48000.0);
        return true;
    }
    std::size_t read(AudioFrame* out, std::size_t count) override {
        std::size_t got = 0;
        // Stops at the end of the sound: with 10 frames left, a request for 64 returns 10 and the
        // next one returns 0. A restart past the end also reads 0.
        while (got < count && _position < _frames) {
            const double v = _signal(_position++);
            out[got++] = AudioFrame{v, v};
        }
        _log->frames_read += static_cast<std::int64_t>(got);
        return got;
    }

  private:
    std::function<double(std::int64_t)> _signal;
    std::int64_t _frames;
    std::int64_t _position = 0;
    FakeDecoderLog* _log;
};

class FakeDecoderPort final : public AudioDecoderPort {
  public:
    FakeDecoderPort(std::function<double(std::int64_t)> signal, std::int64_t frames)
        : signal(std::move(signal)), frames(frames) {}
    // The path is ignored here and in open(), so each file has the same length and sound.
    std::optional<double> length_seconds(const std::string&) override {
        return static_cast<double>(frames) / 48000.0;
    }
    std::unique_ptr<AudioDecoder> open(const std::string&) override {
        ++log.opened;
        return std::make_unique<FakeDecoder>(signal, frames, &log);
    }
    std::function<double(std::int64_t)> signal;
    std::int64_t frames;
    // Shared by the decoders this port opens, so their restarts and frame counts end up together.
    FakeDecoderLog log;
};

// A plan with hand-placed cues over made-up sounds: music from `decoders` (not plain PCM), event
// and tick sounds as constant PCM.
inline StorySoundtrack fake_plan(std::shared_ptr<FakeDecoderPort> decoders, std::int64_t total_samples,
                                 std::int64_t event_frames = 9600, int event_value = 8192,
                                 int tick_frames = 3360) {
    StorySoundtrack plan;
    plan.decoders = decoders;
    plan.total_samples = total_samples;
    // The main part ends 5 s before the whole: 480000 gives 240000. Pass more than 240000 samples
    // to keep it positive.
    plan.main_samples = total_samples - 5 * 48000;
    // Without PCM of its own, the music can only be heard through the decoders.
    SoundStream music{"music", "assets/Music/background_music.mp3", "music.mp3",
                      static_cast<double>(decoders->frames) / 48000.0, std::nullopt};
    plan.streams["music"] = music;
    for (const char* kind : {"birth", "death", "marriage"}) {
        SoundStream stream{kind, std::string("assets/Sounds/") + kind + ".wav", "", 0.0,
                           parse_pcm_wave(constant_wave(static_cast<int>(event_frames), event_value))};
        // Taken from the parsed sound so that the two cannot disagree; the default 9600 frames
        // give 0.2 s.
        stream.length_seconds = stream.pcm->length_seconds();
        plan.streams[kind] = stream;
    }
    SoundStream tick{"tick", "assets/Sounds/sound_tick.wav", "", 0.0,
                     parse_pcm_wave(constant_wave(tick_frames, 4096))};
    tick.length_seconds = tick.pcm->length_seconds();
    plan.streams["tick"] = tick;
    plan.music_samples = decoders->frames;
    // Each repeat starts before the last one ends, by the length of the crossfade, so the loop is
    // shorter than the music. The decoder's sound must be longer than that crossfade.
    plan.loop_samples = plan.music_samples - StorySoundtrack::LOOP_CROSSFADE_SAMPLES;
    return plan;
}

inline SoundCue event_cue(const std::string& id, const std::string& kind, std::int64_t start,
                          std::int64_t samples) {
    SoundCue cue;
    cue.id = id;
    cue.kind = kind;
    cue.start = start;
    // Derived from the frame position, as the duration is below, so both units describe the same
    // moment.
    cue.seconds = static_cast<double>(start) / 48000.0;
    cue.samples = samples;
    cue.duration = static_cast<double>(samples) / 48000.0;
    // Turns decibels into a linear factor, 10^(dB / 20); a total of -3 dB is about 0.708.
    cue.gain = std::pow(10.0, (-3.0 + StorySoundtrack::source_trim_db(kind)) / 20.0);
    return cue;
}

// An output that records what the player does; time passes only when the test says so.
class FakeOutput final : public AudioOutputPort {
  public:
    bool available() const override { return has_device; }
    bool start() override {
        ++starts;
        // A new start resets the time and the buffer, while `pushed` and the counters go on adding
        // up over restarts.
        running = true;
        played = 0.0;
        buffered = 0;
        return true;
    }
    void stop() override {
        // Stopping an output that is not running is not counted.
        if (running) ++stops;
        running = false;
    }
    double played_seconds() const override { return played; }
    double since_last_mix_seconds() const override { return 0.0; }
    double latency_seconds() const override { return 0.0; }
    // Both values are unsigned, so a push must stay within this amount or the difference wraps
    // around.
    std::size_t frames_free() const override { return capacity - buffered; }
    void push(const std::vector<AudioFrame>& frames) override {
        pushed += static_cast<std::int64_t>(frames.size());
        buffered += frames.size();
    }
    // The device plays `seconds` of what was pushed.
    void play(double seconds) {
        // Time moves by the full amount even if the buffer runs dry: playing 0.2 s with 5760
        // frames buffered adds 0.2 but takes only those 5760, not 9600.
        played += seconds;
        const auto taken =
            std::min<std::size_t>(buffered, static_cast<std::size_t>(std::llround(seconds * 48000)));
        buffered -= taken;
    }

    bool has_device = true;
    bool running = false;
    int starts = 0;
    int stops = 0;
    double played = 0.0;
    std::size_t capacity = 5760;  // 0.12 s
    std::size_t buffered = 0;
    std::int64_t pushed = 0;
};

}  // namespace zorvik::testing
