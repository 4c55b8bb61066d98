/*
 * Reads a family file in two passes over the same bytes. The first unpacks it, computes a digest,
 * limits the size and finds out whether the text is UTF-8; the second unpacks it again, decodes it
 * if needed and feeds it to expat. Expat's callbacks build the tree and store events separately
 * from the references to them, which are matched by handle after the last byte. Both entry points
 * supply a function that restarts the source, and share the rest. A refusal in either pass returns
 * a failure, not a partial tree.
 */
#include "infrastructure/genealogy/gramps_reader.hpp"

#include <expat.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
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

// Shared by a failed parser creation and by the handlers for bad_alloc and length_error in both
// entry points.
const char* const OUT_OF_MEMORY =
    "Не хватило памяти, чтобы прочитать файл: он слишком велик для этого устройства. Файл не импортирован.";

// A missing attribute counts as a birth relation, so a childref without frel and mrel is a birth
// child of both parents. The comparison is case-sensitive: "Stepchild" gives step, "stepchild"
// gives other.
Parentage parentage_of(const char* value) {
    if (!value || std::strcmp(value, "Birth") == 0) return Parentage::birth;
    if (std::strcmp(value, "Adopted") == 0) return Parentage::adopted;
    if (std::strcmp(value, "Stepchild") == 0) return Parentage::step;
    if (std::strcmp(value, "Foster") == 0) return Parentage::foster;
    return Parentage::other;  // Sponsored, Unknown, None, a custom word
}

// Expat passes names and values alternately in one array that ends with a null pointer, hence the
// step of two. The result points into the parser's memory and holds only during the callback, so
// whatever must last is copied into a std::string.
const char* attribute(const XML_Char** attributes, const char* name) {
    for (int i = 0; attributes[i]; i += 2)
        if (std::strcmp(attributes[i], name) == 0) return attributes[i + 1];
    return nullptr;
}

// A person's or family's link to an event, kept by handle until finish() looks it up. The role is
// empty when the file gives none.
struct EventRef {
    std::string handle;
    std::string role;
};

// The date is empty when the event has no date element at all. A date that could not be understood
// is still present, with its refusal filled in. The line is that of the event's opening tag and
// goes into the resulting fact.
struct GrampsEvent {
    std::string type;
    std::optional<GenealogyDate> date;
    int line = 0;
};

// Turns expat's callbacks into a FamilyTree. While an event, person or family element is open, the
// matching pointer is set, and child elements write through it; the closing tag clears it. A child
// element met with no such record open is therefore ignored. Call finish() once, after the whole
// document has been parsed.
class Handler {
  public:
    // The parser is borrowed, not owned: it must outlive the handler, which asks it for line
    // numbers and stops it.
    explicit Handler(XML_Parser parser) : _parser(parser) {}

    FamilyTree tree;
    std::string failure;  // set when the handler stopped the parser

    // Expat is a C library and calls plain functions, so these static ones recover the object from
    // the user data set with XML_SetUserData.
    static void XMLCALL on_start(void* self, const XML_Char* name, const XML_Char** attributes) {
        static_cast<Handler*>(self)->_start(name, attributes);
    }
    static void XMLCALL on_end(void* self, const XML_Char* name) { static_cast<Handler*>(self)->_end(name); }
    static void XMLCALL on_text(void* self, const XML_Char* text, int length) {
        // Expat may deliver the text of one element in several calls, so the pieces are appended.
        // What exceeds MAX_VALUE_BYTES is dropped without failing the import.
        auto* handler = static_cast<Handler*>(self);
        if (handler->_collect && handler->_text.size() < Limits::MAX_VALUE_BYTES)
            handler->_text.append(text, std::min(static_cast<std::size_t>(length),
                                                 Limits::MAX_VALUE_BYTES - handler->_text.size()));
    }
    static void XMLCALL on_entity(void* self, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                  const XML_Char*, const XML_Char*, const XML_Char*) {
        // A family file never declares entities; refusing them keeps expansion tricks out.
        static_cast<Handler*>(self)->_stop("файл объявляет XML-сущности, которых в Gramps XML не бывает");
    }

