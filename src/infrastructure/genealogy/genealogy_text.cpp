/*
 * Turns the bytes of a family file into UTF-8, or checks that they already are, one character set
 * per function. The UTF-16 and ANSEL converters walk the input themselves and emit code points
 * through append_utf8, while other character sets go through iconv, held by CharsetDecoder. Text
 * with a zero byte or an undecodable character is refused as a whole, with an "invalid_genealogy"
 * error that names the line. Only CharsetDecoder keeps state between calls: an unfinished
 * character and the running line number, so its pieces must arrive in file order.
 */
#include "infrastructure/genealogy/genealogy_text.hpp"

#include <iconv.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <vector>

#include "domain/support/utf8.hpp"

namespace zorvik::genealogy_text {

namespace {

// Builds the shared refusal message. The line is found by counting from the start of `text`, so
// `offset` must be an offset into that same text and not into another encoding of it.
Error bad_character(std::string_view text, std::size_t offset, const std::string& what) {
    return Error{"invalid_genealogy",
                 "Строка " + std::to_string(line_of(text, offset)) + ": " + what + ". Файл не импортирован."};
}

// Code points of the ANSEL bytes 0xA1..0xFE; 0 where the byte has no meaning.
constexpr std::array<std::uint16_t, 94> ANSEL_TABLE = {
    // A1..AF
    0x0141, 0x00D8, 0x0110, 0x00DE, 0x00C6, 0x0152, 0x02B9, 0x00B7, 0x266D, 0x00AE, 0x00B1, 0x01A0, 0x01AF,
    0x02BC, 0,
    // B0..BF
    0x02BB, 0x0142, 0x00F8, 0x0111, 0x00FE, 0x00E6, 0x0153, 0x02BA, 0x0131, 0x00A3, 0x00F0, 0, 0x01A1, 0x01B0,
    0x25A1, 0x25A0,
    // C0..CF
    0x00B0, 0x2113, 0x2117, 0x00A9, 0x266F, 0x00BF, 0x00A1, 0x00DF, 0x20AC, 0, 0, 0, 0, 0x0065, 0x006F,
    0x00DF,
    // D0..DF
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // E0..EF: combining marks
    0x0309, 0x0300, 0x0301, 0x0302, 0x0303, 0x0304, 0x0306, 0x0307, 0x0308, 0x030C, 0x030A, 0xFE20, 0xFE21,
    0x0315, 0x030B, 0x0310,
    // F0..FE
    0x0327, 0x0328, 0x0323, 0x0324, 0x0325, 0x0333, 0x0332, 0x0326, 0x031C, 0x032E, 0xFE22, 0xFE23, 0, 0,
    0x0313};

// Letters with a mark that have one precomposed form: most ANSEL names are Western and Central European.
struct Composition {
    // The combining code point as ANSEL_TABLE gives it, not the ANSEL byte.
    std::uint16_t mark;
    // Plain ASCII only: the lookup is made solely for bytes below 0x80.
    char letter;
    std::uint16_t composed;
};
// Searched linearly, so order does not matter. A pair missing here still converts, as the letter
// followed by its combining mark.
constexpr Composition COMPOSED[] = {
    {0x0300, 'A', 0xC0},  {0x0300, 'E', 0xC8},  {0x0300, 'I', 0xCC},  {0x0300, 'O', 0xD2},
    {0x0300, 'U', 0xD9},  {0x0300, 'a', 0xE0},  {0x0300, 'e', 0xE8},  {0x0300, 'i', 0xEC},
    {0x0300, 'o', 0xF2},  {0x0300, 'u', 0xF9},  {0x0301, 'A', 0xC1},  {0x0301, 'E', 0xC9},
    {0x0301, 'I', 0xCD},  {0x0301, 'O', 0xD3},  {0x0301, 'U', 0xDA},  {0x0301, 'Y', 0xDD},
    {0x0301, 'a', 0xE1},  {0x0301, 'e', 0xE9},  {0x0301, 'i', 0xED},  {0x0301, 'o', 0xF3},
    {0x0301, 'u', 0xFA},  {0x0301, 'y', 0xFD},  {0x0301, 'C', 0x106}, {0x0301, 'c', 0x107},
    {0x0301, 'N', 0x143}, {0x0301, 'n', 0x144}, {0x0301, 'S', 0x15A}, {0x0301, 's', 0x15B},
    {0x0301, 'Z', 0x179}, {0x0301, 'z', 0x17A}, {0x0302, 'A', 0xC2},  {0x0302, 'E', 0xCA},
    {0x0302, 'I', 0xCE},  {0x0302, 'O', 0xD4},  {0x0302, 'U', 0xDB},  {0x0302, 'a', 0xE2},
    {0x0302, 'e', 0xEA},  {0x0302, 'i', 0xEE},  {0x0302, 'o', 0xF4},  {0x0302, 'u', 0xFB},
    {0x0303, 'A', 0xC3},  {0x0303, 'N', 0xD1},  {0x0303, 'O', 0xD5},  {0x0303, 'a', 0xE3},
    {0x0303, 'n', 0xF1},  {0x0303, 'o', 0xF5},  {0x0308, 'A', 0xC4},  {0x0308, 'E', 0xCB},
    {0x0308, 'I', 0xCF},  {0x0308, 'O', 0xD6},  {0x0308, 'U', 0xDC},  {0x0308, 'a', 0xE4},
    {0x0308, 'e', 0xEB},  {0x0308, 'i', 0xEF},  {0x0308, 'o', 0xF6},  {0x0308, 'u', 0xFC},
    {0x0308, 'y', 0xFF},  {0x030A, 'A', 0xC5},  {0x030A, 'a', 0xE5},  {0x030A, 'U', 0x16E},
    {0x030A, 'u', 0x16F}, {0x0327, 'C', 0xC7},  {0x0327, 'c', 0xE7},  {0x030C, 'C', 0x10C},
    {0x030C, 'c', 0x10D}, {0x030C, 'S', 0x160}, {0x030C, 's', 0x161}, {0x030C, 'Z', 0x17D},
    {0x030C, 'z', 0x17E}, {0x030C, 'R', 0x158}, {0x030C, 'r', 0x159}, {0x030C, 'E', 0x11A},
    {0x030C, 'e', 0x11B}, {0x0328, 'A', 0x104}, {0x0328, 'a', 0x105}, {0x0328, 'E', 0x118},
    {0x0328, 'e', 0x119}, {0x0307, 'Z', 0x17B}, {0x0307, 'z', 0x17C}, {0x030B, 'O', 0x150},
    {0x030B, 'o', 0x151}, {0x030B, 'U', 0x170}, {0x030B, 'u', 0x171},
};

}  // namespace

// Picks the length by the size of the code and spreads its bits, six to each trailing byte. U+0142
// gives 0xC0 | 5 and 0x80 | 2, that is C5 82. Surrogates and values above 0x10FFFF are not checked
// here; callers must not pass them.
void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

int line_of(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    return 1 + static_cast<int>(
                   std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

Result<std::string> utf16_to_utf8(std::string_view bytes, bool big_endian) {
    std::string out;
    out.reserve(bytes.size() / 2 + 16);
    int line = 1;
    // Reads two bytes without a bounds check, so i + 1 must be inside `bytes`. The bytes 01 42 are
    // 0x0142 in big-endian order and 0x4201 in little-endian.
    auto unit = [&](std::size_t i) -> std::uint32_t {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return big_endian ? (a << 8 | b) : (b << 8 | a);
    };
    // Captures `line` by reference, so the message carries the value at the moment of failure.
    auto failure = [&] {
        return Result<std::string>::failure(
            "invalid_genealogy",
            "Строка " + std::to_string(line) + ": испорченный символ UTF-16. Файл не импортирован.");
    };
    // An odd byte count means the last unit is cut in half. It is refused before any conversion,
    // which lets the loop below rely on whole units.
    if (bytes.size() % 2) {
        line = 1 + static_cast<int>(std::count(bytes.begin(), bytes.end(), '\n'));
        return failure();
    }
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        std::uint32_t code = unit(i);
        // A high surrogate must be followed at once by a low one. D83D DE00 becomes 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600.
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (i + 3 >= bytes.size()) return failure();
            const std::uint32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return failure();
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            // Skips the low half, which would otherwise be met on the next pass and refused as a
            // lone surrogate.
            i += 2;
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            return failure();
        }
        if (code == 0) return failure();
        // Counted only after the checks above, so a broken character is reported on its own line.
        if (code == '\n') ++line;
        append_utf8(out, code);
    }
    return out;
}

// Marks collect in `marks` until a base character arrives, then follow it in the order they were
// read. E2 'e' yields the single character U+00E9; E2 'g' has no composed form and yields 'g' then
// U+0301.
Result<std::string> ansel_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    std::vector<std::uint16_t> marks;  // diacritics waiting for their letter
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == 0) return Result<std::string>(bad_character(bytes, i, "недопустимый нулевой байт"));
        if (byte < 0x80) {
            // Marks left at the end of a line are written before the line break. Otherwise they
            // would come out after it, at the start of the next line.
            if (!marks.empty() && (byte == '\n' || byte == '\r')) {
                for (std::uint16_t mark : marks) append_utf8(out, mark);  // a mark with nothing after it
                marks.clear();
            }
            // Composition is tried for exactly one mark; a letter with several keeps them all as
            // separate combining characters.
            if (marks.size() == 1) {
                const Composition* found =
                    std::find_if(std::begin(COMPOSED), std::end(COMPOSED), [&](const Composition& c) {
                        return c.mark == marks[0] && c.letter == static_cast<char>(byte);
                    });
                if (found != std::end(COMPOSED)) {
                    append_utf8(out, found->composed);
                    marks.clear();
                    continue;
                }
            }
            out += static_cast<char>(byte);
            for (std::uint16_t mark : marks) append_utf8(out, mark);
            marks.clear();
            continue;
        }
        // The table ends at 0xFE: 0xFF (and everything below 0xA1) is no ANSEL character.
        const std::uint16_t code =
            byte >= 0xA1 && byte - 0xA1u < ANSEL_TABLE.size() ? ANSEL_TABLE[byte - 0xA1] : 0;
        // Covers both the gaps in the table and the bytes outside it, since both give 0.
        if (code == 0)
            return Result<std::string>(bad_character(bytes, i, "байт, которого нет в кодировке ANSEL"));
        // From 0xE0 up the table holds only combining marks, and its gaps there were refused just
        // above.
        if (byte >= 0xE0) {
            marks.push_back(code);
            continue;
        }
        // A letter from the table, such as U+0142, is never composed: its marks are simply written
        // after it.
        append_utf8(out, code);
        for (std::uint16_t mark : marks) append_utf8(out, mark);
        marks.clear();
    }
    // Marks at the very end of the text have no letter to wait for and are kept as they are.
    for (std::uint16_t mark : marks) append_utf8(out, mark);
    return out;
}

