#include "application/genealogy/story_mapping.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>

#include "domain/models/model_identity.hpp"
#include "domain/support/crypto.hpp"
#include "domain/validation/project_validator.hpp"

namespace zorvik {

namespace {

struct Placed {
    std::string id;
    std::string birth;
    std::optional<std::string> death;
    std::string label;  // "@I1@ Иван Петров"
};

std::string record_label(const std::string& label, const std::string& name) {
    return name.empty() ? label : label + " " + name;
}

class Mapper {
  public:
    Mapper(const FamilyTree& tree, const TreeChoice& choice, const std::string& now)
        : _tree(tree), _choice(choice), _now(now) {}

    OperationResult run() {
        _summary.skipped = _tree.skipped;
        const TreeSelection selection(_tree);
        const std::vector<std::string> keys = selection.people(_choice);
        const std::vector<std::string> roots = selection.roots(_choice);
        for (const std::string& key : keys) _place_person(*_tree.person(key), roots);
        if (_project.persons.empty()) {
            OperationResult failure = OperationResult::failure(
                "empty_import",
                "В выбранной части дерева нет ни одного человека с известной датой рождения.");
            failure.details["skipped"] = _summary.skipped.size();
            return failure;
        }
        for (const TreeFamily& family : _tree.families) {
            if (_tree.family(family.key) != &family) continue;
            _place_children(family);
        }
        for (const TreeFamily& family : _tree.families) {
            if (_tree.family(family.key) != &family) continue;
            _place_couple(family);
        }
        _project.project_name = _story_name(roots);
        _summary.people = static_cast<int>(_project.persons.size());
        _summary.events = static_cast<int>(_project.events.size());
        const Status checked = ProjectValidator::validate_for_edit(_project.to_dict());
        if (!checked.ok())
            return OperationResult::failure("invalid_data",
                                            "Не удалось собрать историю из файла: " + checked.message());
        return OperationResult::success(MappedStory{std::move(_project), std::move(_summary)});
    }

  private:
    const FamilyTree& _tree;
    const TreeChoice& _choice;
    std::string _now;
    StoryProject _project;
    ImportSummary _summary;
    std::unordered_map<std::string, Placed> _placed;  // by person key
    std::set<std::string> _with_parents;              // person keys that have their childbirth
    std::set<std::tuple<std::string, std::string, std::string, std::string>> _signatures;

    std::string _id(const std::string& kind, const std::string& key) const {
        return derived_uuid(_tree.source_digest + "\x1f" + kind + "\x1f" + key);
    }

    void _skip(const std::string& record, const std::string& reason, int line) {
        _summary.skipped.push_back({record, reason, line});
    }

    // The story day of a fact, counted; empty (with the reason noted) when the fact cannot be used.
    std::optional<std::string> _day(const TreeFact& fact, const std::string& record, const std::string& what,
                                    bool stand_in) {
        const ResolvedDate day = resolve_date(fact.date);
        if (!day.ok()) {
            _skip(record,
                  what + ": " + day.refusal + (fact.date.text.empty() ? "" : " («" + fact.date.text + "»)"),
                  fact.line);
            return std::nullopt;
        }
        _summary.completed_dates += day.completed;
        _summary.approximate_dates += day.approximate;
        _summary.converted_dates += day.converted;
        _summary.stand_in_dates += stand_in;
        return day.iso;
    }

