/*
 * Builds the form for adding or changing one story event and turns its controls into a StoryEvent.
 * setup() lays out the fixed part once, and _build_fields() rebuilds the part below it whenever
 * the kind changes: relationship links for separation and reconciliation, person pickers for the
 * rest. Each pick or date change refills the pickers so that people who don't fit drop out, and a
 * chosen person who no longer fits stays with a warning. The conflicts found on the way are kept
 * in the form, and submit() recomputes and checks them before it emits the finished event. People
 * are read afresh from the service's active project at each refill, so setup() has to run before
 * the rest is of use.
 */
#include "presentation/editors/event_editor.hpp"

#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include "domain/calendar/calendar_date.hpp"
#include "domain/models/story_chronology.hpp"
#include "domain/validation/project_validator.hpp"
#include "presentation/editors/date_input.hpp"
#include "presentation/editors/editor_control_style.hpp"
#include "presentation/editors/natural_order.hpp"
#include "presentation/editors/person_picker.hpp"
#include "presentation/theme/app_theme.hpp"
#include "presentation/theme/text_fit.hpp"

namespace zorvik {

namespace {

constexpr int HEADING_FONT = 24;
// Entries with this caption are added without metadata, so choosing one yields an empty id. The
// rest of the form reads an empty id as "nobody".
const QString NOT_CHOSEN = QStringLiteral("Не указан");
const QString ADD_PERSON = QStringLiteral("＋ Добавить человека");
// The position in this array is also the index into the pickers, the offered counts and the loops
// of _refresh_birth_choices, so the order must match the pickers gathered there.
const char* BIRTH_ROLES[] = {"child", "parent_1", "parent_2"};

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

std::string s(const QString& text) {
    return text.toStdString();
}

// An unknown value comes back unchanged, so an event with an unlisted category still shows
// something readable.
QString category_name(const QString& value) {
    for (const auto& entry : EventEditor::categories())
        if (entry.value == value) return entry.name;
    return value;
}

QString category_short(const QString& value) {
    for (const auto& entry : EventEditor::categories())
        if (entry.value == value) return entry.short_name;
    return value;
}

// The line under a name in the person lists: the dates that tell namesakes apart.
QString ru(const std::string& date) {
    return q(CalendarDate::russian(date));
}

QString life_line(const Person& person) {
    if (person.death_date) return ru(person.birth_date) + QStringLiteral(" – ") + ru(*person.death_date);
    return QStringLiteral("род. ") + ru(person.birth_date);
}

// Empties a layout down to its nested layouts. Taking a widget out of its parent removes it from
// the form's children at once, while the deletion itself waits for the event loop. Without that
// step findChildren() in the base class would still find discarded fields when it watches inputs
// for edits.
void discard_layout_items(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // The layout item doesn't own its widget, so deleting the item below leaves the widget
            // to this deferred deletion.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        if (QLayout* inner = item->layout()) discard_layout_items(inner);
        delete item;
    }
}

}  // namespace

// The order here is the order of the drop-down. "divorce" exists only as a choice in the form:
// kind() turns it into "separation", and setup() recognises it again by the marital category of
// the stored event.
const std::vector<EventEditor::KindEntry>& EventEditor::kinds() {
    static const std::vector<KindEntry> entries = {
        {q(StoryChronology::name_of("acquaintance")), QStringLiteral("acquaintance")},
        {q(StoryChronology::name_of("marriage")), QStringLiteral("marriage")},
        {q(StoryChronology::name_of("childbirth")), QStringLiteral("childbirth")},
        {q(StoryChronology::name_of("separation")), QStringLiteral("separation")},
        {q(StoryChronology::name_of("reconciliation")), QStringLiteral("reconciliation")},
        {QStringLiteral("Расторжение брака"), QStringLiteral("divorce")},
    };
    return entries;
}

const std::vector<EventEditor::CategoryEntry>& EventEditor::categories() {
    static const std::vector<CategoryEntry> entries = {
        {QStringLiteral("friendship"), q(StoryChronology::category_name("friendship")),
         QStringLiteral("дружба")},
        {QStringLiteral("romantic"), q(StoryChronology::category_name("romantic")), QStringLiteral("ром.")},
        {QStringLiteral("marital"), q(StoryChronology::category_name("marital")), QStringLiteral("брак")},
    };
    return entries;
}

