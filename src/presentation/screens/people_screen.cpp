/*
 * Lists the people of the active story as cards and runs the editor that adds or changes one of
 * them. Each render reads the project afresh and sorts pointers to its people, while the card
 * buttons keep ids, so a person is looked up again when a button is pressed. A submitted form is
 * saved through the service and closed, unless it clears a stored death date: that, like deleting,
 * is handed to the shell as a request. While the service requires recovery, adding, editing and
 * deleting are disabled.
 */
#include "presentation/screens/people_screen.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "application/projects/project_service.hpp"
#include "presentation/editors/editor_form.hpp"
#include "presentation/editors/natural_order.hpp"
#include "presentation/editors/person_editor.hpp"
#include "presentation/screens/save_messages.hpp"
#include "presentation/screens/unseen_people.hpp"
#include "presentation/theme/app_theme.hpp"

namespace zorvik {

namespace {

constexpr int CARD_HEIGHT = 64;
constexpr int DOT = 18;
constexpr int ICON = 22;

// Decodes the model's text as UTF-8.
QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// The line colour as a filled circle.
class ColorDot final : public QWidget {
  public:
    explicit ColorDot(const QColor& color) : _color(color) {
        setObjectName(QStringLiteral("LineColor"));
        setFixedSize(DOT, DOT);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(_color);
        // The half-pixel inset keeps the antialiased edge inside the widget: with DOT at 18 the
        // circle spans 0.5 to 17.5.
        painter.drawEllipse(QRectF(0.5, 0.5, DOT - 1, DOT - 1));
    }

  private:
    QColor _color;
};

// One line, trimmed with an ellipsis to the room it gets; the whole text as tooltip.
class ElidedLabel final : public QLabel {
  public:
    // Starts with the whole text; resizeEvent shortens it once the width is known.
    explicit ElidedLabel(const QString& text) : _full(text) {
        setToolTip(text);
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setText(text);
    }
    // Both hints report zero width, so a long name neither widens the card nor stops it from
    // shrinking. The height still comes from QLabel, and the actual width from the expanding
    // policy and the layout's stretch.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override { return {0, QLabel::sizeHint().height()}; }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        // Measures from _full and not from the text on show, so that a label that grows wider gets
        // its hidden letters back.
        const QString shown = fontMetrics().elidedText(_full, Qt::ElideRight, width());
        // Setting a text can start another layout pass, so an unchanged one is left alone.
        if (shown != text()) setText(shown);
    }

  private:
    QString _full;
};

// The button shows only its icon; the caption goes to the accessibility helper instead of being
// drawn.
QPushButton* icon_button(const QString& name, const QString& icon, const QString& caption) {
    auto* button = new QPushButton;
    button->setObjectName(name);
    button->setIcon(QIcon(AppTheme::icon(icon)));
    button->setIconSize(QSize(ICON, ICON));
    AppTheme::accessible_button(button, caption);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

}  // namespace

PeopleScreen::PeopleScreen(QWidget* parent) : StageScreen(parent) {
    set_screen_title(QStringLiteral("Люди"));
}

// The result points into persons, so it is valid only while that vector lives and is not changed.
// Names are converted once up front, not again in each comparison.
std::vector<const Person*> PeopleScreen::sorted_people(const std::vector<Person>& persons) {
    std::vector<std::pair<QString, const Person*>> named;
    named.reserve(persons.size());
    for (const Person& person : persons) named.emplace_back(q(person.name), &person);
    std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) {
        // Only the leading year is compared first. People born on "1950-12-01" and "1950-03-05"
        // tie here and are ordered by name, and the full date counts only when the names tie too.
        // An empty date gives an empty year, which sorts first.
        const std::string year_a = a.second->birth_date.substr(0, 4);
        const std::string year_b = b.second->birth_date.substr(0, 4);
        if (year_a != year_b) return year_a < year_b;
        const int names = natural_compare(a.first, b.first);
        if (names != 0) return names < 0;
        if (a.second->birth_date != b.second->birth_date) return a.second->birth_date < b.second->birth_date;
        // std::sort does not keep the order of equal entries, so the id decides last and namesakes
        // with the same birth date don't swap places between renders.
        return a.second->person_id < b.second->person_id;
    });
    std::vector<const Person*> sorted;
    sorted.reserve(named.size());
    for (const auto& entry : named) sorted.push_back(entry.second);
    return sorted;
}

