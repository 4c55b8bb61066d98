// Pins the exact numbers of the story geometry: every knot day, every shown line's knot values and
// slopes over the stretch where it is drawn, the drawn polylines and the slopes the renderer reads
// along them, the stored event pulses, scenes on a grid of playback seconds and the finale. Each
// value goes into a digest in full precision (17 significant digits), so a change in the last bit
// of any of them shows. Speed-ups of the geometry must keep every digest as it is; a deliberate
// change of the geometry updates the table with the digests the failure prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "domain/trajectories/life_trajectory_engine.hpp"
#include "support/family_generator.hpp"
#include "support/story_generator.hpp"
#include "trajectory_test_support.hpp"

namespace zorvik {
namespace {

using testing::timeline_of;

// 64-bit FNV-1a over the printed values.
class Digest {
  public:
    void text(const std::string& value) {
        for (unsigned char c : value) byte(c);
        byte(0);
    }
    void number(double value) {
        char buffer[40];
        const int length = std::snprintf(buffer, sizeof buffer, "%.17g", value);
        for (int i = 0; i < length; ++i) byte(static_cast<unsigned char>(buffer[i]));
        byte(';');
        ++_values;
    }
    void point(const Point& p) {
        number(p.x);
        number(p.y);
    }
    void color(const Rgba& c) {
        number(c.r);
        number(c.g);
        number(c.b);
        number(c.a);
    }
    std::string hex() const {
        char buffer[24];
        std::snprintf(buffer, sizeof buffer, "%016" PRIx64, _hash);
        return buffer;
    }
    std::size_t values() const { return _values; }

