#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "domain/models/operation_result.hpp"

namespace zorvik::genealogy_text {

// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, std::uint32_t code);

// UTF-16 (little- or big-endian, without its byte-order mark) to UTF-8. Failure "invalid_genealogy" with
// the line of the first broken character.
OperationResult utf16_to_utf8(std::string_view bytes, bool big_endian);

// ANSEL (ANSI Z39.47 with the GEDCOM additions) to UTF-8. A diacritic is written before its letter in
// ANSEL and after it in Unicode, so marks are held back until their letter arrives. Failure as above.
OperationResult ansel_to_utf8(std::string_view bytes);

// Checks strict UTF-8, or 7-bit ASCII when `ascii_only`; failure names the first bad line.
OperationResult check_text(std::string_view bytes, bool ascii_only);

// The line (counted from 1) of a byte offset.
int line_of(std::string_view text, std::size_t offset);

}  // namespace zorvik::genealogy_text
