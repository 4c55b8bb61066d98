// Prints, for a fixed set of generated stories, SHA-256 digests of the story file as written and read
// back, and of everything the picture and the sound are made from: the playback clock, the scene at a series
// of seconds, every drawn line, the memory scene and blocks of the mixed soundtrack. Every real enters by its
// exact bits, so two builds agree only when they compute the same numbers. Built with several compilers,
// standard libraries and processors, the printouts must be identical.
//
//   toolchain_digest <folder holding assets/>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "application/audio/soundtrack_mixer.hpp"
#include "application/audio/story_soundtrack.hpp"
#include "application/projects/json_text.hpp"
#include "domain/support/crypto.hpp"
#include "domain/timeline/timeline_engine.hpp"
#include "domain/trajectories/life_trajectory_engine.hpp"
#include "infrastructure/persistence/project_codec.hpp"
#include "support/family_generator.hpp"
#include "support/story_generator.hpp"

namespace zorvik {
namespace {

// Collects values as one byte string and hashes it only in hex(), so the order of calls is part of
// the result: adding, dropping or moving a call changes the digest it belongs to.
class Digest {
  public:
    // Takes the bit pattern rather than a printed form, so values that differ in the last bit, or
    // 0.0 and -0.0, give different digests.
    void real(double value) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        whole(bits);
    }
    // Shifting emits the low byte first whatever the byte order of the processor: 258 becomes 02
    // 01 followed by six zero bytes.
    void whole(std::uint64_t value) {
        for (int i = 0; i < 8; ++i) _text.push_back(static_cast<char>(value >> (8 * i)));
    }
    // The length goes in first, so that "ab" then "c" cannot produce the same bytes as "a" then
    // "bc".
    void text(const std::string& value) {
        whole(value.size());
        _text += value;
    }
    void point(const Point& p) {
        real(p.x);
        real(p.y);
    }
    void color(const Rgba& c) {
        real(c.r);
        real(c.g);
        real(c.b);
        real(c.a);
    }
    std::string hex() const { return crypto::sha256_hex(_text); }

  private:
    std::string _text;
};

// Music without a decoder: a deterministic integer signal, so the digest tests the mixing, not a codec.
class SyntheticDecoder final : public AudioDecoder {
  public:
    explicit SyntheticDecoder(std::int64_t frames) : _frames(frames) {}
    // Adding 0.5 before the cast rounds to the nearest frame for times from zero up: 0.5 s gives
    // frame 24000.
    bool restart(double seconds) override {
        _position = static_cast<std::int64_t>(seconds * 48000.0 + 0.5);
        return true;
    }
    // Returns fewer than count frames when the signal runs out, and 0 once the position has
    // reached the end. Samples depend only on the frame number, so a restart reproduces the same
    // values.
    std::size_t read(AudioFrame* out, std::size_t count) override {
        std::size_t got = 0;
        while (got < count && _position < _frames) {
            const std::uint32_t n = static_cast<std::uint32_t>(_position++);
            // The unsigned product wraps modulo 2^32 by definition, and its top 16 bits scatter
            // neighbouring frames. Frame 1 gives 40503, then 40503 % 20001 - 10000 = -9499 on the
            // left.
            const std::uint32_t mixed = (n * 2654435761u) >> 16;
            out[got].left = static_cast<double>(static_cast<int>(mixed % 20001) - 10000) / 16384.0;
            // A ramp from -9600 to 9560 in steps of 40 that repeats every 480 frames. Dividing by
            // 16384, a power of two, is exact, so no rounding enters the signal here.
            out[got].right = static_cast<double>(static_cast<int>((n % 480) * 40) - 9600) / 16384.0;
            ++got;
        }
        return got;
    }

