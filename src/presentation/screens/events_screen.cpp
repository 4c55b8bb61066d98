/*
 * Turns the project's chronology into clickable cards, shows the details of a chosen row, and
 * mounts the forms that change it. Rows of birth and death lead to the person's card, while other
 * rows lead to a stored event and its editor. While a child is being created for a childbirth, the
 * event form waits in _set_aside and the person form takes its place; saving or closing the person
 * form brings the event form back. The shell's pinned button row has to follow whichever form is
 * mounted, so each switch clears it and pins it again.
 */
#include "presentation/screens/events_screen.hpp"

#include "presentation/screens/save_messages.hpp"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "application/projects/project_service.hpp"
#include "domain/calendar/calendar_date.hpp"
#include "presentation/editors/date_input.hpp"
#include "presentation/editors/editor_control_style.hpp"
#include "presentation/editors/event_editor.hpp"
#include "presentation/editors/person_editor.hpp"
#include "presentation/editors/person_picker.hpp"
#include "presentation/theme/app_theme.hpp"
#include "presentation/theme/text_fit.hpp"

namespace zorvik {

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// Longest name a card shows whole, in characters.
constexpr int LONG_NAME = 20;

// True for rows that come from a person's own dates. They are edited and cleared by person id, not
// by event id, which is why the texts and the actions of a row both branch on this.
bool from_card(const ChronologyRow& row) {
    return row.type == "birth" || row.type == "death";
}

}  // namespace

EventsScreen::EventsScreen(QWidget* parent) : StageScreen(parent) {
    set_screen_title(QStringLiteral("События"));
}

// Gives an empty string when there is no service or the id matches nobody, so callers need no
// check of their own.
QString EventsScreen::_person_name(const std::string& id) const {
    const Person* person = service() ? service()->person_by_id(id) : nullptr;
    return person ? q(person->name) : QString();
}

QString EventsScreen::heading_of(const ChronologyRow& row) {
    const QString heading = from_card(row) ? q(StoryChronology::name_of(row.type)) : q(row.title);
    return q(CalendarDate::russian(row.date)) + QStringLiteral(" · ") + heading;
}

// Rows from a person's card show just the name. Otherwise the parents' line is joined to the first
// one before the cut at the line break, or it would be lost: "Ребёнок: Анна\nРодители: Иван"
// becomes "Анна · Родители: Иван", and further lines are dropped.
QString EventsScreen::summary_of(const ChronologyRow& row, const QString& person_name) {
    if (from_card(row)) return person_name;
    QString text = q(row.description);
    text.remove(QStringLiteral("Ребёнок: "));
    text.replace(QStringLiteral("\nРодители:"), QStringLiteral(" · Родители:"));
    return text.section(u'\n', 0, 0);
}

void EventsScreen::_render() {
    if (!require_project()) return;
    const bool locked = service()->recovery_required();
    const StoryProject& project = *service()->active_project();

    QPushButton* add = action_button(QStringLiteral("+  Добавить событие"), [this] { edit_event(); });
    add->setObjectName(QStringLiteral("AddEvent"));
    AppTheme::primary(add);
    add->setEnabled(!locked);

    // The hint does not disable the add button: even with fewer than two people the editor can be
    // opened, because a child can be created from within it.
    if (project.persons.size() < 2) {
        paragraph(
            QStringLiteral("Для события нужны хотя бы два участника. В событии «Рождение ребёнка» нового "
                           "человека можно добавить прямо из списка детей."),
            nullptr, true)
            ->setObjectName(QStringLiteral("TwoPeopleHint"));
    }
    const std::vector<ChronologyRow> rows = StoryChronology::rows(project);
    if (rows.empty()) {
        paragraph(QStringLiteral("После добавления людей здесь появятся рождения и другие события."), nullptr,
                  true);
        return;
    }
    for (const ChronologyRow& row : rows) {
        // The row is captured by value because the list it comes from is gone by the time a card
        // is clicked.
        QVBoxLayout* list = active_card([this, row] { show_event(row); });
        list->parentWidget()->setObjectName(QStringLiteral("EventCard_") + q(row.id).replace(u':', u'_'));
        // Two lines each at most: a long name ends in "…" (its card's details show more of it).
        auto* heading = new ClampedLabel(heading_of(row), 2);
        heading->setObjectName(QStringLiteral("EventHeading"));
        // Clicks pass through the labels to the card beneath, which is what opens the details.
        heading->setAttribute(Qt::WA_TransparentForMouseEvents);
        list->addWidget(heading);
        // Each long name is cut on its own, so the second of a pair is not lost behind the first.
        QString names = summary_of(row, _person_name(row.person_id));
        for (const Person& person : project.persons) {
            const QString name = q(person.name);
            // A 25-character name keeps its first 19 characters plus "…", 20 in all, while a name
            // of exactly 20 stays whole.
            if (name.size() > LONG_NAME) names.replace(name, name.left(LONG_NAME - 1) + QStringLiteral("…"));
        }
        auto* summary = new ClampedLabel(names, 2);
        // The summary is built again for the tooltip because names has been shortened by now.
        summary->setToolTip(summary_of(row, _person_name(row.person_id)));
        summary->setObjectName(QStringLiteral("EventSummary"));
        summary->setAttribute(Qt::WA_TransparentForMouseEvents);
        summary->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(ThemeColors::MUTED)));
        list->addWidget(summary);
    }
}

