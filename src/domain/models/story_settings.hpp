#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "domain/support/json.hpp"

namespace zorvik {

// The typed form of a story's three settings groups. The story keeps each group as the dictionary it
// was read or saved with (so a file is written back byte for byte); readers ask these for values.
// from_json never fails: a key that is missing or of the wrong kind reads as its default. to_json
// writes the keys in their stored order, optional ones only when they are set.

// "timeline_settings": which period is shown and how long the video plays.
struct TimelineSettings {
    std::string start_mode = "auto";  // "auto", "year" or "person"
    std::optional<std::int64_t> start_year;
    std::optional<std::string> start_person_id;
    std::string end_mode = "auto";  // "auto" or "year"
    std::optional<std::int64_t> end_year;
    double duration_seconds = 60;  // the whole video, finale included; whole in a stored story

    static TimelineSettings from_json(const Json& data);
    Json to_json() const;
};

// "visual_settings": how the picture looks.
struct VisualSettings {
    static constexpr double DEFAULT_GLOW_INTENSITY = 1.0;
    static constexpr double DEFAULT_LINE_WIDTH = 2.0;
    static constexpr double DEFAULT_POINT_SIZE = 4.0;
    static constexpr int DEFAULT_LABEL_FONT_SIZE = 12;
    static constexpr const char* DEFAULT_VIDEO_FORMAT = "9:16";

    std::string theme = "dark";  // "dark" or "light"
    std::string scale_side = "left";
    // Set only once the user has chosen them; the accessors below give the value in force.
    std::optional<double> glow_intensity;
    std::optional<double> line_width;
    std::optional<double> point_size;
    std::optional<std::string> video_format;
    std::optional<double> label_font_size;
    // The times drawn behind the story: a set of assets/history ("russia", "world"); none when absent.
    std::optional<std::string> historical_background;

    bool light() const { return theme == "light"; }
    double glow() const { return glow_intensity.value_or(DEFAULT_GLOW_INTENSITY); }
    double line() const { return line_width.value_or(DEFAULT_LINE_WIDTH); }
    double point() const { return point_size.value_or(DEFAULT_POINT_SIZE); }
    double font_size() const { return label_font_size.value_or(DEFAULT_LABEL_FONT_SIZE); }
    std::string format() const { return video_format.value_or(DEFAULT_VIDEO_FORMAT); }

    static VisualSettings from_json(const Json& data);
    Json to_json() const;
};

// "final_scene_settings": the closing scene of memory stars.
struct FinalSceneSettings {
    bool show_names = true;
    bool show_life_years = true;
    double duration_seconds = 8;  // whole in a stored story

    static FinalSceneSettings from_json(const Json& data);
    Json to_json() const;
};

}  // namespace zorvik
