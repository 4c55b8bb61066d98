#include "infrastructure/genealogy/gramps_reader.hpp"

#include <expat.h>
#include <zlib.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "domain/support/crypto.hpp"

namespace zorvik {

namespace {

namespace fs = std::filesystem;

OperationResult refusal(const std::string& message) {
    return OperationResult::failure("invalid_genealogy", message);
}

const char* attribute(const XML_Char** attributes, const char* name) {
    for (int i = 0; attributes[i]; i += 2)
        if (std::strcmp(attributes[i], name) == 0) return attributes[i + 1];
    return nullptr;
}

struct EventRef {
    std::string handle;
    std::string role;
};

struct GrampsEvent {
    std::string type;
    std::optional<GenealogyDate> date;
    int line = 0;
};

class Handler {
  public:
    explicit Handler(XML_Parser parser) : _parser(parser) {}

    FamilyTree tree;
    std::string failure;  // set when the handler stopped the parser

    static void XMLCALL on_start(void* self, const XML_Char* name, const XML_Char** attributes) {
        static_cast<Handler*>(self)->_start(name, attributes);
    }
    static void XMLCALL on_end(void* self, const XML_Char* name) { static_cast<Handler*>(self)->_end(name); }
    static void XMLCALL on_text(void* self, const XML_Char* text, int length) {
        auto* handler = static_cast<Handler*>(self);
        if (handler->_collect) handler->_text.append(text, static_cast<std::size_t>(length));
    }
    static void XMLCALL on_entity(void* self, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                  const XML_Char*, const XML_Char*, const XML_Char*) {
        // A family file never declares entities; refusing them keeps expansion tricks out.
        static_cast<Handler*>(self)->_stop("файл объявляет XML-сущности, которых в Gramps XML не бывает");
    }