// Fills the details dialog for one row and picks its buttons by the row's type. The ids are copied
// into the button handlers, which run after this call has returned and must not refer to row.
void EventsScreen::show_event(const ChronologyRow& row) {
    if (!service() || !service()->active_project()) return;
    const bool locked = service()->recovery_required();
    const bool card_row = from_card(row);
    const QString person_id = q(row.person_id);
    const QString event_id = q(row.event_id);
    const bool childbirth = row.type == "childbirth";

    QVBoxLayout* body = details(QStringLiteral("Событие"), true);
    auto* heading = new ClampedLabel(heading_of(row), 3);
    heading->setObjectName(QStringLiteral("DetailsHeading"));
    body->addWidget(heading);
    // Each line of the description (a name, the parents, the category) on three lines at most.
    const QString description = card_row ? _person_name(row.person_id) : q(row.description);
    for (const QString& line : description.split(u'\n')) {
        auto* text = new ClampedLabel(line, 3);
        text->setObjectName(QStringLiteral("DetailsLine"));
        body->addWidget(text);
    }

    QPushButton* edit = action_button(
        childbirth ? QStringLiteral("Выбрать родителей") : QStringLiteral("Изменить"),
        [this, card_row, person_id, event_id] {
            close_top_dialog();
            if (card_row)
                request(StageActions::EDIT_PERSON, {{QStringLiteral("id"), person_id}});
            else
                edit_event(event_id);
        },
        body);
    edit->setObjectName(QStringLiteral("EditDetails"));
    edit->setEnabled(!locked);

    // A birth row gets a button for the parents and returns before the delete button is made, so
    // it cannot be removed from here.
    if (row.type == "birth") {
        QPushButton* parents = action_button(
            QStringLiteral("Выбрать родителей"),
            [this, person_id] {
                close_top_dialog();
                edit_parenthood(person_id);
            },
            body);
        parents->setObjectName(QStringLiteral("ChooseParents"));
        // Choosing parents needs at least one person besides the child, hence two in the project.
        parents->setEnabled(!locked && service()->active_project()->persons.size() >= 2);
        paragraph(QStringLiteral("Рождение существует вместе с карточкой человека и отдельно не удаляется."),
                  body, true);
        return;
    }
    // A death has no event to delete, so its button asks to clear the death on the person's card;
    // other rows are deleted by event id.
    QPushButton* remove = action_button(
        childbirth ? QStringLiteral("Убрать связь родительства") : QStringLiteral("Удалить"),
        [this, card_row, person_id, event_id] {
            close_top_dialog();
            if (card_row)
                request(StageActions::CLEAR_DEATH, {{QStringLiteral("id"), person_id}});
            else
                request(StageActions::DELETE_EVENT, {{QStringLiteral("id"), event_id}});
        },
        body);
    remove->setObjectName(QStringLiteral("DeleteDetails"));
    // Red like every other button that removes something; the confirmation says the people stay.
    AppTheme::action_dialog_button(remove, false, QStringLiteral("delete"));
    remove->setEnabled(!locked);
}

// Opens the childbirth that already names this child, the first one found, and starts a new one
// with the child filled in only when there is none. This keeps the button from adding a second
// childbirth for the same child.
void EventsScreen::edit_parenthood(const QString& child_id) {
    if (!service() || !service()->active_project()) return;
    for (const StoryEvent& event : service()->active_project()->events) {
        if (event.is_childbirth() && q(event.role("child")) == child_id) {
            edit_event(q(event.event_id));
            return;
        }
    }
    edit_event(QString(), child_id);
}

// An empty id means a new event. The recovery check is repeated here, besides the disabled
// buttons, because other code can call this directly.
void EventsScreen::edit_event(const QString& id, const QString& child_id) {
    if (!service() || !service()->active_project() || service()->recovery_required()) return;
    auto* form = new EventEditor;
    form->setObjectName(QStringLiteral("EventEditor"));
    form->setup(service(), id.isEmpty() ? nullptr : service()->event_by_id(id.toStdString()));
    if (!child_id.isEmpty()) {
        const int childbirth = form->type_input()->findData(QStringLiteral("childbirth"));
        form->type_input()->setCurrentIndex(childbirth);
        if (PersonPicker* child = form->selector(QStringLiteral("child"))) {
            // A child missing from the picker gives a negative index, and the selection is then
            // left as it was.
            const int index = child->index_of(child_id);
            if (index >= 0) child->select(index);
        }
        form->_update_child_date();
        // Sealing comes after the type, child and date are filled in, so these presets are part of
        // the initial state and not changes made by the user.
        form->seal_initial();
    }
    connect(form, &EventEditor::submitted, this,
            [this, form](const StoryEvent& event) { _event_submitted(form, event); });
    connect(form, &EventEditor::add_child_requested, this, &EventsScreen::_start_child);
    mount_editor(form);
}

