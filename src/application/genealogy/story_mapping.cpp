#include "application/genealogy/story_mapping.hpp"

#include <algorithm>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>

#include "application/genealogy/genealogy_date.hpp"
#include "application/genealogy/tree_dates.hpp"
#include "domain/calendar/calendar_date.hpp"
#include "domain/models/model_identity.hpp"
#include "domain/support/crypto.hpp"
#include "domain/validation/project_validator.hpp"

namespace zorvik {

namespace {

constexpr std::size_t NONE = static_cast<std::size_t>(-1);

std::string iso(long long day) {
    return CalendarDate::from_ordinal(std::clamp<long long>(day, 0, CalendarDate::MAX_ORDINAL));
}

struct Placed {
    std::size_t index = NONE;  // in the tree
    std::string key;
    std::string id;
    TreeDay birth;
    std::optional<TreeDay> death;
    std::string label;  // "Иван Петров" or the record's label when nameless
    char sex = 'U';
    std::string color;
};

struct Link {
    Placed* child = nullptr;
    std::string family;
    std::vector<Placed*> parents;  // at most two, the husband's side first
    std::vector<bool> mothers;     // per parent
};

const char* parentage_words(Parentage kind) {
    switch (kind) {
        case Parentage::adopted:
            return "усыновлён(а)";
        case Parentage::foster:
            return "взят(а) на воспитание";
        case Parentage::step:
            return "приёмный(ая) ребёнок супруга";
        case Parentage::sealing:
            return "присоединён(а) к семье обрядом";
        default:
            return "связан(а) с семьёй не по рождению";
    }
}

class Mapper {
  public:
    Mapper(const FamilyTree& tree, const TreeChoice& choice, const std::string& now,
           const std::vector<std::string>& palette)
        : _tree(tree),
          _choice(choice),
          _now(now),
          _palette(palette),
          _dates(tree, choice.leave_out_impossible) {}

    Result<MappedStory> run() {
        _project.project_id = _id("story", _choice.identity());
        _project.sky_seed = ModelIdentity::sky_seed_from_id(_project.project_id);
        _project.created_at = _project.updated_at = _now;
        _summary.skipped = _tree.skipped;
        _summary.notices = _tree.notices;
        const TreeSelection selection(_tree);
        std::vector<std::string> keys = selection.people(_choice);
        if (keys.size() > MAX_STORY_PEOPLE)
            return Result<MappedStory>::failure("too_large",
                                                "В выбранной части дерева " + std::to_string(keys.size()) +
                                                    " человек — история столько не вместит (до " +
                                                    std::to_string(MAX_STORY_PEOPLE) +
                                                    "). Выбери пару поближе или меньше поколений.");
        // The story never depends on where a record stands in the file.
        std::sort(keys.begin(), keys.end());
        const std::vector<std::string> roots = selection.roots(_choice);
        for (const std::string& key : keys) _place_person(key, roots);
        if (_placed.empty())
            return Result<MappedStory>::failure(
                "empty_import",
                _choice.estimate_births
                    ? "В выбранной части дерева нет ни одного человека, которого можно показать: "
                      "ни у кого нет дат, даже у родных. Выбери другую пару или всё древо."
                    : "В выбранной части дерева нет ни одного человека с известной датой "
                      "рождения. Включи оценку дат рождения или выбери другую пару.");
        std::vector<const TreeFamily*> families;
        for (const TreeFamily& family : _tree.families)
            if (_tree.family(family.key) == &family) families.push_back(&family);
        std::sort(families.begin(), families.end(),
                  [](const TreeFamily* a, const TreeFamily* b) { return a->key < b->key; });
        _link_children();
        _place_in_ranges();
        _check_lives();
        _emit_children();
        for (const TreeFamily* family : families) _place_couple(*family);
        _color_branches(roots);
        for (const std::string& key : keys) {
            const auto it = _placed.find(key);
            if (it == _placed.end()) continue;
            Person& record = _persons.at(key);
            record.birth_date = iso(it->second.birth.day);
            record.death_date =
                it->second.death ? std::optional<std::string>(iso(it->second.death->day)) : std::nullopt;
            if (!it->second.color.empty()) record.line_color = it->second.color;
            _project.persons.push_back(record);
        }
        // Oldest first, then by id: an order of the family's own, never of the file's.
        std::sort(_project.persons.begin(), _project.persons.end(), [](const Person& a, const Person& b) {
            return std::tie(a.birth_date, a.person_id) < std::tie(b.birth_date, b.person_id);
        });
        std::sort(_project.events.begin(), _project.events.end(),
                  [](const StoryEvent& a, const StoryEvent& b) {
                      return std::tie(a.event_date, a.event_id) < std::tie(b.event_date, b.event_id);
                  });
        _project.project_name = _story_name(roots);
        _summary.people = static_cast<int>(_project.persons.size());
        _summary.events = static_cast<int>(_project.events.size());
        const Status checked = ProjectValidator::validate_for_edit(_project.to_dict());
        if (!checked.ok())
            return Result<MappedStory>::failure("invalid_data",
                                                "Не удалось собрать историю из файла: " + checked.message());
        return MappedStory{std::move(_project), std::move(_summary)};
    }