EventEditor::EventEditor(QWidget* parent) : EditorForm(parent) {}

// The event type to be stored, which can differ from the item picked: "divorce" gives
// "separation". Code that must tell the two apart reads the item data itself, as _build_fields
// does. Before setup() the result is empty.
QString EventEditor::kind() const {
    if (!_type_input) return {};
    const QString value = _type_input->currentData().toString();
    return value == QLatin1String("divorce") ? QStringLiteral("separation") : value;
}

// Null means that the current kind has no picker for this role. The refresh methods rely on that
// to notice that they don't apply to the fields on screen.
PersonPicker* EventEditor::selector(const QString& role) const {
    for (const auto& [name, picker] : _selectors)
        if (name == role) return picker;
    return nullptr;
}

// The order matters. The date, the automatic line, the role container and the error line must
// exist before the first _build_fields(), which writes to them. The snapshot is sealed last, so
// filling in the stored event doesn't count as an unsaved change.
void EventEditor::setup(ProjectService* context, const StoryEvent* event) {
    _service = context;
    if (event) _original = *event;

    QLabel* heading =
        label(_original ? QStringLiteral("Изменение события") : QStringLiteral("Новое событие"));
    heading->setObjectName(QStringLiteral("Heading"));
    QFont heading_font = heading->font();
    heading_font.setPixelSize(HEADING_FONT);
    heading->setFont(heading_font);

    label(QStringLiteral("Тип события"));
    _type_input = choice(QStringLiteral("EventType"));
    EditorControlStyle::event_option(_type_input);
    for (const auto& entry : kinds()) _type_input->addItem(entry.caption, entry.value);
    if (_original) {
        QString value = q(_original->event_type);
        // A stored marital separation is shown as a divorce. For example, type "separation" with
        // category "marital" selects the "divorce" item, while "separation" with "romantic" keeps
        // the plain one.
        if (value == QLatin1String("separation") && _original->relationship_category() == "marital")
            value = QStringLiteral("divorce");
        const int index = _type_input->findData(value);
        if (index >= 0) _type_input->setCurrentIndex(index);
    }

    _date_label = label(QStringLiteral("Дата · день / месяц / год"));
    _date = new DateInput;
    _date->setObjectName(QStringLiteral("EventDate"));
    add_row(_date);
    if (_original) _date->set_iso(q(_original->event_date));

    _auto_date = label(QString());
    _auto_date->setObjectName(QStringLiteral("AutoDate"));
    _fields = new QWidget;
    _fields->setObjectName(QStringLiteral("Roles"));
    _fields_list = new QVBoxLayout(_fields);
    _fields_list->setContentsMargins(0, 0, 0, 0);
    _fields_list->setSpacing(rows()->spacing());
    add_row(_fields);

    actions([this] { submit(); });

    // Connected only after the stored kind has been selected, so that filling the list can't start
    // a rebuild while half the form is missing. The first build is therefore called by hand.
    connect(_type_input, &QComboBox::currentIndexChanged, this, [this] { _build_fields(); });
    _build_fields();
    connect(_date, &DateInput::changed, this, [this] {
        if (kind() == QLatin1String("childbirth")) {
            _refresh_birth_choices();
        } else {
            // For separation and reconciliation this finds no pair pickers and merely empties the
            // conflict list.
            _refresh_pair_choices();
        }
    });
    seal_initial();
}

QString EventEditor::_name_of(const std::string& id) const {
    const Person* person = _service ? _service->person_by_id(id) : nullptr;
    return person ? q(person->name) : QStringLiteral("?");
}

// Sorts by birth date, then by name in natural order, then by id, so namesakes born on one day
// still have a fixed order. The result points into the project's own list of persons and must not
// be kept past a change to it. Without an active project it is empty.
std::vector<const Person*> EventEditor::_sorted_people() const {
    std::vector<const Person*> people;
    const StoryProject* project = _service ? _service->active_project() : nullptr;
    if (!project) return people;
    // Names are converted once here rather than at every comparison of the sort.
    std::vector<std::pair<QString, const Person*>> named;
    named.reserve(project->persons.size());
    for (const Person& person : project->persons) named.emplace_back(q(person.name), &person);
    std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) {
        if (a.second->birth_date != b.second->birth_date) return a.second->birth_date < b.second->birth_date;
        const int names = natural_compare(a.first, b.first);
        if (names != 0) return names < 0;
        return a.second->person_id < b.second->person_id;
    });
    people.reserve(named.size());
    for (const auto& entry : named) people.push_back(entry.second);
    return people;
}