    void _place_person(const TreePerson& person, const std::vector<std::string>& roots) {
        std::string name = person.display_name();
        const std::string label = record_label(person.label, name);
        std::optional<std::string> birth;
        bool stand_in = false;
        const TreeFact* birth_fact = nullptr;
        if (person.birth && person.birth->date.usable()) {
            birth_fact = &*person.birth;
        } else if (person.baptism && person.baptism->date.usable()) {
            birth_fact = &*person.baptism;
            stand_in = true;
        }
        const ResolvedDate resolved = birth_fact ? resolve_date(birth_fact->date) : ResolvedDate{};
        if (!resolved.ok()) {
            std::string reason = "человек не добавлен: нет даты рождения";
            const TreeFact* told = birth_fact ? birth_fact : person.birth ? &*person.birth : nullptr;
            if (told && !told->date.text.empty()) {
                const std::string why = resolved.refusal.empty() ? told->date.refusal : resolved.refusal;
                reason = "человек не добавлен: дата рождения «" + told->date.text + "» — " +
                         (why.empty() ? std::string("не указана") : why);
            }
            _skip(label, reason, told ? told->line : person.line);
            return;
        }
        birth = _day(*birth_fact, label, "дата рождения", stand_in);
        std::optional<std::string> death;
        if (person.death && person.death->date.usable()) {
            death = _day(*person.death, label, "дата смерти", false);
        } else if (person.burial && person.burial->date.usable()) {
            death = _day(*person.burial, label, "дата погребения", true);
        } else if (person.death && !person.death->date.text.empty()) {
            _day(*person.death, label, "дата смерти", false);
        } else if (person.died) {
            _skip(label, "в файле нет даты смерти — смерть не показана", person.line);
        }
        if (death && *death < *birth) {
            _skip(label, "дата смерти раньше рождения — смерть не показана",
                  person.death ? person.death->line : person.line);
            death.reset();
        }
        Person record;
        record.person_id = _id("person", person.key);
        record.name = name.empty() ? "Без имени" : name;
        record.birth_date = *birth;
        record.death_date = death;
        record.is_main = std::find(roots.begin(), roots.end(), person.key) != roots.end();
        record.created_at = record.updated_at = _now;
        _placed[person.key] = Placed{record.person_id, *birth, death, label};
        _project.persons.push_back(std::move(record));
    }

    const Placed* _placed_person(const std::string& key) const {
        const auto it = _placed.find(key);
        return it == _placed.end() ? nullptr : &it->second;
    }

    bool _within(const Placed& person, const std::string& day) const {
        return day >= person.birth && (!person.death || day <= *person.death);
    }

    // True when the signature is new (and remembers it): the same event of the same people on one day is
    // told once.
    bool _fresh(const std::string& type, const std::string& day, std::string a, std::string b,
                const std::string& category) {
        if (b < a) std::swap(a, b);
        return _signatures.emplace(type + "|" + day, a, b, category).second;
    }

    void _place_children(const TreeFamily& family) {
        for (const std::string& child_key : family.children) {
            const Placed* child = _placed_person(child_key);
            if (!child) continue;
            if (_with_parents.count(child_key)) {
                _skip(child->label, "ещё одна пара родителей (" + family.label + ") — показаны первые",
                      family.line);
                continue;
            }
            std::vector<const Placed*> parents;
            for (const std::string* parent_key : {&family.husband, &family.wife}) {
                if (parent_key->empty()) continue;
                const Placed* parent = _placed_person(*parent_key);
                if (!parent) continue;
                if (*parent_key == child_key) {
                    _skip(child->label, "человек указан своим же родителем — связь не показана", family.line);
                } else if (parent->birth >= child->birth) {
                    _skip(child->label,
                          "родитель " + parent->label +
                              " родился не раньше ребёнка — эта связь не показана (" + family.label + ")",
                          family.line);
                } else if (parent->death && *parent->death < child->birth) {
                    _skip(child->label,
                          "родитель " + parent->label +
                              " умер до рождения ребёнка — эта связь не показана (" + family.label + ")",
                          family.line);
                } else if (parents.empty() || parents.front() != parent) {
                    parents.push_back(parent);
                }
            }
            if (parents.empty()) continue;
            StoryEvent event;
            event.event_id = _id("childbirth", family.key + "\x1f" + child_key);
            event.event_type = "childbirth";
            event.event_date = child->birth;
            event.participants = {parents[0]->id};
            event.participant_roles = {{"parent_1", parents[0]->id}, {"child", child->id}};
            if (parents.size() > 1) {
                event.participants.push_back(parents[1]->id);
                event.participant_roles["parent_2"] = parents[1]->id;
            }
            event.participants.push_back(child->id);
            event.created_at = event.updated_at = _now;
            _with_parents.insert(child_key);
            _project.events.push_back(std::move(event));
        }
    }

    StoryEvent _pair(const std::string& type, const std::string& day, const Placed& a, const Placed& b,
                     const std::string& relationship, const std::string& category, const std::string& key) {
        StoryEvent event;
        event.event_id = _id(type, key);
        event.event_type = type;
        event.event_date = day;
        event.participants = {a.id, b.id};
        event.participant_roles = {{"person_1", a.id}, {"person_2", b.id}};
        event.parameters = Json::object();
        event.parameters["relationship_id"] = relationship;
        event.parameters["relationship_category"] = category;
        event.created_at = event.updated_at = _now;
        return event;
    }

