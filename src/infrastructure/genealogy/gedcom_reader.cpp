/*
 * Reads a GEDCOM file into a `FamilyTree`. `read_file` checks size and opening bytes before
 * loading the rest, `parse` settles the encoding and converts the text to UTF-8 where needed, and
 * `Parser` walks it line by line. Each line waits until its continuation lines are joined, then
 * goes to the record being read. Damaged lines are skipped with a warning, while a missing header
 * or too many records refuses the whole file. After the last line, families are completed from the
 * persons' own links, and only then is the tree linked.
 */
#include "infrastructure/genealogy/gedcom_reader.hpp"

#include <algorithm>
#include <cctype>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "domain/support/crypto.hpp"
#include "infrastructure/genealogy/genealogy_text.hpp"
#include "infrastructure/genealogy/regular_file.hpp"

namespace zorvik {

namespace {

namespace fs = std::filesystem;
using Limits = GenealogyLimits;

Result<FamilyTree> refusal(const std::string& message) {
    return Result<FamilyTree>::failure("invalid_genealogy", message);
}

const char* const NOT_GEDCOM =
    "Это не файл GEDCOM: он должен начинаться с записи «0 HEAD». Файл не импортирован.";
const char* const OUT_OF_MEMORY =
    "Не хватило памяти, чтобы прочитать файл: он слишком велик для этого устройства. Файл не импортирован.";

// Returns a view into the same bytes, so the source must outlive the result. A carriage return is
// stripped at the end only.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

std::string upper(std::string_view s) {
    std::string out(s);
    // The cast to `unsigned char` keeps bytes above 127 from reaching `std::toupper` as negative
    // numbers, which is undefined.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The declared character set of an 8-bit file: the value of "1 CHAR" inside the header.
std::string declared_charset(std::string_view bytes) {
    // Works on raw bytes before any conversion, which is possible because the tags are plain ASCII
    // in the 8-bit sets handled here. CR LF yields an extra empty line, which is skipped.
    std::size_t pos = 0;
    bool first = true;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view line = trim(bytes.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty()) continue;
        // The first line is "0 HEAD" itself, so it takes the second level-0 line to end the
        // header. Without this stop the whole file would be searched when nothing is declared.
        if (!first && line.size() >= 2 && line[0] == '0' && line[1] == ' ') break;  // the header is over
        first = false;
        // "1 CHAR ansel" gives "ANSEL". The line is already trimmed, so more than seven characters
        // means there is a value after the tag.
        if (line.size() > 7 && line.substr(0, 7) == "1 CHAR ") return upper(trim(line.substr(7)));
    }
    return {};
}

// The C library's name of a character set as genealogy programs declare it; empty for UTF-8.
std::string iconv_name(const std::string& declared) {
    // The UTF-16 names belong here as well: real UTF-16 is recognised by its bytes before this is
    // called, so a file that gets this far with such a name holds 8-bit text.
    if (declared.empty() || declared == "UTF-8" || declared == "UTF8" || declared == "UNICODE" ||
        declared == "UTF-16")
        return {};
    if (declared == "ANSI" || declared == "IBM WINDOWS" || declared == "IBM_WINDOWS" ||
        declared == "WINDOWS" || declared == "CP1252" || declared == "WINDOWS-1252" || declared == "ASCII" ||
        declared == "US-ASCII")
        return "WINDOWS-1252";  // ASCII files from Windows programs often carry Windows letters
    if (declared == "IBMPC" || declared == "IBM PC" || declared == "IBM-PC" || declared == "DOS" ||
        declared == "CP437" || declared == "IBM437")
        return "CP437";
    if (declared == "MACINTOSH" || declared == "MAC" || declared == "MACROMAN" || declared == "MAC ROMAN")
        return "MACINTOSH";
    if (declared == "LATIN1" || declared == "LATIN-1" || declared == "ISO8859-1" || declared == "ISO-8859-1")
        return "ISO-8859-1";
    // Nothing is verified here. `parse` handles "ANSEL" on its own and tries to open a decoder for
    // the other names before it converts.
    return declared;  // CP1251, KOI8-R, ISO-8859-2, ...: the C library may know them
}

// "@I1@" passes. "@@" is too short, and "@#DJULIAN@" is a calendar escape of a date, not a
// reference.
bool is_pointer(std::string_view value) {
    return value.size() >= 3 && value.front() == '@' && value.back() == '@' && value[1] != '#';
}

// An empty value counts as birth, but an unknown word becomes `other`, so that `state` still
// records that the file said something unusual.
Parentage parentage_of(std::string_view value) {
    const std::string v = upper(trim(value));
    if (v.empty() || v == "BIRTH" || v == "NATURAL" || v == "BIOLOGICAL") return Parentage::birth;
    if (v == "ADOPTED" || v == "ADOPTION") return Parentage::adopted;
    if (v == "FOSTER") return Parentage::foster;
    if (v == "STEP" || v == "STEPCHILD") return Parentage::step;
    if (v == "SEALING" || v == "SEALED") return Parentage::sealing;
    return Parentage::other;
}

// A non-birth statement wins: a file that says "adopted" anywhere means it.
void state(Parentage& slot, Parentage told) {
    // Birth is also the default, so it cannot overrule an earlier word. Of two different non-birth
    // words the later one stays.
    if (told != Parentage::birth) slot = told;
}

// One line split into its parts: "0 @I1@ INDI" has level 0, xref "@I1@" (signs included), tag
// "INDI" and an empty value. `number` counts from 1 in the converted text and goes into the
// warnings.
struct Line {
    int level = 0;
    std::string xref;
    std::string tag;
    std::string value;
    int number = 0;
};

// Good for one `run`, since the header and trailer flags, keys and links are not reset. It owns
// neither the text nor the tree; both must outlive it.
class Parser {
  public:
    Parser(std::string_view text, FamilyTree& tree) : _text(text), _tree(tree) {}