    // Attaches events to people and families once everything is read.
    void finish() {
        // _person_events[i] belongs to tree.persons[i]; both vectors grow together in _start, so
        // the persons must not be reordered or removed before this point.
        for (std::size_t i = 0; i < tree.persons.size(); ++i) {
            TreePerson& person = tree.persons[i];
            for (const EventRef& ref : _person_events[i]) {
                // A person can be linked to someone else's event, for example as a witness.
                // Without this check that event's date would become the person's own.
                if (!ref.role.empty() && ref.role != "Primary") continue;
                const auto it = _events.find(ref.handle);
                // A reference to an event that the file does not contain is ignored, not treated
                // as an error.
                if (it == _events.end()) continue;
                const GrampsEvent& event = it->second;
                std::optional<TreeFact>* slot = nullptr;
                if (event.type == "Birth")
                    slot = &person.birth;
                else if (event.type == "Baptism" || event.type == "Christening")
                    slot = &person.baptism;
                else if (event.type == "Death")
                    slot = &person.death;
                else if (event.type == "Burial")
                    slot = &person.burial;
                // Set before the date is looked at: a burial without a date still tells that the
                // person has died.
                if (event.type == "Death" || event.type == "Burial") person.died = true;
                // The first dated event of a kind wins, in the order of the references. With two
                // Birth events, one undated and one of 1850, the undated one leaves the slot empty
                // and 1850 fills it; a third of 1852 changes nothing. Other event types have no
                // slot and are passed over.
                if (slot && !slot->has_value() && event.date) *slot = TreeFact{*event.date, event.line};
            }
        }
        for (std::size_t i = 0; i < tree.families.size(); ++i) {
            TreeFamily& family = tree.families[i];
            for (const EventRef& ref : _family_events[i]) {
                // Mirrors the person's check, but a family's own events carry the role "Family".
                if (!ref.role.empty() && ref.role != "Family") continue;
                const auto it = _events.find(ref.handle);
                if (it == _events.end()) continue;
                const GrampsEvent& event = it->second;
                std::optional<TreeFact>* slot = nullptr;
                if (event.type == "Marriage")
                    slot = &family.marriage;
                else if (event.type == "Engagement")
                    slot = &family.engagement;
                else if (event.type == "Divorce")
                    slot = &family.divorce;
                else if (event.type == "Annulment")
                    slot = &family.annulment;
                // As for persons, marriages of 1870 and 1880 referenced in that order leave 1870.
                if (slot && !slot->has_value() && event.date) *slot = TreeFact{*event.date, event.line};
            }
        }
    }

    bool saw_root() const { return _root_seen; }

  private:
    XML_Parser _parser;
    int _depth = 0;
    bool _root_seen = false;
    std::vector<std::string> _stack;
    // Keyed by handle. _event points into this map while more events are added over time, which
    // works because rehashing an unordered_map does not move its elements.
    std::unordered_map<std::string, GrampsEvent> _events;
    std::vector<std::vector<EventRef>> _person_events;
    std::vector<std::vector<EventRef>> _family_events;
    // Counts the references of persons and families together, over the whole file.
    std::size_t _event_refs = 0;
    std::unordered_set<std::string> _children;  // of the family being read: a linear duplicate check
    // Set once the current family's surplus children have been reported, so the notice appears
    // once per family.
    bool _children_capped = false;
    GrampsEvent* _event = nullptr;
    // Points at the last element of tree.persons and would dangle after the next emplace_back; the
    // closing tag resets it before another sibling person is added. _family works the same way
    // with tree.families.
    TreePerson* _person = nullptr;
    TreeFamily* _family = nullptr;
    bool _in_name = false;
    // Set when a non-alternative name of the current person has closed; later names are then
    // ignored.
    bool _name_done = false;
    // True between the opening and closing tag of an element whose text is wanted; on_text drops
    // everything else, including the whitespace between tags.
    bool _collect = false;
    std::string _text;

    int _line() const { return static_cast<int>(XML_GetCurrentLineNumber(_parser)); }

    // Keeps the first reason, since expat may still make a callback after being stopped, such as
    // the end of an empty element. XML_FALSE makes the stop final: XML_Parse returns an error, and
    // read_gramps then reports this message instead of expat's own.
    void _stop(const std::string& why) {
        if (failure.empty())
            failure = "Строка " + std::to_string(_line()) + ": " + why + ". Файл не импортирован.";
        XML_StopParser(_parser, XML_FALSE);
    }

