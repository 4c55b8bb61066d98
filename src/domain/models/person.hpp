#pragma once

#include <optional>
#include <string>

#include "domain/support/json.hpp"

namespace zorvik {

// One person of a story. Births and deaths live only here, never as events.
struct Person {
    static constexpr const char* DEFAULT_LINE_COLOR = "#70ddceff";

    std::string person_id;
    std::string name;
    std::string birth_date;
    std::optional<std::string> death_date;
    std::string line_color = DEFAULT_LINE_COLOR;
    bool is_main = false;
    std::string created_at;
    std::string updated_at;

    // A new person: fresh identifier, created_at = updated_at = now.
    Person();

    Json to_dict() const;
    static Person from_validated_dict(const Json& data);

  private:
    struct Bare {};
    explicit Person(Bare) {}
};

}  // namespace zorvik
