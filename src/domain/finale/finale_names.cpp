/*
 * Fits a personal name into a limited number of lines of a given width and shortens it when the
 * whole name does not fit. pieces_of cuts the text into unbreakable pieces, wrap_whole fills lines
 * with them greedily, and compose tries the full name first and then the results of shorter_forms
 * in order. Characters are handled as whole UTF-8 code points held in strings, so a Cyrillic
 * letter or a « counts as one item. An empty result means that nothing fitted or the name was
 * blank.
 */
#include "domain/finale/finale_names.hpp"

#include <cstdint>

namespace zorvik {

namespace {

// UTF-8 code points of the text, each as its bytes.
std::vector<std::string> code_points(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length: 0xD0, which starts many Cyrillic letters, has the top
        // bits 110 and so takes 2 bytes. A byte that cannot lead counts as 1, so the loop still
        // moves on.
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        if (i + n > text.size()) n = text.size() - i;
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

bool is_space(const std::string& c) {
    // The no-break space counts as well, so a line may break there, and outside a quoted nickname
    // it comes back as a plain space.
    return c == " " || c == "\t" || c == "\n" || c == "\xC2\xA0";
}

bool is_hyphen(const std::string& c) {
    return c == "-" || c == "\xE2\x80\x90";  // hyphen-minus, hyphen
}

// The closing quote of an opening one, or empty when `c` opens nothing.
std::string closing_of(const std::string& c) {
    if (c == "\"") return "\"";
    if (c == "\xC2\xAB") return "\xC2\xBB";          // « »
    if (c == "\xE2\x80\x9E") return "\xE2\x80\x9C";  // „ “
    if (c == "\xE2\x80\x9C") return "\xE2\x80\x9D";  // “ ”
    if (c == "'") return "'";
    return {};
}

// A piece of the name that never breaks: a word, a hyphenated part of one with its hyphen, or a quoted
// nickname. `space_before` tells whether a space separates it from the piece before.
struct Piece {
    std::string text;
    bool space_before = false;
    bool nickname = false;
    bool word_start = true;  // begins a word (not the part after a hyphen)
};

std::vector<Piece> pieces_of(const std::string& name) {
    // "Анна-Мария «Маша» Иванова" gives "Анна-", "Мария", "«Маша»" and "Иванова". "Мария" has
    // neither space_before nor word_start, which lets words_of join it to "Анна-" again.
    const std::vector<std::string> cps = code_points(name);
    std::vector<Piece> pieces;
    Piece current;
    bool space = false;
    auto flush = [&]() {
        if (current.text.empty()) return;
        pieces.push_back(current);
        current = Piece{};
    };
    for (std::size_t i = 0; i < cps.size(); ++i) {
        const std::string& c = cps[i];
        if (is_space(c)) {
            flush();
            space = true;
            continue;
        }
        if (current.text.empty()) {
            // A quote that opens a piece runs to its closing quote, spaces included.
            const std::string close = closing_of(c);
            if (!close.empty()) {
                std::size_t end = i + 1;
                while (end < cps.size() && cps[end] != close) ++end;
                // A quote that is never closed falls through and is kept as ordinary text. A mark
                // inside a word, as in O'Brien, does not get here because its piece has already
                // begun.
                if (end < cps.size()) {
                    Piece quoted;
                    for (std::size_t k = i; k <= end; ++k) quoted.text += cps[k];
                    quoted.space_before = space && !pieces.empty();
                    quoted.nickname = true;
                    pieces.push_back(quoted);
                    space = false;
                    i = end;
                    continue;
                }
            }
            // Spaces before the first piece are dropped, so a name with leading blanks does not
            // start with one.
            current.space_before = space && !pieces.empty();
            current.word_start = space || pieces.empty();
            space = false;
        }
        current.text += c;
        // The hyphen is already in the piece when it is cut, so it stays at the end of the line if
        // the name wraps there.
        if (is_hyphen(c) && i + 1 < cps.size() && !is_space(cps[i + 1])) {
            flush();
            current.space_before = false;
            current.word_start = false;
        }
    }
    flush();
    return pieces;
}

std::string joined(const std::vector<Piece>& pieces) {
    std::string out;
    for (const Piece& p : pieces) out += (p.space_before && !out.empty() ? " " : "") + p.text;
    return out;
}

// The words of the name: pieces joined across hyphens, nicknames kept apart.
struct Word {
    std::string text;
    bool nickname = false;
};

std::vector<Word> words_of(const std::vector<Piece>& pieces) {
    std::vector<Word> words;
    for (const Piece& p : pieces) {
        // A nickname stands alone even when text touches it, so dropping it cannot take part of a
        // word along.
        if (p.word_start || p.nickname || words.empty() || words.back().nickname)
            words.push_back({p.text, p.nickname});
        else
            words.back().text += p.text;
    }
    return words;
}

std::string initial_of(const std::string& word) {
    const std::vector<std::string> cps = code_points(word);
    std::string out;
    // "Анна-Мария" gives "А.-М."
    bool take = true;
    for (const std::string& c : cps) {
        if (take) {
            out += c + ".";
            take = false;
        } else if (is_hyphen(c)) {
            out += c;
            take = true;
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> FinaleNames::wrap_whole(const std::string& name, const Measure& measure,
                                                 double width, int limit) {
    std::vector<std::string> lines;
    std::string line;
    for (const Piece& p : pieces_of(name)) {
        // A piece that is too wide alone can go on no line, so the whole attempt fails and the
        // caller can try a shorter form.
        if (measure(p.text) > width) return {};
        const std::string joined_line = line.empty() ? p.text : line + (p.space_before ? " " : "") + p.text;
        if (line.empty() || measure(joined_line) <= width) {
            line = joined_line;
            continue;
        }
        lines.push_back(line);
        // The current piece still needs a line after the one just stored, so reaching the limit
        // here already means one line too many.
        if (static_cast<int>(lines.size()) >= limit) return {};
        // The space before the piece is dropped at the break, so the new line does not begin with
        // a blank.
        line = p.text;
    }
    if (!line.empty()) lines.push_back(line);
    // Catches a limit below 1, where the loop may end without storing a line.
    if (static_cast<int>(lines.size()) > limit) return {};
    return lines;
}

std::vector<std::string> FinaleNames::shorter_forms(const std::string& name) {
    const std::vector<Piece> pieces = pieces_of(name);
    std::vector<Word> words = words_of(pieces);
    std::vector<std::string> forms;
    auto add = [&](const std::string& form) {
        // Compared with the rejoined pieces, not the raw name, so that extra spaces alone do not
        // make a form look new.
        if (form.empty() || form == joined(pieces)) return;
        // Duplicates do occur: for "Иван Иванов" both initial forms are "И. Иванов".
        for (const std::string& f : forms)
            if (f == form) return;
        forms.push_back(form);
    };
    // Without the nickname.
    std::vector<Word> plain;
    for (const Word& w : words)
        if (!w.nickname) plain.push_back(w);
    // A name made up of nicknames alone has no shorter form.
    if (plain.empty()) return forms;
    auto text_of = [](const std::vector<Word>& ws) {
        std::string out;
        for (const Word& w : ws) out += (out.empty() ? "" : " ") + w.text;
        return out;
    };
    add(text_of(plain));
    if (plain.size() >= 2) {
        // The last word is taken as the surname. "Анна Мария Иванова" gives "А. М. Иванова", "А.
        // Иванова" and "Иванова"; the order matters because compose takes the first form that
        // fits.
        const std::string& surname = plain.back().text;
        // Every given name as an initial, then only the first one.
        std::string initials;
        for (std::size_t k = 0; k + 1 < plain.size(); ++k) initials += initial_of(plain[k].text) + " ";
        add(initials + surname);
        add(initial_of(plain.front().text) + " " + surname);
        add(surname);
    }
    return forms;
}

std::vector<std::string> FinaleNames::compose(const std::string& name, const Measure& measure, double width,
                                              int limit, bool* shortened) {
    // Cleared on each call, so it is also false when no form fits and the result is empty.
    if (shortened != nullptr) *shortened = false;
    std::vector<std::string> lines = wrap_whole(name, measure, width, limit);
    if (!lines.empty() || name.find_first_not_of(" \t\n") == std::string::npos) return lines;
    for (const std::string& form : shorter_forms(name)) {
        lines = wrap_whole(form, measure, width, limit);
        if (!lines.empty()) {
            if (shortened != nullptr) *shortened = true;
            return lines;
        }
    }
    return {};
}

}  // namespace zorvik
