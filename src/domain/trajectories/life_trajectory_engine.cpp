/*
 * Turns a project and its calendar into the geometry of the picture. Construction makes the
 * tracks, hands them to the trajectory plan, and then derives from the plan the finale's endpoints
 * and a list of event effects sorted by day, with parallel tables beside it. Afterwards scene_at
 * maps a playback second to a day and reads heads, seeds, focus and pulses from those tables,
 * while path_samples gives a line's polyline by splitting the plan's curve until its pieces are
 * nearly straight. A track's index is its place in tracks, in _times and in the plan, so the order
 * of tracks must never change after construction. keep_paths is the one later call that writes
 * shared state, so it has to finish before other threads use the engine.
 */
#include "domain/trajectories/life_trajectory_engine.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "domain/calendar/calendar_date.hpp"
#include "domain/support/easing.hpp"

namespace zorvik {

namespace {

constexpr double PLANNED_BEFORE_START = 0.7;  // lines are settled from 0.7 periods before the start
// Largest sideways gap between the curve and a straight piece that _sample still accepts as
// straight.
constexpr double PATH_TOLERANCE = 0.0003;
// Bounds the splitting: one starting stretch becomes at most 2^9 = 512 pieces, however sharp the
// curve is.
constexpr int PATH_MAX_DEPTH = 9;
// The stretch after a death is cut at least this often, so a straight fading line still gets
// points along its fade.
constexpr double FADE_CHUNK_DAYS = 30.0;
constexpr double FOCUS_SHARE = 0.55;
// Largest possible index, standing for "interval not known". Adding 1 to it wraps to 0, so it has
// to be tested for before any lo + 1.
constexpr std::size_t NO_KNOT = static_cast<std::size_t>(-1);

// Rises from 0 at e0 to 1 at e1.
double rise(double e0, double e1, double v) {
    // The two edges must differ, since their distance is the divisor. Values outside the edges
    // reach smoothstep below 0 or above 1.
    return smoothstep((v - e0) / (e1 - e0));
}

// Two years after the death. If that date cannot be made, the fade ends at the day count before
// year 10000, so the end stays a finite day.
double death_fade_end(const std::string& death_date) {
    const Result<std::string> shifted = CalendarDate::add_years(death_date, 2);
    if (shifted) return static_cast<double>(CalendarDate::ordinal(*shifted));
    return static_cast<double>(CalendarDate::days_before_year(10000));
}

}  // namespace

// Runs in the constructor's initializer list, before the plan exists, and therefore is static and
// reads nothing but its arguments.
std::vector<Track> LifeTrajectoryEngine::_make_tracks(const StoryProject& project,
                                                      const TimelineEngine& calendar) {
    std::vector<const Person*> persons;
    for (const Person& person : project.persons) persons.push_back(&person);
    // Sorting pointers leaves the project untouched. The order by id fixes every track's index
    // whatever order the project lists its persons in, and equal ids keep the project's order.
    std::stable_sort(persons.begin(), persons.end(),
                     [](const Person* a, const Person* b) { return a->person_id < b->person_id; });
    std::vector<Track> result;
    for (const Person* person : persons) {
        Track track;
        track.person_id = person->person_id;
        track.name = person->name;
        track.color = Rgba::from_hex(person->line_color);
        track.index = static_cast<int>(result.size());
        track.birth_day = static_cast<double>(CalendarDate::ordinal(person->birth_date));
        // A missing or invalid death date leaves both death fields at their defaults, and the
        // later code tests for that with isfinite.
        if (person->death_date && CalendarDate::is_valid(*person->death_date)) {
            track.death_day = static_cast<double>(CalendarDate::ordinal(*person->death_date));
            track.fade_end_day = death_fade_end(*person->death_date);
        }
        const auto appearance = calendar.appearance.find(person->person_id);
        if (appearance != calendar.appearance.end()) {
            track.main = appearance->second.main;
            track.enabled = appearance->second.enabled;
            track.external = appearance->second.external;
            track.appear_day = appearance->second.appear_day;
            track.join_day = appearance->second.join_day;
        } else {
            // A person the calendar does not know still gets a track, so that indices stay
            // complete, but it is disabled and its days lie after any finite day.
            track.enabled = false;
            track.appear_day = track.join_day = INFINITE_DAY;
        }
        result.push_back(std::move(track));
    }
    return result;
}

namespace {

// The knots take the bulk of a build; the finale and the pulses the rest.
constexpr double KNOTS_SHARE = 0.92;

// Gives the plan a control of its own whose reports are scaled down: 0.5 of the knots is heard as
// 0.46 of the build. The cancel check passes through as it is, and a null control gives an empty
// one.
BuildControl knots_part(const BuildControl* control) {
    BuildControl part;
    if (control == nullptr) return part;
    part.cancelled = control->cancelled;
    if (control->progress)
        part.progress = [report = control->progress](double done) { report(done * KNOTS_SHARE); };
    return part;
}

}  // namespace

// The members are initialized in the order they are declared, and each needs the ones before it:
// tracks need the calendar, the plan needs tracks and span, and _finale_endpoints reads the
// finished plan. The temporary control made by knots_part lives until the plan's constructor
// returns, so the plan may use the pointer during its build but must not keep it.
LifeTrajectoryEngine::LifeTrajectoryEngine(const StoryProject& project, const TimelineEngine& calendar,
                                           const BuildControl* control)
    : timeline(calendar),
      sky_seed(project.sky_seed),
      span(calendar.end_day - calendar.start_day),
      tracks(_make_tracks(project, calendar)),
      plan(tracks, project.events, calendar.start_day - PLANNED_BEFORE_START * span, calendar.end_day,
           &timeline, control != nullptr ? &static_cast<const BuildControl&>(knots_part(control)) : nullptr),
      memory_scene(project, timeline, _finale_endpoints()) {
    // Last point where the constructor can be stopped. The tables below are filled without asking
    // again.
    if (control != nullptr && control->cancelled && control->cancelled()) throw BuildCancelled();
    for (Track& track : tracks) {
        // The planner works out entry_origin on its own copy of the tracks, so it is copied back
        // here. Both number tracks by place, so the index fits.
        track.entry_origin = plan.layout.tracks()[track.index].entry_origin;
        _by_id[track.person_id] = track.index;
        TrackTimes times;
        times.birth_second = timeline.seconds_for_day(track.birth_day);
        // A line without a death gets an infinite second directly, so the calendar is not asked
        // about an infinite day.
        times.death_second =
            std::isfinite(track.death_day) ? timeline.seconds_for_day(track.death_day) : INFINITE_DAY;
        // Lines that do not depart keep infinite times, which makes the comparisons in scene_at
        // and _path_of false for them. The planner fills departures and departure_ends together,
        // so at() finds its entry.
        if (const auto it = plan.layout.departures.find(track.index); it != plan.layout.departures.end()) {
            times.departure_day = it->second;
            times.departure_end = plan.layout.departure_ends.at(track.index);
        }
        _times.push_back(times);
    }

    for (const EventRecord& record : plan.records) {
        if (record.type != "acquaintance" && record.type != "reconciliation" && record.type != "childbirth" &&
            record.type != "marriage")
            continue;
        // One disabled participant, or one who appears after the record's day, drops the whole
        // effect.
        bool shown = true;
        for (int index : record.indices)
            shown = shown && tracks[index].enabled && tracks[index].appear_day <= record.day;
        if (!shown) continue;
        StoredEvent effect;
        effect.id = record.id;
        effect.type = record.type;
        effect.day = record.day;
        effect.indices = record.indices;
        Rgba sum{0.0, 0.0, 0.0, 1.0};
        for (int index : record.indices) {
            effect.positions.push_back(position_at(tracks[index], record.day));
            sum.r += tracks[index].color.r;
            sum.g += tracks[index].color.g;
            sum.b += tracks[index].color.b;
        }
        const double count = static_cast<double>(record.indices.size());
        // The plain mean of the participants' colors, with full opacity. A red and a blue line
        // give half red and half blue.
        effect.color = Rgba{sum.r / count, sum.g / count, sum.b / count, 1.0};
        // In playback seconds: scene_at divides the seconds since the event by it.
        effect.duration = record.type == "marriage" ? 1.1 : 0.9;
        _effects.push_back(std::move(effect));
    }
    for (const Track& track : tracks) {
        if (!track.enabled || !std::isfinite(track.death_day) || track.death_day < track.appear_day) continue;
        StoredEvent effect;
        effect.id = "death:" + track.person_id;
        effect.type = "death";
        effect.day = track.death_day;
        effect.positions = {position_at(track, track.death_day)};
        effect.indices = {track.index};
        effect.color = track.color;
        effect.duration = 1.2;
        _effects.push_back(std::move(effect));
    }
    // scene_at searches this list by day and stops early, so it must be ascending. The id settles
    // the order of effects on one day.
    std::stable_sort(_effects.begin(), _effects.end(), [](const StoredEvent& a, const StoredEvent& b) {
        if (a.day != b.day) return a.day < b.day;
        return a.id < b.id;
    });
    for (const StoredEvent& effect : _effects) {
        _effect_seconds.push_back(timeline.seconds_for_day(effect.day));
        const bool death = effect.type == "death";
        _effect_deaths.push_back(death ? 1 : 0);
        _effect_marriages.push_back(effect.type == "marriage" ? 1 : 0);
        _effect_slots.push_back(death ? memory_scene.slot_of(tracks[effect.indices.front()].person_id) : -1);
    }
    _effect_days.reserve(_effects.size());
    // One entry more than there are effects. Marriage, death, death gives 0, 0, 1, 2, so entry n
    // is the number of deaths among the first n effects.
    _deaths_before.assign(1, 0);
    for (std::size_t e = 0; e < _effects.size(); ++e) {
        _effect_days.push_back(_effects[e].day);
        _deaths_before.push_back(_deaths_before.back() + (_effect_deaths[e] ? 1 : 0));
    }
    // Filled from the back as a running minimum. Seconds 5, 3, 8 give 3, 3, 8, infinity; the extra
    // entry spares the last effect a special case.
    _earliest_later_second.assign(_effects.size() + 1, INFINITE_DAY);
    for (std::size_t e = _effects.size(); e-- > 0;)
        _earliest_later_second[e] = std::min(_effect_seconds[e], _earliest_later_second[e + 1]);
    if (control != nullptr && control->progress) control->progress(1.0);
}

// Called while memory_scene is being initialized, so it may read timeline, span, tracks and plan
// but none of the tables the constructor body fills.
std::map<std::string, FinaleEndpoint> LifeTrajectoryEngine::_finale_endpoints() const {
    std::map<std::string, FinaleEndpoint> endpoints;
    for (const Track& track : tracks) {
        // A death on the last day itself counts as not alive after the period.
        if (!track.enabled || track.appear_day > timeline.end_day || !(track.death_day > timeline.end_day))
            continue;
        // The plan's slope is per day. Times span it becomes sideways movement per unit of y,
        // because _y divides days by span.
        endpoints[track.person_id] = FinaleEndpoint{position_at(track, timeline.end_day),
                                                    plan.slope_at(track.index, timeline.end_day) * span};
    }
    return endpoints;
}

const Track* LifeTrajectoryEngine::find_track(const std::string& person_id) const {
    const auto it = _by_id.find(person_id);
    return it == _by_id.end() ? nullptr : &tracks[it->second];
}

// The y value is the share of the period passed: 0 on the first day, 1 on the last, negative
// before the start.
Point LifeTrajectoryEngine::position_at(const Track& track, double day) const {
    return Point{plan.x_at(track.index, day), _y(day)};
}

// Opacity of a line's stretch after death. With death on day 100 and the fade ending on day 300,
// day 150 gives 1 - 50/200 = 0.75. Up to and on the day of death it is 1, and a fade that does not
// end after the death gives 0 at once.
double LifeTrajectoryEngine::continuation_opacity(const Track& track, double day) const {
    if (!(day > track.death_day)) return 1.0;
    if (!(track.fade_end_day > track.death_day)) return 0.0;
    return std::clamp(1.0 - (day - track.death_day) / (track.fade_end_day - track.death_day), 0.0, 1.0);
}

// The strict comparisons matter: _x_in expects a day inside the interval, so a day on a knot goes
// through x_at.
double LifeTrajectoryEngine::_x_near(int index, std::size_t lo, double day) const {
    // Inside a known knot interval the search of x_at can be skipped; the value is the same.
    if (lo != NO_KNOT && lo + 1 < plan.days.size() && plan.days[lo] < day && day < plan.days[lo + 1])
        return plan._x_in(index, lo, day);
    return plan.x_at(index, day);
}

// Adds the points of one stretch by comparing the curve with its chord and halving the stretch
// where they differ too much. Just the end point b is added; the start belongs to the caller, so
// neighboring stretches share no double point. The left half is done first, which keeps the points
// in day order.
void LifeTrajectoryEngine::_sample(const Track& track, std::size_t lo, double a, double b, double xa,
                                   double xb, int depth, std::vector<Point>& out) const {
    double largest = 0.0;
    double xm = 0.0;
    // Three probes rather than one: an S-shaped piece can cross its chord at the middle and would
    // look straight there.
    for (double f : {0.25, 0.5, 0.75}) {
        const double x = _x_near(track.index, lo, a + (b - a) * f);
        if (f == 0.5) xm = x;
        largest = std::max(largest, std::abs(x - (xa + (xb - xa) * f)));
    }
    if (largest > PATH_TOLERANCE && depth < PATH_MAX_DEPTH) {
        const double middle = a + (b - a) * 0.5;
        _sample(track, lo, a, middle, xa, xm, depth + 1, out);
        _sample(track, lo, middle, b, xm, xb, depth + 1, out);
        return;
    }
    out.push_back(Point{xb, _y(b)});
}

// The kept polyline is used for this engine's own track objects, told by address. A copy of a
// track, or a call before keep_paths, has its path worked out afresh.
std::vector<Point> LifeTrajectoryEngine::path_samples(const Track& track) const {
    const auto index = static_cast<std::size_t>(track.index);
    if (index < _kept_paths.size() && &track == &tracks[index]) return _kept_paths[index];
    return _path_of(track);
}

// The paths collect in a local list and are moved in at the end, so a cancelled run leaves the
// earlier state as it was. With four tracks the reports are 0, 0.25, 0.5 and 0.75.
void LifeTrajectoryEngine::keep_paths(const BuildControl* control) {
    std::vector<std::vector<Point>> kept;
    kept.reserve(tracks.size());
    for (const Track& track : tracks) {
        if (control != nullptr && control->cancelled && control->cancelled()) throw BuildCancelled();
        if (control != nullptr && control->progress)
            control->progress(static_cast<double>(kept.size()) / static_cast<double>(tracks.size()));
        kept.push_back(_path_of(track));
    }
    _kept_paths = std::move(kept);
}

std::vector<Point> LifeTrajectoryEngine::_path_of(const Track& track) const {
    std::vector<Point> out;
    if (!track.enabled) return out;
    const TrackTimes& times = _times[track.index];
    double first = std::max(track.birth_day, timeline.start_day - PLANNED_BEFORE_START * span);
    // An external line is drawn from at most 365 days before it appears.
    if (track.external) first = std::max(first, track.appear_day - 365.0);
    // The line ends at the earliest of death, period end and finished departure. If nothing
    // remains after its start, the path is empty.
    double last = std::min(track.death_day, timeline.end_day);
    const bool departing = std::isfinite(times.departure_end);
    if (departing) last = std::min(last, times.departure_end);
    if (!(last > first)) return out;

    std::vector<double> knots{first};
    auto it = std::upper_bound(plan.days.begin(), plan.days.end(), first);
    // Takes the plan's knots strictly between both ends, so first and last are not listed twice.
    for (; it != plan.days.end() && *it < last; ++it) knots.push_back(*it);
    knots.push_back(last);

    double x_previous = plan.x_at(track.index, first);
    out.push_back(Point{x_previous, _y(first)});
    for (std::size_t k = 0; k + 1 < knots.size(); ++k) {
        const double x_next = plan.x_at(track.index, knots[k + 1]);
        // Finds the plan interval that holds this stretch. With plan days 0, 91, 182 and a stretch
        // from day 100, upper_bound gives 2 and the interval is 1.
        const std::size_t lo = static_cast<std::size_t>(
            std::upper_bound(plan.days.begin(), plan.days.end(), knots[k]) - plan.days.begin());
        _sample(track, lo == 0 ? NO_KNOT : lo - 1, knots[k], knots[k + 1], x_previous, x_next, 0, out);
        x_previous = x_next;
    }

    // A line ended by death goes on, fading, for the two years after it.
    const bool ended_by_death =
        last == track.death_day && !(departing && times.departure_end <= track.death_day);
    // Exact equality works because std::min returned one of its arguments unchanged. A line cut by
    // the period's end or by its departure gets no tail.
    if (ended_by_death) {
        const double fade_last = std::min(track.fade_end_day, timeline.end_day);
        double a = track.death_day;
        while (a < fade_last) {
            const double b = std::min(fade_last, a + FADE_CHUNK_DAYS);
            const double x_next = plan.x_at(track.index, b);
            // A chunk may run across a plan knot, so no interval is passed on and each probe
            // searches for its own.
            _sample(track, NO_KNOT, a, b, x_previous, x_next, 0, out);
            x_previous = x_next;
            a = b;
        }
    }
    return out;
}

// Seconds are clamped to the playback and NaN reads as 0, so any input gives a scene. It writes to
// no member, just to the result and to a list of the calling thread's own.
Scene LifeTrajectoryEngine::scene_at(double seconds) const {
    Scene scene;
    const double time = std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, timeline.total_seconds);
    const double day = timeline.continuous_day_at(time);
    scene.day = day;
    scene.progress = _y(day);

