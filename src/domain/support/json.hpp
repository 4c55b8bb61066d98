#pragma once

#include <nlohmann/json.hpp>

namespace zorvik {

// Dictionaries keep the key order they were read with; messages that name "the first key" depend on it.
using Json = nlohmann::ordered_json;

}  // namespace zorvik