void PeopleScreen::_render() {
    // The lines below dereference the service and the active project, so nothing may run before
    // this check has passed.
    if (!require_project()) return;
    const bool locked = service()->recovery_required();
    const StoryProject& project = *service()->active_project();

    QPushButton* add = action_button(QStringLiteral("+  Добавить человека"), [this] { edit_person(); });
    add->setObjectName(QStringLiteral("AddPerson"));
    AppTheme::primary(add);
    add->setEnabled(!locked);

    if (project.persons.empty())
        paragraph(QStringLiteral("Добавь первого участника истории."), nullptr, true);
    // Worked out once for the whole list, then used both for the note and for the marks on the
    // cards.
    const std::vector<UnseenPerson> unseen = unseen_people(project);
    if (!unseen.empty()) {
        QLabel* note = paragraph(unseen_summary(unseen));
        note->setObjectName(QStringLiteral("UnseenPeople"));
        note->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(ThemeColors::FOCUS)));
    }

    for (const Person* person : sorted_people(project.persons)) {
        // Copied out of the project, because the click handlers keep it after this loop has ended,
        // when the project may have changed.
        const QString id = q(person->person_id);
        const QString name = q(person->name);
        QVBoxLayout* list = card();
        QWidget* panel = list->parentWidget();
        panel->setObjectName(QStringLiteral("PersonCard_") + id);
        panel->setMinimumHeight(CARD_HEIGHT);

        auto* row = new QHBoxLayout;
        row->setSpacing(AppTheme::SPACING);
        row->addWidget(new ColorDot(PersonEditor::parse_color(q(person->line_color))));
        // Name over life years, so a long name never pushes the years out of the card.
        auto* text = new QVBoxLayout;
        text->setSpacing(2);
        auto* name_row = new QHBoxLayout;
        name_row->setSpacing(6);
        if (person->is_main) {
            auto* mark = new QLabel(QStringLiteral("★"));
            mark->setObjectName(QStringLiteral("MainMark"));
            mark->setToolTip(QStringLiteral("Основной персонаж"));
            mark->setAccessibleName(QStringLiteral("Основной персонаж"));
            mark->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(ThemeColors::ACCENT)));
            name_row->addWidget(mark);
        }
        auto* name_label = new ElidedLabel(name);
        name_label->setObjectName(QStringLiteral("PersonName"));
        // The stretch gives the name the room left beside the star, and the label cuts itself to
        // fit.
        name_row->addWidget(name_label, 1);
        text->addLayout(name_row);
        // Shows "1950" for a person without a death date and "1950 – 2010" for one who has it.
        QString years = q(person->birth_date.substr(0, 4));
        if (person->death_date) years += QStringLiteral(" – ") + q(person->death_date->substr(0, 4));
        auto* year = new QLabel(years);
        year->setObjectName(QStringLiteral("BirthYear"));
        year->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(ThemeColors::MUTED)));
        QFont year_font = year->font();
        year_font.setPixelSize(AppTheme::SECONDARY_FONT);
        year->setFont(year_font);
        text->addWidget(year);
        for (const UnseenPerson& left_out : unseen) {
            if (left_out.person_id != person->person_id) continue;
            // The note above the list says why; the card only marks whom it concerns.
            auto* absent = new QLabel(QStringLiteral("Не будет в фильме"));
            absent->setToolTip(left_out.reason);
            absent->setObjectName(QStringLiteral("Unseen"));
            absent->setWordWrap(true);
            // With its natural width ignored, the mark wraps inside the card instead of making it
            // wider.
            absent->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            absent->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(ThemeColors::FOCUS)));
            absent->setFont(year_font);
            text->addWidget(absent);
        }
        row->addLayout(text, 1);

        QPushButton* edit = icon_button(QStringLiteral("EditPerson_") + id, QStringLiteral("edit"),
                                        QStringLiteral("Изменить человека: ") + name);
        connect(edit, &QPushButton::clicked, this, [this, id] { edit_person(id); });
        QPushButton* remove = icon_button(QStringLiteral("DeletePerson_") + id, QStringLiteral("trash"),
                                          QStringLiteral("Удалить человека: ") + name);
        connect(remove, &QPushButton::clicked, this, [this, id] {
            request(StageActions::DELETE_PERSON, {{QStringLiteral("id"), id}});
        });
        for (QPushButton* button : {edit, remove}) {
            button->setEnabled(!locked);
            row->addWidget(button);
        }
        list->addLayout(row);
    }
}

// Repeats the lock check made for the buttons, since this method is public and can be called
// without them. An empty id hands the form a null person.
void PeopleScreen::edit_person(const QString& id) {
    if (!service() || service()->recovery_required()) return;
    auto* form = new PersonEditor;
    form->setObjectName(QStringLiteral("PersonEditor"));
    form->setup(id.isEmpty() ? nullptr : service()->person_by_id(id.toStdString()));
    connect(form, &PersonEditor::submitted, this,
            [this, form](const Person& person) { _submitted(form, person); });
    mount_editor(form);
}

// Saves at once when the form has no original person, the original had no death date, or the new
// card still has one. Otherwise a stored death date is being removed and the save is left to the
// shell.
void PeopleScreen::_submitted(PersonEditor* form, const Person& person) {
    if (form->original() && form->original()->death_date && !person.death_date) {
        // The shell asks first, then saves and closes the editor; the form stays open until then.
        request(StageActions::CONFIRM_CLEAR_DEATH_EDIT,
                {{QStringLiteral("person"), QVariant::fromValue(person)},
                 {QStringLiteral("revision"), q(service()->revision())}});
        return;
    }
    const auto saved = service()->save_person(person);
    if (saved.ok()) {
        close_editor();
    } else {
        // Passing the card without an event makes the explanation test this person's stored events
        // against the dates just entered. The editor stays open, so the input is kept.
        form->show_error(explain_refusal(q(saved.message()), service()->active_project(), nullptr, &person));
    }
}

// The form is mounted first, and its buttons are then offered to the shell for pinning. A widget
// that is not an EditorForm, or has no save button, is mounted without a request.
void PeopleScreen::mount_editor(QWidget* form) {
    StageScreen::mount_editor(form);
    auto* editor_form = qobject_cast<EditorForm*>(form);
    if (editor_form && editor_form->save_button())
        request(StageActions::PIN_EDITOR_ACTIONS,
                {{QStringLiteral("form"), QVariant::fromValue<QObject*>(form)}});
}

// The pinned buttons belong to the form, so they are cleared while it is still mounted.
void PeopleScreen::close_editor() {
    request(StageActions::CLEAR_EDITOR_ACTIONS);
    StageScreen::close_editor();
}

}  // namespace zorvik