  private:
    void byte(unsigned char c) {
        _hash ^= c;
        _hash *= 1099511628211ull;
    }
    std::uint64_t _hash = 14695981039346656037ull;
    std::size_t _values = 0;
};

// What a story of the table holds, so the table cannot quietly stop covering a case.
struct Coverage {
    int separations = 0;
    int reconciliations = 0;
    int departures = 0;
    int externals = 0;
};

struct Digests {
    Coverage coverage;
    std::string knots;
    std::string lines;
    std::string paths;
    std::string effects;
    std::string scenes;
    std::string finale;
};

// The stretch of days on which a shown line is read: its polyline (with the fading tail after a
// death), its head and its pulses.
struct Reach {
    double first;
    double last;
};

Reach reach_of(const LifeTrajectoryEngine& engine, const Track& track) {
    const std::vector<Point> samples = engine.path_samples(track);
    const double start = engine.timeline.start_day;
    Reach reach{track.appear_day, std::min(track.death_day, engine.timeline.end_day)};
    for (const Point& p : samples) {
        const double day = start + p.y * engine.span;
        reach.first = std::min(reach.first, day);
        reach.last = std::max(reach.last, day);
    }
    return reach;
}

Digests digest_of(const StoryProject& story) {
    const TimelineEngine timeline = timeline_of(story);
    const LifeTrajectoryEngine engine(story, timeline);
    const EventTrajectoryPlan& plan = engine.plan;
    Digests out;

    Digest knots;
    for (double day : plan.days) knots.number(day);
    for (const SpeedSegment& s : timeline.speed_segments) {
        knots.number(s.first);
        knots.number(s.last);
        knots.number(s.a);
        knots.number(s.b);
        knots.number(s.mass_start);
        knots.number(s.mass_end);
    }
    out.knots = knots.hex();

    // Values and slopes at every knot a shown line's drawn stretch can reach, the knots just
    // outside it included (they shape the curve inside).
    Digest lines;
    Digest paths;
    for (const Track& track : engine.tracks) {
        if (!track.enabled) continue;
        const Reach reach = reach_of(engine, track);
        lines.text(track.person_id);
        const auto lo = std::upper_bound(plan.days.begin(), plan.days.end(), reach.first);
        const auto hi = std::lower_bound(plan.days.begin(), plan.days.end(), reach.last);
        const auto from = lo == plan.days.begin() ? lo : lo - 1;
        const auto to = hi == plan.days.end() ? hi : hi + 1;
        for (auto it = from; it != to; ++it) {
            const std::size_t k = static_cast<std::size_t>(it - plan.days.begin());
            lines.number(plan.knot_value(track.index, k));
            lines.number(plan.knot_slope(track.index, k));
        }
        paths.text(track.person_id);
        for (const Point& p : engine.path_samples(track)) {
            paths.point(p);
            paths.number(plan.slope_at(track.index, timeline.start_day + p.y * engine.span));
        }
    }
    out.lines = lines.hex();
    out.paths = paths.hex();

    Digest effects;
    for (const StoredEvent& effect : engine.effects()) {
        effects.text(effect.id);
        for (const Point& p : effect.positions) effects.point(p);
        effects.color(effect.color);
        effects.number(effect.duration);
    }
    out.effects = effects.hex();

    Digest scenes;
    for (double second = 0.0; second <= timeline.total_seconds + 0.25; second += 0.25) {
        const Scene scene = engine.scene_at(second);
        scenes.number(scene.day);
        scenes.number(scene.progress);
        scenes.number(scene.camera_progress);
        scenes.number(scene.render_progress);
        scenes.number(scene.center_offset);
        for (const Head& head : scene.heads) {
            scenes.text(head.person_id);
            scenes.point(head.position);
            scenes.number(head.opacity);
            scenes.number(head.death_glow);
            scenes.number(head.departing ? 1.0 : 0.0);
            scenes.number(head.alive ? 1.0 : 0.0);
        }
        for (const Pulse& pulse : scene.effects) {
            scenes.text(pulse.id);
            scenes.point(pulse.position);
            for (const Point& p : pulse.positions) scenes.point(p);
            scenes.color(pulse.color);
            scenes.number(pulse.opacity);
            scenes.number(pulse.radius);
            scenes.number(pulse.age);
        }
        for (const std::string& id : scene.focus_ids) scenes.text(id);
        for (const MemorySeed& seed : scene.memory_seeds) {
            scenes.text(seed.person_id);
            scenes.number(seed.death_day);
            scenes.point(seed.position);
        }
        const FinaleRecord& f = scene.finale;
        scenes.text(f.phase);
        for (double v :
             {f.progress, f.camera_lift, f.line_opacity, f.label_opacity, f.blackout, f.visual_travel})
            scenes.number(v);
        for (const StarRecord& star : scene.stars) {
            scenes.text(star.person_id);
            scenes.point(star.source_position);
            scenes.point(star.slot);
            for (double v : {star.formation, star.transfer, star.opacity, star.ray_scale, star.twinkle})
                scenes.number(v);
        }
    }
    out.scenes = scenes.hex();

    Digest finale;
    const MemoryScene& memory = engine.memory_scene;
    for (const auto& [id, endpoint] : memory.continuations) {
        finale.text(id);
        finale.point(endpoint.position);
        finale.number(endpoint.slope);
        for (int i = 0; i <= 24; ++i) {
            const double distance = MemoryScene::FUTURE_EXTENT * i / 24.0;
            finale.point(memory.future_position(id, distance));
            finale.number(memory.future_slope(id, distance));
        }
    }
    for (const auto& group : memory.groups)
        for (const std::string& id : group) finale.text(id);
    for (const auto& [id, slot] : memory.star_slots) {
        finale.text(id);
        finale.point(slot.slot);
        for (double v : {slot.size_scale, slot.brightness, slot.ray_scale, slot.phase, slot.twinkle_rate})
            finale.number(v);
    }
    out.finale = finale.hex();

    for (const StoryEvent& event : story.events) {
        if (event.event_type == "separation") ++out.coverage.separations;
        if (event.event_type == "reconciliation") ++out.coverage.reconciliations;
    }
    out.coverage.departures = static_cast<int>(plan.layout.departures.size());
    for (const Track& track : engine.tracks)
        if (track.external) ++out.coverage.externals;
    return out;
}

enum class Kind { wide, everyone_shown, deep, deep_everyone_shown };

struct Case {
    std::uint64_t seed;
    int people;
    Kind kind;
    Digests expected;
};

// Wide, shallow families of one or two centuries, or deep ones of many generations; "everyone
// shown" drops the main flags, so every line is shown from birth.
StoryProject story_of(const Case& c) {
    if (c.kind == Kind::deep || c.kind == Kind::deep_everyone_shown)
        return generate_family(c.seed, c.people, FamilyOptions{c.kind == Kind::deep});
    StoryProject story = generate_story(c.seed, c.people);
    if (c.kind == Kind::everyone_shown)
        for (Person& person : story.persons) person.is_main = false;
    return story;
}

const char* name_of(Kind kind) {
    switch (kind) {
        case Kind::wide:
            return "Kind::wide";
        case Kind::everyone_shown:
            return "Kind::everyone_shown";
        case Kind::deep:
            return "Kind::deep";
        case Kind::deep_everyone_shown:
            return "Kind::deep_everyone_shown";
    }
    return "";
}

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        // clang-format off
        {11, 10, Kind::wide, {{}, "a8b15f8e67ce8516", "171430628b48940c", "43e8226f163cc767", "36f2932b8bdc28d4", "836e2de8de56d729", "8fa69dd4591eb919"}},
        {12, 10, Kind::everyone_shown, {{}, "212a0746489c9524", "e1adca71607a1441", "56d240c5d0734e7f", "0bd5890f491a8434", "b460c078b803db65", "305eacb34498d231"}},
        {21, 40, Kind::wide, {{}, "f6e62011821b22ad", "db7557e17fe82df5", "5fa6de47720b040b", "8597f3c587e59578", "03112fd26ce728ff", "4b5a6d8f70dc82bf"}},
        {22, 60, Kind::everyone_shown, {{}, "05e4e9026f15eee7", "2a1c1d6c40129615", "aa7b5576a864e27f", "f721b06672e9d1b7", "b265d2a4d6c0d777", "7902a95f4293393f"}},
        {31, 150, Kind::wide, {{}, "cdd9debe406cd7cd", "d45570f91dbe9dd0", "b547001b6e7c9384", "da5ed2b12b7d5bbf", "0f7156ac1fb53618", "ec822f9972e965e8"}},
        {51, 90, Kind::deep, {{}, "a05f7067024ec1ba", "82671e7f5a4e6a0d", "a544b24cfddd2a04", "b5c66e279ec472b0", "762a2e2fc3013e2f", "e5b5b58f81230a20"}},
        {52, 200, Kind::deep, {{}, "d8e40ec799bd0289", "2291a66b2fbe76e9", "e825a54a807a78f3", "23d31c0089da58d2", "e356f90e96f618c0", "c5a1b300feda0e12"}},
        {53, 120, Kind::deep_everyone_shown, {{}, "7bc665c925c14e68", "a0eca60d309b4f3e", "b879584a7f359c88", "46bcb4e5a2652409", "38479cc7b58cd2a6", "633ddb60b49b437e"}},
        {41, 400, Kind::wide, {{}, "4dda47a7e48bf34f", "6f8a6acc06f2f3a6", "b995fe589998ca5f", "284d9140745600ab", "a919df21859507a9", "9c67ab366586f96c"}},
        // clang-format on
    };
    return table;
}