// The pointers are reset along with the widgets they refer to, because snapshot(), _show_link()
// and submit() take a null pointer to mean that the control isn't part of the current kind.
void EventEditor::_clear_fields() {
    _selectors.clear();
    _category_input = nullptr;
    _link_input = nullptr;
    _link_description = nullptr;
    _links.clear();
    discard_layout_items(_fields_list);
}

// Throws away the fields of the previous kind and builds those of the current one. Values are
// taken from the stored event again, not from what was picked before the switch, so changing the
// kind and going back drops unsaved picks in this part.
void EventEditor::_build_fields() {
    _clear_fields();
    const QString value = _type_input->currentData().toString();
    const QString current = kind();
    _auto_date->setVisible(current == QLatin1String("childbirth"));
    _auto_date->clear();

    if (current == QLatin1String("separation") || current == QLatin1String("reconciliation")) {
        label(QStringLiteral("Связь и участники"), _fields_list);
        _link_input = choice(QStringLiteral("Relationship"), _fields_list);
        EditorControlStyle::event_option(_link_input);
        const bool divorce = value == QLatin1String("divorce");
        const bool reconciliation = current == QLatin1String("reconciliation");
        // Only what has ended can be taken up again.
        std::set<std::string> ended;
        if (const StoryProject* project = _service->active_project())
            for (const StoryEvent& stored : project->events)
                if (stored.event_type == "separation") ended.insert(stored.relationship_id());
        for (const RelationshipChoice& relationship : _service->relationship_choices()) {
            if (divorce && relationship.category != "marital") continue;
            // When an existing reconciliation is edited, its own relationship stays on offer even
            // if no separation event for it is stored, as otherwise the form would silently move
            // to another link.
            if (reconciliation && !ended.count(relationship.id) &&
                !(_original && _original->relationship_id() == relationship.id))
                continue;
            // The two names below are read by position, so a relationship with fewer than two
            // participants can't be shown.
            if (relationship.participants.size() < 2) continue;
            Link link{relationship,
                      _name_of(relationship.participants[0]),
                      _name_of(relationship.participants[1]),
                      {}};
            link.caption = QStringLiteral("%1 ↔ %2 · %3")
                               .arg(link.first, link.second, category_name(q(relationship.category)));
            // Skipped relationships reach neither the list nor _links, so an item's index is also
            // its index in _links. _show_link, shorten_relationship_entries and submit all depend
            // on that, so the list must not be sorted or filtered on its own.
            const int index = _link_input->count();
            _link_input->addItem(link.caption, q(relationship.id));
            _link_input->setItemData(index, link.caption, Qt::ToolTipRole);
            // In the list: the first name over the second and the category, each in full.
            _link_input->setItemData(index, link.first, EditorControlStyle::TITLE_ROLE);
            _link_input->setItemData(
                index, QStringLiteral("↔ %1 · %2").arg(link.second, category_name(q(relationship.category))),
                EditorControlStyle::DETAIL_ROLE);
            _links.push_back(std::move(link));
        }
        if (_links.empty()) {
            // An empty list offers nothing to open; the line says what to do instead.
            _link_input->hide();
            // Tells two reasons for an empty list apart: relationships exist but none has ended,
            // or there are none at all. Each has its own advice.
            const bool none_ended = reconciliation && !_service->relationship_choices().empty();
            label(none_ended ? QStringLiteral("Возобновить можно только завершённые отношения. Сначала "
                                              "добавь событие «Завершение отношений».")
                             : QStringLiteral("Сначала добавь знакомство или брак."),
                  _fields_list)
                ->setObjectName(QStringLiteral("NoRelationships"));
        } else {
            // Falls back to the first link when the event is new or its relationship isn't in the
            // list, which happens when the kind was changed to one that doesn't offer it.
            int chosen = 0;
            if (_original) {
                const int found = _link_input->findData(q(_original->relationship_id()));
                if (found >= 0) chosen = found;
            }
            _link_input->setCurrentIndex(chosen);
            _link_description = label(QString(), _fields_list);
            _link_description->setObjectName(QStringLiteral("RelationshipDescription"));
            // With the horizontal hint ignored, a long caption can't force the form to grow wider;
            // the text wraps in the width it is given.
            _link_description->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            _link_description->setStyleSheet(
                QStringLiteral("color: %1;").arg(AppTheme::css(ThemeColors::MUTED)));
            connect(_link_input, &QComboBox::currentIndexChanged, this,
                    [this](int index) { _show_link(index); });
            // Texts are fitted just before the list opens, since the available width depends on
            // the window at that moment.
            connect(_link_input, &ChoiceBox::popup_about_to_show, this,
                    [this] { shorten_relationship_entries(); });
            _show_link(chosen);
        }
    } else if (current == QLatin1String("childbirth")) {
        _birth_selection.clear();
        _add_picker(QStringLiteral("child"), QStringLiteral("Ребёнок"));
        _add_picker(QStringLiteral("parent_1"), QStringLiteral("Первый родитель"));
        _add_picker(QStringLiteral("parent_2"), QStringLiteral("Второй родитель · необязательно"));
        // The pickers are first filled with everyone, with the stored holders selected. Only once
        // all three exist can the roles be checked against each other, so the narrowing happens
        // here.
        _refresh_birth_choices();
    } else {
        _add_picker(QStringLiteral("person_1"), QStringLiteral("Первый участник"));
        _add_picker(QStringLiteral("person_2"), QStringLiteral("Второй участник"));
        _refresh_pair_choices();
        if (current == QLatin1String("acquaintance")) {
            label(QStringLiteral("Категория отношений"), _fields_list);
            _category_input = choice(QStringLiteral("Category"), _fields_list);
            EditorControlStyle::event_option(_category_input);
            for (const auto& entry : categories()) _category_input->addItem(entry.name, entry.value);
            if (_original) {
                const int found = _category_input->findData(q(_original->relationship_category()));
                if (found >= 0) _category_input->setCurrentIndex(found);
            }
        } else {
            // A marriage has no category control. It takes "marital" unless the stored event is
            // itself a marriage with some other non-empty category, which is then preserved on
            // saving.
            _marriage_category = QStringLiteral("marital");
            if (_original && _original->event_type == "marriage" &&
                !_original->relationship_category().empty())
                _marriage_category = q(_original->relationship_category());
            label(QStringLiteral("Категория: ") + category_name(_marriage_category), _fields_list)
                ->setObjectName(QStringLiteral("MarriageCategory"));
        }
    }
    if (current != QLatin1String("childbirth") && error_label()) error_label()->clear();
}