    // A line is not acted on when it is read but kept in `pending` until the next proper line
    // shows that no more CONC or CONT follows. `_dispatch` therefore runs one line behind, and
    // reports a fatal problem through `_failure`, which ends the loop.
    Status run() {
        std::size_t pos = 0;
        int number = 0;
        int previous = -1;            // level of the last line taken
        int skip_above = -1;          // while >= 0: lines deeper than this belong to a left-out line
        std::optional<Line> pending;  // the last line, until its CONC/CONT lines are in
        while (pos < _text.size() && !_trailer && _failure.empty()) {
            std::size_t end = _text.find_first_of("\r\n", pos);
            if (end == std::string_view::npos) end = _text.size();
            std::string_view raw = _text.substr(pos, end - pos);
            // CR LF, LF and CR all end a line.
            if (end < _text.size() && _text[end] == '\r' && end + 1 < _text.size() && _text[end + 1] == '\n')
                ++end;
            pos = end + 1;
            // Blank and broken lines are counted too, so the number in a warning matches what a
            // text editor shows.
            ++number;
            while (!raw.empty() && (raw.front() == ' ' || raw.front() == '\t')) raw.remove_prefix(1);
            while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t')) raw.remove_suffix(1);
            if (raw.empty()) continue;
            std::size_t i = 0;
            while (i < raw.size() && std::isdigit(static_cast<unsigned char>(raw[i]))) ++i;
            // A level has one or two digits followed by a space or the end of the line: "1NAME"
            // and "100 NOTE" are rejected. The limit also keeps `std::stoi` below within range.
            if (i == 0 || i > 2 || (i < raw.size() && raw[i] != ' ')) {
                // Inside a branch that is already left out, broken lines stay silent, because the
                // branch has had its warning.
                if (skip_above < 0)
                    _warn(number, "строка не по формату GEDCOM (нужны уровень и тег) — пропущена");
                continue;
            }
            Line line;
            line.number = number;
            line.level = std::stoi(std::string(raw.substr(0, i)));
            // The first line at or above the skipped level ends the skipping and is read normally.
            if (skip_above >= 0 && line.level > skip_above) continue;
            skip_above = -1;
            // A level may rise by one step at most. `previous` starts at -1, so the first accepted
            // line has to be of level 0.
            if (line.level > previous + 1) {
                _warn(number, "уровень " + std::to_string(line.level) + " сразу после уровня " +
                                  std::to_string(previous) + " — строка пропущена вместе с вложенными");
                // After level 1, a line of level 3 is dropped and this becomes 2: further lines of
                // level 3 or deeper go with it, and a line of level 2 is read again.
                skip_above = previous + 1;
                continue;
            }
            std::string why;
            while (i < raw.size() && raw[i] == ' ') ++i;
            if (i < raw.size() && raw[i] == '@') {
                const std::size_t close = raw.find('@', i + 1);
                // Catches both a reference without a closing sign and an empty "@@".
                if (close == std::string_view::npos || close == i + 1) {
                    why = "ссылка на запись не закрыта знаком @";
                } else {
                    line.xref = std::string(raw.substr(i, close - i + 1));
                    i = close + 1;
                    if (i >= raw.size() || raw[i] != ' ') why = "после ссылки нет тега";
                    while (i < raw.size() && raw[i] == ' ') ++i;
                }
            }
            const std::size_t tag_start = i;
            while (why.empty() && i < raw.size() &&
                   (std::isalnum(static_cast<unsigned char>(raw[i])) || raw[i] == '_'))
                ++i;
            // A tag must have at least one letter, digit or underscore and end at a space or the
            // line's end, so "NA-ME" is refused as a whole and not read as "NA".
            if (why.empty() && (i == tag_start || (i < raw.size() && raw[i] != ' ')))
                why = "неверный тег строки";
            if (!why.empty()) {
                // The waiting line still belongs to the record that is open, so it has to be
                // dispatched before `_begin_record` may close that record. Clearing it also stops
                // later continuations from being joined to it.
                if (pending) _dispatch(*pending), pending.reset();
                if (line.level == 0) {
                    // A broken level-0 line still marks the end of the previous record; what
                    // follows must not be added to that person or family.
                    _begin_record(Record::none);
                    _warn(number, why + " — запись пропущена целиком");
                } else {
                    _warn(number, why + " — строка пропущена вместе с вложенными");
                }
                skip_above = line.level;
                continue;
            }
            line.tag = upper(raw.substr(tag_start, i - tag_start));
            // Exactly one space separates tag and value. Further spaces are kept, since in a CONC
            // line they are part of the text being continued.
            if (i < raw.size()) line.value = std::string(raw.substr(i + 1, Limits::MAX_VALUE_BYTES));
            // Lines left out above do not get here, so the next line's level is measured against
            // the last line that was accepted.
            previous = line.level;
            if (line.tag == "CONC" || line.tag == "CONT") {
                // A continuation belongs to the line just above it; anywhere else it has nothing to add.
                if (pending && pending->level == line.level - 1 &&
                    pending->value.size() < Limits::MAX_VALUE_BYTES) {
                    // "1 NOTE ab", "2 CONC cd", "2 CONT ef" become "abcd", a line break and "ef".
                    // The size is tested before joining, so a value can pass the limit by one last
                    // piece, which is itself capped.
                    if (line.tag == "CONT") pending->value += '\n';
                    pending->value += line.value;
                }
                continue;
            }
            if (pending) _dispatch(*pending);
            pending = std::move(line);
        }
        // The last line has no successor to push it out, and that is often "0 TRLR" itself. If the
        // trailer was already seen, `pending` holds a line after it, which is ignored.
        if (pending && !_trailer && _failure.empty()) _dispatch(*pending);
        if (!_failure.empty()) return Status::failure("invalid_genealogy", _failure);
        // Places the partners of a family that ends with the file. After a trailer this was
        // already done and the call changes nothing.
        _begin_record(Record::none);
        // Reached without a header when no line was dispatched at all, for example when each one
        // was malformed.
        if (!_head) return Status::failure("invalid_genealogy", NOT_GEDCOM);
        if (!_trailer)
            _tree.notices.push_back(
                "Файл обрывается: нет завершающей записи «0 TRLR». Возможно, он скопирован не полностью — "
                "прочитано всё, что в нём есть.");
        // Added directly, past the cap of `_warn`, so the user learns how many warnings were held
        // back.
        if (_dropped_warnings > 0)
            _tree.skipped.push_back(
                {"ещё строки",
                 "и ещё " + std::to_string(_dropped_warnings) + " таких же замечаний не показаны", 0});
        // Done once at the end because a name can be put together from NAME, GIVN and SURN lines,
        // and continuations may have brought line breaks into it.
        for (TreePerson& p : _tree.persons) {
            collapse_spaces(p.given);
            collapse_spaces(p.surname);
            collapse_spaces(p.full_name);
        }
        if (_tree.format.empty()) _tree.format = "GEDCOM 5.5.1";
        // Has to wait for the last record: a person may point to a family that comes later in the
        // file.
        _complete_families();
        return {};
    }

