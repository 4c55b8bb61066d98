#pragma once

#include <string_view>

#include "domain/models/operation_result.hpp"

namespace zorvik {

// Strict JSON text to a value (RFC 8259; one leading byte-order mark is skipped). Whole numbers stay exact
// integers where they fit 64 bits; strings must be valid UTF-8. Nesting is handled without recursion, so a
// hostile file cannot exhaust the stack. Success value: Json. A syntax error fails with "invalid_json" and
// "Повреждён JSON (строка N): <what is wrong>".
struct JsonReader {
    static OperationResult parse(std::string_view text);
};

}  // namespace zorvik