// Calls to this method set the order of _selectors, and submit() writes the participants in that
// same order. The signal is connected after the first fill, so selections made while filling don't
// reach the handlers.
PersonPicker* EventEditor::_add_picker(const QString& role, const QString& caption) {
    label(caption, _fields_list);
    auto* picker = new PersonPicker;
    picker->setObjectName(role);
    _fields_list->addWidget(picker);
    _selectors.emplace_back(role, picker);
    _fill_picker(picker, role);
    if (kind() == QLatin1String("childbirth")) {
        connect(picker, &PersonPicker::item_selected, this,
                [this, role](int index) { _birth_pick(role, index); });
    } else {
        connect(picker, &PersonPicker::item_selected, this, [this] { _refresh_pair_choices(); });
    }
    return picker;
}

// First, unfiltered fill of a picker: everybody is listed and the holder of the role in the stored
// event is selected. Filtering by date and by the other roles is left to the refresh methods.
void EventEditor::_fill_picker(PersonPicker* picker, const QString& role) {
    picker->clear();
    if (role == QLatin1String("child")) {
        picker->add_item(ADD_PERSON);
        picker->set_item_metadata(0, PersonPicker::ADD_PERSON_ID);
    }
    picker->add_item(NOT_CHOSEN);
    // "Nobody" is the last entry so far: index 1 for the child, where the entry for adding a
    // person comes first, and index 0 elsewhere. It stays selected if the stored holder is no
    // longer among the people.
    picker->select(picker->item_count() - 1);
    const std::string holder = _original ? _original->role(s(role)) : std::string();
    for (const Person* person : _sorted_people()) {
        const int index = picker->item_count();
        picker->add_item(q(person->name) + QStringLiteral(" · ") + ru(person->birth_date));
        picker->set_item_lines(index, q(person->name), life_line(*person));
        picker->set_item_metadata(index, q(person->person_id));
        if (!holder.empty() && person->person_id == holder) picker->select(index);
    }
}