    // Looks at every open element, not just the direct parent. The stack is at most MAX_DEPTH
    // long, so a linear search is cheap.
    bool _inside(const char* name) const {
        for (const std::string& s : _stack)
            if (s == name) return true;
        return false;
    }

    // Builds a date from a dateval, daterange or datespan element. A date that cannot be used is
    // not dropped: it comes back with its text and a refusal reason, so one bad date does not stop
    // the import.
    GenealogyDate _date(const char* kind, const XML_Char** attributes) {
        GenealogyDate date;
        const char* cformat = attribute(attributes, "cformat");
        const char* quality = attribute(attributes, "quality");
        date.julian = cformat && std::strcmp(cformat, "Julian") == 0;
        // No cformat means Gregorian. This reason is set before the values are read, so it takes
        // precedence over a parsing failure.
        if (cformat && !date.julian && std::strcmp(cformat, "Gregorian") != 0)
            date.refusal = "календарь этой даты не поддерживается (только григорианский и юлианский)";
        date.estimated =
            quality && (std::strcmp(quality, "estimated") == 0 || std::strcmp(quality, "calculated") == 0);
        // Appends the value as written to the date's text before trying to parse it. For
        // start="1850" and stop="1855" the text becomes "1850 … 1855"; if stop is missing, it
        // stays "1850" and the date gets a refusal.
        auto read = [&](const char* name, DatePart& part) {
            const char* value = attribute(attributes, name);
            if (value) date.text += (date.text.empty() ? "" : " … ") + std::string(value);
            if (!value || !parse_partial_iso(value, part)) {
                if (date.refusal.empty()) date.refusal = "дату не удалось прочитать";
            }
        };
        if (std::strcmp(kind, "dateval") == 0) {
            read("val", date.first);
            const char* type = attribute(attributes, "type");
            using M = GenealogyDate::Modifier;
            if (type && std::strcmp(type, "before") == 0)
                date.modifier = M::before;
            else if (type && std::strcmp(type, "after") == 0)
                date.modifier = M::after;
            else if (type && std::strcmp(type, "about") == 0)
                date.modifier = M::about;
        } else {
            read("start", date.first);
            read("stop", date.second);
            // The kind is one of three names checked by the caller, so what is neither dateval nor
            // daterange is a datespan.
            date.modifier = std::strcmp(kind, "daterange") == 0 ? GenealogyDate::Modifier::between
                                                                : GenealogyDate::Modifier::from_to;
        }
        if (!date.julian && date.refusal.empty() && date.first.year > 9999)
            date.refusal = "год за пределами 1–9999";
        return date;
    }

