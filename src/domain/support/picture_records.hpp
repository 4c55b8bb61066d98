#pragma once

#include <limits>
#include <string>

namespace zorvik {

// The pieces of a story's picture that both the line geometry and the finale's memory scene speak of.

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

// A line's head at one second: the point where the line is being drawn.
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

}  // namespace zorvik
