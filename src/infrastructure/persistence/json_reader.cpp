/*
 * Turns a JSON text into a Json value without recursion: one loop reads a scalar or a bracket at a
 * time, and a stack of open containers stands in for the call stack. The reading functions share
 * one position in the text and move it past what they accept. Finished values go straight into the
 * innermost open container, except that an object's members wait beside it until its closing
 * brace. The first error stops the reading at once, and its place is turned into a line number at
 * the end. The grammar is strict: comments, trailing commas, leading zeros and text after the root
 * value are refused.
 */
#include "infrastructure/persistence/json_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <fast_float/fast_float.h>

#include "domain/support/utf8.hpp"
#include "domain/validation/project_validator.hpp"

namespace zorvik {

namespace {

// Exactly the four whitespace characters of JSON. A library test such as std::isspace would also
// accept vertical tab and form feed.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
// ASCII letters only, so a byte of a multi-byte character never counts as part of a word.
bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// Used after a complete value to choose the message: "[1 2]" is told that a comma is missing,
// while "[1 }" is told of an unexpected character. A letter counts even when no valid word
// follows.
bool starts_value(char c) {
    return c == '"' || c == '{' || c == '[' || c == '-' || is_digit(c) || is_letter(c);
}

// The code must be at most 0x10FFFF and no surrogate, which read_escape ensures before it calls.
// Example: 0x20AC takes the three-byte branch and gives E2 82 AC.
void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// A stack of one bit a level.
class BitStack {
  public:
    bool empty() const { return _count == 0; }
    std::size_t size() const { return _count; }
    // A false bit writes nothing, so this relies on the bits above the top being zero already; pop
    // clears them for that reason.
    void push(bool bit) {
        if (_count % 64 == 0) _words.push_back(0);
        if (bit) _words.back() |= std::uint64_t{1} << (_count % 64);
        ++_count;
    }
    // Needs a stack that is not empty, as pop does.
    bool top() const { return (_words.back() >> ((_count - 1) % 64)) & 1U; }
    // Drops a word as soon as its last used bit goes, so the back word holds the top bit while the
    // stack is not empty. Example: going from 65 levels to 64 removes the second word, and the top
    // is then bit 63 of the first.
    void pop() {
        --_count;
        if (_count % 64 == 0)
            _words.pop_back();
        else
            _words.back() &= ~(std::uint64_t{1} << (_count % 64));
    }

  private:
    std::vector<std::uint64_t> _words;
    std::size_t _count = 0;
};

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// Containers deeper than any story may hold are read for their syntax only and kept as one value that no
// story rule accepts, so no value in memory is deeper than this and no copy, comparison or writer can
// recurse further on a file's say.
constexpr std::size_t MAX_BUILT_DEPTH = ProjectValidator::MAX_DEPTH + 1;

// Views the text without copying it, so the text must outlive the run. A reader serves a single
// run, since neither the position nor the stacks are reset.
class Reader {
  public:
    explicit Reader(std::string_view text) : _text(text) {
        if (_text.substr(0, 3) == BYTE_ORDER_MARK) _at = 3;
    }

    // The stack holds pointers to or into `root` while reading goes on, so it may be moved out
    // only after read_all has returned. After an error the partly built value is dropped.
    Result<Json> run() {
        Json root;
        if (!read_all(root)) return failure();
        return Result<Json>(std::move(root));
    }

  private:
    using Member = std::pair<std::string, Json>;
    struct Open {
        // Points into the parent's elements or gathered members, or to the root. It stays valid
        // because a parent gains nothing while a child of it is open, and because growing the
        // stack moves the member vectors without moving their elements in memory.
        Json* container;
        bool object;
        // An object's members are gathered here and moved into it once it closes: the object's own
        // storage holds constant keys, so growing it would copy every member deeply, and its insertion
        // looks for the key from the front, which is quadratic on an object of many keys.
        std::vector<Member> members;
    };