    void _start(const XML_Char* name, const XML_Char** attributes) {
        // The root has depth 1, so with a limit of 64 the 64th level is accepted and the 65th
        // stops the parser.
        if (++_depth > GrampsReader::MAX_DEPTH) {
            _stop("элементы вложены глубже " + std::to_string(GrampsReader::MAX_DEPTH) + " уровней");
            return;
        }
        const std::string element(name);
        if (_depth == 1) {
            // The parser is created without namespace processing, so the name is compared exactly
            // as written, and a prefixed root element would be refused.
            if (element != "database") {
                _stop("это не файл Gramps XML (корневой элемент «" + element + "»)");
                return;
            }
            _root_seen = true;
        }
        // Pushed before the branches below, so that their early returns leave the stack matched
        // with the closing tag.
        _stack.push_back(element);
        const char* handle = attribute(attributes, "handle");
        const char* id = attribute(attributes, "id");
        const char* hlink = attribute(attributes, "hlink");
        if (element == "event" && handle && _inside("events")) {
            // Checked before insertion, so the map does not grow past the limit. Its size counts
            // distinct handles.
            if (_events.size() >= Limits::MAX_EVENTS) {
                _stop("событий в файле больше " + std::to_string(Limits::MAX_EVENTS));
                return;
            }
            // A repeated handle reopens the existing record: its line is replaced, and so is its
            // type if given again, but the first date stays.
            _event = &_events[handle];
            _event->line = _line();
        } else if (element == "person" && handle && _inside("people")) {
            if (tree.persons.size() >= Limits::MAX_PERSONS) {
                _stop("людей в файле больше " + std::to_string(Limits::MAX_PERSONS) +
                      " — столько история не покажет");
                return;
            }
            tree.persons.emplace_back();
            _person = &tree.persons.back();
            _person->key = handle;
            // The label prefers the readable id and falls back to the handle, while references
            // between records go by the handle in key.
            _person->label = id ? id : handle;
            _person->line = _line();
            // Keeps this vector the same length as tree.persons, which finish() and the eventref
            // branch rely on.
            _person_events.emplace_back();
            _name_done = false;
        } else if (element == "family" && handle && _inside("families")) {
            if (tree.families.size() >= Limits::MAX_FAMILIES) {
                _stop("семей в файле больше " + std::to_string(Limits::MAX_FAMILIES) +
                      " — столько история не покажет");
                return;
            }
            // The duplicate check and the notice flag apply to one family, so the same child may
            // appear in another family.
            _children.clear();
            _children_capped = false;
            tree.families.emplace_back();
            _family = &tree.families.back();
            _family->key = handle;
            _family->label = id ? id : handle;
            _family->line = _line();
            _family_events.emplace_back();
        } else if (_event && (element == "dateval" || element == "daterange" || element == "datespan")) {
            // Only the first date element of an event counts.
            if (!_event->date) _event->date = _date(name, attributes);
        } else if (_event && element == "datestr") {
            // A date given in words is kept as text with a refusal. It still counts as a date in
            // finish(), so it can fill a fact's slot.
            if (!_event->date) {
                GenealogyDate text;
                const char* value = attribute(attributes, "val");
                text.text = value ? value : "";
                text.refusal = "дата записана только словами";
                _event->date = text;
            }
        } else if ((_event && element == "type") || (_person && element == "gender") ||
                   (_in_name && (element == "first" || element == "surname"))) {
            // The text is cleared here, so nothing is carried over from an earlier element; _end
            // stores it at the closing tag.
            _collect = true;
            _text.clear();
        } else if (_person && element == "name" && !_name_done) {
            const char* alt = attribute(attributes, "alt");
            // An alternative name is skipped without setting _name_done, so a main name that
            // follows it is still read.
            _in_name = !(alt && std::strcmp(alt, "1") == 0);
            // Records that a main name element exists, even if it turns out to have no text.
            if (_in_name) _person->named = true;
        } else if ((_person || _family) && element == "eventref" && hlink) {
            // Repeated references count too, since each takes memory even when they all point to
            // the same event.
            if (++_event_refs > Limits::MAX_EVENTS) {
                _stop("ссылок на события в файле больше " + std::to_string(Limits::MAX_EVENTS));
                return;
            }
            // back() is the entry of the record now open, because it was added together with that
            // record.
            const char* role = attribute(attributes, "role");
            (_person ? _person_events : _family_events).back().push_back({hlink, role ? role : ""});
        } else if (_family && element == "father" && hlink) {
            _family->husband = hlink;
        } else if (_family && element == "mother" && hlink) {
            _family->wife = hlink;
        } else if (_family && element == "childref" && hlink) {
            // A repeated child keeps the parent relations of its first childref.
            if (_children.count(hlink)) return;
            if (_family->children.size() >= Limits::MAX_CHILDREN) {
                // Surplus children are left out, but the family and the import go on. They are not
                // added to _children either, so the set stays within the limit.
                if (!_children_capped)
                    tree.skipped.push_back({_family->label,
                                            "у семьи больше " + std::to_string(Limits::MAX_CHILDREN) +
                                                " детей — остальные не вошли",
                                            _line()});
                _children_capped = true;
                return;
            }
            _children.insert(hlink);
            TreeChild child(hlink);
            child.father = parentage_of(attribute(attributes, "frel"));
            child.mother = parentage_of(attribute(attributes, "mrel"));
            _family->children.push_back(std::move(child));
        }
    }