    // Attaches events to people and families once everything is read.
    void finish() {
        for (std::size_t i = 0; i < tree.persons.size(); ++i) {
            TreePerson& person = tree.persons[i];
            for (const EventRef& ref : _person_events[i]) {
                if (!ref.role.empty() && ref.role != "Primary") continue;
                const auto it = _events.find(ref.handle);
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
                if (event.type == "Death" || event.type == "Burial") person.died = true;
                if (slot && !slot->has_value() && event.date) *slot = TreeFact{*event.date, event.line};
            }
        }
        for (std::size_t i = 0; i < tree.families.size(); ++i) {
            TreeFamily& family = tree.families[i];
            for (const EventRef& ref : _family_events[i]) {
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
    std::map<std::string, GrampsEvent> _events;
    std::vector<std::vector<EventRef>> _person_events;
    std::vector<std::vector<EventRef>> _family_events;
    GrampsEvent* _event = nullptr;
    TreePerson* _person = nullptr;
    TreeFamily* _family = nullptr;
    bool _in_name = false;
    bool _name_done = false;
    bool _collect = false;
    std::string _text;

    int _line() const { return static_cast<int>(XML_GetCurrentLineNumber(_parser)); }

    void _stop(const std::string& why) {
        if (failure.empty())
            failure = "Строка " + std::to_string(_line()) + ": " + why + ". Файл не импортирован.";
        XML_StopParser(_parser, XML_FALSE);
    }

    bool _inside(const char* name) const {
        for (const std::string& s : _stack)
            if (s == name) return true;
        return false;
    }

    GenealogyDate _date(const char* kind, const XML_Char** attributes) {
        GenealogyDate date;
        const char* cformat = attribute(attributes, "cformat");
        const char* quality = attribute(attributes, "quality");
        date.julian = cformat && std::strcmp(cformat, "Julian") == 0;
        if (cformat && !date.julian && std::strcmp(cformat, "Gregorian") != 0)
            date.refusal = "календарь этой даты не поддерживается (только григорианский и юлианский)";
        date.estimated =
            quality && (std::strcmp(quality, "estimated") == 0 || std::strcmp(quality, "calculated") == 0);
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
            date.modifier = std::strcmp(kind, "daterange") == 0 ? GenealogyDate::Modifier::between
                                                                : GenealogyDate::Modifier::from_to;
        }
        if (!date.julian && date.refusal.empty() && date.first.year > 9999)
            date.refusal = "год за пределами 1–9999";
        return date;
    }

    void _start(const XML_Char* name, const XML_Char** attributes) {
        if (++_depth > GrampsReader::MAX_DEPTH) {
            _stop("элементы вложены глубже " + std::to_string(GrampsReader::MAX_DEPTH) + " уровней");
            return;
        }
        const std::string element(name);
        if (_depth == 1) {
            if (element != "database") {
                _stop("это не файл Gramps XML (корневой элемент «" + element + "»)");
                return;
            }
            _root_seen = true;
        }
        _stack.push_back(element);
        const char* handle = attribute(attributes, "handle");
        const char* id = attribute(attributes, "id");
        const char* hlink = attribute(attributes, "hlink");
        if (element == "event" && handle && _inside("events")) {
            _event = &_events[handle];
            _event->line = _line();
        } else if (element == "person" && handle && _inside("people")) {
            tree.persons.emplace_back();
            _person = &tree.persons.back();
            _person->key = handle;
            _person->label = id ? id : handle;
            _person->line = _line();
            _person_events.emplace_back();
            _name_done = false;
        } else if (element == "family" && handle && _inside("families")) {
            tree.families.emplace_back();
            _family = &tree.families.back();
            _family->key = handle;
            _family->label = id ? id : handle;
            _family->line = _line();
            _family_events.emplace_back();
        } else if (_event && (element == "dateval" || element == "daterange" || element == "datespan")) {
            if (!_event->date) _event->date = _date(name, attributes);
        } else if (_event && element == "datestr") {
            if (!_event->date) {
                GenealogyDate text;
                const char* value = attribute(attributes, "val");
                text.text = value ? value : "";
                text.refusal = "дата записана только словами";
                _event->date = text;
            }
        } else if ((_event && element == "type") || (_person && element == "gender") ||
                   (_in_name && (element == "first" || element == "surname"))) {
            _collect = true;
            _text.clear();
        } else if (_person && element == "name" && !_name_done) {
            const char* alt = attribute(attributes, "alt");
            _in_name = !(alt && std::strcmp(alt, "1") == 0);
        } else if (_person && element == "eventref" && hlink) {
            const char* role = attribute(attributes, "role");
            _person_events.back().push_back({hlink, role ? role : ""});
        } else if (_family && element == "eventref" && hlink) {
            const char* role = attribute(attributes, "role");
            _family_events.back().push_back({hlink, role ? role : ""});
        } else if (_family && element == "father" && hlink) {
            _family->husband = hlink;
        } else if (_family && element == "mother" && hlink) {
            _family->wife = hlink;
        } else if (_family && element == "childref" && hlink) {
            _family->children.push_back(hlink);
        }
    }

    void _end(const XML_Char* name) {
        --_depth;
        const std::string element(name);
        if (!_stack.empty()) _stack.pop_back();
        if (_collect) {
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
            _in_name = false;
            _name_done = true;
        }
    }
};

struct GzCloser {
    void operator()(gzFile_s* file) const { gzclose(file); }
};

}  // namespace

OperationResult GrampsReader::read_file(const fs::path& path) {
    std::unique_ptr<gzFile_s, GzCloser> file(gzopen(path.string().c_str(), "rb"));
    if (!file) return OperationResult::failure("storage_error", "Не удалось открыть выбранный файл.");
    std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr),
                                                                        &XML_ParserFree);
    if (!parser) return OperationResult::failure("storage_error", "Не хватает памяти для чтения файла.");
    Handler handler(parser.get());
    XML_SetUserData(parser.get(), &handler);
    XML_SetElementHandler(parser.get(), &Handler::on_start, &Handler::on_end);
    XML_SetCharacterDataHandler(parser.get(), &Handler::on_text);
    XML_SetEntityDeclHandler(parser.get(), &Handler::on_entity);
    std::vector<char> buffer(1 << 16);
    // The file's identity: a chain of SHA-256 over its content, block by block (blocks are always full
    // but the last, so the same file always gives the same chain).
    std::string digest = crypto::sha256_hex("gramps");
    for (;;) {
        const int got = gzread(file.get(), buffer.data(), static_cast<unsigned>(buffer.size()));
        if (got < 0) {
            return refusal("Файл повреждён: сжатые данные не читаются. Файл не импортирован.");
        }
        if (got > 0)
            digest = crypto::sha256_hex(
                digest + crypto::sha256_hex(std::string_view(buffer.data(), static_cast<std::size_t>(got))));
        const bool last = got == 0;
        if (XML_Parse(parser.get(), buffer.data(), got, last) == XML_STATUS_ERROR) {
            if (!handler.failure.empty()) return refusal(handler.failure);
            const XML_Error code = XML_GetErrorCode(parser.get());
            const int line = static_cast<int>(XML_GetCurrentLineNumber(parser.get()));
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
        if (last) break;
    }
    if (!handler.saw_root()) return refusal("Это не файл Gramps XML. Файл не импортирован.");
    handler.finish();
    handler.tree.source_name = path.stem().string();
    handler.tree.source_digest = digest;
    handler.tree.format = "Gramps XML";
    handler.tree.link();
    return OperationResult::success(std::move(handler.tree));
}

}  // namespace zorvik