    std::string_view _text;
    std::size_t _at = 0;
    std::vector<Open> _open;
    // Kinds (true: object) of the open containers below MAX_BUILT_DEPTH, which are not built; one bit a
    // level keeps a file of a million brackets to a fraction of its own size.
    BitStack _unbuilt;
    // The key read last, waiting for its value. One field is enough for all levels: place() moves
    // the key into the parent before any key of a nested object is read.
    std::string _key;
    // Set by the first error.
    std::size_t _error_at = 0;
    std::string _error;

    // Returns false so that a caller can record the error and give up in one statement.
    bool fail(std::size_t at, std::string description) {
        _error_at = at;
        _error = std::move(description);
        return false;
    }

    Error failure() const {
        const std::size_t end = std::min(_error_at, _text.size());
        const long line = 1 + static_cast<long>(std::count(
                                  _text.begin(), _text.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
        return Error{"invalid_json", "Повреждён JSON (строка " + std::to_string(line) + "): " + _error};
    }

    bool at_end() const { return _at >= _text.size(); }
    void skip_space() {
        while (_at < _text.size() && is_space(_text[_at])) ++_at;
    }

    bool unexpected(std::size_t at) {
        if (at >= _text.size()) return fail(at, "неожиданный конец текста");
        const char c = _text[at];
        // char may be signed, and then a byte from 0x80 up would compare as negative, so the
        // ranges are tested on the unsigned value.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) return fail(at, "недопустимый символ вне строки");
        if (byte < 0x20 || byte == 0x7F) return fail(at, "недопустимый управляющий символ");
        if (is_letter(c)) {
            std::size_t end = at;
            // The limit of 40 keeps a long run of letters from filling the message.
            while (end < _text.size() && end - at < 40 && (is_letter(_text[end]) || is_digit(_text[end])))
                ++end;
            if (end - at > 1)
                return fail(at, "неизвестное слово «" + std::string(_text.substr(at, end - at)) + "»");
        }
        // Built piece by piece: gcc 12 at -O3 warns falsely (-Warray-bounds) on a chain of temporaries.
        std::string message = "неожиданный символ «";
        // Control bytes and bytes from 0x80 up have returned above, so this single char is a whole
        // character and the message stays valid UTF-8.
        message.push_back(c);
        message.append("»");
        return fail(at, message);
    }

    std::size_t depth() const { return _open.size() + _unbuilt.size(); }
    // Unbuilt containers lie inside the built ones, so when there are any, the innermost is among
    // them. Needs at least one open container.
    bool top_is_object() const { return _unbuilt.empty() ? _open.back().object : _unbuilt.top(); }
    void close_top() {
        if (!_unbuilt.empty()) {
            _unbuilt.pop();
            return;
        }
        Open& top = _open.back();
        if (top.object) finish_object(top);
        _open.pop_back();
    }

    // A repeated key keeps its first place and takes the last value given for it.
    static void finish_object(Open& open) {
        std::vector<Member>& members = open.members;
        std::vector<bool> dropped(members.size(), false);
        if (members.size() > 1) {
            // Positions are sorted, not members, so the members keep the order of the text. The
            // sort is stable, so in a run of equal keys the first position is the first occurrence
            // and the last is the latest. Example: for keys a, b, a with values 1, 2, 3 the order
            // is 0, 2, 1; member 0 takes the value 3, member 2 is dropped, and the object becomes
            // a: 3, b: 2.
            std::vector<std::size_t> order(members.size());
            for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
            std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
                return members[a].first < members[b].first;
            });
            for (std::size_t run = 0; run < order.size();) {
                std::size_t end = run + 1;
                while (end < order.size() && members[order[end]].first == members[order[run]].first) ++end;
                if (end - run > 1) {
                    members[order[run]].second = std::move(members[order[end - 1]].second);
                    for (std::size_t k = run + 1; k < end; ++k) dropped[order[k]] = true;
                }
                run = end;
            }
        }
        // The cast reaches the vector beneath the object type, whose emplace_back does not look
        // for an equal key. Repeated keys must therefore be settled before this point.
        auto& storage = static_cast<std::vector<std::pair<const std::string, Json>>&>(
            open.container->get_ref<Json::object_t&>());
        storage.reserve(members.size());
        for (std::size_t i = 0; i < members.size(); ++i)
            if (!dropped[i]) storage.emplace_back(std::move(members[i].first), std::move(members[i].second));
        members.clear();
    }