    void _end(const XML_Char* name) {
        --_depth;
        const std::string element(name);
        // _start can refuse an element before pushing it, and expat may still report its end, so
        // the stack can be empty here.
        if (!_stack.empty()) _stack.pop_back();
        if (_collect) {
            // The person's name parts are filled only while empty. With two surname elements, "A"
            // and then "B", the result is "A"; if the first has no text, it is "B". A gender other
            // than exactly "M" or "F" becomes 'U'.
            if (element == "type" && _event)
                _event->type = _text;
            else if (element == "gender" && _person)
                _person->sex = _text == "M" ? 'M' : _text == "F" ? 'F' : 'U';
            else if (element == "first" && _person && _person->given.empty())
                _person->given = _text;
            else if (element == "surname" && _person && _person->surname.empty())
                _person->surname = _text;
            _collect = false;
        }
        if (element == "event")
            _event = nullptr;
        else if (element == "person")
            _person = nullptr;
        else if (element == "family")
            _family = nullptr;
        else if (element == "name" && _in_name) {
            // Reached only for the main name, since _in_name stays false for alternatives.
            _in_name = false;
            _name_done = true;
        }
    }
};

// The file's bytes, unpacked when they are gzip-compressed (a Gramps file usually is, and several
// compressed members in a row are read one after another). `read` fills the whole buffer but at the end.
class Inflater {
  public:
    using Raw = std::function<long(char*, std::size_t)>;

    // Takes a function that supplies raw bytes: a count, 0 at the end, negative on error. They
    // pass through a 64 KiB input buffer.
    explicit Inflater(Raw raw) : _raw(std::move(raw)), _in(1 << 16) {}
    ~Inflater() {
        // inflateEnd may run only after a successful inflateInit2, and a plain file never starts
        // zlib.
        if (_inflating) inflateEnd(&_z);
    }
    // zlib's internal state refers back to its z_stream, and a copy would also free it twice.
    // Moving is ruled out as well, which is why read_gramps holds the object through a unique_ptr.
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Bytes written; 0 at the end; -1 for damaged compressed data or a read error.
    long read(char* out, std::size_t capacity) {
        std::size_t written = 0;
        while (written < capacity) {
            // Raw input is fetched only when the previous chunk is used up, because next_in still
            // points into _in.
            if (_z.avail_in == 0 && !_raw_done) {
                const long got = _raw(_in.data(), _in.size());
                if (got < 0) return -1;
                if (got == 0) _raw_done = true;
                _z.next_in = reinterpret_cast<Bytef*>(_in.data());
                _z.avail_in = static_cast<uInt>(got);
                if (!_decided && got > 0) {
                    _decided = true;
                    // Decided once, from the first two bytes of the first chunk, which are 1F 8B
                    // for gzip. A file's name plays no part.
                    _gzip = got >= 2 && static_cast<unsigned char>(_in[0]) == 0x1F &&
                            static_cast<unsigned char>(_in[1]) == 0x8B;
                    if (_gzip) {
                        // 15 is the largest window, and adding 16 makes zlib accept the gzip
                        // format only.
                        if (inflateInit2(&_z, 15 + 16) != Z_OK) return -1;
                        _inflating = true;
                    }
                }
            }
            if (_z.avail_in == 0 && _raw_done) break;
            if (!_gzip) {
                const std::size_t n = std::min<std::size_t>(_z.avail_in, capacity - written);
                std::memcpy(out + written, _z.next_in, n);
                _z.next_in += n;
                _z.avail_in -= static_cast<uInt>(n);
                written += n;
                continue;
            }
            _z.next_out = reinterpret_cast<Bytef*>(out + written);
            _z.avail_out = static_cast<uInt>(capacity - written);
            const int status = inflate(&_z, Z_NO_FLUSH);
            // avail_out was set to the space left, so this is the total for the whole call. With
            // capacity 65536 and 1000 bytes written, avail_out starts at 64536; if inflate leaves
            // 60000, the total is 5536.
            written = capacity - _z.avail_out;
            if (status == Z_STREAM_END) {
                // The reset leaves next_in and avail_in alone, so bytes already in the buffer
                // begin the next member. If they are not a gzip header, the next inflate reports
                // an error and the read fails.
                if (inflateReset(&_z) != Z_OK) return -1;  // another member may follow
                _member_open = false;
                continue;
            }
            // Z_BUF_ERROR only means that no progress was possible this time; the loop then
            // fetches more input.
            if (status != Z_OK && status != Z_BUF_ERROR) return -1;
            _member_open = true;
            if (status == Z_BUF_ERROR && _z.avail_in == 0 && _raw_done) return -1;  // cut short
        }
        // When the input ends inside a member, the bytes already unpacked are returned first, and
        // the next call, having none left, reports the damage.
        if (_gzip && _raw_done && _z.avail_in == 0 && _member_open && written == 0) return -1;
        return static_cast<long>(written);
    }