    // The shown heads first, so that the list is made once at its size.
    thread_local std::vector<std::pair<int, double>> shown;
    shown.clear();
    for (const Track& track : tracks) {
        const TrackTimes& times = _times[track.index];
        // A head is there from its appearing day on and gone on the day its departure ends.
        if (!track.enabled || day < track.appear_day || day >= times.departure_end) continue;
        // External lines stand at full opacity at once; the others fade in over the 0.35 seconds
        // after birth. A death within the period fades the head out over 0.45 seconds.
        double opacity = track.external ? 1.0 : rise(0.0, 0.35, time - times.birth_second);
        if (!(track.death_day > timeline.end_day))
            opacity *= 1.0 - rise(0.0, 0.45, time - times.death_second);
        if (opacity <= 0.0001) continue;
        shown.emplace_back(track.index, opacity);
    }
    scene.heads.reserve(shown.size());
    for (const auto& [index, opacity] : shown) {
        const Track& track = tracks[static_cast<std::size_t>(index)];
        const TrackTimes& times = _times[track.index];
        Head head;
        head.person_id = track.person_id;
        head.name = track.name;
        head.color = track.color;
        // After death the head stays at the place of death while it fades.
        head.position = position_at(track, std::min(day, track.death_day));
        head.opacity = opacity;
        head.departing = day >= times.departure_day;
        head.alive = day < track.death_day;
        scene.heads.push_back(std::move(head));
    }