  private:
    // Bounds the memory that a badly damaged file can use for warnings. Entries pushed to
    // `skipped` directly count towards it but are not held back by it.
    static constexpr std::size_t MAX_WARNINGS = 5'000;

    // `none` covers skipped records and kinds that are not read, such as sources and notes; their
    // lines are dropped in `_dispatch`.
    enum class Record { none, head, person, family };

    // A person's own FAMC/FAMS pointer, kept to mend families that forgot to list the person, and
    // what it says about the parentage.
    struct Link {
        std::string person;
        std::string family;
        // True for FAMS (partner in the family), false for FAMC (child of it). The order of the
        // fields matters, as links are built from brace lists.
        bool spouse = false;
        Parentage father = Parentage::birth;
        Parentage mother = Parentage::birth;
    };

    std::string_view _text;
    FamilyTree& _tree;
    std::vector<Link> _links;
    // References of persons and families together: a family that reuses a person's reference is a
    // duplicate as well.
    std::unordered_set<std::string> _keys;
    std::string _failure;
    std::size_t _dropped_warnings = 0;
    bool _head = false;
    bool _trailer = false;

    // The record being read.
    Record _record = Record::none;
    // Points at the tree's newest person. `_begin_record` clears it before another is added, so it
    // is not used after the list has grown; `_family` follows the same rule.
    TreePerson* _person = nullptr;
    TreeFamily* _family = nullptr;
    // Partners in file order, kept until the record ends, because who takes which place depends on
    // how many of each kind there are.
    std::vector<std::string> _husbands;
    std::vector<std::string> _wives;
    std::unordered_set<std::string> _children;  // of the family being read: a linear duplicate check
    bool _children_capped = false;
    std::string _level1;  // tag of the current level-1 line
    bool _first_name_done = false;
    bool _in_first_name = false;
    bool _gedc = false;
    std::optional<TreeFact>* _event = nullptr;  // the fact a DATE at level 2 fills
    // An index and not a pointer, because `_links` grows while the file is read; -1 means that no
    // link is open.
    std::ptrdiff_t _famc = -1;                  // the link a PEDI (or an adoption's FAMC) speaks of
    std::ptrdiff_t _chil = -1;                  // the child a _FREL / _MREL speaks of

