#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "domain/support/result.hpp"

namespace zorvik::genealogy_text {

// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, std::uint32_t code);

// UTF-16 (little- or big-endian, without its byte-order mark) to UTF-8. Failure "invalid_genealogy" with
// the line of the first broken character.
Result<std::string> utf16_to_utf8(std::string_view bytes, bool big_endian);

// ANSEL (ANSI Z39.47 with the GEDCOM additions) to UTF-8. A diacritic is written before its letter in
// ANSEL and after it in Unicode, so marks are held back until their letter arrives. Failure as above.
Result<std::string> ansel_to_utf8(std::string_view bytes);

// Checks strict UTF-8, or 7-bit ASCII when `ascii_only`; failure names the first bad line.
Status check_text(std::string_view bytes, bool ascii_only);

// Whether the bytes hold at least one character beyond ASCII and are UTF-8 throughout.
bool is_utf8_beyond_ascii(std::string_view bytes);

// The line (counted from 1) of a byte offset.
int line_of(std::string_view text, std::size_t offset);

// Any character set the C library knows (Windows-1252, code page 437, Mac Roman, ...) to UTF-8, in
// pieces: a character cut between two pieces is completed by the next.
class CharsetDecoder {
  public:
    ~CharsetDecoder();
    CharsetDecoder(const CharsetDecoder&) = delete;
    CharsetDecoder& operator=(const CharsetDecoder&) = delete;

    // Null when the C library does not know the character set.
    static std::unique_ptr<CharsetDecoder> open(const std::string& charset);
    // Appends the UTF-8 text of `bytes`; `last` says no more will come. Failure "invalid_genealogy"
    // naming the line (counted over every piece) of a byte that the character set does not have.
    Status decode(std::string_view bytes, std::string& out, bool last);

    const std::string& charset() const { return _charset; }

  private:
    CharsetDecoder() = default;
    void* _handle = nullptr;
    std::string _charset;
    std::string _pending;  // the start of a character cut by the end of a piece
    int _line = 1;
};

// Whole text in one character set to UTF-8 (see CharsetDecoder).
Result<std::string> decode_charset(std::string_view bytes, const std::string& charset);

}  // namespace zorvik::genealogy_text