    // Puts a finished value or a new empty container where it belongs and returns its address
    // there, so that a container can be filled in place. For an object parent it uses up `_key`.
    Json* place(Json value, Json& root) {
        // Inside an unbuilt container the value is dropped; its syntax has been checked by then.
        if (!_unbuilt.empty()) return nullptr;
        // Happens once in a run, since read_all leaves its loop when nothing is open after a
        // value.
        if (_open.empty()) {
            root = std::move(value);
            return &root;
        }
        Open& parent = _open.back();
        if (!parent.object) {
            auto& elements = parent.container->get_ref<Json::array_t&>();
            elements.push_back(std::move(value));
            return &elements.back();
        }
        parent.members.emplace_back(std::move(_key), std::move(value));
        return &parent.members.back().second;
    }

    bool read_string(std::string& out) {
        const std::size_t start = _at;  // the opening quote
        ++_at;
        out.clear();
        while (true) {
            // Plain ASCII is appended a run at a time; only quotes, backslashes, control bytes and
            // multi-byte characters need a closer look.
            std::size_t run = _at;
            while (run < _text.size()) {
                const auto byte = static_cast<unsigned char>(_text[run]);
                if (byte == '"' || byte == '\\' || byte < 0x20 || byte >= 0x80) break;
                ++run;
            }
            out.append(_text.data() + _at, run - _at);
            _at = run;
            // Reported at the opening quote, because the end of the text may be many lines away
            // from the string at fault.
            if (at_end()) return fail(start, "строка не закрыта кавычкой");
            const auto byte = static_cast<unsigned char>(_text[_at]);
            if (byte == '"') {
                ++_at;
                return true;
            }
            if (byte < 0x20) return fail(_at, "управляющий символ внутри строки");
            if (byte >= 0x80) {
                // A length of zero is taken as malformed UTF-8; otherwise the bytes are copied
                // unchanged.
                const std::size_t length = utf8::sequence_length(_text, _at);
                if (length == 0) return fail(_at, "неверная последовательность байтов UTF-8");
                out.append(_text.data() + _at, length);
                _at += length;
                continue;
            }
            if (!read_escape(out)) return false;
        }
    }