  private:
    std::int64_t _frames;
    std::int64_t _position = 0;
};

// Ignores the path it is given: any piece of music is the same 40-second signal, and each open()
// returns a decoder with its own position.
class SyntheticDecoders final : public AudioDecoderPort {
  public:
    static constexpr std::int64_t FRAMES = 48000 * 40;
    std::optional<double> length_seconds(const std::string&) override {
        return static_cast<double>(FRAMES) / 48000.0;
    }
    std::unique_ptr<AudioDecoder> open(const std::string&) override {
        return std::make_unique<SyntheticDecoder>(FRAMES);
    }
};

// Fills all the digests first and prints them together at the end, so a story refused at any stage
// yields a single refusal line and no digests.
void print_story(const std::string& name, const StoryProject& story, const std::string& assets_root) {
    const auto built = TimelineEngine::build(story);
    // Points into built, which therefore has to stay alive for the rest of the function.
    const TimelineEngine* calendar = built.get_if();
    if (!calendar) {
        std::printf("%s timeline-refused %s\n", name.c_str(), built.code().c_str());
        return;
    }
    Digest timeline;
    timeline.real(calendar->start_day);
    timeline.real(calendar->end_day);
    timeline.real(calendar->total_seconds);
    // 201 evenly spaced samples with both ends included, taken in both directions: day to seconds,
    // and seconds to day and date.
    for (int i = 0; i <= 200; ++i) {
        const double day = calendar->start_day + (calendar->end_day - calendar->start_day) * i / 200.0;
        timeline.real(calendar->seconds_for_day(day));
        const double second = calendar->total_seconds * i / 200.0;
        timeline.real(calendar->continuous_day_at(second));
        timeline.text(calendar->date_at(second));
    }
    for (const YearMark& mark : calendar->ticks(1000.0)) {
        timeline.whole(static_cast<std::uint64_t>(mark.year));
        timeline.real(mark.fraction);
    }

    const LifeTrajectoryEngine engine(story, *calendar);
    Digest scenes;
    // 241 scenes from second 0 to the last one, each asked of the same engine.
    for (int i = 0; i <= 240; ++i) {
        const Scene scene = engine.scene_at(calendar->total_seconds * i / 240.0);
        scenes.real(scene.day);
        scenes.real(scene.progress);
        scenes.real(scene.camera_progress);
        scenes.real(scene.center_offset);
        scenes.real(scene.render_progress);
        for (const Head& head : scene.heads) {
            scenes.text(head.person_id);
            scenes.point(head.position);
            scenes.real(head.opacity);
            scenes.real(head.death_glow);
            // Packs two flags into one number: alive alone is 1, departing alone is 2, both are 3.
            scenes.whole(head.departing * 2u + head.alive);
        }
        for (const Pulse& pulse : scene.effects) {
            scenes.text(pulse.id);
            scenes.point(pulse.position);
            for (const Point& p : pulse.positions) scenes.point(p);
            scenes.real(pulse.opacity);
            scenes.real(pulse.radius);
            scenes.real(pulse.age);
        }
        for (const std::string& id : scene.focus_ids) scenes.text(id);
        for (const MemorySeed& seed : scene.memory_seeds) {
            scenes.text(seed.person_id);
            scenes.point(seed.position);
        }
        scenes.text(scene.finale.phase);
        scenes.real(scene.finale.progress);
        scenes.real(scene.finale.camera_lift);
        scenes.real(scene.finale.visual_travel);
        for (const StarRecord& star : scene.stars) {
            scenes.text(star.person_id);
            scenes.point(star.source_position);
            scenes.point(star.slot);
            scenes.real(star.formation);
            scenes.real(star.transfer);
            scenes.real(star.opacity);
            scenes.real(star.twinkle);
        }
    }

    Digest paths;
    for (const Track& track : engine.tracks) {
        paths.text(track.person_id);
        paths.color(track.color);
        for (const Point& p : engine.path_samples(track)) paths.point(p);
    }

    Digest memory;
    for (const auto& group : engine.memory_scene.groups)
        for (const std::string& id : group) memory.text(id);
    // The order in which the container is walked enters the digest along with the values.
    for (const auto& [id, slot] : engine.memory_scene.star_slots) {
        memory.text(id);
        memory.point(slot.slot);
        memory.text(slot.years);
        memory.real(slot.size_scale);
        memory.real(slot.brightness);
        memory.real(slot.ray_scale);
        memory.real(slot.phase);
        memory.real(slot.twinkle_rate);
    }
    for (const auto& [id, endpoint] : engine.memory_scene.continuations) {
        memory.text(id);
        memory.point(endpoint.position);
        memory.real(endpoint.slope);
        // Also digests a computed position, so the calculation is covered and not just the stored
        // endpoint.
        memory.point(engine.memory_scene.future_position(id, 0.07));
    }

    Digest sound;
    SoundAssets assets{assets_root, std::make_shared<SyntheticDecoders>()};
    auto plan = std::make_shared<StorySoundtrack>(
        StorySoundtrack::build(story, *calendar, assets, AudioLevels{0.8, 0.9, 0.35}));
    if (!plan->error.empty()) {
        std::printf("%s soundtrack-refused %s\n", name.c_str(), plan->error.c_str());
        return;
    }
    SoundtrackMixer mixer(plan);
    // The second block of 4800 frames straddles main_samples with 2400 on each side, and the third
    // covers the last 4800 frames of the whole. In a short soundtrack these starts can be
    // negative; the render loop raises them to 0.
    std::vector<std::int64_t> starts = {0, plan->main_samples - 2400, plan->total_samples - 4800};
    // The step keeps this to at most 12 events spread over the list: 100 events give a step of 9
    // and 12 blocks, while fewer than 12 events are all taken.
    for (std::size_t i = 0; i < plan->events.size(); i += 1 + plan->events.size() / 12)
        starts.push_back(plan->events[i].start);
    // One mixer renders every block, and the starts are not sorted, so it may have to jump back as
    // well as forward.
    for (const std::int64_t start : starts) {
        for (const AudioFrame& frame : mixer.render(start < 0 ? 0 : start, 4800)) {
            sound.real(frame.left);
            sound.real(frame.right);
        }
    }

    // The story file as written, and the same file read back and written again.
    Digest file;
    const auto encoded = ProjectCodec::encode(story);
    // A failed encode is passed on as the result, so the one check below covers both steps and the
    // values are read only after both succeeded.
    const auto decoded = encoded.ok ? ProjectCodec::decode(*encoded.value_as<std::string>()) : encoded;
    if (!decoded.ok) {
        std::printf("%s file-refused %s\n", name.c_str(), decoded.message.c_str());
        return;
    }
    file.text(*encoded.value_as<std::string>());
    // The second text comes from the decoded story. The two are digested one after the other, not
    // compared.
    file.text(JsonText::file_layout(decoded.value_as<StoryProject>()->to_dict()));

    std::printf("%s file %s\n", name.c_str(), file.hex().c_str());
    std::printf("%s timeline %s\n", name.c_str(), timeline.hex().c_str());
    std::printf("%s scene_at %s\n", name.c_str(), scenes.hex().c_str());
    std::printf("%s paths %s\n", name.c_str(), paths.hex().c_str());
    std::printf("%s memory %s\n", name.c_str(), memory.hex().c_str());
    std::printf("%s soundtrack %s\n", name.c_str(), sound.hex().c_str());
}

// Real-valued settings and parameters, so that the file digest covers how numbers are written and read.
StoryProject with_reals(StoryProject story) {
    // One third has no finite binary form, so writing it out needs enough digits to bring back the
    // same bits.
    story.visual_settings["glow_intensity"] = 1.0 / 3.0;
    story.visual_settings["line_width"] = 0.5 + 2.0 / 7.0;
    story.visual_settings["point_size"] = 2.0 + 1e-9;
    // A story without events has no place for the parameters and keeps only the settings above.
    // The list reaches the extremes of a double: 5e-324 is the smallest positive value,
    // 1.7976931348623157e308 the largest finite one, and 9007199254740993.0 is 2^53 + 1, which
    // already rounds to 9007199254740992 in the source.
    if (!story.events.empty())
        story.events.front().parameters["measures"] = Json::array(
            {0.1, 1e-7, 123456.789, 5e-324, 1.7976931348623157e308, -2.5e-300, 9007199254740993.0});
    return story;
}

}  // namespace
}  // namespace zorvik

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: toolchain_digest <folder holding assets/>\n");
        return 2;
    }
    using namespace zorvik;
    const std::string root = argv[1];
    // Seed and number of people go into the printed name, as in wide-11-6, so changing a pair also
    // renames its lines in the printout.
    for (const auto& [seed, people] : {std::pair{11, 6}, std::pair{12, 25}, std::pair{13, 80}})
        print_story("wide-" + std::to_string(seed) + "-" + std::to_string(people),
                    with_reals(generate_story(seed, people)), root);
    for (const auto& [seed, people] : {std::pair{21, 40}, std::pair{22, 150}})
        print_story("deep-" + std::to_string(seed) + "-" + std::to_string(people),
                    with_reals(generate_family(seed, people)), root);
    // Refusals appear only in the printout; the exit status is 0 for them too.
    return 0;
}