  private:
    Raw _raw;
    std::vector<char> _in;
    z_stream _z{};
    bool _decided = false;
    bool _gzip = false;
    bool _inflating = false;
    bool _raw_done = false;
    bool _member_open = false;
};

// The block size is part of the file's identity: survey() hashes block by block, so another size
// would give longer files a different digest.
constexpr std::size_t BLOCK = 1 << 16;

// What the first pass learns: the size, the identity and the character set of the text.
struct Survey {
    std::string digest;
    std::string declared;  // the XML declaration's encoding, upper case; empty when none
    // Starts true and can only turn false. beyond_ascii has a meaning only while this is true.
    bool utf8 = true;      // every byte sequence is UTF-8
    bool beyond_ascii = false;
};

// Finds the quoted value after "encoding" in the XML declaration; the closing quote must be the
// same character as the opening one. For encoding='windows-1251' the result is WINDOWS-1251. It is
// empty when there is no declaration, or when a byte order mark precedes it, and the caller then
// treats the file as declared UTF-8.
std::string declared_encoding(std::string_view head) {
    if (head.substr(0, 5) != "<?xml") return {};
    const std::size_t close = head.find("?>");
    const std::string_view declaration = head.substr(0, close);
    const std::size_t at = declaration.find("encoding");
    if (at == std::string_view::npos) return {};
    std::size_t i = declaration.find_first_of("\"'", at);
    if (i == std::string_view::npos) return {};
    const std::size_t end = declaration.find(declaration[i], i + 1);
    if (end == std::string_view::npos) return {};
    std::string name(declaration.substr(i + 1, end - i - 1));
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// Reads the source to its end, so the caller needs a fresh Inflater for parsing. The digest covers
// the unpacked bytes: a compressed file and its plain copy get the same one.
Result<Survey> survey(Inflater& source) {
    Survey found;
    // The file's identity: a chain of SHA-256 over its content, block by block (blocks are always full
    // but the last, so the same file always gives the same chain).
    found.digest = crypto::sha256_hex("gramps");
    std::vector<char> buffer(BLOCK);
    std::string carry;  // the start of a UTF-8 sequence cut by the end of a block
    std::uintmax_t total = 0;
    bool first = true;
    for (;;) {
        const long got = source.read(buffer.data(), buffer.size());
        if (got < 0)
            return Result<Survey>::failure(
                "invalid_genealogy", "Файл повреждён: сжатые данные не читаются. Файл не импортирован.");
        if (got == 0) break;
        total += static_cast<std::uintmax_t>(got);
        // The total is checked after every block, so a small file that unpacks to a huge one is
        // refused soon after crossing the limit.
        if (total > Limits::MAX_INFLATED_BYTES)
            return Result<Survey>::failure(
                "invalid_genealogy", "Распакованный файл больше " +
                                         std::to_string(Limits::MAX_INFLATED_BYTES >> 20) +
                                         " МБ — это не похоже на семейное древо. Файл не импортирован.");
        const std::string_view block(buffer.data(), static_cast<std::size_t>(got));
        found.digest = crypto::sha256_hex(found.digest + crypto::sha256_hex(block));
        if (first) found.declared = declared_encoding(block.substr(0, 512));
        first = false;
        // Once a bad sequence is found, the rest is still read for the digest and the size limit.
        if (!found.utf8) continue;
        std::string text = carry;
        text.append(block);
        // Hold back an unfinished sequence at the end of the block.
        std::size_t keep = 0;
        // Steps back over continuation bytes, at most three, to the last lead byte. If a block
        // ends with D0, the first half of a two-byte letter, then back is 1 and need is 2, so keep
        // becomes 1 and the byte moves to the next block. If it ends with D0 9F, back is 2 and
        // nothing is held back.
        for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
            const auto c = static_cast<unsigned char>(text[text.size() - back]);
            if ((c & 0xC0) == 0x80) continue;
            const std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (need > back) keep = back;
            break;
        }
        carry = text.substr(text.size() - keep);
        text.resize(text.size() - keep);
        if (!genealogy_text::check_text(text, false))
            found.utf8 = false;
        else if (!found.beyond_ascii && !genealogy_text::check_text(text, true))
            found.beyond_ascii = true;
    }
    // Bytes still held back at the end are a sequence that was never completed.
    if (!carry.empty()) found.utf8 = false;
    return found;
}

