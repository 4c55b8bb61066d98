#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace zorvik {

inline constexpr double INFINITE_DAY = std::numeric_limits<double>::infinity();

// A colour with channels in 0..1, read from "#RRGGBBAA" (or "#RRGGBB").
struct Rgba {
    double r = 1.0;
    double g = 1.0;
    double b = 1.0;
    double a = 1.0;

    static Rgba from_hex(const std::string& text);
    std::string to_hex() const;
    bool operator==(const Rgba&) const = default;
};

// A point of the trajectory plane: x in drawing widths, y in fractions of the period.
struct Point {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const Point&) const = default;
};

// One person's line. Absent values of the appearance record are NaN and read as the birth day.
struct Track {
    std::string person_id;
    std::string name;
    Rgba color;
    int index = 0;
    double birth_day = 0.0;
    double death_day = INFINITE_DAY;
    double fade_end_day = INFINITE_DAY;
    bool main = true;
    bool enabled = true;
    bool external = false;
    double appear_day = std::numeric_limits<double>::quiet_NaN();
    double join_day = std::numeric_limits<double>::quiet_NaN();
    // External tracks only: where the line enters from, set by the layout planner.
    double entry_origin = 0.0;
};

// One story event as the geometry sees it.
struct EventRecord {
    std::string id;
    std::string type;
    double day = 0.0;
    std::vector<int> indices;
    std::string category;
    std::string link;
    std::map<std::string, std::string> roles;
};

struct DayWindow {
    double start = 0.0;
    double end = 0.0;
};

// One change of the side-by-side arrangement; `new_line` is the line that comes into view, or -1.
struct LayoutStep {
    double start = 0.0;
    double end = 0.0;
    std::vector<double> from;
    std::vector<double> to;
    int new_line = -1;
};

// A group of lines meeting at a childbirth.
struct Contact {
    double day = 0.0;
    std::vector<int> indices;
    double x = 0.0;
    std::map<int, double> radii;
};

// An event pulse as stored by the engine.
struct StoredEvent {
    std::string id;
    std::string type;
    double day = 0.0;
    std::vector<Point> positions;
    std::vector<int> indices;
    Rgba color;
    double duration = 0.9;
};

struct Head {
    std::string person_id;
    std::string name;
    Rgba color;
    Point position;
    double opacity = 1.0;
    bool departing = false;
    bool alive = true;
    double death_glow = 0.0;
};

struct Pulse {
    std::string id;
    std::string type;
    double day = 0.0;
    Point position;
    std::vector<Point> positions;
    Rgba color;
    double opacity = 0.0;
    double radius = 0.0;
    double age = 0.0;
};

struct MemorySeed {
    std::string person_id;
    Rgba color;
    double death_day = 0.0;
    Point position;
    // The person's place among the finale's star slots (MemoryScene::slot_of), -1 when not known,
    // and the playback second of the death (NaN: not known).
    int slot = -1;
    double death_second = std::numeric_limits<double>::quiet_NaN();
};

// Where a living line stands on the period's last day, for the finale's continuation.
struct FinaleEndpoint {
    Point position;
    double slope = 0.0;
};

// Lets a long build tell how far it has come and stop early. Both are called on the building
// thread, either may be empty.
struct BuildControl {
    std::function<void(double)> progress;  // the share done, 0..1
    std::function<bool()> cancelled;
};

// Thrown out of a build whose control asked it to stop.
struct BuildCancelled : std::exception {
    const char* what() const noexcept override { return "build cancelled"; }
};

}  // namespace zorvik