    void _warn(int line, std::string reason) {
        if (_tree.skipped.size() >= MAX_WARNINGS) {
            ++_dropped_warnings;
            return;
        }
        _tree.skipped.push_back({"строка " + std::to_string(line), std::move(reason), line});
    }

    // "Anna /Petrova/" gives the given name "Anna" and the surname "Petrova". Without slashes the
    // whole value becomes `full_name`, and when the second slash is missing the surname runs to
    // the end.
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

    // Turns line breaks and tabs into spaces, keeps one space of each run and none at the ends: "
    // Anna   Maria " becomes "Anna Maria".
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

    // Ends the record being read (its partners take their places) and starts the next.
    void _begin_record(Record next) {
        if (_record == Record::family && _family) {
            TreeFamily& family = *_family;
            // The first HUSB and the first WIFE are the couple; a family of two husbands or two wives
            // is a couple too. Whoever else is named stays a partner of the family.
            family.husband = !_husbands.empty() ? _husbands[0] : _wives.size() > 1 ? _wives[1] : "";
            // Two WIFE lines A and B with no HUSB give wife A and husband B; two HUSB lines A and
            // B give husband A and wife B. A single partner leaves the other place empty.
            family.wife = !_wives.empty() ? _wives[0] : _husbands.size() > 1 ? _husbands[1] : "";
            // The search in `other_partners` keeps a person who is named under both tags from
            // being added twice.
            for (const auto* list : {&_husbands, &_wives})
                for (const std::string& key : *list)
                    if (key != family.husband && key != family.wife &&
                        std::find(family.other_partners.begin(), family.other_partners.end(), key) ==
                            family.other_partners.end())
                        family.other_partners.push_back(key);
        }
        // Everything tied to the old record is dropped here, so a later line cannot write into a
        // person or family that is already finished.
        _record = next;
        _person = nullptr;
        _family = nullptr;
        _husbands.clear();
        _wives.clear();
        _children.clear();
        _children_capped = false;
        _event = nullptr;
        _first_name_done = false;
        _in_first_name = false;
        _famc = _chil = -1;
    }

