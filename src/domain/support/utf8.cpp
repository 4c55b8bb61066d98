/*
 * Checks text for strict UTF-8 by decoding one sequence at a time and stepping on by its length,
 * with a shortcut over blocks of plain ASCII.
 */
#include "domain/support/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace zorvik::utf8 {

// Needs i below text.size(), since the lead byte is read before any bounds test.
std::size_t sequence_length(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        // Continuation bytes, 0xC0 and 0xC1 (which could only start overlong forms) and bytes from
        // 0xF5 up cannot lead a sequence.
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF are not Unicode text.
    if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) || code > 0x10FFFF ||
        (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

bool valid(std::string_view text) {
    std::size_t i = 0;
    const std::size_t size = text.size();
    while (i < size) {
        // Plain ASCII, eight bytes at a time: nearly all of a story's text.
        if (i + 8 <= size) {
            std::uint64_t block = 0;
            // Copying avoids an unaligned read; the mask below is the same in each byte, so byte
            // order does not matter.
            std::memcpy(&block, text.data() + i, 8);
            if ((block & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const std::size_t length = sequence_length(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

}  // namespace zorvik::utf8
