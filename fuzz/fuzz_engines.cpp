// The playback engines on stories that the editor could have made. The input is a recipe: a generated
// story (seed and size from the first bytes), then edits (move a date, change a setting, mark a person
// main, drop an event or a death...) each kept only when the story still passes the edit rules, so every
// input, however mutated, plays a valid story. The clock, the geometry, the finale and the soundtrack
// plan must build without a crash and give finite positions.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "application/audio/story_soundtrack.hpp"
#include "domain/calendar/calendar_date.hpp"
#include "domain/timeline/timeline_engine.hpp"
#include "domain/trajectories/life_trajectory_engine.hpp"
#include "domain/validation/project_validator.hpp"
#include "support/family_generator.hpp"
#include "support/story_generator.hpp"

namespace zorvik {
namespace {

// Reads numbers from the front of the fuzz input. The bytes are borrowed, not copied, so a Recipe
// must not outlive them. Past the end it reads zeros, so an edit cut short still completes, the
// same way on every run.
class Recipe {
  public:
    Recipe(const std::uint8_t* data, std::size_t size) : _data(data), _size(size) {}
    bool more() const { return _at < _size; }
    // Takes two bytes, high byte first, modulo bound: 0x01 0x2C with bound 17 gives 300 % 17 = 11.
    // The raw value is at most 65535, so a larger bound would have unreachable results. Bound 0
    // gives 0 instead of dividing by zero, but still uses up its bytes.
    std::uint32_t next(std::uint32_t bound) {
        std::uint32_t value = 0;
        for (int i = 0; i < 2; ++i) value = (value << 8) | (_at < _size ? _data[_at++] : 0);
        return bound == 0 ? 0 : value % bound;
    }

  private:
    const std::uint8_t* _data;
    std::size_t _size;
    std::size_t _at = 0;
};

// Shifts a date by whole days and stops at the ends of the calendar: ordinal 5000 moved by -20000
// becomes 0, not -15000. Text that is no valid date comes back unchanged.
std::string moved(const std::string& date, std::int64_t days) {
    if (!CalendarDate::is_valid(date)) return date;
    const std::int64_t day = CalendarDate::ordinal(date) + days;
    return CalendarDate::from_ordinal(std::clamp<std::int64_t>(day, 0, CalendarDate::MAX_ORDINAL));
}

// One edit of `story`; false when the recipe asked for something the story does not have.
bool edit(StoryProject& story, Recipe& recipe) {
    const auto pick = [&](std::size_t count) { return static_cast<std::size_t>(recipe.next(count)); };
    // Between -20000 and 20000 days, about 54 years either way. It is drawn before the kind of
    // edit even when that kind ignores it, so each edit opens with the same two numbers.
    const std::int64_t shift = static_cast<std::int64_t>(recipe.next(40001)) - 20000;
    switch (recipe.next(10)) {
        case 0:
            // The guard has to come before pick: for an empty list pick gives 0, which would index
            // past its end.
            if (story.persons.empty()) return false;
            {
                Person& person = story.persons[pick(story.persons.size())];
                person.birth_date = moved(person.birth_date, shift);
            }
            return true;
        case 1:
            if (story.persons.empty()) return false;
            {
                Person& person = story.persons[pick(story.persons.size())];
                // A dead person either loses the death date or has it moved. A living one gets a
                // death up to 60000 days after birth; abs keeps it from falling before the birth.
                if (person.death_date)
                    person.death_date =
                        recipe.next(2) ? std::optional<std::string>() : moved(*person.death_date, shift);
                else
                    person.death_date = moved(person.birth_date, std::abs(shift) * 3);
            }
            return true;
        case 2:
            if (story.events.empty()) return false;
            {
                StoryEvent& event = story.events[pick(story.events.size())];
                event.event_date = moved(event.event_date, shift);
            }
            return true;
        case 3:
            if (story.events.empty()) return false;
            story.events.erase(story.events.begin() + static_cast<std::ptrdiff_t>(pick(story.events.size())));
            return true;
        case 4:
            if (story.persons.empty()) return false;
            story.persons[pick(story.persons.size())].is_main ^= true;
            return true;
        case 5: {
            static const int TOTALS[] = {30, 60, 90, 120};
            story.timeline_settings["duration_seconds"] = TOTALS[pick(4)];
            story.final_scene_settings["duration_seconds"] = static_cast<int>(recipe.next(30));
            return true;
        }
        case 6:
            story.timeline_settings["start_mode"] = "year";
            story.timeline_settings["start_year"] = 1 + static_cast<int>(recipe.next(2100));
            return true;
        case 7:
            // A year is drawn only in "year" mode, so "auto" uses fewer bytes and the edits after
            // it read from a different place.
            story.timeline_settings["end_mode"] = recipe.next(2) ? "year" : "auto";
            story.timeline_settings["end_year"] = story.timeline_settings["end_mode"] == "year"
                                                      ? Json(1 + static_cast<int>(recipe.next(2200)))
                                                      : Json(nullptr);
            return true;
        case 8:
            if (story.persons.empty()) return false;
            story.timeline_settings["start_mode"] = "person";
            story.timeline_settings["start_person_id"] = story.persons[pick(story.persons.size())].person_id;
            // An earlier case 6 may have left a year here.
            story.timeline_settings["start_year"] = nullptr;
            return true;
        default:
            if (story.persons.empty()) return false;
            // Events and settings that name this person stay as they are. If the rules then refuse
            // the story, the caller drops the whole candidate.
            story.persons.erase(story.persons.begin() +
                                static_cast<std::ptrdiff_t>(pick(story.persons.size())));
            return true;
    }
}

// NaN and infinity both end in an abort, which the fuzzing engine records as a failing input.
void check_finite(const Point& p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) std::abort();
}

// Touches no files: any path is said to last 30 seconds, yet none can be opened.
class SilentDecoders final : public AudioDecoderPort {
  public:
    std::optional<double> length_seconds(const std::string&) override { return 30.0; }
    std::unique_ptr<AudioDecoder> open(const std::string&) override { return nullptr; }
};

}  // namespace
}  // namespace zorvik

