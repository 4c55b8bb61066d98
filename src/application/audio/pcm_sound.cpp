/*
 * Turns the bytes of a WAVE file into raw sample data and reads that data back as 48 kHz stereo
 * frames. Parsing walks the chunks until it meets the data chunk and copies the samples undecoded;
 * conversion to floating point and resampling happen later, for the requested frames only. Reading
 * keeps no position between calls, so blocks may be asked for in any order.
 */
#include "application/audio/pcm_sound.hpp"

#include <cmath>
#include <cstring>
#include <string_view>

namespace zorvik {

namespace {

// Does no bounds check: the caller must know that four bytes exist at `at`.
std::uint32_t u32_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::uint16_t u16_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Compares exactly four bytes, so `tag` must be four characters long; short tags carry their
// padding space, as in "fmt ".
bool tag_at(const std::vector<std::uint8_t>& bytes, std::size_t at, std::string_view tag) {
    return at + 4 <= bytes.size() && std::memcmp(bytes.data() + at, tag.data(), 4) == 0;
}

// Scales to -1.0 up to just under 1.0. In 16 bits, -32768 gives -1.0 and 16384 gives 0.5; in 8
// bits, 128 is silence, 0 gives -1.0 and 192 gives 0.5.
double sample_at(const PcmSound& sound, std::size_t frame, int channel) {
    const std::size_t index =
        frame * static_cast<std::size_t>(sound.channels) + static_cast<std::size_t>(channel);
    if (sound.bits == 16) {
        const auto raw = static_cast<std::int16_t>(sound.data[2 * index] | sound.data[2 * index + 1] << 8);
        return raw / 32768.0;
    }
    return (static_cast<int>(sound.data[index]) - 128) / 128.0;
}

}  // namespace

std::size_t PcmSound::frames() const {
    if ((bits != 8 && bits != 16) || channels < 1) return 0;
    // The integer division drops an incomplete frame at the end: 10 bytes of 16-bit stereo are 2
    // frames.
    return data.size() / (static_cast<std::size_t>(channels) * static_cast<std::size_t>(bits / 8));
}

double PcmSound::length_seconds() const {
    if (rate <= 0) return 0.0;
    return static_cast<double>(frames()) / rate;
}

std::optional<PcmSound> parse_pcm_wave(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 12 || !tag_at(bytes, 0, "RIFF") || !tag_at(bytes, 8, "WAVE")) return std::nullopt;
    std::optional<PcmSound> sound;
    bool format_seen = false;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::uint32_t size = u32_at(bytes, at + 4);
        const std::size_t body = at + 8;
        // A truncated last chunk keeps what is there: a cut-off data chunk is still data.
        const std::size_t available = std::min<std::size_t>(size, bytes.size() - body);
        if (tag_at(bytes, at, "fmt ")) {
            if (available < 16) return std::nullopt;
            std::uint16_t format = u16_at(bytes, body);
            const std::uint16_t channels = u16_at(bytes, body + 2);
            const std::uint32_t rate = u32_at(bytes, body + 4);
            const std::uint16_t bits = u16_at(bytes, body + 14);
            // The sub-format occupies bytes 24 and 25 of the chunk, hence the minimum of 26.
            if (format == 0xFFFE && available >= 26)
                format = u16_at(bytes, body + 24);  // extensible: sub-format
            if (format != 1 || (bits != 8 && bits != 16) || channels < 1 || channels > 2) return std::nullopt;
            sound = PcmSound{};
            sound->channels = channels;
            sound->bits = bits;
            // A rate that does not fit an int becomes 0, which makes length_seconds return 0 and
            // read_pcm refuse the sound.
            sound->rate = rate > 0x7fffffffu ? 0 : static_cast<int>(rate);
            format_seen = true;
        } else if (tag_at(bytes, at, "data")) {
            // Samples cannot be interpreted without a format, so a data chunk ahead of it rejects
            // the file.
            if (!format_seen) return std::nullopt;
            sound->data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(body),
                               bytes.begin() + static_cast<std::ptrdiff_t>(body + available));
            return sound;
        }
        // Steps by the declared size, not the available one: a chunk of 5 bytes advances by 6, and
        // a truncated chunk moves past the end and finishes the loop.
        at = body + size + (size & 1u);  // chunks are padded to even sizes
    }
    return sound;  // a format without data: an empty sound
}

bool read_pcm(const PcmSound& sound, std::int64_t offset, std::int64_t count, AudioFrame* out) {
    // Clearing first means that both the failure return and the early break below leave silence
    // behind.
    for (std::int64_t i = 0; i < count; ++i) out[i] = AudioFrame{};
    const std::size_t frame_bytes = static_cast<std::size_t>(sound.channels > 0 ? sound.channels : 0) *
                                    static_cast<std::size_t>(sound.bits / 8);
    if (sound.data.empty() || frame_bytes == 0 || (sound.bits != 8 && sound.bits != 16) ||
        sound.data.size() % frame_bytes != 0 || sound.rate <= 0 || offset < 0) {
        return false;
    }
    // The checks above guarantee at least one whole frame, so the subtraction cannot wrap around.
    const std::size_t last = sound.data.size() / frame_bytes - 1;
    for (std::int64_t i = 0; i < count; ++i) {
        // Computed from the absolute offset for each frame, so rounding does not build up across
        // blocks. At a rate of 24000, output frame 3 falls at 1.5, halfway between source frames 1
        // and 2.
        const double position = static_cast<double>(offset + i) * sound.rate / 48000.0;
        const double floor_position = std::floor(position);
        if (floor_position > static_cast<double>(last)) break;
        const auto j = static_cast<std::size_t>(floor_position);
        // The last source frame has no successor and is blended with itself, which holds its
        // value.
        const std::size_t next = std::min(j + 1, last);
        const double t = position - floor_position;
        const double l0 = sample_at(sound, j, 0), l1 = sample_at(sound, next, 0);
        const double left = l0 + (l1 - l0) * t;
        double right = left;
        if (sound.channels == 2) {
            const double r0 = sample_at(sound, j, 1), r1 = sample_at(sound, next, 1);
            right = r0 + (r1 - r0) * t;
        }
        out[i] = AudioFrame{left, right};
    }
    return true;
}

}  // namespace zorvik