// Refills both participant pickers for the current date. A person picked on one side disappears
// from the other, and people not alive on that day are left out. The exception is the current
// choice, which remains as a disabled entry with a mark, so a date typed halfway or wrongly
// doesn't lose it.
void EventEditor::_refresh_pair_choices() {
    PersonPicker* pickers[2] = {selector(QStringLiteral("person_1")), selector(QStringLiteral("person_2"))};
    if (!pickers[0] || !pickers[1]) {
        _pair_conflicts.clear();
        return;
    }
    // Both choices are read before either picker is cleared, since the second pass still needs
    // what the first picker held.
    const std::string chosen[2] = {s(pickers[0]->get_selected_metadata()),
                                   s(pickers[1]->get_selected_metadata())};
    const std::string day = s(_date->get_iso());
    const bool dated = CalendarDate::is_valid(day);
    const std::vector<const Person*> people = _sorted_people();
    QStringList conflicts;
    for (int i = 0; i < 2; ++i) {
        PersonPicker* picker = pickers[i];
        picker->clear();
        picker->add_item(NOT_CHOSEN);
        picker->select(0);
        for (const Person* person : people) {
            const bool is_choice = person->person_id == chosen[i];
            if (!is_choice && person->person_id == chosen[1 - i]) continue;
            // ISO dates are compared as text, and the days of birth and death themselves count as
            // inside. For a life from 1950-03-01 to 1990-05-10, 1950-02-28 and 1990-05-11 are
            // outside, 1950-03-01 is not. With an incomplete or invalid date nobody is excluded.
            const bool outside =
                dated && (day < person->birth_date || (person->death_date && day > *person->death_date));
            if (outside && !is_choice) continue;
            const int index = picker->item_count();
            const QString mark = outside ? QStringLiteral("⚠ ") : QString();
            picker->add_item(mark + q(person->name) + QStringLiteral(" · ") + ru(person->birth_date));
            picker->set_item_lines(index, mark + q(person->name), life_line(*person));
            picker->set_item_metadata(index, q(person->person_id));
            if (outside) picker->set_item_disabled(index, true);
            if (is_choice) {
                picker->select(index);
                if (outside)
                    conflicts << QStringLiteral("%1: дата события %2 вне жизни человека (%3).")
                                     .arg(q(person->name), ru(day), life_line(*person));
            }
        }
    }
    _pair_conflicts = conflicts;
    // Set as a live error, which takes no focus from the date field being typed in. An empty list
    // of conflicts clears the line.
    set_live_error(conflicts.join(u'\n'));
}

// The entry for adding a person is a command, not a choice. The picker goes back to the selection
// remembered by the last refresh, or to "nobody" if that person is gone, and the request is passed
// on as a signal. Any other pick leads to a refresh of all three roles.
void EventEditor::_birth_pick(const QString& role, int index) {
    PersonPicker* picker = selector(role);
    if (!picker) return;
    if (picker->get_item_metadata(index) == PersonPicker::ADD_PERSON_ID) {
        const auto kept = _birth_selection.find(s(role));
        const int back = picker->index_of(kept == _birth_selection.end() ? QString() : q(kept->second));
        picker->select(back >= 0 ? back : picker->index_of(QString()));
        emit add_child_requested();
        return;
    }
    _refresh_birth_choices();
}