    // Reads four hex digits at `at` without moving the reader, so the caller advances after
    // success. On failure `code` may hold a partial value.
    bool read_hex4(std::size_t at, std::uint32_t& code) {
        if (at + 4 > _text.size()) return false;
        code = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = _text[at + k];
            code <<= 4;
            if (is_digit(c))
                code |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                code |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                code |= static_cast<std::uint32_t>(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    bool read_escape(std::string& out) {
        const std::size_t start = _at;  // the backslash
        const auto bad = [&] { return fail(start, "неверная escape-последовательность в строке"); };
        if (_at + 1 >= _text.size()) return fail(start, "строка не закрыта кавычкой");
        const char kind = _text[_at + 1];
        // The position moves on before the escape is checked, which is why errors use `start`.
        _at += 2;
        switch (kind) {
            case '"':
                out.push_back('"');
                return true;
            case '\\':
                out.push_back('\\');
                return true;
            case '/':
                out.push_back('/');
                return true;
            case 'b':
                out.push_back('\b');
                return true;
            case 'f':
                out.push_back('\f');
                return true;
            case 'n':
                out.push_back('\n');
                return true;
            case 'r':
                out.push_back('\r');
                return true;
            case 't':
                out.push_back('\t');
                return true;
            case 'u':
                break;
            default:
                return bad();
        }
        std::uint32_t code = 0;
        if (!read_hex4(_at, code)) return bad();
        _at += 4;
        // A low surrogate with no high one before it is no character and has no UTF-8 form.
        if (code >= 0xDC00 && code <= 0xDFFF) return bad();
        if (code >= 0xD800 && code <= 0xDBFF) {
            std::uint32_t low = 0;
            if (_at + 1 >= _text.size() || _text[_at] != '\\' || _text[_at + 1] != 'u' ||
                !read_hex4(_at + 2, low) || low < 0xDC00 || low > 0xDFFF)
                return bad();
            // Passes the whole second escape: backslash, u and four digits.
            _at += 6;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(out, code);
        return true;
    }

    // Checks the JSON grammar by hand first and converts afterwards, so the conversion functions
    // see nothing but well-formed numbers. Needs a digit or a minus sign at the current position.
    bool read_number(Json& value) {
        const std::size_t start = _at;
        const auto bad = [&] {
            std::size_t end = start;
            while (end < _text.size() && end - start < 40 &&
                   (is_digit(_text[end]) || is_letter(_text[end]) || _text[end] == '.' || _text[end] == '+' ||
                    _text[end] == '-'))
                ++end;
            return fail(start, "неверное число «" + std::string(_text.substr(start, end - start)) + "»");
        };
        const auto digits = [&] {
            const std::size_t from = _at;
            while (_at < _text.size() && is_digit(_text[_at])) ++_at;
            return _at > from;
        };
        const bool negative = _text[_at] == '-';
        if (negative) ++_at;
        if (at_end() || !is_digit(_text[_at])) return bad();
        // A leading zero must stand alone: "0" and "-0.5" pass, "01" is refused.
        if (_text[_at] == '0') {
            ++_at;
            if (_at < _text.size() && is_digit(_text[_at])) return bad();
        } else {
            // The result can be ignored, as a first digit is already known to be there.
            digits();
        }
        bool whole = true;
        if (_at < _text.size() && _text[_at] == '.') {
            whole = false;
            ++_at;
            if (!digits()) return bad();
        }
        if (_at < _text.size() && (_text[_at] == 'e' || _text[_at] == 'E')) {
            whole = false;
            ++_at;
            if (_at < _text.size() && (_text[_at] == '+' || _text[_at] == '-')) ++_at;
            if (!digits()) return bad();
        }
        // Catches a number that runs into something else, such as "12x" or "1.2.3", which would
        // otherwise be reported as a missing comma or stray text.
        if (_at < _text.size() && (is_letter(_text[_at]) || _text[_at] == '.')) return bad();
        const char* first = _text.data() + start;
        const char* last = _text.data() + _at;
        // Whole numbers are kept exactly as 64-bit integers, signed with a minus sign and unsigned
        // without one. One that does not fit falls through to the reading as a real:
        // 18446744073709551615 stays an integer, 18446744073709551616 becomes a double.
        if (whole) {
            if (negative) {
                std::int64_t integer = 0;
                if (std::from_chars(first, last, integer).ec == std::errc()) {
                    value = integer;
                    return true;
                }
            } else {
                std::uint64_t integer = 0;
                if (std::from_chars(first, last, integer).ec == std::errc()) {
                    value = integer;
                    return true;
                }
            }
        }
        // Reals go through one portable, correctly rounded parser, so every device reads the same bits.
        // A number too small for a double reads as zero, as it does in any reader that takes numbers as
        // reals; one too large has no value and is refused.
        double real = 0.0;
        const auto parsed = fast_float::from_chars(first, last, real);
        if (parsed.ec != std::errc() || parsed.ptr != last || !std::isfinite(real))
            return fail(start, "число вне допустимого диапазона «" +
                                   std::string(_text.substr(start, std::min<std::size_t>(_at - start, 40))) +
                                   "»");
        value = real;
        return true;
    }

    // One scalar or the opening of a container at the current position.
    bool read_value(Json& root) {
        skip_space();
        if (at_end()) return fail(_at, "неожиданный конец текста");
        const char c = _text[_at];
        if (c == '{' || c == '[') {
            const bool object = c == '{';
            ++_at;
            if (_open.size() >= MAX_BUILT_DEPTH) {
                // The outermost container that is too deep leaves this one value in its parent. It
                // must be placed before the push, since place() drops values once `_unbuilt` is
                // not empty.
                if (_unbuilt.empty()) place(Json(Json::value_t::discarded), root);
                _unbuilt.push(object);
                return true;
            }
            // Never null here: `_unbuilt` fills only while `_open` is at its limit and is emptied
            // first on closing, so with room in `_open` there is nothing unbuilt.
            Json* container = place(object ? Json::object() : Json::array(), root);
            _open.push_back({container, object, {}});
            return true;
        }
        Json value;
        if (c == '"') {
            std::string text;
            if (!read_string(text)) return false;
            value = std::move(text);
        } else if (c == '-' || is_digit(c)) {
            if (!read_number(value)) return false;
        } else if (is_letter(c)) {
            // Takes the whole run of letters and digits before comparing, so "nullx" and "true1"
            // are refused instead of being read as a word with something after it.
            std::size_t end = _at;
            while (end < _text.size() && (is_letter(_text[end]) || is_digit(_text[end]))) ++end;
            const std::string_view word = _text.substr(_at, end - _at);
            if (word == "true")
                value = true;
            else if (word == "false")
                value = false;
            else if (word == "null")
                value = nullptr;
            else
                return unexpected(_at);
            _at = end;
        } else {
            return unexpected(_at);
        }
        place(std::move(value), root);
        return true;
    }

    // Leaves the key in `_key` and the position just after the colon, ready for read_value.
    bool read_key() {
        skip_space();
        if (at_end()) return fail(_at, "неожиданный конец текста");
        // A closing brace also ends up here, so "{\"a\":1,}" fails; an empty object is recognised
        // in read_all before any key is asked for.
        if (_text[_at] != '"') return unexpected(_at);
        if (!read_string(_key)) return false;
        skip_space();
        if (at_end()) return fail(_at, "неожиданный конец текста");
        if (_text[_at] != ':') return fail(_at, "не хватает двоеточия после ключа");
        ++_at;
        return true;
    }

    bool read_all(Json& root) {
        skip_space();
        if (at_end()) return fail(_at, "пустой текст");
        // True when a value must come next, false when one has just ended and a comma or a closing
        // bracket may follow.
        bool need_value = true;
        while (true) {
            if (need_value) {
                // A scalar leaves the depth as it was, so a greater depth afterwards means that a
                // container was opened.
                const std::size_t before = depth();
                if (!read_value(root)) return false;
                if (depth() > before) {
                    // Just opened: it may be empty at once.
                    skip_space();
                    const char close = top_is_object() ? '}' : ']';
                    // The one place where a closing bracket may come instead of a value. After a
                    // comma read_value meets the bracket and refuses it, as in "[1,]".
                    if (!at_end() && _text[_at] == close) {
                        ++_at;
                        close_top();
                    } else if (top_is_object()) {
                        if (!read_key()) return false;
                        continue;
                    } else {
                        continue;
                    }
                }
                need_value = false;
            }
            // Nothing is open after a complete value, so the root is finished.
            if (depth() == 0) break;
            skip_space();
            if (at_end()) return fail(_at, "неожиданный конец текста");
            const bool object = top_is_object();
            const char c = _text[_at];
            if (c == ',') {
                ++_at;
                if (object && !read_key()) return false;
                need_value = true;
            } else if (c == (object ? '}' : ']')) {
                ++_at;
                // `need_value` stays false: the closed container now counts as a finished value of
                // its parent, or as the finished root.
                close_top();
            } else if (starts_value(c)) {
                return fail(_at, "не хватает запятой");
            } else {
                return unexpected(_at);
            }
        }
        skip_space();
        if (!at_end()) return fail(_at, "лишний текст после конца данных");
        return true;
    }
};

}  // namespace

// The result owns its strings, so the text need not outlive this call. Bad input comes back as an
// "invalid_json" error.
Result<Json> JsonReader::parse(std::string_view text) {
    return Reader(text).run();
}

}  // namespace zorvik
