/*
 * Turns a Json value into text through two parallel recursive walks, one compact and one indented,
 * and hashes the compact text into a story's revision token. Both walks append to a single string
 * passed down by reference and share the helpers for strings, scalars and member order, so their
 * results differ in white space alone. The token is taken from the compact text, so a change to
 * escaping, key order or number form changes tokens as well, while a change to indentation does
 * not.
 */
#include "application/projects/json_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "domain/support/crypto.hpp"

namespace zorvik {

namespace {

// Copies stretches that need no escape in one append. For a"b the quote at index 1 flushes "a",
// writes the escape and sets run to 2; the append after the loop then adds "b".
void append_string(std::string& out, const std::string& text) {
    static const char* HEX = "0123456789abcdef";
    out.push_back('"');
    std::size_t run = 0;  // start of the pending run of characters that need no escape
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative,
        // compare below 0x20 and be escaped one by one instead of passing through.
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
        out.append(text, run, i - run);
        run = i + 1;
        switch (byte) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += "\\u00";
                out.push_back(HEX[byte >> 4]);
                out.push_back(HEX[byte & 0x0F]);
        }
    }
    // When the text ends in an escaped character, run equals the size; append accepts that
    // position and adds nothing.
    out.append(text, run, text.size() - run);
    out.push_back('"');
}

// Object members in ascending code-point order; UTF-8 byte order is code-point order.
std::vector<const Json::object_t::value_type*> sorted_members(const Json& object) {
    // Pointers spare a copy of each subtree; they hold only while the object is left unchanged.
    std::vector<const Json::object_t::value_type*> members;
    members.reserve(object.size());
    for (const auto& member : object.get_ref<const Json::object_t&>()) members.push_back(&member);
    // std::string compares its bytes as unsigned values, so a key starting with 0xC3 sorts after
    // one starting with z (0x7A).
    std::sort(members.begin(), members.end(),
              [](const auto* a, const auto* b) { return a->first < b->first; });
    return members;
}

void append_scalar(std::string& out, const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            out += "null";
            break;
        case Json::value_t::boolean:
            out += value.get<bool>() ? "true" : "false";
            break;
        case Json::value_t::string:
            append_string(out, value.get_ref<const std::string&>());
            break;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            out += JsonText::number(value);
            break;
        default:
            out += "null";
            break;  // binary and discarded values never come from a story
    }
}

void append_compact(std::string& out, const Json& value) {
    if (value.is_object()) {
        out.push_back('{');
        bool first = true;
        for (const auto* member : sorted_members(value)) {
            if (!first) out.push_back(',');
            first = false;
            append_string(out, member->first);
            out.push_back(':');
            append_compact(out, member->second);
        }
        out.push_back('}');
    } else if (value.is_array()) {
        out.push_back('[');
        bool first = true;
        for (const auto& element : value) {
            if (!first) out.push_back(',');
            first = false;
            append_compact(out, element);
        }
        out.push_back(']');
    } else {
        append_scalar(out, value);
    }
}

// depth is the level of the line the value starts on: members go one level deeper and the closing
// bracket returns to depth. An object holding a list at depth 0 puts the list's elements at two
// tabs and its closing bracket at one.
void append_layout(std::string& out, const Json& value, std::size_t depth) {
    const auto indent = [&](std::size_t level) {
        out.push_back('\n');
        out.append(level, '\t');
    };
    if (value.is_object()) {
        // Without this early return an empty object would be split over two lines by the indent
        // before its closing brace.
        if (value.empty()) {
            out += "{}";
            return;
        }
        out.push_back('{');
        bool first = true;
        for (const auto* member : sorted_members(value)) {
            if (!first) out.push_back(',');
            first = false;
            indent(depth + 1);
            append_string(out, member->first);
            out += ": ";
            append_layout(out, member->second, depth + 1);
        }
        indent(depth);
        out.push_back('}');
    } else if (value.is_array()) {
        if (value.empty()) {
            out += "[]";
            return;
        }
        out.push_back('[');
        bool first = true;
        for (const auto& element : value) {
            if (!first) out.push_back(',');
            first = false;
            indent(depth + 1);
            append_layout(out, element, depth + 1);
        }
        indent(depth);
        out.push_back(']');
    } else {
        append_scalar(out, value);
    }
}

}  // namespace

std::string JsonText::number(const Json& value) {
    // is_number_integer() is also true for unsigned values, so they are excluded here; read as
    // int64, one above the signed maximum would come out negative.
    if (value.is_number_integer() && !value.is_number_unsigned())
        return std::to_string(value.get<std::int64_t>());
    if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
    const double real = value.get<double>();
    // JSON has no spelling for NaN or infinity.
    if (!std::isfinite(real)) return "null";
    if (real == 0.0) return "0";  // also -0
    // Shortest digits that read back as the same double, never in exponent form.
    char buffer[400];
    // A float 2.0 comes out as "2", the same text as the integer 2, and so gives the same token.
    // The buffer holds the extremes: the largest double takes 309 digits and 5e-324 takes 326
    // characters.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, real, std::chars_format::fixed);
    return std::string(buffer, written.ptr);
}

std::string JsonText::file_layout(const Json& value) {
    std::string out;
    append_layout(out, value, 0);
    return out;
}

std::string JsonText::compact_sorted(const Json& value) {
    std::string out;
    append_compact(out, value);
    return out;
}

std::string project_revision(const StoryProject& project) {
    return crypto::sha256_hex(JsonText::compact_sorted(project.to_dict()));
}

}  // namespace zorvik