// Refills child and parents so that each list holds only people the role check accepts. All three
// choices are collected first and stay fixed during the loop, so the result doesn't depend on
// which role is filled first. A given created_child replaces the current child, which lets a
// person just added be selected at once.
void EventEditor::_refresh_birth_choices(const QString& created_child) {
    if (kind() != QLatin1String("childbirth")) return;
    PersonPicker* pickers[3] = {selector(QStringLiteral("child")), selector(QStringLiteral("parent_1")),
                                selector(QStringLiteral("parent_2"))};
    if (!pickers[0] || !pickers[1] || !pickers[2]) return;

    std::map<std::string, std::string> choices;
    for (int i = 0; i < 3; ++i) {
        QString id = pickers[i]->get_selected_metadata();
        // If a picker still stands on the command entry, the last real choice for that role is
        // used in its place.
        if (id == PersonPicker::ADD_PERSON_ID) id = q(_birth_selection[BIRTH_ROLES[i]]);
        choices[BIRTH_ROLES[i]] = s(id);
    }
    if (!created_child.isEmpty()) choices["child"] = s(created_child);

    // The child's birth date fills an empty date field only. Once something has been entered, it
    // is left alone and a mismatch is up to the role check.
    if (!choices["child"].empty() && _date->is_empty()) {
        if (const Person* child = _service->person_by_id(choices["child"]))
            _date->set_iso(q(child->birth_date));
    }

    const StoryProject* project = _service ? _service->active_project() : nullptr;
    if (!project) return;
    const ChildbirthRoleCheck check(project->to_dict());
    const std::vector<const Person*> people = _sorted_people();
    const std::string day = s(_date->get_iso());
    const std::string event_id = _original ? _original->event_id : std::string();

    QStringList conflicts;
    int offered[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        const std::string role = BIRTH_ROLES[i];
        PersonPicker* picker = pickers[i];
        picker->clear();
        if (i == 0) {
            picker->add_item(ADD_PERSON);
            picker->set_item_metadata(0, PersonPicker::ADD_PERSON_ID);
        }
        picker->add_item(NOT_CHOSEN);
        picker->select(picker->item_count() - 1);
        const std::string& chosen = choices[role];
        for (const Person* person : people) {
            const std::string conflict = check.error(role, person->person_id, choices, day, event_id);
            const bool is_choice = person->person_id == chosen;
            if (!conflict.empty() && !is_choice) continue;
            const int index = picker->item_count();
            // Counts people without a conflict only. A disabled current choice is listed but not
            // counted, so a list holding nothing else still counts as empty for the messages
            // below.
            if (conflict.empty()) ++offered[i];
            QString caption = q(person->name) + QStringLiteral(" · ") + ru(person->birth_date);
            QString title = q(person->name);
            if (!conflict.empty()) {
                caption.prepend(QStringLiteral("⚠ "));
                title.prepend(QStringLiteral("⚠ "));
            }
            picker->add_item(caption);
            picker->set_item_lines(index, title, life_line(*person));
            picker->set_item_metadata(index, q(person->person_id));
            if (!conflict.empty()) picker->set_item_disabled(index, true);
            if (is_choice) {
                picker->select(index);
                if (!conflict.empty()) conflicts << q(person->name) + QStringLiteral(": ") + q(conflict);
            }
        }
    }
    _birth_selection.clear();
    // Read back from the pickers rather than copied from choices: an id with no matching person
    // was not selected again, so it turns into an empty one here.
    for (int i = 0; i < 3; ++i) _birth_selection[BIRTH_ROLES[i]] = s(pickers[i]->get_selected_metadata());
    _birth_conflicts = conflicts;

    const std::string& child = _birth_selection["child"];
    QString text;
    if (child.empty()) {
        text = QStringLiteral("Выбери ребёнка или добавь нового человека.");
    } else {
        const Person* person = _service->person_by_id(child);
        text = QStringLiteral("Рождение ребёнка: ") + (person ? ru(person->birth_date) : QString());
    }
    if (!conflicts.isEmpty()) text += u'\n' + conflicts.join(u'\n');
    // An empty list says why it is empty.
    if (child.empty() && offered[0] == 0 && !people.empty()) {
        text += QStringLiteral(
            "\nКаждый человек истории уже записан чьим-то ребёнком или не родился в "
            "эту дату. Добавь нового человека.");
    }
    // Shown only while no first parent is chosen. A chosen one with a conflict already has its own
    // message in the text.
    if (!child.empty() && offered[1] == 0 && choices["parent_1"].empty()) {
        const Person* person = _service->person_by_id(child);
        text += QStringLiteral(
                    "\nНикто из людей истории не может быть родителем «%1»: родитель должен "
                    "родиться раньше ребёнка и быть жив в день его рождения. Добавь родителя на "
                    "экране «Люди».")
                    .arg(person ? q(person->name) : QString());
    }
    _auto_date->setText(text);
    // Written directly, not through show_error: the user may be typing the date right now.
    set_live_error(conflicts.join(u'\n'));
}

// The signal can pass -1 when nothing is selected, hence the range check before _links is read.
void EventEditor::_show_link(int index) {
    if (!_link_description || index < 0 || index >= static_cast<int>(_links.size())) return;
    // A name without spaces wraps rather than running off the form's edge.
    _link_description->setText(breakable(_links[index].caption));
    _link_input->setToolTip(_links[index].caption);
}