// The editor closes only after a successful save. On a refusal the form stays open with its input
// and shows the reason.
void EventsScreen::_event_submitted(EventEditor* form, const StoryEvent& event) {
    const auto saved = service()->save_event(event);
    if (saved.ok()) {
        close_editor();
    } else {
        form->show_error(explain_refusal(q(saved.message()), service()->active_project(), &event, nullptr));
    }
}

// Swaps the open event form for a person form without losing what was typed. Nothing happens if a
// form is already set aside or the open editor is not an event form, so the swap is never nested.
void EventsScreen::_start_child() {
    auto* form = qobject_cast<EventEditor*>(editor());
    if (_set_aside || !form || !has_open_editor()) return;

    // Clearing the shell's bar discards what it holds, so a pinned button row comes home first.
    if (QWidget* row = form->actions_row(); row && !form->isAncestorOf(row)) form->rows()->addWidget(row);
    request(StageActions::CLEAR_EDITOR_ACTIONS);
    // Mounting the person form empties the content, so the event form is first taken out of the
    // layout and made a child of the screen, which keeps it alive.
    content_list()->removeWidget(form);
    form->hide();
    form->setParent(this);
    // Its Cancel is connected again when it comes back.
    disconnect(form, SIGNAL(cancelled()), this, nullptr);
    _set_aside = form;

    auto* person_form = new PersonEditor;
    person_form->setObjectName(QStringLiteral("PersonEditor"));
    person_form->setup();
    const QString day = form->date()->get_iso();
    // The child's birth starts as the event's day when that is a valid date. mark_saved follows,
    // so this prefilled day belongs to the saved state.
    if (CalendarDate::is_valid(day.toStdString())) person_form->birth()->set_iso(day);
    person_form->mark_saved();
    connect(person_form, &PersonEditor::submitted, this, [this, person_form](const Person& person) {
        const auto saved = service()->save_person(person);
        if (saved.ok()) {
            // The new person's id goes back with the event form, so that its birth choices can be
            // refreshed for that child.
            _return_to_event(q(person.person_id));
        } else {
            person_form->show_error(
                explain_refusal(q(saved.message()), service()->active_project(), nullptr, &person));
        }
    });
    mount_editor(person_form);
}

void EventsScreen::_return_to_event(const QString& child_id) {
    EventEditor* form = _set_aside;
    // Cleared before mounting, so that the next close_editor closes the event form instead of
    // returning to it again, and another child can be started later.
    _set_aside = nullptr;
    request(StageActions::CLEAR_EDITOR_ACTIONS);
    // Mounting empties the content, which discards the person form.
    StageScreen::mount_editor(form);
    // The id is empty when the person form was closed without saving.
    form->_refresh_birth_choices(child_id);
    // The base mount_editor was called above, bypassing the override that pins the buttons, so
    // pinning is requested here, once the choices are refreshed.
    request(StageActions::PIN_EDITOR_ACTIONS,
            {{QStringLiteral("form"), QVariant::fromValue<QObject*>(form)}});
}

// Counts the hidden event form too. With an untouched person form over a changed event form this
// is true, while has_pending_current_edits is false.
bool EventsScreen::has_pending_edits() const {
    return StageScreen::has_pending_edits() || (_set_aside && _set_aside->is_dirty());
}

bool EventsScreen::has_pending_current_edits() const {
    return StageScreen::has_pending_edits();
}

// Only an EditorForm that has a save button gets its row pinned; other widgets are just mounted.
void EventsScreen::mount_editor(QWidget* form) {
    StageScreen::mount_editor(form);
    auto* editor_form = qobject_cast<EditorForm*>(form);
    if (editor_form && editor_form->save_button())
        request(StageActions::PIN_EDITOR_ACTIONS,
                {{QStringLiteral("form"), QVariant::fromValue<QObject*>(form)}});
}

// Closes one level at a time: with a form set aside, the first call drops the person form and
// returns to the event, and the next one closes the event form itself.
void EventsScreen::close_editor() {
    if (_set_aside) {
        _return_to_event();
        return;
    }
    request(StageActions::CLEAR_EDITOR_ACTIONS);
    StageScreen::close_editor();
}

}  // namespace zorvik