    // Level 0 opens and closes records, level 1 resets what deeper lines refer to, and the rest
    // goes to the handler of the current record.
    void _dispatch(const Line& line) {
        if (line.level == 0) {
            // Any level-0 line closes the record before its tag is examined. If the new one is
            // then refused or unknown, its lines find `Record::none` and have no effect.
            _begin_record(Record::none);
            if (!_head) {
                if (line.tag != "HEAD") {
                    _failure = NOT_GEDCOM;
                    return;
                }
                _head = true;
                _record = Record::head;
                return;
            }
            if (line.tag == "TRLR") {
                _trailer = true;  // nothing after the trailer belongs to the file
            } else if (line.tag == "INDI" || line.tag == "FAM") {
                if (line.xref.empty()) {
                    _warn(line.number, "запись без ссылки @…@ пропущена");
                    return;
                }
                // The first record with a reference wins. The key is taken before the record is
                // created, so links by key stay unambiguous.
                if (!_keys.insert(line.xref).second) {
                    _tree.skipped.push_back(
                        {line.xref, "ссылка встречается второй раз — запись пропущена", line.number});
                    return;
                }
                if (line.tag == "INDI") {
                    // Going over the limit refuses the file; cutting the list short would leave
                    // families pointing at people who were not read.
                    if (_tree.persons.size() >= Limits::MAX_PERSONS) {
                        _failure = "В файле больше " + std::to_string(Limits::MAX_PERSONS) +
                                   " человек — столько история не покажет. Файл не импортирован.";
                        return;
                    }
                    _begin_record(Record::person);
                    _tree.persons.emplace_back();
                    _person = &_tree.persons.back();
                    // The reference keeps its "@" signs, the same form in which `_pointer` returns
                    // links, so the two can be compared directly.
                    _person->key = _person->label = line.xref;
                    _person->line = line.number;
                } else {
                    if (_tree.families.size() >= Limits::MAX_FAMILIES) {
                        _failure = "В файле больше " + std::to_string(Limits::MAX_FAMILIES) +
                                   " семей — столько история не покажет. Файл не импортирован.";
                        return;
                    }
                    _begin_record(Record::family);
                    _tree.families.emplace_back();
                    _family = &_tree.families.back();
                    _family->key = _family->label = line.xref;
                    _family->line = line.number;
                }
            }
            return;
        }
        if (line.level == 1) {
            _level1 = line.tag;
            // Without this reset, a DATE under a tag that is not read would fill an earlier fact:
            // in "1 BIRT", "1 OCCU", "2 DATE 1900" the year belongs to the occupation and is
            // ignored.
            _event = nullptr;
            _in_first_name = false;
            _famc = _chil = -1;
            // The header has other VERS lines, such as the version of the exporting program under
            // SOUR; only the one under GEDC tells the format.
            _gedc = _record == Record::head && line.tag == "GEDC";
        }
        switch (_record) {
            case Record::head:
                if (_gedc && line.level == 2 && line.tag == "VERS") {
                    const std::string version(trim(line.value));
                    _tree.format = "GEDCOM " + (version.empty() ? std::string("5.5.1") : version);
                }
                break;
            case Record::person:
                _person_line(*_person, line);
                break;
            case Record::family:
                _family_line(*_family, line);
                break;
            case Record::none:
                break;
        }
    }

    // Only the first fact of a kind counts.
    void _fact(std::optional<TreeFact>* slot) { _event = slot->has_value() ? nullptr : slot; }

    // A fact comes into being only with its DATE line. A BIRT without a date leaves the slot
    // empty, and a later BIRT can still fill it.
    void _date(const Line& line) {
        if (!_event || line.level != 2 || line.tag != "DATE") return;
        *_event = TreeFact{parse_gedcom_date(line.value), line.number};
        // Closes the slot, so a second DATE under the same event does not replace the first.
        _event = nullptr;
    }

    // Returns the reference with its "@" signs, or an empty string when there is none. "@VOID@" is
    // the format's own way to say "nobody" and gives no warning, unlike a malformed value.
    std::string _pointer(const Line& line) {
        const std::string value(trim(line.value));
        if (value == "@VOID@") return {};
        if (!is_pointer(value)) {
            _warn(line.number, "ссылка «" + value.substr(0, 80) + "» не по формату @…@ — пропущена");
            return {};
        }
        return value;
    }

    void _person_line(TreePerson& person, const Line& line) {
        const std::string& tag = line.tag;
        if (line.level == 1) {
            if (tag == "NAME") {
                // Later NAME lines are other names of the same person. `_in_first_name` stays
                // false for them, so their GIVN and SURN are passed over too.
                if (!_first_name_done) {
                    set_name(person, line.value);
                    person.named = true;
                    _first_name_done = true;
                    _in_first_name = true;
                }
            } else if (tag == "SEX") {
                const std::string sex = upper(trim(line.value));
                // Any value other than M or F, in either case, becomes 'U'.
                person.sex = sex == "M" ? 'M' : sex == "F" ? 'F' : 'U';
            } else if (tag == "BIRT") {
                _fact(&person.birth);
            } else if (tag == "CHR" || tag == "BAPM") {
                _fact(&person.baptism);
            } else if (tag == "DEAT") {
                // The event alone tells that the person has died; a missing date only leaves
                // `death` empty. Burial works the same way.
                person.died = true;
                _fact(&person.death);
            } else if (tag == "BURI") {
                person.died = true;
                _fact(&person.burial);
            } else if (tag == "FAMC" || tag == "FAMS") {
                const std::string family = _pointer(line);
                if (!family.empty()) {
                    // Both parents start as birth; a PEDI line below may change that through
                    // `_famc`. FAMS leaves `_famc` at -1, as a partner has no parentage.
                    _links.push_back({person.key, family, tag == "FAMS"});
                    if (tag == "FAMC") _famc = static_cast<std::ptrdiff_t>(_links.size()) - 1;
                }
            }
            return;
        }
        // These parts are more exact than the slashes in the NAME line, which was handled before
        // them, so they overwrite what it gave.
        if (line.level == 2 && _in_first_name) {
            if (tag == "GIVN") person.given = std::string(trim(line.value));
            if (tag == "SURN") person.surname = std::string(trim(line.value));
            return;
        }
        if (line.level == 2 && _level1 == "FAMC" && tag == "PEDI" && _famc >= 0) {
            const Parentage told = parentage_of(line.value);
            // PEDI does not tell the parents apart, so its word is applied to both: "2 PEDI
            // adopted" marks father and mother alike.
            state(_links[_famc].father, told);
            state(_links[_famc].mother, told);
            return;
        }
        // An adoption event names the family that adopted, and by whom: "3 ADOP HUSB|WIFE|BOTH".
        if (_level1 == "ADOP" && line.level == 2 && tag == "FAMC") {
            const std::string family = _pointer(line);
            if (!family.empty()) {
                // Starts with both parents as adopting; the level-3 line, when present, narrows
                // this down. The link is new even if an FAMC line named the same family, and
                // `_complete_families` merges the two.
                _links.push_back({person.key, family, false, Parentage::adopted, Parentage::adopted});
                _famc = static_cast<std::ptrdiff_t>(_links.size()) - 1;
            }
            return;
        }
        if (_level1 == "ADOP" && line.level == 3 && tag == "ADOP" && _famc >= 0) {
            const std::string by = upper(trim(line.value));
            // "3 ADOP HUSB" means that only the husband adopted, so the mother goes back to birth,
            // which `state` later treats as nothing to add. BOTH needs no change.
            if (by == "HUSB") _links[_famc].mother = Parentage::birth;
            if (by == "WIFE") _links[_famc].father = Parentage::birth;
            return;
        }
        _date(line);
    }

