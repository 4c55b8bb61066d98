#pragma once

#include <string_view>

#include "domain/support/json.hpp"
#include "domain/support/result.hpp"

namespace zorvik {

// Strict JSON text to a value (RFC 8259; one leading byte-order mark is skipped, a second is an error).
// Whole numbers stay exact integers where they fit 64 bits; other numbers read as the nearest double, a
// number below the smallest double as zero, and one beyond the largest is an error. Strings must be valid
// UTF-8. Nesting is read without recursion; containers more than ProjectValidator::MAX_DEPTH + 1 levels
// deep are checked for syntax but kept as one discarded value, which no story rule accepts, so a
// hostile file can neither exhaust the stack nor make later copies deep. A syntax
// error fails with "invalid_json" and "Повреждён JSON (строка N): <what is wrong>".
struct JsonReader {
    static Result<Json> parse(std::string_view text);
};

}  // namespace zorvik