  private:
    const FamilyTree& _tree;
    const TreeChoice& _choice;
    std::string _now;
    const std::vector<std::string>& _palette;
    TreeDates _dates;
    StoryProject _project;
    ImportSummary _summary;
    std::map<std::string, Placed> _placed;  // by person key: stable addresses, sorted
    std::map<std::string, Person> _persons;
    std::vector<Link> _links;
    std::set<std::tuple<std::string, std::string, std::string, std::string>> _signatures;

    std::string _id(const std::string& kind, const std::string& key) const {
        return derived_uuid(_tree.source_digest + "\x1f" + kind + "\x1f" + key);
    }

    void _skip(const std::string& record, const std::string& reason, int line) {
        _summary.skipped.push_back({record, reason, line});
    }

    Placed* _find(const std::string& key) {
        const auto it = _placed.find(key);
        return it == _placed.end() ? nullptr : &it->second;
    }

    void _count(const TreeDay& day) {
        _summary.completed_dates += day.completed;
        _summary.approximate_dates += day.approximate;
        _summary.converted_dates += day.converted;
    }

    // A fact's day, or its reason noted; the fact must be usable.
    std::optional<TreeDay> _day(const TreeFact& fact, const std::string& record, const std::string& what) {
        const ResolvedDate day = resolve_date(fact.date);
        if (!day.ok()) {
            _skip(record,
                  what + ": " + day.refusal + (fact.date.text.empty() ? "" : " («" + fact.date.text + "»)"),
                  fact.line);
            return std::nullopt;
        }
        TreeDay out{day.day,         day.earliest,  day.latest, day.completed,
                    day.approximate, day.converted, fact.line};
        _count(out);
        return out;
    }

