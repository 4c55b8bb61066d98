#include "infrastructure/persistence/project_codec.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "application/projects/json_text.hpp"
#include "domain/validation/project_validator.hpp"

namespace zorvik {

namespace {

// Builds the value without recursion (a hostile file may nest deeply) and keeps the reader's error.
class TreeBuilder {
  public:
    Json root;
    bool failed = false;
    std::size_t error_position = 0;
    std::string error_token;
    std::string error_text;

    bool null() { return add(Json(nullptr)); }
    bool boolean(bool value) { return add(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return add(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return add(Json(value)); }
    bool number_float(Json::number_float_t value, const std::string&) { return add(Json(value)); }
    bool string(std::string& value) { return add(Json(std::move(value))); }
    bool binary(Json::binary_t&) { return false; }
    bool start_object(std::size_t) { return open(Json::object()); }
    bool key(std::string& name) {
        key_ = std::move(name);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t position, const std::string& last_token,
                     const nlohmann::detail::exception& ex) {
        failed = true;
        error_position = position;
        error_token = last_token;
        error_text = ex.what();
        return false;
    }

  private:
    std::vector<Json*> open_;
    std::string key_;

    Json* place(Json value) {
        if (open_.empty()) {
            root = std::move(value);
            return &root;
        }
        Json& parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        // A repeated key keeps its first place and takes the later value, as the library's reader does.
        Json& slot = parent[key_];
        slot = std::move(value);
        return &slot;
    }
    bool add(Json value) {
        place(std::move(value));
        return true;
    }
    bool open(Json container) {
        open_.push_back(place(std::move(container)));
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }
};

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// A token for the message: at most 20 bytes, cut at a character boundary, printable.
std::string shown_token(const std::string& token) {
    std::string out;
    for (std::size_t i = 0; i < token.size(); ++i) {
        const auto byte = static_cast<unsigned char>(token[i]);
        if (out.size() >= 20 && (byte & 0xC0) != 0x80) {
            out += "…";
            break;
        }
        out.push_back(token[i]);
    }
    return out;
}

// The end of the reader's last token: the part after the last white space or structural character.
std::string last_word(const std::string& token) {
    if (token.size() < 2) return token;
    // The last character is the one that broke the word, whatever it is.
    const auto cut = token.find_last_of(" \t\r\n,:[]{}\"", token.size() - 2);
    return cut == std::string::npos ? token : token.substr(cut + 1);
}

// The reader's English description turned into a short Russian one.
std::string describe(const TreeBuilder& reader, std::string_view text) {
    const std::string& what = reader.error_text;
    const std::string& token = reader.error_token;
    if (contains(what, "missing closing quote")) return "строка не закрыта кавычкой";
    if (contains(what, "control character")) return "управляющий символ внутри строки";
    if (contains(what, "ill-formed UTF-8")) return "неверная последовательность байтов UTF-8";
    if (contains(what, "invalid string")) return "неверная escape-последовательность в строке";
    if (contains(what, "invalid number")) {
        // The number's text up to, not including, the character that broke it.
        const std::string number = token.size() > 1 ? token.substr(0, token.size() - 1) : token;
        return "неверное число «" + shown_token(number) + "»";
    }
    if (contains(what, "unexpected end of input")) return "неожиданный конец текста";
    if (contains(what, "expected end of input")) return "лишний текст после конца данных";
    if (contains(what, "invalid literal")) {
        std::string word = last_word(token);
        if (std::any_of(word.begin(), word.end(),
                        [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
            return "недопустимый символ вне строки";
        const auto letter = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
        // The reader stops at the character that broke the word: drop it, or read the rest of the word.
        if (word.size() > 1 && !letter(word.back())) word.pop_back();
        for (std::size_t i = reader.error_position; i < text.size() && letter(text[i]) && word.size() < 40;
             ++i)
            word.push_back(text[i]);
        if (word.size() == 1) return "неожиданный символ «" + word + "»";
        return "неизвестное слово «" + shown_token(word) + "»";
    }
    if (const auto quote = what.find("unexpected '"); quote != std::string::npos) {
        const auto close = what.find('\'', quote + 12);
        if (close != std::string::npos)
            return "неожиданный символ «" + what.substr(quote + 12, close - quote - 12) + "»";
    }
    if (contains(what, "unexpected string literal"))
        return "неожиданная строка — не хватает запятой или двоеточия";
    if (contains(what, "unexpected number literal")) return "неожиданное число — не хватает запятой";
    if (contains(what, "literal")) return "неожиданное слово «" + shown_token(last_word(token)) + "»";
    return "синтаксическая ошибка";
}

// The reader counts lines itself ("at line N"); the byte position is the fallback.
long error_line(const TreeBuilder& reader, std::string_view text) {
    const auto at = reader.error_text.find("at line ");
    if (at != std::string::npos) {
        const long line = std::strtol(reader.error_text.c_str() + at + 8, nullptr, 10);
        if (line > 0) return line;
    }
    const std::size_t end = std::min(reader.error_position > 0 ? reader.error_position - 1 : 0, text.size());
    return 1 +
           static_cast<long>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
}

}  // namespace

OperationResult ProjectCodec::parse(std::string_view text) {
    TreeBuilder reader;
    bool finished = false;
    try {
        finished = Json::sax_parse(text.begin(), text.end(), &reader);
    } catch (const std::exception& error) {  // the reader reports through parse_error; this is the last guard
        reader.failed = true;
        reader.error_text = error.what();
    }
    if (!finished || reader.failed) {
        char head[64];
        std::snprintf(head, sizeof head, "Повреждён JSON (строка %ld): ", error_line(reader, text));
        const bool blank = text.find_first_not_of(" \t\r\n") == std::string_view::npos;
        return OperationResult::failure(
            "invalid_json", head + (blank ? std::string("пустой текст") : describe(reader, text)));
    }
    return OperationResult::success(std::move(reader.root));
}

OperationResult ProjectCodec::decode(std::string_view text) {
    auto parsed = parse(text);
    if (!parsed.ok) return parsed;
    Json& data = *parsed.value_as<Json>();
    auto checked = ProjectValidator::validate(data);
    if (!checked.ok) return checked;
    auto result = OperationResult::success(StoryProject::from_validated_dict(data));
    if (!data.contains("sky_seed")) result.details["sky_seed_source"] = std::move(data);
    return result;
}

OperationResult ProjectCodec::encode(const StoryProject& project) {
    const Json data = project.to_dict();
    auto checked = ProjectValidator::validate(data);
    if (!checked.ok) return checked;
    return OperationResult::success(JsonText::file_layout(data));
}

}  // namespace zorvik
