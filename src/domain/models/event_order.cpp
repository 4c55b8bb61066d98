/*
 * Compares two events, stored as Json or typed, by bringing both forms down to the same three
 * strings, so that they sort alike.
 */
#include "domain/models/event_order.hpp"

#include <string>

namespace zorvik {

namespace {

// A value that is not an object, or a field that is not a string, also gives an empty string,
// which sorts before any other text.
std::string text_at(const Json& data, const char* key) {
    if (!data.is_object()) return {};
    const auto it = data.find(key);
    return it != data.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool order_of(const std::string& date_a, const std::string& type_a, const std::string& id_a,
              const std::string& date_b, const std::string& type_b, const std::string& id_b) {
    // Text comparison follows the calendar as long as dates are written YYYY-MM-DD with leading
    // zeros. On one date a childbirth (0) precedes a marriage (1), and events equal in all three
    // parts give false both ways, as std::sort requires.
    if (date_a != date_b) return date_a < date_b;
    const int position_a = EventOrder::type_position(type_a);
    const int position_b = EventOrder::type_position(type_b);
    if (position_a != position_b) return position_a < position_b;
    return id_a < id_b;
}

}  // namespace

int EventOrder::type_position(const std::string& event_type) {
    if (event_type == "marriage") return 1;
    if (event_type == "separation") return 2;
    if (event_type == "reconciliation") return 3;
    return 0;  // acquaintance, childbirth and anything unknown
}

bool EventOrder::before(const Json& a, const Json& b) {
    return order_of(text_at(a, "event_date"), text_at(a, "event_type"), text_at(a, "event_id"),
                    text_at(b, "event_date"), text_at(b, "event_type"), text_at(b, "event_id"));
}

bool EventOrder::before(const StoryEvent& a, const StoryEvent& b) {
    return order_of(a.event_date, a.event_type, a.event_id, b.event_date, b.event_type, b.event_id);
}

}  // namespace zorvik