    void _family_line(TreeFamily& family, const Line& line) {
        const std::string& tag = line.tag;
        if (line.level == 1) {
            if (tag == "HUSB" || tag == "WIFE") {
                const std::string partner = _pointer(line);
                auto& list = tag == "HUSB" ? _husbands : _wives;
                // A partner repeated under the same tag is taken once; otherwise two equal WIFE
                // lines would look like a couple of two wives.
                if (!partner.empty() && std::find(list.begin(), list.end(), partner) == list.end())
                    list.push_back(partner);
            } else if (tag == "CHIL") {
                const std::string child = _pointer(line);
                // `_chil` was reset when this line arrived, so relation lines under a repeated or
                // refused child do not touch the child before it.
                if (child.empty() || _children.count(child)) return;
                if (family.children.size() >= Limits::MAX_CHILDREN) {
                    if (!_children_capped)
                        _tree.skipped.push_back({family.label,
                                                 "у семьи больше " + std::to_string(Limits::MAX_CHILDREN) +
                                                     " детей — остальные не вошли",
                                                 line.number});
                    // One notice per family is enough, however many children are over the limit.
                    _children_capped = true;
                    return;
                }
                _children.insert(child);
                family.children.emplace_back(child);
                _chil = static_cast<std::ptrdiff_t>(family.children.size()) - 1;
            } else if (tag == "MARR") {
                _fact(&family.marriage);
            } else if (tag == "ENGA") {
                _fact(&family.engagement);
            } else if (tag == "DIV") {
                _fact(&family.divorce);
            } else if (tag == "ANUL") {
                _fact(&family.annulment);
            }
            return;
        }
        // Several programs tell each parent's relation to a child under the child's line.
        if (line.level == 2 && _level1 == "CHIL" && _chil >= 0 && (tag == "_FREL" || tag == "_MREL")) {
            // "2 _FREL adopted" changes the father's side alone and "_MREL" the mother's, so a
            // child can be adopted by one parent and born to the other.
            TreeChild& child = family.children[static_cast<std::size_t>(_chil)];
            state(tag == "_FREL" ? child.father : child.mother, parentage_of(line.value));
            return;
        }
        _date(line);
    }

