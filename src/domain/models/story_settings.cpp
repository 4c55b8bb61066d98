/*
 * Translates the three settings groups between JSON and typed structs. Each from_json starts from
 * a default-constructed struct and lets the read overloads replace only what the JSON supplies in
 * the right kind, so the defaults live in the struct declarations alone. Each to_json writes the
 * keys in a fixed order, with helpers that decide between null, omission and integer form.
 */
#include "domain/models/story_settings.hpp"

#include <cmath>

namespace zorvik {

namespace {

// Returns null for a missing key or for data that is no object. The pointer refers into `data` and
// must not outlive it.
const Json* member(const Json& data, const char* key) {
    if (!data.is_object()) return nullptr;
    const auto it = data.find(key);
    return it == data.end() ? nullptr : &*it;
}

// Leaves `out` untouched when the value is missing or no string, which is how the caller's default
// survives. The overload for each field is chosen by the type of `out`.
void read(const Json& data, const char* key, std::string& out) {
    if (const Json* value = member(data, key); value && value->is_string()) out = value->get<std::string>();
}

void read(const Json& data, const char* key, std::optional<std::string>& out) {
    if (const Json* value = member(data, key); value && value->is_string()) out = value->get<std::string>();
}

void read(const Json& data, const char* key, bool& out) {
    if (const Json* value = member(data, key); value && value->is_boolean()) out = value->get<bool>();
}

void read(const Json& data, const char* key, std::optional<double>& out) {
    if (const Json* value = member(data, key); value && value->is_number()) out = value->get<double>();
}

// A whole number, stored as an integer or as a real without a fraction.
std::optional<std::int64_t> whole_at(const Json& data, const char* key) {
    const Json* value = member(data, key);
    if (!value || !value->is_number()) return std::nullopt;
    if (value->is_number_integer()) return value->get<std::int64_t>();
    const double real = value->get<double>();
    // The comparison is negated so that NaN fails it too, and the bound keeps the cast below
    // within the integer range. 1987.0 gives 1987, while 1987.5 gives no value.
    if (!(std::fabs(real) <= 1e15) || real != std::floor(real)) return std::nullopt;
    return static_cast<std::int64_t>(real);
}

void read(const Json& data, const char* key, double& out) {
    if (const Json* value = member(data, key); value && value->is_number()) out = value->get<double>();
}

// Unlike the other overloads this one always assigns, so a missing or fractional year clears
// `out`.
void read(const Json& data, const char* key, std::optional<std::int64_t>& out) {
    out = whole_at(data, key);
}

// A whole number as an integer (as the stored format writes it), anything else as it is.
Json number(double value) {
    // 60.0 is written as 60, while 2.5 stays 2.5.
    if (std::fabs(value) <= 1e15 && value == std::floor(value)) return Json(static_cast<std::int64_t>(value));
    return Json(value);
}

// For keys that are always written: an unset value appears as null.
template <class T>
Json or_null(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// For keys that exist only once set: an unset value leaves no key behind, so a default never turns
// into a stored choice.
template <class T>
void write_set(Json& out, const char* key, const std::optional<T>& value) {
    if (value) out[key] = *value;
}

}  // namespace

TimelineSettings TimelineSettings::from_json(const Json& data) {
    TimelineSettings settings;
    read(data, "start_mode", settings.start_mode);
    read(data, "start_year", settings.start_year);
    read(data, "start_person_id", settings.start_person_id);
    read(data, "end_mode", settings.end_mode);
    read(data, "end_year", settings.end_year);
    read(data, "duration_seconds", settings.duration_seconds);
    return settings;
}

Json TimelineSettings::to_json() const {
    // Insertion order becomes the written key order, so keep this sequence.
    Json out = Json::object();
    out["start_mode"] = start_mode;
    out["start_year"] = or_null(start_year);
    out["start_person_id"] = or_null(start_person_id);
    out["end_mode"] = end_mode;
    out["end_year"] = or_null(end_year);
    out["duration_seconds"] = number(duration_seconds);
    return out;
}

VisualSettings VisualSettings::from_json(const Json& data) {
    VisualSettings settings;
    read(data, "theme", settings.theme);
    read(data, "scale_side", settings.scale_side);
    read(data, "glow_intensity", settings.glow_intensity);
    read(data, "line_width", settings.line_width);
    read(data, "point_size", settings.point_size);
    read(data, "video_format", settings.video_format);
    read(data, "label_font_size", settings.label_font_size);
    read(data, "historical_background", settings.historical_background);
    return settings;
}

Json VisualSettings::to_json() const {
    Json out = Json::object();
    out["theme"] = theme;
    out["scale_side"] = scale_side;
    write_set(out, "glow_intensity", glow_intensity);
    write_set(out, "line_width", line_width);
    write_set(out, "point_size", point_size);
    write_set(out, "video_format", video_format);
    // Passes through number, so a size of 12.0 is written as 12; the three optional reals above
    // keep their real form, 2.0 for instance.
    if (label_font_size) out["label_font_size"] = number(*label_font_size);
    write_set(out, "historical_background", historical_background);
    return out;
}

FinalSceneSettings FinalSceneSettings::from_json(const Json& data) {
    FinalSceneSettings settings;
    read(data, "show_names", settings.show_names);
    read(data, "show_life_years", settings.show_life_years);
    read(data, "duration_seconds", settings.duration_seconds);
    return settings;
}

Json FinalSceneSettings::to_json() const {
    Json out = Json::object();
    out["show_names"] = show_names;
    out["show_life_years"] = show_life_years;
    out["duration_seconds"] = number(duration_seconds);
    return out;
}

}  // namespace zorvik
