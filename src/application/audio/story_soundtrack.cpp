/*
 * Plans the sound of a story without rendering any: it loads the assets, turns births, deaths and
 * marriages into timed cues, and lays out regular ticks. Building runs in a fixed order, since cue
 * lengths come from the loaded streams and ticks depend on the story's length. A failure leaves a
 * message in `error` and returns the plan unfinished, so callers must check it first. The gain
 * functions are then evaluated per frame during mixing.
 */
#include "application/audio/story_soundtrack.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <system_error>

#include "application/audio/audio_preferences.hpp"
#include "domain/calendar/calendar_date.hpp"
#include "domain/support/easing.hpp"
#include "domain/timeline/timeline_engine.hpp"

namespace zorvik {

namespace {

std::int64_t rnd(double x) {
    return std::llround(x);
}

// Gives nothing when the file cannot be opened or read; an empty file gives an empty vector
// instead.
std::optional<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

}  // namespace

double StorySoundtrack::source_trim_db(const std::string& kind) {
    for (const Asset& asset : PATHS) {
        if (kind == asset.kind) return asset.source_trim_db;
    }
    return 0.0;
}

double StorySoundtrack::smooth(double value) {
    return smoothstep(value);
}

// Stops at the first asset that is missing or has no usable length, so one bad file fails the
// whole plan.
bool StorySoundtrack::_load_streams(const SoundAssets& assets) {
    for (const Asset& asset : PATHS) {
        SoundStream stream;
        stream.kind = asset.kind;
        stream.path = asset.path;
        const std::filesystem::path file = assets.root / asset.path;
        stream.file = file.string();
        std::error_code failure;
        if (!std::filesystem::is_regular_file(file, failure)) {
            error = std::string("Не найден аудиофайл: ") + asset.path;
            return false;
        }
        const auto bytes = read_file(file);
        // PCM parsing is tried first, and a decoder is asked for the length only when it gives
        // nothing.
        if (bytes) stream.pcm = parse_pcm_wave(*bytes);
        if (stream.pcm) {
            stream.length_seconds = stream.pcm->length_seconds();
        } else if (bytes && assets.decoders) {
            stream.length_seconds = assets.decoders->length_seconds(stream.file).value_or(0.0);
        }
        // Written as a negation so that a NaN length is rejected too.
        if (!(stream.length_seconds > 0.0)) {
            error = std::string("Не удалось прочитать аудиофайл: ") + asset.path;
            return false;
        }
        streams[asset.kind] = std::move(stream);
    }
    return true;
}

// Walks the cues in time order and keeps one only if it starts at or after the end of the last one
// kept. With lengths of 100, cues at 0, 50 and 100 leave those at 0 and 100; the dropped cue does
// not block the third. Equal starts are ordered by id, which makes the survivor independent of
// input order.
std::vector<SoundCue> StorySoundtrack::_filter_event_overlaps(std::vector<SoundCue> cues) {
    std::sort(cues.begin(), cues.end(), [](const SoundCue& a, const SoundCue& b) {
        return a.start != b.start ? a.start < b.start : a.id < b.id;
    });
    std::vector<SoundCue> kept;
    for (SoundCue& cue : cues) {
        if (kept.empty() || cue.start >= kept.back().start + kept.back().samples)
            kept.push_back(std::move(cue));
    }
    return kept;
}

// The first tick falls one period in, not at 0, and none starts at or after the end of the main
// part.
void StorySoundtrack::_build_ticks() {
    ticks.clear();
    const auto found = streams.find("tick");
    if (found == streams.end()) return;
    const std::int64_t tick_samples = rnd(found->second.length_seconds * RATE);
    const double gain = std::pow(10.0, source_trim_db("tick") / 20.0);
    for (std::int64_t start = TICK_SAMPLES; start < main_samples; start += TICK_SAMPLES) {
        SoundCue cue;
        cue.id = "tick:" + std::to_string(start);
        cue.kind = "tick";
        cue.seconds = static_cast<double>(start) / RATE;
        cue.start = start;
        // A tick near the end is cut so that it does not outlast the soundtrack.
        cue.samples = std::min(tick_samples, total_samples - start);
        cue.duration = static_cast<double>(cue.samples) / RATE;
        cue.gain = gain;
        ticks.push_back(std::move(cue));
    }
}

StorySoundtrack StorySoundtrack::build(const StoryProject& project, const TimelineEngine& timeline,
                                       const SoundAssets& assets, std::optional<AudioLevels> volumes) {
    StorySoundtrack plan;
    plan.decoders = assets.decoders;
    plan.levels = volumes ? *volumes : AudioPreferences::values();
    plan.total_samples = rnd(timeline.total_seconds * RATE);
    plan.main_samples = rnd(timeline.main_seconds * RATE);
    if (!plan._load_streams(assets)) return plan;

    plan.music_samples = rnd(plan.streams["music"].length_seconds * RATE);
    // Each pass gives up its last stretch to overlap the next one. With a crossfade of 5760
    // frames, a file of 480000 repeats every 474240. A file no longer than the crossfade could not
    // advance, hence the check below.
    plan.loop_samples = plan.music_samples - LOOP_CROSSFADE_SAMPLES;
    if (plan.loop_samples <= 0) {
        plan.error = "Музыкальный файл слишком короткий.";
        return plan;
    }

    std::vector<SoundCue> cues;
    // Ignores days outside the timeline, then converts day to second to frame. The length comes
    // from the loaded stream, so `kind` must be one of the loaded assets.
    auto add_cue = [&](const std::string& id, const std::string& kind, double day) {
        if (day < timeline.start_day || day > timeline.end_day) return;
        SoundCue cue;
        cue.id = id;
        cue.kind = kind;
        cue.seconds = timeline.seconds_for_day(day);
        cue.start = rnd(cue.seconds * RATE);
        cue.samples = rnd(plan.streams[kind].length_seconds * RATE);
        cue.duration = static_cast<double>(cue.samples) / RATE;
        // Decibels add where factors would multiply, so the common event level and the asset's own
        // trim are summed before conversion.
        cue.gain = std::pow(10.0, (EVENT_DB + source_trim_db(kind)) / 20.0);
        cues.push_back(std::move(cue));
    };
    for (const Person& person : project.persons) {
        const auto found = timeline.appearance.find(person.person_id);
        if (found == timeline.appearance.end() || !found->second.enabled) continue;
        const AppearanceRecord& record = found->second;
        // Someone who appears only after being born gets no birth sound; the death check below
        // follows the same rule.
        if (record.birth_day >= record.appear_day)
            add_cue("birth:" + person.person_id, "birth", record.birth_day);
        if (person.death_date && record.death_day >= record.appear_day) {
            add_cue("death:" + person.person_id, "death", record.death_day);
        }
    }
    for (const StoryEvent& event : project.events) {
        // The date is checked before it is converted to a day number.
        if (event.event_type != "marriage" || !CalendarDate::is_valid(event.event_date)) continue;
        const auto day = static_cast<double>(CalendarDate::ordinal(event.event_date));
        // The sound needs all participants enabled and on screen by that day. An event that lists
        // no participants passes as well, because all_of is true for an empty range.
        const bool shown =
            std::all_of(event.participants.begin(), event.participants.end(), [&](const std::string& id) {
                const auto found = timeline.appearance.find(id);
                return found != timeline.appearance.end() && found->second.enabled &&
                       found->second.appear_day <= day;
            });
        if (shown) add_cue(event.event_id, "marriage", day);
    }
    // Filtering covers all kinds together, so a marriage can be dropped because a birth is still
    // sounding.
    plan.events = _filter_event_overlaps(std::move(cues));
    plan._build_ticks();
    return plan;
}

// Gives the depth of the duck at second `t`, from 0 for none to 1 for full. It rises before a cue
// so that full depth is reached as the cue starts, holds while it sounds, and falls after its end.
// Half of DUCK_ATTACK before the cue, smooth receives 0.5. Arguments also fall outside 0 to 1, so
// the hold depends on smooth being flat there.
double StorySoundtrack::_duck(double t, const std::vector<SoundCue>& nearby) const {
    if (nearby.empty() || levels.events <= 0.0) return 0.0;
    double duck = 0.0;
    for (const SoundCue& cue : nearby) {
        double envelope;
        if (t < cue.seconds) {
            envelope = smooth((t - cue.seconds + DUCK_ATTACK) / DUCK_ATTACK);
        } else {
            const double end = cue.seconds + cue.duration;
            envelope = 1.0 - smooth((t - end) / DUCK_RELEASE);
        }
        // Takes the strongest envelope instead of the sum, so neighbouring cues never duck deeper
        // than one alone.
        duck = std::max(duck, envelope);
    }
    return duck;
}

double StorySoundtrack::music_gain(std::int64_t sample, const std::vector<SoundCue>& nearby) const {
    const double t = static_cast<double>(sample) / RATE;
    const double total = static_cast<double>(total_samples) / RATE;
    const double duck = _duck(t, nearby);
    // Relies on the music being the first entry of PATHS; reordering the table would apply another
    // asset's trim.
    constexpr double trim = PATHS[0].source_trim_db;
    // Most frames are not ducked; the same expression evaluated once gives the same value.
    static const double undocked = std::pow(10.0, (MUSIC_DB + trim + DUCK_DB * 0.0) / 20.0);
    const double level = duck == 0.0 ? undocked : std::pow(10.0, (MUSIC_DB + trim + DUCK_DB * duck) / 20.0);
    // The two smooth factors fade the music in from the start and out toward the end of the whole
    // soundtrack; if they overlap in a short story, they multiply.
    return levels.music * level * smooth(t / FADE_IN) * smooth((total - t) / FADE_OUT);
}

// Leaves out the asset trim, which _build_ticks has already put into each tick's own gain. Without
// a duck the result is just the tick level.
double StorySoundtrack::tick_gain(std::int64_t sample, const std::vector<SoundCue>& nearby) const {
    const double t = static_cast<double>(sample) / RATE;
    const double duck = _duck(t, nearby);
    return levels.ticks * (duck == 0.0 ? 1.0 : std::pow(10.0, TICK_DUCK_DB * duck / 20.0));
}

}  // namespace zorvik
