#include "infrastructure/genealogy/gedcom_reader.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "domain/support/crypto.hpp"
#include "infrastructure/genealogy/genealogy_text.hpp"

namespace zorvik {

namespace {

namespace fs = std::filesystem;

OperationResult refusal(const std::string& message) {
    return OperationResult::failure("invalid_genealogy", message);
}

OperationResult line_refusal(int line, const std::string& what) {
    return refusal("Строка " + std::to_string(line) + ": " + what + ". Файл не импортирован.");
}

const char* const NOT_GEDCOM =
    "Это не файл GEDCOM: он должен начинаться с записи «0 HEAD». Файл не импортирован.";

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

enum class Encoding { utf8, utf16le, utf16be, ansel, ascii };

// The declared character set of an 8-bit file: the value of "1 CHAR" inside the header.
std::string declared_charset(std::string_view bytes) {
    std::size_t pos = 0;
    bool first = true;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view line = trim(bytes.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty()) continue;
        if (!first && line.size() >= 2 && line[0] == '0' && line[1] == ' ') break;  // the header is over
        first = false;
        if (line.size() > 7 && line.substr(0, 7) == "1 CHAR ") return upper(trim(line.substr(7)));
    }
    return {};
}

struct Line {
    int level = 0;
    std::string xref;
    std::string tag;
    std::string value;
    int number = 0;
};

bool is_pointer(std::string_view value) {
    return value.size() >= 3 && value.front() == '@' && value.back() == '@' && value[1] != '#';
}

class Parser {
  public:
    Parser(std::string_view text, FamilyTree& tree) : _text(text), _tree(tree) {}

    OperationResult run() {
        auto lines = _lines();
        if (!lines.ok) return lines;
        return _records();
    }

  private:
    // A person's own FAMC/FAMS pointer, kept to mend families that forgot to list the person.
    struct Link {
        std::string person;
        std::string family;
        bool spouse;
    };

    std::string_view _text;
    FamilyTree& _tree;
    std::vector<Line> _logical;
    std::vector<Link> _links;

    // Some programs write the link on one side only; the family record is completed from the person's.
    void _complete_families() {
        if (_links.empty()) return;
        std::unordered_map<std::string, TreeFamily*> by_key;
        for (TreeFamily& family : _tree.families) by_key.emplace(family.key, &family);
        std::unordered_map<std::string, char> sex;  // SEX may come after the link
        for (const TreePerson& person : _tree.persons) sex.emplace(person.key, person.sex);
        for (const Link& link : _links) {
            const auto it = by_key.find(link.family);
            if (it == by_key.end()) continue;
            TreeFamily& family = *it->second;
            if (!link.spouse) {
                if (std::find(family.children.begin(), family.children.end(), link.person) ==
                    family.children.end())
                    family.children.push_back(link.person);
            } else if (family.husband != link.person && family.wife != link.person) {
                const char known = sex[link.person];
                std::string& slot = known == 'F'             ? family.wife
                                    : known == 'M'           ? family.husband
                                    : family.husband.empty() ? family.husband
                                                             : family.wife;
                if (slot.empty()) slot = link.person;
            }
        }
    }