    void _place_person(const std::string& key, const std::vector<std::string>& roots) {
        const std::size_t index = _dates.index(key);
        const TreePerson& person = _tree.persons[index];
        const PersonDates& dates = _dates.of(index);
        const std::string name = clean_name(person.display_name());
        const std::string label = name.empty() ? person.label : name;
        if (name.empty() && person.named) {
            _summary.left_out.push_back(
                {person.label, "имя пустое или из служебных знаков — человек не добавлен", person.line});
            return;
        }
        if (!dates.impossible.empty()) {
            _summary.left_out.push_back(
                {label, dates.impossible, person.birth ? person.birth->line : person.line});
            return;
        }
        Placed placed;
        placed.index = index;
        placed.key = key;
        placed.id = _id("person", key);
        placed.label = label;
        placed.sex = person.sex;
        if (dates.birth) {
            placed.birth = *dates.birth;
            _count(placed.birth);
        } else if (_choice.estimate_births && dates.estimated) {
            placed.birth =
                TreeDay{*dates.estimated, *dates.estimated, *dates.estimated, true, true, false, 0};
            _summary.estimated.push_back({label, iso(*dates.estimated), dates.estimate_rule});
        } else {
            std::string reason = dates.estimated ? "нет даты рождения (оценка дат выключена)"
                                                 : "нет даты рождения, и у родных нет дат, чтобы её оценить";
            if (person.birth && !person.birth->date.text.empty()) {
                const std::string why = person.birth->date.refusal.empty() ? std::string("не читается")
                                                                           : person.birth->date.refusal;
                reason = "дата рождения «" + person.birth->date.text + "» — " + why;
            }
            _summary.left_out.push_back({label, reason, person.birth ? person.birth->line : person.line});
            return;
        }
        if (!dates.death_dropped.empty())
            _skip(label, dates.death_dropped, person.death ? person.death->line : 0);
        if (dates.death) {
            placed.death = dates.death;
            _count(*placed.death);
            _summary.stand_in_dates += dates.death_from_burial;
        } else if (person.death && !person.death->date.text.empty() && dates.death_dropped.empty()) {
            _day(*person.death, label, "дата смерти");
        } else if (person.died && dates.death_dropped.empty()) {
            _skip(label, "в файле нет даты смерти — смерть не показана", person.line);
        }
        if (placed.death && placed.death->day < placed.birth.day) {
            _skip(label, "дата смерти раньше рождения — смерть не показана",
                  person.death ? person.death->line : person.line);
            placed.death.reset();
        }
        Person record;
        record.person_id = placed.id;
        record.name = name.empty() ? "Без имени" : name;
        record.is_main = std::find(roots.begin(), roots.end(), key) != roots.end();
        record.created_at = record.updated_at = _now;
        _persons.emplace(key, std::move(record));
        _placed.emplace(key, std::move(placed));
    }

    // Chooses, for every placed child, the family that gave birth: only a birth parentage counts, and
    // among several such families the one with more placed parents, then the smaller key.
    void _link_children() {
        for (auto& [key, child] : _placed) {
            const TreePerson& person = _tree.persons[child.index];
            std::vector<std::string> families = person.child_of;
            std::sort(families.begin(), families.end());
            Link best;
            std::vector<Link> others;
            for (const std::string& fk : families) {
                const TreeFamily* family = _tree.family(fk);
                if (!family) continue;
                const auto entry = std::find(family->children.begin(), family->children.end(), key);
                if (entry == family->children.end()) continue;
                Link link;
                link.child = &child;
                link.family = fk;
                for (int side = 0; side < 2; ++side) {
                    const std::string& parent_key = side == 0 ? family->husband : family->wife;
                    const Parentage kind = side == 0 ? entry->father : entry->mother;
                    Placed* parent = parent_key.empty() ? nullptr : _find(parent_key);
                    if (!parent) continue;
                    if (parent_key == key) {
                        _skip(child.label, "человек указан своим же родителем — связь не показана",
                              family->line);
                        continue;
                    }
                    if (kind != Parentage::birth) {
                        _summary.relations.push_back({child.label,
                                                      std::string(parentage_words(kind)) + " (" +
                                                          parent->label +
                                                          "): показан(а) без рождения в этой семье",
                                                      family->line});
                        continue;
                    }
                    if (!link.parents.empty() && link.parents.front() == parent) continue;
                    link.parents.push_back(parent);
                    link.mothers.push_back(parent->sex ==
                                           'F');  // the age rule for mothers needs the file's word
                }
                if (link.parents.empty()) continue;
                if (best.parents.size() < link.parents.size()) std::swap(best, link);
                if (!link.parents.empty()) others.push_back(std::move(link));
            }
            // Another family of birth matters only when it names a birth parent the chosen one lacks (a
            // mother's second marriage names her again, with a stepfather).
            for (const Link& other : others)
                for (Placed* parent : other.parents)
                    if (std::find(best.parents.begin(), best.parents.end(), parent) == best.parents.end()) {
                        _another_pair(child, other.family);
                        break;
                    }
            if (!best.parents.empty()) _links.push_back(std::move(best));
        }
        // The age rules: a parent under 10 or a mother over 60 at the birth is a slip of the file.
        if (!_choice.leave_out_impossible) return;
        for (Link& link : _links) {
            for (std::size_t p = 0; p < link.parents.size();) {
                const Placed& parent = *link.parents[p];
                // A parent born after the child is the order's concern, below.
                if (parent.birth.day < link.child->birth.day &&
                    !TreeDates::plausible_parent(parent.birth.day, link.child->birth.day, link.mothers[p])) {
                    const bool young = link.child->birth.day <
                                       TreeDates::add_years(parent.birth.day, TreeDates::MIN_PARENT_AGE);
                    _skip(link.child->label,
                          "родитель " + parent.label +
                              (young ? " был(а) бы младше 10 лет при рождении ребёнка"
                                     : " была бы старше 60 лет при рождении ребёнка") +
                              " — дата невозможна, эта связь не показана",
                          0);
                    link.parents.erase(link.parents.begin() + static_cast<std::ptrdiff_t>(p));
                    link.mothers.erase(link.mothers.begin() + static_cast<std::ptrdiff_t>(p));
                } else {
                    ++p;
                }
            }
        }
    }