TEST(GeometryDigest, EveryNumberOfTheGeometryStaysBitForBit) {
    Coverage total;
    for (const Case& c : cases()) {
        SCOPED_TRACE("seed " + std::to_string(c.seed) + ", " + std::to_string(c.people) + " people");
        const Digests d = digest_of(story_of(c));
        const Digests& e = c.expected;
        const bool same = d.knots == e.knots && d.lines == e.lines && d.paths == e.paths &&
                          d.effects == e.effects && d.scenes == e.scenes && d.finale == e.finale;
        // The row as it would read now, for a deliberate change of the geometry.
        if (!same)
            std::printf("        {%" PRIu64
                        ", %d, %s, {{}, \"%s\", \"%s\", \"%s\", \"%s\", \"%s\", \"%s\"}},\n",
                        c.seed, c.people, name_of(c.kind), d.knots.c_str(), d.lines.c_str(), d.paths.c_str(),
                        d.effects.c_str(), d.scenes.c_str(), d.finale.c_str());
        EXPECT_EQ(d.knots, c.expected.knots) << "knot days or the clock";
        EXPECT_EQ(d.lines, c.expected.lines) << "knot values or slopes";
        EXPECT_EQ(d.paths, c.expected.paths) << "polylines";
        EXPECT_EQ(d.effects, c.expected.effects) << "event pulses";
        EXPECT_EQ(d.scenes, c.expected.scenes) << "scenes";
        EXPECT_EQ(d.finale, c.expected.finale) << "finale";
        total.separations += d.coverage.separations;
        total.reconciliations += d.coverage.reconciliations;
        total.departures += d.coverage.departures;
        total.externals += d.coverage.externals;
    }
    // The table must keep covering partings, returns, lines that leave and partners from outside.
    EXPECT_GT(total.separations, 0);
    EXPECT_GT(total.reconciliations, 0);
    EXPECT_GT(total.departures, 0);
    EXPECT_GT(total.externals, 0);
}

}  // namespace
}  // namespace zorvik
