/*
 * Mixes one block at a time by adding music, event sounds and ticks into the same output, then
 * limits and fades the sum. Assets held as PCM are read directly at any offset; the others go
 * through decoders kept in a map of voices, each remembering the frame it expects next.
 * Consecutive blocks thus continue decoding where they stopped, while a jump forces a restart.
 * Voices that a block did not touch are dropped at its end.
 */
#include "application/audio/soundtrack_mixer.hpp"

#include <algorithm>
#include <cmath>

namespace zorvik {

namespace {

constexpr double HALF_PI = 1.57079632679489661923;

// Leaves values up to KNEE unchanged and bends larger ones toward the ceiling without passing it.
// The curve leaves the knee with slope 1, so there is no audible corner. With a ceiling of 0.9, an
// input of 0.9 becomes 0.65 + 0.25 * (1 - 1/e), about 0.81. The ceiling must lie above KNEE, or
// `room` would not be positive.
double soft_clip(double v, double ceiling) {
    const double magnitude = std::fabs(v);
    if (magnitude <= SoundtrackMixer::KNEE) return v;
    const double room = ceiling - SoundtrackMixer::KNEE;
    const double shaped =
        SoundtrackMixer::KNEE + room * (1.0 - std::exp(-(magnitude - SoundtrackMixer::KNEE) / room));
    return v < 0.0 ? -shaped : shaped;
}

}  // namespace

SoundtrackMixer::SoundtrackMixer(std::shared_ptr<StorySoundtrack> soundtrack) : plan(std::move(soundtrack)) {}

// Keeps the first message; later failures do not replace it.
void SoundtrackMixer::_fail(const std::string& message) {
    if (error.empty()) error = message;
}

// `kind` selects the asset and `key` the voice, so two sounds of one kind can be decoded at
// different positions at the same time. An unknown kind yields silence without an error.
void SoundtrackMixer::_read(const std::string& key, const std::string& kind, std::int64_t offset,
                            std::int64_t count, std::vector<AudioFrame>& out) {
    out.assign(static_cast<std::size_t>(count), AudioFrame{});
    const auto found = plan->streams.find(kind);
    if (found == plan->streams.end()) return;
    const SoundStream& stream = found->second;
    if (stream.pcm) {
        if (!read_pcm(*stream.pcm, offset, count, out.data())) {
            _fail("Некорректные PCM-данные аудиофайла: " + stream.path);
        }
        return;
    }
    // Marks the voice as needed by this block, which spares it from the cleanup at the end of
    // render_into.
    _used.insert(key);
    Voice& voice = _voices[key];
    if (!voice.decoder && plan->decoders) voice.decoder = plan->decoders->open(stream.file);
    std::size_t got = 0;
    if (voice.decoder) {
        // A new voice has cursor -1, so its first read restarts the decoder even at offset 0.
        if (voice.cursor != offset) {
            // A jump: restart a little earlier and let the resampler settle before the wanted frame.
            const std::int64_t warmup = std::min<std::int64_t>(WARMUP_FRAMES, offset);
            // The warm-up is cut short near the start: for offset 50 it is 50 frames and decoding
            // begins at 0.
            voice.decoder->restart(static_cast<double>(offset - warmup) / StorySoundtrack::RATE);
            std::vector<AudioFrame> discard(static_cast<std::size_t>(warmup));
            voice.decoder->read(discard.data(), discard.size());
        }
        got = voice.decoder->read(out.data(), static_cast<std::size_t>(count));
        // Advances by the frames requested, not those received, so a short read does not make the
        // next block look like a jump.
        voice.cursor = offset + count;
    }
    // Only a read that yields nothing counts as a failure; a partial one is accepted.
    if (got == 0 && count > 0) _fail("Не удалось декодировать аудиофайл: " + stream.path);
}

std::vector<AudioFrame> SoundtrackMixer::render(std::int64_t first, std::int64_t count) {
    std::vector<AudioFrame> out;
    render_into(first, count, out);
    return out;
}

void SoundtrackMixer::render_into(std::int64_t first, std::int64_t count, std::vector<AudioFrame>& out) {
    count = std::max<std::int64_t>(count, 0);
    out.assign(static_cast<std::size_t>(count), AudioFrame{});
    _used.clear();
    const StorySoundtrack& p = *plan;
    const std::int64_t end = first + count;

    std::vector<SoundCue> nearby;
    if (p.levels.events > 0.0) {
        for (const SoundCue& cue : p.events) {
            // Reaches beyond the block, 4800 frames ahead of a cue and 38400 after its end,
            // because a cue that does not sound here can still lower the music and ticks. The
            // margins must cover the duck's attack and release, or the gain would jump at a block
            // border.
            if (cue.start - 4800 < end && cue.start + cue.samples + 38400 > first) nearby.push_back(cue);
        }
    }

    // Music: one voice per pass through the loop; a pass's first 0.12 s blends with the previous
    // pass's tail.
    const std::int64_t cross = StorySoundtrack::LOOP_CROSSFADE_SAMPLES;
    const std::int64_t music_end = std::min(end, p.total_samples);
    // Frames before 0 and from the plan's end onward stay silent. With a loop of 100000 frames,
    // cursor 250000 is cycle 2, local frame 50000.
    for (std::int64_t cursor = std::max<std::int64_t>(first, 0); cursor < music_end && p.loop_samples > 0;) {
        const std::int64_t cycle = cursor / p.loop_samples;
        const std::int64_t local = cursor % p.loop_samples;
        const bool blending = cycle > 0 && local < cross;
        std::int64_t length = std::min({end - cursor, p.loop_samples - local, p.total_samples - cursor});
        // Ending the piece where the crossfade ends lets `blending` hold for the whole piece.
        if (blending) length = std::min(length, cross - local);
        // The cycle number in the key gives overlapping passes separate decoders; sharing one
        // would make it jump back and forth.
        _read("music:" + std::to_string(cycle), "music", local, length, _fresh);
        if (blending)
            _read("music:" + std::to_string(cycle - 1), "music", p.loop_samples + local, length, _tail);
        for (std::int64_t k = 0; k < length; ++k) {
            AudioFrame frame = _fresh[static_cast<std::size_t>(k)];
            if (blending) {
                // Sine and cosine keep the sum of squared gains at 1, so loudness does not dip;
                // halfway through, both are about 0.707.
                const double angle = static_cast<double>(local + k) / static_cast<double>(cross) * HALF_PI;
                const double rise = std::sin(angle), fall = std::cos(angle);
                const AudioFrame& tail = _tail[static_cast<std::size_t>(k)];
                frame =
                    AudioFrame{frame.left * rise + tail.left * fall, frame.right * rise + tail.right * fall};
            }
            const double gain = p.music_gain(cursor + k, nearby);
            AudioFrame& target = out[static_cast<std::size_t>(cursor + k - first)];
            target.left += frame.left * gain;
            target.right += frame.right * gain;
        }
        cursor += length;
    }

    for (const SoundCue& cue : nearby) {
        const std::int64_t left = std::max(first, cue.start);
        const std::int64_t right = std::min({end, cue.start + cue.samples, p.total_samples});
        // Drops the cues that were collected only for their effect on the gain.
        if (right <= left) continue;
        _read(cue.id, cue.kind, left - cue.start, right - left, _cue);
        for (std::int64_t frame = left; frame < right; ++frame) {
            const auto o = static_cast<double>(frame - cue.start);
            // Ramps over 120 frames at both ends to avoid clicks: 60 frames in, the factor is 0.5.
            const double edge =
                std::min({1.0, o / EDGE_FRAMES, (static_cast<double>(cue.samples) - o) / EDGE_FRAMES});
            const double factor = cue.gain * edge * p.levels.events;
            const AudioFrame& value = _cue[static_cast<std::size_t>(frame - left)];
            AudioFrame& target = out[static_cast<std::size_t>(frame - first)];
            target.left += value.left * factor;
            target.right += value.right * factor;
        }
    }

    if (p.levels.ticks > 0.0) {
        // Ticks are in time order: start at the first that may still sound in the block.
        auto tick = std::lower_bound(
            p.ticks.begin(), p.ticks.end(), first,
            [](const SoundCue& cue, std::int64_t at) { return cue.start + cue.samples <= at; });
        // The search needs tick end times that never decrease, which holds for ticks of equal
        // length cut only at the plan's end.
        for (; tick != p.ticks.end() && tick->start < end; ++tick) {
            const std::int64_t left = std::max(first, tick->start);
            const std::int64_t right = std::min(end, tick->start + tick->samples);
            if (right <= left) continue;
            _read(tick->id, tick->kind, left - tick->start, right - left, _cue);
            for (std::int64_t frame = left; frame < right; ++frame) {
                const auto o = static_cast<double>(frame - tick->start);
                const double edge = std::min(
                    {1.0, o / EDGE_FRAMES, (static_cast<double>(tick->samples) - o) / TICK_TAIL_FRAMES});
                // tick_gain already includes the tick level, whereas the event loop multiplies by
                // its level itself.
                const double factor = tick->gain * edge * p.tick_gain(frame, nearby);
                const AudioFrame& value = _cue[static_cast<std::size_t>(frame - left)];
                AudioFrame& target = out[static_cast<std::size_t>(frame - first)];
                target.left += value.left * factor;
                target.right += value.right * factor;
            }
        }
    }

    const double ceiling = std::pow(10.0, StorySoundtrack::CEILING_DB / 20.0);
    for (std::int64_t i = 0; i < count; ++i) {
        AudioFrame& frame = out[static_cast<std::size_t>(i)];
        // Applied after clipping, so the end truly reaches zero: 240 frames before the end the
        // factor is 0.5, and past the end it is 0.
        const double fade =
            std::clamp(static_cast<double>(p.total_samples - first - i) / END_FADE_FRAMES, 0.0, 1.0);
        frame.left = soft_clip(frame.left, ceiling) * fade;
        frame.right = soft_clip(frame.right, ceiling) * fade;
    }

    // Erasing closes decoders of sounds that are over; a voice needed again later starts afresh.
    for (auto voice = _voices.begin(); voice != _voices.end();) {
        voice = _used.count(voice->first) ? std::next(voice) : _voices.erase(voice);
    }
}

}  // namespace zorvik