// Calls open_source once per pass, and each call must give a reader that starts at the first byte.
Result<FamilyTree> read_gramps(const std::function<Inflater::Raw()>& open_source, const std::string& name) {
    std::unique_ptr<Inflater> source = std::make_unique<Inflater>(open_source());
    Result<Survey> surveyed = survey(*source);
    if (!surveyed) return Result<FamilyTree>(surveyed.error());
    const Survey& found = surveyed.value();
    FamilyTree tree;
    // The bytes decide the character set when they are UTF-8; otherwise the declaration, and for a file
    // declared UTF-8 that is not, Windows letters, which such files nearly always hold.
    std::unique_ptr<genealogy_text::CharsetDecoder> decoder;
    const bool declared_utf8 =
        found.declared.empty() || found.declared == "UTF-8" || found.declared == "UTF8";
    // No decoder is made for UTF-8 bytes, whatever the declaration says. For other bytes, an
    // unknown declared character set is refused rather than guessed.
    if (!found.utf8) {
        const std::string from = declared_utf8 ? std::string("WINDOWS-1252") : found.declared;
        decoder = genealogy_text::CharsetDecoder::open(from);
        if (!decoder)
            return refusal("Кодировка файла «" + found.declared +
                           "» не поддерживается. Файл не импортирован.");
        if (declared_utf8)
            tree.notices.push_back(
                "Файл не в UTF-8, хотя так объявлен, — прочитан в кодировке Windows-1252.");
    } else if (!declared_utf8 && found.beyond_ascii) {
        tree.notices.push_back("Файл объявлен в кодировке " + found.declared +
                               ", но записан в UTF-8 — прочитан как UTF-8.");
    }

    // The survey consumed the first source, and its zlib state cannot be reused, so the second
    // pass starts with a new one.
    source = std::make_unique<Inflater>(open_source());
    // The text reaches the parser as UTF-8 whatever the file declares.
    std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate("UTF-8"),
                                                                        &XML_ParserFree);
    if (!parser) return Result<FamilyTree>::failure("out_of_memory", OUT_OF_MEMORY);
    Handler handler(parser.get());
    // The tree already carries any notice about the character set, so it must be moved in before
    // parsing adds to it.
    handler.tree = std::move(tree);
    XML_SetUserData(parser.get(), &handler);
    XML_SetElementHandler(parser.get(), &Handler::on_start, &Handler::on_end);
    XML_SetCharacterDataHandler(parser.get(), &Handler::on_text);
    XML_SetEntityDeclHandler(parser.get(), &Handler::on_entity);
    std::vector<char> buffer(4 * BLOCK);
    std::string decoded;
    long long fed = 0;
    for (;;) {
        const long got = source->read(buffer.data(), buffer.size());
        if (got < 0) return refusal("Файл повреждён: сжатые данные не читаются. Файл не импортирован.");
        // The end is known only from an empty read, so the final XML_Parse call gets no file
        // bytes. The decoder is told as well, so it can deal with input it still holds.
        const bool last = got == 0;
        std::string_view piece(buffer.data(), static_cast<std::size_t>(got));
        if (decoder) {
            decoded.clear();
            const Status converted = decoder->decode(piece, decoded, last);
            if (!converted) return Result<FamilyTree>(converted.error());
            piece = decoded;
        }
        // Counts bytes after decoding, because the parser's byte index, compared with it below,
        // refers to the text it was given.
        fed += static_cast<long long>(piece.size());
        if (XML_Parse(parser.get(), piece.data(), static_cast<int>(piece.size()), last) == XML_STATUS_ERROR) {
            // Checked first: after XML_StopParser expat's own code says merely that parsing was
            // aborted.
            if (!handler.failure.empty()) return refusal(handler.failure);
            const XML_Error code = XML_GetErrorCode(parser.get());
            const int line = static_cast<int>(XML_GetCurrentLineNumber(parser.get()));
            // At the end of the input, with the root already seen, these codes mean that something
            // is still open. Expat reports NO_ELEMENTS also when the root element is never closed.
            // Before the end, the same codes point to broken markup instead.
            if (last &&
                (code == XML_ERROR_NO_ELEMENTS || code == XML_ERROR_UNCLOSED_TOKEN ||
                 code == XML_ERROR_UNCLOSED_CDATA_SECTION) &&
                handler.saw_root())
                return refusal("Файл обрывается на строке " + std::to_string(line) +
                               ": возможно, он скопирован не полностью. Файл не импортирован.");
            if (!handler.saw_root())
                return refusal(
                    "Это не файл Gramps XML: нет разметки XML с элементом «database». Файл не импортирован.");
            return refusal("Строка " + std::to_string(line) + ": разметка XML нарушена (" +
                           XML_ErrorString(code) + "). Файл не импортирован.");
        }
        // The parser keeps an unfinished token and scans it again with every piece: a token that never
        // ends (a comment of a gigabyte) is refused before that costs minutes.
        if (fed - static_cast<long long>(XML_GetCurrentByteIndex(parser.get())) >
            static_cast<long long>(Limits::MAX_TOKEN_BYTES)) {
            const int line = static_cast<int>(XML_GetCurrentLineNumber(parser.get()));
            return refusal("Строка " + std::to_string(line) + ": элемент разметки длиннее " +
                           std::to_string(Limits::MAX_TOKEN_BYTES >> 20) +
                           " МБ не закончен — это не похоже на семейное древо. Файл не импортирован.");
        }
        if (last) break;
    }
    if (!handler.saw_root()) return refusal("Это не файл Gramps XML. Файл не импортирован.");
    // Must come after the last piece, since a person may refer to an event that stands later in
    // the file.
    handler.finish();
    handler.tree.source_name = name;
    handler.tree.source_digest = found.digest;
    handler.tree.format = "Gramps XML";
    handler.tree.link();
    // handler.tree is a member, not a local variable, so without std::move the return would copy
    // the whole tree.
    return std::move(handler.tree);
}

}  // namespace