// Changes nothing and stops at the first bad byte. Empty input passes.
Status check_text(std::string_view bytes, bool ascii_only) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == 0) return bad_character(bytes, i, "недопустимый нулевой байт");
        if (byte < 0x80) {
            ++i;
            continue;
        }
        // Tested before the UTF-8 check, so a valid multi-byte character also fails in a file
        // declared as ASCII.
        if (ascii_only) return bad_character(bytes, i, "символ вне ASCII, хотя файл объявлен как ASCII");
        const std::size_t length = utf8::sequence_length(bytes, i);
        if (length == 0) return bad_character(bytes, i, "байты, которые не являются текстом UTF-8");
        i += length;
    }
    return {};
}

// Pure ASCII gives false, as does a single bad sequence anywhere, even after valid ones; the whole
// text must be walked before the answer can be true.
bool is_utf8_beyond_ascii(std::string_view bytes) {
    bool beyond = false;
    for (std::size_t i = 0; i < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = utf8::sequence_length(bytes, i);
        if (length == 0) return false;
        beyond = true;
        i += length;
    }
    return beyond;
}

CharsetDecoder::~CharsetDecoder() {
    if (_handle) iconv_close(static_cast<iconv_t>(_handle));
}

std::unique_ptr<CharsetDecoder> CharsetDecoder::open(const std::string& charset) {
    const iconv_t handle = iconv_open("UTF-8", charset.c_str());
    // iconv_open signals failure with (iconv_t)-1, not null. Returning here keeps that value out
    // of `_handle`, where the destructor would pass it to iconv_close.
    if (handle == reinterpret_cast<iconv_t>(-1)) return nullptr;
    std::unique_ptr<CharsetDecoder> decoder(new CharsetDecoder);
    decoder->_handle = handle;
    decoder->_charset = charset;
    return decoder;
}