    OperationResult _lines() {
        std::size_t pos = 0;
        int number = 0;
        int previous = -1;
        std::vector<std::size_t> last_at_level;
        while (pos < _text.size()) {
            std::size_t end = _text.find_first_of("\r\n", pos);
            if (end == std::string_view::npos) end = _text.size();
            std::string_view raw = _text.substr(pos, end - pos);
            // CR LF, LF and CR all end a line.
            if (end < _text.size() && _text[end] == '\r' && end + 1 < _text.size() && _text[end + 1] == '\n')
                ++end;
            pos = end + 1;
            ++number;
            while (!raw.empty() && (raw.front() == ' ' || raw.front() == '\t')) raw.remove_prefix(1);
            if (raw.empty()) continue;
            Line line;
            line.number = number;
            std::size_t i = 0;
            while (i < raw.size() && std::isdigit(static_cast<unsigned char>(raw[i]))) ++i;
            if (i == 0 || i > 2 || i >= raw.size() || raw[i] != ' ')
                return line_refusal(number, "строка не по формату GEDCOM (ожидается «уровень тег значение»)");
            line.level = std::stoi(std::string(raw.substr(0, i)));
            if (previous < 0 && line.level != 0)
                return line_refusal(number, "файл должен начинаться с уровня 0");
            if (line.level > previous + 1)
                return line_refusal(number, "уровень " + std::to_string(line.level) + " сразу после уровня " +
                                                std::to_string(previous));
            while (i < raw.size() && raw[i] == ' ') ++i;
            if (i < raw.size() && raw[i] == '@') {
                const std::size_t close = raw.find('@', i + 1);
                if (close == std::string_view::npos || close == i + 1)
                    return line_refusal(number, "ссылка на запись не закрыта знаком @");
                line.xref = std::string(raw.substr(i, close - i + 1));
                i = close + 1;
                if (i >= raw.size() || raw[i] != ' ') return line_refusal(number, "после ссылки нет тега");
                while (i < raw.size() && raw[i] == ' ') ++i;
            }
            const std::size_t tag_start = i;
            while (i < raw.size() && (std::isalnum(static_cast<unsigned char>(raw[i])) || raw[i] == '_')) ++i;
            if (i == tag_start || (i < raw.size() && raw[i] != ' '))
                return line_refusal(number, "неверный тег строки");
            line.tag = upper(raw.substr(tag_start, i - tag_start));
            if (i < raw.size()) line.value = std::string(raw.substr(i + 1));
            while (!line.value.empty() && line.value.back() == '\r') line.value.pop_back();
            previous = line.level;
            if (line.tag == "CONC" || line.tag == "CONT") {
                if (line.level == 0 || last_at_level.size() < static_cast<std::size_t>(line.level))
                    return line_refusal(number, "продолжение строки без строки, которую оно продолжает");
                Line& target = _logical[last_at_level[line.level - 1]];
                if (line.tag == "CONT") target.value += '\n';
                target.value += line.value;
                continue;
            }
            last_at_level.resize(line.level);
            last_at_level.push_back(_logical.size());
            _logical.push_back(std::move(line));
        }
        return OperationResult::success();
    }

    static void set_name(TreePerson& person, const std::string& value) {
        const std::size_t open = value.find('/');
        if (open == std::string::npos) {
            person.full_name = std::string(trim(value));
            return;
        }
        const std::size_t close = value.find('/', open + 1);
        const std::string given(trim(std::string_view(value).substr(0, open)));
        const std::string surname(trim(std::string_view(value).substr(
            open + 1, close == std::string::npos ? std::string::npos : close - open - 1)));
        if (person.given.empty()) person.given = given;
        if (person.surname.empty()) person.surname = surname;
    }