    const double focus_reach = FOCUS_SHARE * plan.window_days;
    // Every death by now leaves a seed.
    const auto passed = static_cast<std::size_t>(
        std::upper_bound(_effect_days.begin(), _effect_days.end(), day) - _effect_days.begin());
    scene.memory_seeds.reserve(static_cast<std::size_t>(_deaths_before[passed]));
    for (std::size_t e = 0; e < _effects.size(); ++e) {
        // Effects go by day: from here on none is passed or near, and none has started its pulse.
        if (_effect_days[e] >= day + focus_reach && _earliest_later_second[e] > time) break;
        const StoredEvent& effect = _effects[e];
        // A seed stays in all later scenes, whereas the pulse below lasts for the effect's
        // duration.
        if (_effect_deaths[e] && effect.day <= day) {
            const Track& track = tracks[effect.indices.front()];
            scene.memory_seeds.push_back(MemorySeed{track.person_id, track.color, effect.day,
                                                    effect.positions.front(), _effect_slots[e],
                                                    _effect_seconds[e]});
        }
        if (std::abs(day - effect.day) < focus_reach) {
            for (int index : effect.indices) scene.focus_ids.push_back(tracks[index].person_id);
        }
        if (effect.day < timeline.start_day || effect.day > timeline.end_day) continue;
        const double age = (time - _effect_seconds[e]) / effect.duration;
        // Written as a negated range so that a NaN age is left out too.
        if (!(age >= 0.0 && age <= 1.0)) continue;
        Pulse pulse;
        pulse.id = effect.id;
        pulse.type = effect.type;
        pulse.day = effect.day;
        pulse.positions = effect.positions;
        Point sum;
        for (const Point& p : effect.positions) {
            sum.x += p.x;
            sum.y += p.y;
        }
        const double count = static_cast<double>(effect.positions.size());
        pulse.position = Point{sum.x / count, sum.y / count};
        const bool marriage = _effect_marriages[e] != 0;
        static const Rgba MARRIAGE_COLOR = Rgba::from_hex("#f3ce80");
        pulse.color = marriage ? MARRIAGE_COLOR : effect.color;
        // Starts and ends at 0 and peaks halfway through, at 1, or at 0.65 for a marriage.
        pulse.opacity = std::sin(std::numbers::pi * age) * (marriage ? 0.65 : 1.0);
        // Grows from 0.6 to 1.6 times its base: 10.2 to 27.2, or 6 to 16 for a marriage.
        pulse.radius = (marriage ? 10.0 : 17.0) * (0.6 + age);
        pulse.age = age;
        scene.effects.push_back(std::move(pulse));
    }
    // One person can take part in several near events and is listed once.
    std::sort(scene.focus_ids.begin(), scene.focus_ids.end());
    scene.focus_ids.erase(std::unique(scene.focus_ids.begin(), scene.focus_ids.end()), scene.focus_ids.end());

    // The camera values are set before compose, which gets the scene with everything above already
    // filled in.
    scene.camera_progress = scene.progress;
    scene.center_offset = 0.0;
    memory_scene.compose(scene, time);
    return scene;
}

}  // namespace zorvik