    void _place_couple(const TreeFamily& family) {
        const Placed* a = _placed_person(family.husband);
        const Placed* b = _placed_person(family.wife);
        if (!a || !b || family.husband == family.wife) return;
        const std::string record = family.label + " (" + a->label + " и " + b->label + ")";
        auto day_of = [&](const std::optional<TreeFact>& fact,
                          const std::string& what) -> std::optional<std::string> {
            if (!fact) return std::nullopt;
            auto day = _day(*fact, record, what, false);
            if (day && !(_within(*a, *day) && _within(*b, *day))) {
                _skip(record, what + " вне жизни одного из супругов — событие не показано", fact->line);
                return std::nullopt;
            }
            return day;
        };
        std::optional<std::string> married = day_of(family.marriage, "дата брака");
        std::optional<std::string> engaged = day_of(family.engagement, "дата помолвки");
        if (engaged && married && *engaged > *married) {
            _skip(record, "помолвка позже брака — знакомство не показано", family.engagement->line);
            engaged.reset();
        }
        if (!married && !engaged) {
            if (!family.marriage && !family.engagement)
                _skip(record, "в файле нет даты брака — пара показана без брака", family.line);
            return;
        }
        const std::string relationship = _id("relationship", family.key);
        const std::string category = married ? "marital" : "romantic";
        std::vector<StoryEvent> events;
        std::string opened;
        if (engaged) {
            if (_fresh("acquaintance", *engaged, a->id, b->id, category))
                events.push_back(_pair("acquaintance", *engaged, *a, *b, relationship, category, family.key));
            else
                _skip(record, "такое знакомство этой пары уже есть в эту дату", family.engagement->line);
        }
        if (married) {
            if (_fresh("marriage", *married, a->id, b->id, category))
                events.push_back(_pair("marriage", *married, *a, *b, relationship, category, family.key));
            else
                _skip(record, "такой брак этой пары уже есть в эту дату", family.marriage->line);
        }
        if (events.empty()) return;
        opened = events.back().event_date;
        // A divorce or an annulment ends the relationship; the first of them that can be placed counts.
        for (const auto& [fact, what] : {std::pair{&family.divorce, "дата развода"},
                                         std::pair{&family.annulment, "дата аннулирования брака"}}) {
            std::optional<std::string> ended = day_of(*fact, what);
            if (!ended) continue;
            if (*ended <= opened) {
                _skip(record, std::string(what) + " не позже начала отношений — расставание не показано",
                      (*fact)->line);
                continue;
            }
            if (_fresh("separation", *ended, a->id, b->id, category))
                events.push_back(_pair("separation", *ended, *a, *b, relationship, category, family.key));
            break;
        }
        for (StoryEvent& event : events) _project.events.push_back(std::move(event));
    }

    std::string _story_name(const std::vector<std::string>& roots) const {
        for (const std::string& key : roots) {
            const TreePerson* person = _tree.person(key);
            if (person && person->sex == 'M' && !person->surname.empty()) return "Семья " + person->surname;
        }
        for (const std::string& key : roots) {
            const TreePerson* person = _tree.person(key);
            if (person && !person->surname.empty()) return "Семья " + person->surname;
            if (person && !person->display_name().empty()) return "Семья: " + person->display_name();
        }
        return _tree.source_name.empty() ? std::string("Импортированная семья") : _tree.source_name;
    }

  public:
    void prepare() {
        _project.project_id = _id("story", _choice.identity());
        _project.sky_seed = ModelIdentity::sky_seed_from_id(_project.project_id);
        _project.created_at = _project.updated_at = _now;
        _project.persons.clear();
        _project.events.clear();
    }
};

}  // namespace

std::string derived_uuid(const std::string& seed) {
    std::string hex = crypto::sha256_hex(seed).substr(0, 32);
    hex[12] = '4';
    static constexpr char VARIANT[] = "89ab";
    const char c = hex[16];
    const int nibble = c <= '9' ? c - '0' : c - 'a' + 10;
    hex[16] = VARIANT[nibble & 3];
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) +
           "-" + hex.substr(20, 12);
}

OperationResult map_tree_to_story(const FamilyTree& tree, const TreeChoice& choice, const std::string& now) {
    Mapper mapper(tree, choice, now);
    mapper.prepare();
    return mapper.run();
}

}  // namespace zorvik