    static void collapse_spaces(std::string& s) {
        std::string out;
        for (char c : s) {
            if (c == '\n' || c == '\t') c = ' ';
            if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
            out += c;
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        s = std::move(out);
    }

    OperationResult _records() {
        if (_logical.empty() || _logical.front().tag != "HEAD") return refusal(NOT_GEDCOM);
        bool trailer = false;
        std::unordered_set<std::string> keys;
        enum class Record { none, head, person, family } record = Record::none;
        TreePerson* person = nullptr;
        TreeFamily* family = nullptr;
        std::string level1;  // tag of the current level-1 line
        std::string level2;
        bool first_name_done = false;
        bool in_first_name = false;
        std::optional<TreeFact>* event = nullptr;  // the fact a DATE at level 2 fills
        int event_line = 0;
        bool gedc = false;
        for (const Line& line : _logical) {
            if (trailer) break;  // nothing after the trailer belongs to the file
            if (line.level == 0) {
                person = nullptr;
                family = nullptr;
                event = nullptr;
                record = Record::none;
                first_name_done = false;
                if (line.tag == "TRLR") {
                    trailer = true;
                } else if (line.tag == "HEAD") {
                    record = Record::head;
                } else if (line.tag == "INDI" || line.tag == "FAM") {
                    if (line.xref.empty()) {
                        _tree.skipped.push_back({"строка " + std::to_string(line.number),
                                                 "запись без ссылки @…@ пропущена", line.number});
                        continue;
                    }
                    if (!keys.insert(line.xref).second) {
                        _tree.skipped.push_back(
                            {line.xref, "ссылка встречается второй раз — запись пропущена", line.number});
                        continue;
                    }
                    if (line.tag == "INDI") {
                        _tree.persons.emplace_back();
                        person = &_tree.persons.back();
                        person->key = person->label = line.xref;
                        person->line = line.number;
                        record = Record::person;
                    } else {
                        _tree.families.emplace_back();
                        family = &_tree.families.back();
                        family->key = family->label = line.xref;
                        family->line = line.number;
                        record = Record::family;
                    }
                }
                continue;
            }
            if (line.level == 1) {
                level1 = line.tag;
                event = nullptr;
                in_first_name = false;
                gedc = record == Record::head && line.tag == "GEDC";
            } else if (line.level == 2) {
                level2 = line.tag;
            }
            switch (record) {
                case Record::head:
                    if (gedc && line.level == 2 && line.tag == "VERS") {
                        const std::string version(trim(line.value));
                        _tree.format = "GEDCOM " + (version.empty() ? std::string("5.5.1") : version);
                    }
                    break;
                case Record::person:
                    _person_line(*person, line, event, event_line, first_name_done, in_first_name);
                    break;
                case Record::family:
                    _family_line(*family, line, event, event_line);
                    break;
                case Record::none:
                    break;
            }
        }
        if (!trailer)
            return refusal(
                "Файл обрывается: нет завершающей записи «0 TRLR». Возможно, он скопирован не "
                "полностью. Файл не импортирован.");
        for (TreePerson& p : _tree.persons) {
            collapse_spaces(p.given);
            collapse_spaces(p.surname);
            collapse_spaces(p.full_name);
        }
        if (_tree.format.empty()) _tree.format = "GEDCOM 5.5.1";
        _complete_families();
        return OperationResult::success();
    }

    void _fact(std::optional<TreeFact>* slot, const Line& line, std::optional<TreeFact>*& event,
               int& event_line) {
        // Only the first fact of a kind that carries a date counts.
        event = slot->has_value() ? nullptr : slot;
        event_line = line.number;
    }

    void _date(const Line& line, std::optional<TreeFact>*& event) {
        if (!event || line.level != 2 || line.tag != "DATE") return;
        *event = TreeFact{parse_gedcom_date(line.value), line.number};
        event = nullptr;
    }

    void _pointer(const Line& line, std::string& into) {
        const std::string value(trim(line.value));
        if (value == "@VOID@") return;
        if (!is_pointer(value)) {
            _tree.skipped.push_back({"строка " + std::to_string(line.number),
                                     "ссылка «" + value + "» не по формату @…@ — пропущена", line.number});
            return;
        }
        into = value;
    }

    void _person_line(TreePerson& person, const Line& line, std::optional<TreeFact>*& event, int& event_line,
                      bool& first_name_done, bool& in_first_name) {
        if (line.level == 1) {
            const std::string& tag = line.tag;
            if (tag == "NAME") {
                if (!first_name_done) {
                    set_name(person, line.value);
                    first_name_done = true;
                    in_first_name = true;
                }
            } else if (tag == "SEX") {
                const std::string sex = upper(trim(line.value));
                person.sex = sex == "M" ? 'M' : sex == "F" ? 'F' : 'U';
            } else if (tag == "BIRT") {
                _fact(&person.birth, line, event, event_line);
            } else if (tag == "CHR" || tag == "BAPM") {
                _fact(&person.baptism, line, event, event_line);
            } else if (tag == "DEAT") {
                person.died = true;
                _fact(&person.death, line, event, event_line);
            } else if (tag == "BURI") {
                person.died = true;
                _fact(&person.burial, line, event, event_line);
            } else if (tag == "FAMC" || tag == "FAMS") {
                std::string family;
                _pointer(line, family);
                if (!family.empty()) _links.push_back({person.key, family, tag == "FAMS"});
            }
            return;
        }
        if (line.level == 2 && in_first_name) {
            if (line.tag == "GIVN") person.given = std::string(trim(line.value));
            if (line.tag == "SURN") person.surname = std::string(trim(line.value));
            return;
        }
        _date(line, event);
    }

    void _family_line(TreeFamily& family, const Line& line, std::optional<TreeFact>*& event,
                      int& event_line) {
        if (line.level == 1) {
            const std::string& tag = line.tag;
            if (tag == "HUSB") {
                if (family.husband.empty()) _pointer(line, family.husband);
            } else if (tag == "WIFE") {
                if (family.wife.empty()) _pointer(line, family.wife);
            } else if (tag == "CHIL") {
                std::string child;
                _pointer(line, child);
                if (!child.empty() &&
                    std::find(family.children.begin(), family.children.end(), child) == family.children.end())
                    family.children.push_back(child);
            } else if (tag == "MARR") {
                _fact(&family.marriage, line, event, event_line);
            } else if (tag == "ENGA") {
                _fact(&family.engagement, line, event, event_line);
            } else if (tag == "DIV") {
                _fact(&family.divorce, line, event, event_line);
            } else if (tag == "ANUL") {
                _fact(&family.annulment, line, event, event_line);
            }
            return;
        }
        _date(line, event);
    }
};

}  // namespace

bool GedcomReader::looks_like_gedcom(std::string_view head) {
    std::string probe;
    if (head.size() >= 3 && head.substr(0, 3) == "\xEF\xBB\xBF") {
        probe = std::string(head.substr(3, 64));
    } else if (head.size() >= 2 && (head.substr(0, 2) == "\xFF\xFE" || head.substr(0, 2) == "\xFE\xFF" ||
                                    head[0] == '\0' || head[1] == '\0')) {
        const bool bom = head.substr(0, 2) == "\xFF\xFE" || head.substr(0, 2) == "\xFE\xFF";
        const bool big = head.substr(0, 2) == "\xFE\xFF" || (!bom && head[0] == '\0');
        for (std::size_t i = bom ? 2 : 0; i + 1 < head.size() && probe.size() < 32; i += 2) {
            const unsigned char lo = static_cast<unsigned char>(big ? head[i + 1] : head[i]);
            const unsigned char hi = static_cast<unsigned char>(big ? head[i] : head[i + 1]);
            if (hi != 0) break;
            probe += static_cast<char>(lo);
        }
    } else {
        probe = std::string(head.substr(0, 64));
    }
    const std::string_view p = trim(probe);
    return p.size() >= 6 && p.substr(0, 6) == "0 HEAD" &&
           (p.size() == 6 || p[6] == '\r' || p[6] == '\n' || p[6] == ' ');
}

OperationResult GedcomReader::parse(std::string_view bytes, const std::string& source_name) {
    if (!looks_like_gedcom(bytes)) return refusal(NOT_GEDCOM);
    Encoding encoding = Encoding::utf8;
    std::string_view body = bytes;
    if (body.substr(0, 3) == "\xEF\xBB\xBF") {
        body.remove_prefix(3);
    } else if (body.substr(0, 2) == "\xFF\xFE") {
        encoding = Encoding::utf16le;
        body.remove_prefix(2);
    } else if (body.substr(0, 2) == "\xFE\xFF") {
        encoding = Encoding::utf16be;
        body.remove_prefix(2);
    } else if (body[0] == '\0') {
        encoding = Encoding::utf16be;
    } else if (body[1] == '\0') {
        encoding = Encoding::utf16le;
    } else {
        const std::string charset = declared_charset(body);
        if (charset.empty() || charset == "UTF-8" || charset == "UTF8" || charset == "UNICODE" ||
            charset == "UTF-16")
            encoding = Encoding::utf8;
        else if (charset == "ANSEL")
            encoding = Encoding::ansel;
        else if (charset == "ASCII" || charset == "US-ASCII")
            encoding = Encoding::ascii;
        else
            return refusal("Кодировка файла «" + charset +
                           "» не поддерживается: подходят UTF-8, UTF-16, ANSEL и ASCII. Сохрани файл в своей "
                           "программе в UTF-8 и попробуй снова.");
    }
    std::string converted;
    std::string_view text = body;
    if (encoding == Encoding::utf16le || encoding == Encoding::utf16be) {
        auto decoded = genealogy_text::utf16_to_utf8(body, encoding == Encoding::utf16be);
        if (!decoded.ok) return decoded;
        converted = std::move(*decoded.value_as<std::string>());
        text = converted;
    } else if (encoding == Encoding::ansel) {
        auto decoded = genealogy_text::ansel_to_utf8(body);
        if (!decoded.ok) return decoded;
        converted = std::move(*decoded.value_as<std::string>());
        text = converted;
    } else {
        auto checked = genealogy_text::check_text(body, encoding == Encoding::ascii);
        if (!checked.ok) return checked;
    }
    FamilyTree tree;
    tree.source_name = source_name;
    tree.source_digest = crypto::sha256_hex(bytes);
    Parser parser(text, tree);
    auto parsed = parser.run();
    if (!parsed.ok) return parsed;
    tree.link();
    return OperationResult::success(std::move(tree));
}

OperationResult GedcomReader::read_file(const fs::path& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    std::ifstream in(path, std::ios::binary);
    if (error || !in) return OperationResult::failure("storage_error", "Не удалось открыть выбранный файл.");
    if (size > MAX_FILE_BYTES)
        return refusal("Файл больше 512 МБ — это не похоже на семейное древо. Файл не импортирован.");
    // The head decides before the rest is read: a large file of something else is refused at once.
    std::string bytes(std::min<std::uintmax_t>(size, 4096), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!looks_like_gedcom(std::string_view(bytes.data(), static_cast<std::size_t>(in.gcount()))))
        return refusal(NOT_GEDCOM);
    bytes.resize(static_cast<std::size_t>(size));
    in.read(bytes.data() + 4096, static_cast<std::streamsize>(size > 4096 ? size - 4096 : 0));
    if (size > 4096 && static_cast<std::uintmax_t>(in.gcount()) != size - 4096)
        return OperationResult::failure("storage_error", "Не удалось полностью прочитать выбранный файл.");
    return parse(bytes, path.stem().string());
}

}  // namespace zorvik