    // Some programs write the link on one side only; the family record is completed from the person's,
    // and the person's word on the kind of parentage is added to the family's.
    void _complete_families() {
        if (_links.empty()) return;
        std::unordered_map<std::string, TreeFamily*> by_key;
        // Pointers into the tree's list hold because no family is added from here on.
        for (TreeFamily& family : _tree.families) by_key.emplace(family.key, &family);
        std::unordered_map<std::string, char> sex;  // SEX may come after the link
        for (const TreePerson& person : _tree.persons) sex.emplace(person.key, person.sex);
        // Where each child stands in its family, built only for the families the links reach.
        std::unordered_map<TreeFamily*, std::unordered_map<std::string, std::size_t>> positions;
        for (const Link& link : _links) {
            const auto it = by_key.find(link.family);
            // A link to a family that was not read, or was skipped, has nothing to complete.
            if (it == by_key.end()) continue;
            TreeFamily& family = *it->second;
            if (!link.spouse) {
                // The index is built at a family's first child link and then kept up to date, so a
                // large family is not searched from the start for each child.
                auto [slot, fresh] = positions.try_emplace(&family);
                if (fresh)
                    for (std::size_t i = 0; i < family.children.size(); ++i)
                        slot->second.emplace(family.children[i].key, i);
                auto known = slot->second.find(link.person);
                if (known == slot->second.end()) {
                    // The limit on children applies to additions from this side as well.
                    if (family.children.size() >= Limits::MAX_CHILDREN) continue;
                    family.children.emplace_back(link.person);
                    known = slot->second.emplace(link.person, family.children.size() - 1).first;
                }
                TreeChild& child = family.children[known->second];
                // If the family record says nothing special and the person's link says adopted,
                // the child ends up adopted. When both name a non-birth kind, the person's word
                // replaces the family's.
                state(child.father, link.father);
                state(child.mother, link.mother);
            } else if (family.husband != link.person && family.wife != link.person &&
                       std::find(family.other_partners.begin(), family.other_partners.end(), link.person) ==
                           family.other_partners.end()) {
                // A family with only "HUSB @I1@", and a woman @I2@ whose FAMS points to it, gets
                // @I2@ as wife. With unknown sex the husband's place is tried first, then the
                // wife's.
                const char known = sex[link.person];
                std::string& slot = known == 'F'             ? family.wife
                                    : known == 'M'           ? family.husband
                                    : family.husband.empty() ? family.husband
                                                             : family.wife;
                // A place named by the family record itself is not overwritten.
                if (slot.empty()) slot = link.person;
            }
        }
    }
};

}  // namespace

// Judges only the opening bytes, so a short piece of the file will do. It looks for "0 HEAD" after
// an optional byte order mark, in 8-bit text or UTF-16.
bool GedcomReader::looks_like_gedcom(std::string_view head) {
    std::string probe;
    if (head.size() >= 3 && head.substr(0, 3) == "\xEF\xBB\xBF") {
        probe = std::string(head.substr(3, 64));
    } else if (head.size() >= 2 && (head.substr(0, 2) == "\xFF\xFE" || head.substr(0, 2) == "\xFE\xFF" ||
                                    head[0] == '\0' || head[1] == '\0')) {
        const bool bom = head.substr(0, 2) == "\xFF\xFE" || head.substr(0, 2) == "\xFE\xFF";
        // Without a mark, the zero byte of the first ASCII character tells the order: "0" is 00 30
        // in big-endian and 30 00 in little-endian.
        const bool big = head.substr(0, 2) == "\xFE\xFF" || (!bom && head[0] == '\0');
        for (std::size_t i = bom ? 2 : 0; i + 1 < head.size() && probe.size() < 32; i += 2) {
            const unsigned char lo = static_cast<unsigned char>(big ? head[i + 1] : head[i]);
            const unsigned char hi = static_cast<unsigned char>(big ? head[i] : head[i + 1]);
            // The expected text is pure ASCII, so a character with a non-zero high byte ends the
            // probe.
            if (hi != 0) break;
            probe += static_cast<char>(lo);
        }
    } else {
        probe = std::string(head.substr(0, 64));
    }
    const std::string_view p = trim(probe);
    // The character after "HEAD" is tested so that "0 HEADER" does not pass.
    return p.size() >= 6 && p.substr(0, 6) == "0 HEAD" &&
           (p.size() == 6 || p[6] == '\r' || p[6] == '\n' || p[6] == ' ');
}

Result<FamilyTree> GedcomReader::parse(std::string_view bytes, const std::string& source_name) {
    try {
        // Comes first for a further reason: a text that passes has at least six characters, so
        // `body[0]` and `body[1]` exist below.
        if (!looks_like_gedcom(bytes)) return refusal(NOT_GEDCOM);
        enum class Encoding { utf8, utf16le, utf16be, other } encoding = Encoding::utf8;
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
            encoding = Encoding::other;
        }
        FamilyTree tree;
        // Owns the converted text that `text` and the parser's view point into, so it has to live
        // until `run` is over.
        std::string converted;
        std::string_view text = body;
        if (encoding == Encoding::utf16le || encoding == Encoding::utf16be) {
            auto decoded = genealogy_text::utf16_to_utf8(body, encoding == Encoding::utf16be);
            if (!decoded) return Result<FamilyTree>(decoded.error());
            converted = std::move(decoded.value());
            text = converted;
        } else {
            const std::string declared = declared_charset(body);
            const std::string charset = iconv_name(declared);
            const bool utf8 = charset.empty() ? genealogy_text::check_text(body, false).ok()
                                              : genealogy_text::is_utf8_beyond_ascii(body);
            if (utf8) {
                // Declared as something else but written in UTF-8 (a common slip of exporters): the
                // bytes decide, since a real 8-bit text is almost never valid UTF-8.
                if (!charset.empty())
                    tree.notices.push_back("Файл объявлен в кодировке " + declared +
                                           ", но записан в UTF-8 — прочитан как UTF-8.");
            } else if (declared == "ANSEL") {
                // ANSEL has its own decoder and is handled ahead of the C library's sets, to which
                // `iconv_name` would pass it under its plain name.
                auto decoded = genealogy_text::ansel_to_utf8(body);
                if (!decoded) return Result<FamilyTree>(decoded.error());
                converted = std::move(decoded.value());
                text = converted;
            } else {
                // Declared UTF-8 (or nothing) yet not UTF-8: Windows letters are by far the likeliest.
                const std::string from = charset.empty() ? std::string("WINDOWS-1252") : charset;
                if (charset.empty())
                    tree.notices.push_back(
                        "Файл не в UTF-8, хотя так объявлен, — прочитан в кодировке Windows-1252.");
                // Tried before decoding so that an unknown set gets a message with its declared
                // name and advice, apart from errors in the text itself.
                if (!genealogy_text::CharsetDecoder::open(from))
                    return refusal("Кодировка файла «" + declared +
                                   "» не поддерживается. Сохрани файл в своей программе в UTF-8 и попробуй "
                                   "снова. Файл не импортирован.");
                auto decoded = genealogy_text::decode_charset(body, from);
                if (!decoded) return Result<FamilyTree>(decoded.error());
                converted = std::move(decoded.value());
                text = converted;
            }
        }
        tree.source_name = source_name;
        // Taken over the file's original bytes, mark included, so it does not depend on how the
        // text was decoded.
        tree.source_digest = crypto::sha256_hex(bytes);
        Parser parser(text, tree);
        const Status parsed = parser.run();
        if (!parsed) return Result<FamilyTree>(parsed.error());
        // Needs the families in their final form, which `run` completes as its last step.
        tree.link();
        return tree;
    } catch (const std::bad_alloc&) {
        return Result<FamilyTree>::failure("out_of_memory", OUT_OF_MEMORY);
    } catch (const std::length_error&) {
        // Strings and vectors throw this when asked to grow beyond their greatest size, so it is
        // reported like a lack of memory.
        return Result<FamilyTree>::failure("out_of_memory", OUT_OF_MEMORY);
    }
}