// The tree's source name is the file name without its extension: "family.gramps" gives "family".
Result<FamilyTree> GrampsReader::read_file(const fs::path& path) {
    Result<RegularFile> opened = RegularFile::open(path);
    if (!opened) return Result<FamilyTree>(opened.error());
    RegularFile& file = opened.value();
    try {
        bool rewound = true;
        int passes = 0;
        auto result = read_gramps(
            [&]() -> Inflater::Raw {
                // The first pass begins where open left the file, at its start; only later ones
                // rewind. If that fails, the reader returns -1, and the import ends with a failure
                // instead of parsing from the wrong position.
                if (passes++ > 0) rewound = file.rewind();
                // The reader refers to local variables of read_file, so it must not outlive this
                // call; both passes finish within it.
                return [&](char* into, std::size_t capacity) {
                    return rewound ? file.read(into, capacity) : -1L;
                };
            },
            path.stem().string());
        return result;
    } catch (const std::bad_alloc&) {
        return Result<FamilyTree>::failure("out_of_memory", OUT_OF_MEMORY);
    } catch (const std::length_error&) {
        return Result<FamilyTree>::failure("out_of_memory", OUT_OF_MEMORY);
    }
}

Result<FamilyTree> GrampsReader::parse(std::string_view bytes, const std::string& source_name) {
    try {
        std::size_t at = 0;
        return read_gramps(
            [&]() -> Inflater::Raw {
                // Restarts the reader for each pass over the same memory.
                at = 0;
                return [&](char* into, std::size_t capacity) {
                    // At the end n becomes 0, which the Inflater takes as the end of the input.
                    const std::size_t n = std::min(capacity, bytes.size() - at);
                    std::memcpy(into, bytes.data() + at, n);
                    at += n;
                    return static_cast<long>(n);
                };
            },
            source_name);
    } catch (const std::bad_alloc&) {
        return Result<FamilyTree>::failure("out_of_memory", OUT_OF_MEMORY);
    } catch (const std::length_error&) {
        return Result<FamilyTree>::failure("out_of_memory", OUT_OF_MEMORY);
    }
}

}  // namespace zorvik
