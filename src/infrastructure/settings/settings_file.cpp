/*
 * Turns settings text into sections of typed values and back, and keeps such a document in one
 * file. Loading reads the whole file and parses it; saving formats the document into a
 * neighbouring pending file and renames that over the old one, so the old settings stay in place
 * until the new text is written. The audio preferences receive such a file as their store.
 */
#include "infrastructure/settings/settings_file.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <system_error>

#include "application/audio/audio_preferences.hpp"

namespace zorvik {

namespace {

std::string trim(const std::string& text) {
    std::size_t first = 0, last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
    return text.substr(first, last - first);
}

// Tries an integer, then a real, then keeps the text. "12" becomes an integer and "1.5" a real;
// "99999999999999999999" does not fit 64 bits and falls through to a real; "1e999" fits neither
// and stays text.
SettingsValue typed(const std::string& text) {
    static const std::regex whole(R"([+-]?[0-9]+)");
    static const std::regex real(R"([+-]?([0-9]+\.[0-9]*|\.[0-9]+|[0-9]+)([eE][+-]?[0-9]+)?)");
    if (std::regex_match(text, whole)) {
        std::int64_t value = 0;
        // from_chars accepts a minus sign but no plus, so a leading '+' is stepped over.
        const char* begin = text.data() + (text[0] == '+' ? 1 : 0);
        const auto [end, failure] = std::from_chars(begin, text.data() + text.size(), value);
        if (failure == std::errc() && end == text.data() + text.size()) return value;
    }
    if (std::regex_match(text, real)) {
        double value = 0.0;
        const char* begin = text.data() + (text[0] == '+' ? 1 : 0);
        const auto [end, failure] = std::from_chars(begin, text.data() + text.size(), value);
        if (failure == std::errc() && end == text.data() + text.size()) return value;
    }
    return text;
}

}  // namespace

SettingsDocument parse_settings(const std::string& text) {
    SettingsDocument document;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        line = trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            document.push_back(SettingsSection{trim(line.substr(1, line.size() - 2)), {}});
            continue;
        }
        const std::size_t equals = line.find('=');
        // A key needs a section to belong to, so pairs before the first section header are
        // dropped.
        if (equals == std::string::npos || document.empty()) continue;
        const std::string key = trim(line.substr(0, equals));
        if (key.empty()) continue;
        // Only the first '=' separates, so "a=b=c" gives the key "a" and the text "b=c". A
        // repeated key is appended again, not replaced.
        document.back().values.emplace_back(key, typed(trim(line.substr(equals + 1))));
    }
    return document;
}

std::string format_real(double value) {
    char buffer[64];
    const auto [end, failure] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text = failure == std::errc() ? std::string(buffer, end) : std::string("0");
    // The fixed form of 1.0 is "1", which would be read back as an integer; the added ".0" keeps
    // it a real.
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

std::string format_settings(const SettingsDocument& document) {
    std::string text;
    for (std::size_t s = 0; s < document.size(); ++s) {
        if (s > 0) text += "\n";
        text += "[" + document[s].name + "]\n\n";
        for (const auto& [key, value] : document[s].values) {
            text += key + "=";
            if (const auto* whole = std::get_if<std::int64_t>(&value)) text += std::to_string(*whole);
            if (const auto* real = std::get_if<double>(&value)) text += format_real(*real);
            if (const auto* other = std::get_if<std::string>(&value)) text += *other;
            text += "\n";
        }
    }
    return text;
}

SettingsFile::SettingsFile(std::filesystem::path path) : _path(std::move(path)) {}

std::optional<SettingsDocument> SettingsFile::load() {
    std::ifstream in(_path, std::ios::binary);
    // No document means the file could not be opened or read; an empty file gives an empty
    // document instead.
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return parse_settings(text);
}

Status SettingsFile::save(const SettingsDocument& document) {
    const auto failed = [] { return Status::failure("storage_error", "Не удалось сохранить настройки."); };
    std::error_code error;
    // The error is not examined here: if the folder is still absent, opening the pending file
    // fails and reports it.
    if (_path.has_parent_path()) std::filesystem::create_directories(_path.parent_path(), error);
    std::filesystem::path pending = _path;
    // Appended to the full name ("audio.cfg.pending"), so the file lies in the same folder and the
    // rename stays within one file system.
    pending += ".pending";
    {
        std::ofstream out(pending, std::ios::binary | std::ios::trunc);
        if (!out) return failed();
        const std::string text = format_settings(document);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Flushing first brings errors from buffered bytes to light before the check; the block
        // then closes the stream ahead of the rename.
        out.flush();
        if (!out) {
            out.close();
            std::filesystem::remove(pending, error);
            return failed();
        }
    }
    std::filesystem::rename(pending, _path, error);
    if (error) {
        std::filesystem::remove(pending, error);
        return failed();
    }
    return {};
}

void install_audio_settings(const std::filesystem::path& data_folder) {
    AudioPreferences::use_store(std::make_shared<SettingsFile>(data_folder / "audio.cfg"));
}

}  // namespace zorvik
