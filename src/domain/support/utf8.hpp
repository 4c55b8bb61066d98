#pragma once

#include <cstddef>
#include <string_view>

namespace zorvik::utf8 {

// Length of the strict UTF-8 sequence at text[i] (shortest form, no surrogates, at most U+10FFFF):
// 1 for ASCII, 0 if the bytes there are not a valid sequence.
std::size_t sequence_length(std::string_view text, std::size_t i);

// Whether all of `text` is strict UTF-8.
bool valid(std::string_view text);

}  // namespace zorvik::utf8