// Converts the held-back bytes plus the new piece, one output buffer at a time. Text converted
// before an error has already been appended to `out`, so on failure `out` holds a partial result.
Status CharsetDecoder::decode(std::string_view bytes, std::string& out, bool last) {
    std::string input = std::move(_pending);
    // A moved-from string has an unspecified value, so it is emptied explicitly.
    _pending.clear();
    input.append(bytes.data(), bytes.size());
    char* in = input.data();
    std::size_t in_left = input.size();
    std::array<char, 16384> buffer{};
    while (in_left > 0) {
        char* to = buffer.data();
        std::size_t to_left = buffer.size();
        const char* before = in;
        const std::size_t done = iconv(static_cast<iconv_t>(_handle), &in, &in_left, &to, &to_left);
        // errno means something only when iconv returns -1, and is read at once, before another
        // call can change it.
        const int why = done == static_cast<std::size_t>(-1) ? errno : 0;
        // Counts line feeds only in the input iconv consumed. Held-back bytes are therefore
        // counted once, when a later call completes them.
        for (const char* c = before; c < in; ++c)
            if (*c == '\n') ++_line;
        out.append(buffer.data(), buffer.size() - to_left);
        // The buffer is full but the input is fine: iconv has moved `in` forward, and the next
        // pass goes on from there with an empty buffer.
        if (why == E2BIG) continue;
        // EINVAL means the input ends inside a character. With `last` set nothing can complete it,
        // so it falls through to the failure below.
        if (why == EINVAL && !last) {
            _pending.assign(in, in_left);  // a character cut in two: the next piece completes it
            return {};
        }
        if (why != 0) {
            // iconv leaves `in` at the offending byte, which allows a zero byte to get its own
            // message.
            if (in_left > 0 && *in == '\0')
                return Status::failure(
                    "invalid_genealogy",
                    "Строка " + std::to_string(_line) + ": недопустимый нулевой байт. Файл не импортирован.");
            return Status::failure("invalid_genealogy", "Строка " + std::to_string(_line) +
                                                            ": байт, которого нет в кодировке " + _charset +
                                                            ". Файл не импортирован.");
        }
    }
    return {};
}

Result<std::string> decode_charset(std::string_view bytes, const std::string& charset) {
    auto decoder = CharsetDecoder::open(charset);
    if (!decoder)
        return Result<std::string>::failure(
            "invalid_genealogy", "Кодировка «" + charset + "» не поддерживается. Файл не импортирован.");
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    // The whole text is one piece, so `last` is true and a character cut off at the end is an
    // error.
    Status decoded = decoder->decode(bytes, out, true);
    if (!decoded) return Result<std::string>(decoded.error());
    // The C library lets a zero byte through; a family file never holds one.
    if (const std::size_t zero = out.find('\0'); zero != std::string::npos)
        return Result<std::string>(bad_character(out, zero, "недопустимый нулевой байт"));
    return out;
}

}  // namespace zorvik::genealogy_text