// Cuts out the middle of a name, dropping one more character per round until it fits. The end gets
// about half of what is kept, and at least two characters as long as two are kept. "Konstantin" is
// tried as "Konst…ntin", and with three characters kept as "K…in". If even one character is too
// wide, the ellipsis alone is returned, whatever the width.
QString EventEditor::shorten_name(const QString& name, double width, const QFontMetricsF& metrics) {
    if (metrics.horizontalAdvance(name) <= width) return name;
    for (qsizetype keep = name.size() - 1; keep >= 1; --keep) {
        const qsizetype tail = std::min<qsizetype>(keep, std::max<qsizetype>(2, keep / 2));
        const QString candidate = name.left(keep - tail) + QStringLiteral("…") + name.right(tail);
        if (metrics.horizontalAdvance(candidate) <= width) return candidate;
    }
    return QStringLiteral("…");
}

// Gives every entry the longest text that fits: the full caption, then whole names with the short
// category if the closed box can wrap them, then shortened names. Each pass starts from the stored
// caption, not from the item's text, so entries grow back when the window gets wider. Only texts
// change; the item data, and so the snapshot, stay the same.
void EventEditor::shorten_relationship_entries() {
    if (!_link_input) return;
    const QFontMetricsF metrics(EditorControlStyle::font(_link_input->font()));
    const double width = EditorControlStyle::event_menu_bounds(_link_input).width() -
                         2 * EditorControlStyle::FRAME_HORIZONTAL - EditorControlStyle::MARK_WIDTH -
                         EditorControlStyle::MARK_GAP - 32;
    // The closed choice wraps onto two lines: whole names with the short category name are kept
    // whenever they fit there (the open list shows each entry in full on two lines of its own).
    const int closed_width =
        std::max(1, _link_input->width() - 2 * EditorControlStyle::FRAME_HORIZONTAL - 42);
    const QFontMetrics closed_metrics(EditorControlStyle::font(_link_input->font()));
    const auto fits_closed = [&](const QString& text) {
        // The limit lies between two lines and three. At a line spacing of 26 it is 65, so two
        // lines of about 52 pass and three of about 78 don't.
        return closed_metrics.boundingRect(QRect(0, 0, closed_width, 10000), Qt::TextWordWrap, text)
                   .height() <= 2.5 * closed_metrics.lineSpacing();
    };
    for (int i = 0; i < static_cast<int>(_links.size()); ++i) {
        const Link& link = _links[i];
        QString text = link.caption;
        const QString whole = QStringLiteral("%1 ↔ %2 · %3")
                                  .arg(link.first, link.second, category_short(q(link.choice.category)));
        if (metrics.horizontalAdvance(text) > width && fits_closed(whole)) {
            text = whole;
        } else if (metrics.horizontalAdvance(text) > width) {
            const QString short_name = category_short(q(link.choice.category));
            const double room =
                std::max(1.0, width - metrics.horizontalAdvance(QStringLiteral(" ↔  · ") + short_name));
            const double first_width = metrics.horizontalAdvance(link.first);
            const double second_width = metrics.horizontalAdvance(link.second);
            // Each name may claim half the room, and what a short name leaves over goes to the
            // other. With 300 to share, widths 100 and 400 give 100 and 200. Widths 250 and 90
            // start as 150 and 150, then become 210 and 90.
            double first_share = std::min(room / 2, first_width);
            double second_share = room - first_share;
            if (second_width < second_share) {
                first_share = room - second_width;
                second_share = second_width;
            }
            const QString first = shorten_name(link.first, first_share, metrics);
            // Shortening works in whole characters and rarely uses its share exactly. If the first
            // name got 150 of 300 but takes 142, the second may use 158.
            second_share = std::max(second_share, room - metrics.horizontalAdvance(first));
            const QString second = shorten_name(link.second, second_share, metrics);
            text = QStringLiteral("%1 ↔ %2 · %3").arg(first, second, short_name);
        }
        _link_input->setItemText(i, text);
    }
}