    void _another_pair(const Placed& child, const std::string& family_key) {
        const TreeFamily* family = _tree.family(family_key);
        _skip(child.label, "в файле ещё одна пара родителей по рождению — показана одна, другая не связана",
              family ? family->line : 0);
    }

    static bool born_before(const Placed& parent, const Placed& child) {
        return parent.birth.day < child.birth.day;
    }
    static bool alive_at(const Placed& parent, const Placed& child) {
        return !parent.death || parent.death->day >= child.birth.day;
    }

    // Year- and month-only dates move inside what they can mean, where the family's order needs it: a
    // child born after its parents, a parent alive at the birth. A few rounds settle chains of links.
    void _place_in_ranges() {
        std::vector<std::pair<Placed*, Placed*>> pairs;  // parent, child
        for (const Link& link : _links)
            for (Placed* parent : link.parents) pairs.emplace_back(parent, link.child);
        std::vector<char> broken(pairs.size());
        for (std::size_t i = 0; i < pairs.size(); ++i)
            broken[i] = !born_before(*pairs[i].first, *pairs[i].second) ||
                        !alive_at(*pairs[i].first, *pairs[i].second);
        for (int round = 0; round < 4; ++round) {
            bool moved = false;
            for (auto& [parent, child] : pairs) {
                TreeDay& cb = child->birth;
                TreeDay& pb = parent->birth;
                if (pb.day >= cb.day) {
                    if (pb.day + 1 <= cb.latest && pb.day + 1 >= cb.earliest &&
                        (!child->death || pb.day + 1 <= child->death->day)) {
                        cb.day = pb.day + 1;
                        moved = true;
                    } else if (cb.day - 1 >= pb.earliest && cb.day - 1 <= pb.latest) {
                        pb.day = cb.day - 1;
                        moved = true;
                    }
                }
                if (parent->death && parent->death->day < cb.day) {
                    TreeDay& pd = *parent->death;
                    if (cb.day <= pd.latest) {
                        pd.day = cb.day;
                        moved = true;
                    } else if (pd.day >= cb.earliest && pd.day > pb.day) {
                        cb.day = pd.day;
                        moved = true;
                    }
                }
            }
            if (!moved) break;
        }
        for (std::size_t i = 0; i < pairs.size(); ++i)
            if (broken[i] && born_before(*pairs[i].first, *pairs[i].second) &&
                alive_at(*pairs[i].first, *pairs[i].second))
                ++_summary.range_placed_links;
    }