Result<FamilyTree> GedcomReader::read_file(const fs::path& path) {
    Result<RegularFile> opened = RegularFile::open(path);
    if (!opened) return Result<FamilyTree>(opened.error());
    RegularFile& file = opened.value();
    const std::uintmax_t size = file.size();
    // Checked before any buffer is made, so the size of the file cannot force a huge allocation.
    if (size > Limits::MAX_FILE_BYTES)
        return refusal("Файл больше " + std::to_string(Limits::MAX_FILE_BYTES >> 20) +
                       " МБ — это не похоже на семейное древо. Файл не импортирован.");
    try {
        // The head decides before the rest is read: a large file of something else is refused at once.
        std::string bytes(static_cast<std::size_t>(std::min<std::uintmax_t>(size, 4096)), '\0');
        std::size_t have = 0;
        // Reads on from `have` until the goal or the file's end. It returns false only on a read
        // error, so the caller must compare `have` to notice a file that ended early.
        auto fill = [&](std::size_t until) {
            while (have < until) {
                const long got = file.read(bytes.data() + have, until - have);
                if (got <= 0) return got == 0;
                have += static_cast<std::size_t>(got);
            }
            return true;
        };
        if (!fill(bytes.size()))
            return Result<FamilyTree>::failure("storage_error", "Не удалось прочитать выбранный файл.");
        // Only the `have` bytes that were read are judged; the rest of the buffer is still zeros.
        if (!looks_like_gedcom(std::string_view(bytes.data(), have))) return refusal(NOT_GEDCOM);
        // Growing the string keeps the head, and the next `fill` carries on behind it without
        // reading it again.
        bytes.resize(static_cast<std::size_t>(size));
        if (!fill(bytes.size()) || have != bytes.size())
            return Result<FamilyTree>::failure("storage_error",
                                               "Не удалось полностью прочитать выбранный файл.");
        // The name without its extension becomes the source name: "smith.ged" gives "smith".
        return parse(bytes, path.stem().string());
    } catch (const std::bad_alloc&) {
        return Result<FamilyTree>::failure("out_of_memory", OUT_OF_MEMORY);
    }
}

}  // namespace zorvik