// The text that the test for unsaved changes compares. It holds the date as typed, so even an
// unfinished date counts as a change. Controls the current kind lacks are written as null. A new
// input of the form has to be added here, or edits to it go unnoticed.
QString EventEditor::snapshot() const {
    if (!_type_input) return {};
    Json roles = Json::object();
    for (const auto& [role, picker] : _selectors) roles[s(role)] = s(picker->get_selected_metadata());
    Json raw = Json::array();
    for (const QString& text : _date->raw()) raw.push_back(s(text));
    Json category = _category_input ? Json(s(_category_input->currentData().toString())) : Json(nullptr);
    Json link = _link_input && _link_input->count() > 0 ? Json(s(_link_input->currentData().toString()))
                                                        : Json(nullptr);
    return q(Json::array({s(kind()), raw, roles, category, link}).dump());
}

// Checks run from the people to the date and stop at the first problem, which show_error puts on
// screen. On success the event is only emitted; storing it is left to the receiver, and the
// snapshot isn't touched here.
void EventEditor::submit() {
    const QString current = kind();
    if (current == QLatin1String("childbirth")) {
        // Recomputed because people in the project may have changed since the last pick. The
        // refresh also rewrites the pickers, so the ids read further down match what was just
        // checked.
        _refresh_birth_choices();
        if (!_birth_conflicts.isEmpty()) {
            show_error(_birth_conflicts.join(u'\n'));
            return;
        }
    }

    if (current == QLatin1String("acquaintance") || current == QLatin1String("marriage")) {
        _refresh_pair_choices();
        if (!_pair_conflicts.isEmpty()) {
            show_error(_pair_conflicts.join(u'\n'), _date->day());
            return;
        }
    }

    // Editing starts from a copy, so whatever this form doesn't show, such as the event's id, is
    // carried over. Participants and roles are emptied because they are built anew below, and
    // roles of a former kind must not linger.
    StoryEvent event = _original ? *_original : StoryEvent();
    event.event_type = s(current);
    event.participants.clear();
    event.participant_roles.clear();
    if (!event.parameters.is_object()) event.parameters = Json::object();

    if (current == QLatin1String("separation") || current == QLatin1String("reconciliation")) {
        const int index = _link_input ? _link_input->currentIndex() : -1;
        if (_links.empty() || index < 0 || index >= static_cast<int>(_links.size())) {
            show_error(QStringLiteral("Нет связей. Сначала добавь знакомство или брак."));
            return;
        }
        const RelationshipChoice& link = _links[index].choice;
        event.participants = {link.participants[0], link.participants[1]};
        event.participant_roles["person_1"] = link.participants[0];
        event.participant_roles["person_2"] = link.participants[1];
        event.parameters["relationship_id"] = link.id;
        event.parameters["relationship_category"] = link.category;
    } else {
        for (const auto& [role, picker] : _selectors) {
            const QString id = picker->get_selected_metadata();
            if (id.isEmpty() || id == PersonPicker::ADD_PERSON_ID) {
                // The second parent is the one role that may stay empty. It then appears neither
                // in the participants nor in the roles.
                if (role == QLatin1String("parent_2")) continue;
                show_error(QStringLiteral("Выбери всех обязательных участников события."), picker);
                return;
            }
            event.participants.push_back(s(id));
            event.participant_roles[s(role)] = s(id);
        }
        if (current == QLatin1String("childbirth")) {
            // An event changed into a childbirth from another kind would otherwise keep the
            // relationship of its former kind.
            event.parameters.erase("relationship_id");
            event.parameters.erase("relationship_category");
        } else {
            const QString category =
                _category_input ? _category_input->currentData().toString() : _marriage_category;
            // Both participants are sure to be there: an empty role of a pair kind has already
            // ended the method in the loop above.
            const auto resolved =
                _service->resolve_relationship(event.participants[0], event.participants[1], s(category));
            if (!resolved.ok()) {
                show_error(q(resolved.message()));
                return;
            }
            std::string relationship = *resolved;
            // An edited event keeps the relationship it already belongs to while its category is
            // unchanged, ahead of the id just resolved. A new event, a former childbirth or a
            // changed category takes the resolved one.
            if (_original && !_original->is_childbirth() &&
                _original->relationship_category() == s(category) && !_original->relationship_id().empty())
                relationship = _original->relationship_id();
            event.parameters["relationship_id"] = relationship;
            event.parameters["relationship_category"] = s(category);
        }
    }

    const QString day = _date->get_iso();
    if (!CalendarDate::is_valid(day.toStdString())) {
        show_error(QStringLiteral("Проверь дату события: день, месяц и год."), _date->first_faulty());
        return;
    }
    event.event_date = s(day);
    emit submitted(event);
}

}  // namespace zorvik