    // A moved date may no longer fit its own life; such a death is left out.
    void _check_lives() {
        for (auto& [key, placed] : _placed)
            if (placed.death && placed.death->day < placed.birth.day) {
                _skip(placed.label, "дата смерти раньше рождения — смерть не показана", placed.death->line);
                placed.death.reset();
            }
    }

    void _emit_children() {
        for (Link& link : _links) {
            Placed& child = *link.child;
            std::vector<Placed*> parents;
            for (Placed* parent : link.parents) {
                if (!born_before(*parent, child)) {
                    _skip(child.label,
                          "родитель " + parent->label + " родился не раньше ребёнка — эта связь не показана",
                          0);
                } else if (!alive_at(*parent, child)) {
                    _skip(child.label,
                          "родитель " + parent->label + " умер до рождения ребёнка — эта связь не показана",
                          0);
                } else {
                    parents.push_back(parent);
                }
            }
            if (parents.empty()) continue;
            StoryEvent event;
            event.event_id = _id("childbirth", link.family + "\x1f" + child.key);
            event.event_type = "childbirth";
            event.event_date = iso(child.birth.day);
            event.participants = {parents[0]->id};
            event.participant_roles = {{"parent_1", parents[0]->id}, {"child", child.id}};
            if (parents.size() > 1) {
                event.participants.push_back(parents[1]->id);
                event.participant_roles["parent_2"] = parents[1]->id;
            }
            event.participants.push_back(child.id);
            event.created_at = event.updated_at = _now;
            _project.events.push_back(std::move(event));
        }
    }

