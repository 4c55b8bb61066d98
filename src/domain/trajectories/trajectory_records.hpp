#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "domain/support/picture_records.hpp"

namespace zorvik {

inline constexpr double INFINITE_DAY = std::numeric_limits<double>::infinity();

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