// The first six bytes choose the seed, 0 to 16 people and the generator; the rest are edits. An
// empty input reads as zeros: seed 0, no people, generate_story. Failures show only as a crash or
// an abort, since the return value is always 0.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorvik;
    Recipe recipe(data, size);
    const std::uint32_t seed = recipe.next(1000);
    const int people = static_cast<int>(recipe.next(17));
    StoryProject story = recipe.next(2) ? generate_family(seed, people) : generate_story(seed, people);
    for (int edits = 0; edits < 24 && recipe.more(); ++edits) {
        // edit changes its argument in place before the rules are asked, so it works on a copy. A
        // refused edit leaves story untouched but still counts towards the 24.
        StoryProject candidate = story;
        if (edit(candidate, recipe) && ProjectValidator::validate_for_edit(candidate.to_dict()).ok())
            story = std::move(candidate);
    }

    const auto built = TimelineEngine::build(story);
    const TimelineEngine* calendar = built.get_if();
    if (!calendar) return 0;
    const LifeTrajectoryEngine engine(story, *calendar);
    // Takes 25 moments evenly spread over the playback with both ends included: for 60 seconds,
    // one every 2.5 seconds from 0 to 60.
    for (int i = 0; i <= 24; ++i) {
        const Scene scene = engine.scene_at(calendar->total_seconds * i / 24.0);
        for (const Head& head : scene.heads) check_finite(head.position);
        for (const StarRecord& star : scene.stars) check_finite(star.slot);
    }
    for (const Track& track : engine.tracks)
        for (const Point& p : engine.path_samples(track)) check_finite(p);
    // Only the plan: without sound files every asset is reported missing, which must not crash either.
    StorySoundtrack::build(story, *calendar, SoundAssets{"/nonexistent", std::make_shared<SilentDecoders>()},
                           AudioLevels{});
    return 0;
}