    // True when the signature is new (and remembers it): the same event of the same people on one day is
    // told once.
    bool _fresh(const std::string& type, const std::string& day, std::string a, std::string b,
                const std::string& category) {
        if (b < a) std::swap(a, b);
        return _signatures.emplace(type + "|" + day, a, b, category).second;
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
        Placed* a = _find(family.husband);
        Placed* b = _find(family.wife);
        for (const std::string& other : family.other_partners)
            if (Placed* extra = _find(other))
                _skip(extra->label,
                      "третий партнёр одной семьи: история связывает пару только двоих — показан(а) без "
                      "брака и "
                      "детей этой семьи",
                      family.line);
        if (!a || !b || family.husband == family.wife) return;
        const std::string record = a->label + " и " + b->label;
        // The couple's days must fall within both lives; a year-only date moves inside its year to fit.
        const long long from = std::max(a->birth.day, b->birth.day);
        const long long until = std::min(a->death ? a->death->day : CalendarDate::MAX_ORDINAL,
                                         b->death ? b->death->day : CalendarDate::MAX_ORDINAL);
        auto day_of = [&](const std::optional<TreeFact>& fact,
                          const std::string& what) -> std::optional<std::string> {
            if (!fact) return std::nullopt;
            auto day = _day(*fact, record, what);
            if (!day) return std::nullopt;
            if (day->day < from && day->latest >= from) day->day = std::max(day->earliest, from);
            if (day->day > until && day->earliest <= until) day->day = std::min(day->latest, until);
            if (day->day < from || day->day > until) {
                _skip(record, what + " вне жизни одного из супругов — событие не показано", fact->line);
                return std::nullopt;
            }
            return iso(day->day);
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
        const std::string opened = events.back().event_date;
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

    // Line colours by branch: the chosen couple in the palette's first colour, each of their children's
    // lines (with partners marrying in) in the next colours in birth order, the ancestors' sides and any
    // separate group in further ones. Neighbouring branches never share a colour while the palette has
    // two or more.
    void _color_branches(const std::vector<std::string>& roots) {
        if (_palette.empty()) return;
        std::unordered_map<std::string, int> branch;
        int next = 0;
        auto spread = [&](const std::string& start, int id) {
            // Down through children and across to partners, among placed people not yet coloured.
            std::vector<std::string> stack{start};
            while (!stack.empty()) {
                const std::string key = stack.back();
                stack.pop_back();
                if (!_placed.count(key) || branch.count(key)) continue;
                branch[key] = id;
                const TreePerson* person = _tree.person(key);
                for (const std::string& fk : person->spouse_in)
                    if (const TreeFamily* family = _tree.family(fk)) {
                        for (const std::string* partner : {&family->husband, &family->wife})
                            if (!partner->empty()) stack.push_back(*partner);
                        for (const TreeChild& child : family->children) stack.push_back(child.key);
                    }
            }
        };
        std::vector<const Placed*> root_people;
        for (const std::string& key : roots)
            if (const auto it = _placed.find(key); it != _placed.end()) {
                branch[key] = 0;
                root_people.push_back(&it->second);
            }
        if (!root_people.empty()) next = 1;
        // The roots' children, eldest first.
        std::vector<const Placed*> children;
        std::set<std::string> seen;
        for (const std::string& key : roots)
            if (const TreePerson* person = _tree.person(key))
                for (const std::string& fk : person->spouse_in)
                    if (const TreeFamily* family = _tree.family(fk))
                        for (const TreeChild& child : family->children)
                            if (const auto it = _placed.find(child.key);
                                it != _placed.end() && seen.insert(child.key).second)
                                children.push_back(&it->second);
        std::sort(children.begin(), children.end(), [](const Placed* x, const Placed* y) {
            return std::tie(x->birth.day, x->key) < std::tie(y->birth.day, y->key);
        });
        for (const Placed* child : children)
            if (!branch.count(child->key)) spread(child->key, next++);
        // Partners of the roots from other families, the ancestors, and whoever is left.
        for (auto& [key, placed] : _placed)
            if (!branch.count(key)) {
                // Up to the oldest placed ancestor first, so a whole side shares one colour.
                std::string top = key;
                for (int guard = 0; guard < 200; ++guard) {
                    const TreePerson* person = _tree.person(top);
                    std::string up;
                    for (const std::string& fk : person->child_of)
                        if (const TreeFamily* family = _tree.family(fk))
                            for (const std::string* parent : {&family->husband, &family->wife})
                                if (up.empty() && _placed.count(*parent) && !branch.count(*parent))
                                    up = *parent;
                    if (up.empty()) break;
                    top = up;
                }
                spread(top, next++);
                if (!branch.count(key)) branch[key] = next++;
            }
        const int size = static_cast<int>(_palette.size());
        for (auto& [key, placed] : _placed) {
            const int id = branch[key];
            placed.color = _palette[static_cast<std::size_t>(size > 1 && id > 0 ? 1 + (id - 1) % (size - 1)
                                                                                : id % size)];
        }
    }

    std::string _story_name(const std::vector<std::string>& roots) const {
        for (const std::string& key : roots) {
            const TreePerson* person = _tree.person(key);
            if (person && person->sex == 'M' && !clean_name(person->surname).empty())
                return "Семья " + clean_name(person->surname);
        }
        for (const std::string& key : roots) {
            const TreePerson* person = _tree.person(key);
            if (person && !clean_name(person->surname).empty()) return "Семья " + clean_name(person->surname);
            if (person && !clean_name(person->display_name()).empty())
                return "Семья: " + clean_name(person->display_name());
        }
        const std::string source = clean_name(_tree.source_name);
        return source.empty() ? std::string("Импортированная семья") : source;
    }
};

}  // namespace

std::string clean_name(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        const bool space = byte <= 0x20 || byte == 0x7F;
        if (space) {
            if (!out.empty() && out.back() != ' ') out += ' ';
            continue;
        }
        out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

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

Result<MappedStory> map_tree_to_story(const FamilyTree& tree, const TreeChoice& choice,
                                      const std::string& now, const std::vector<std::string>& palette) {
    try {
        Mapper mapper(tree, choice, now, palette);
        return mapper.run();
    } catch (const std::bad_alloc&) {
        return Result<MappedStory>::failure(
            "out_of_memory", "Не хватило памяти, чтобы собрать историю. Выбери меньшую часть древа.");
    }
}

}  // namespace zorvik
