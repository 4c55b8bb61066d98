/*
 * Builds the list of stories as cards and turns taps on them into StageActions requests, without
 * changing a project itself. _render() takes a listing, either one handed over through
 * use_listing_once() or a fresh one from the service, and passes each row to _story_card(). A row
 * that holds a project gets a card that opens it and a button leading to manage_story(); a row
 * without one gets a card that explains the problem. Requests about a story carry its id as text.
 */
#include "presentation/screens/stories_screen.hpp"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <vector>

#include "application/projects/project_service.hpp"
#include "domain/calendar/calendar_date.hpp"
#include "presentation/theme/app_theme.hpp"

namespace zorvik {

namespace {

QString text_of(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

StoriesScreen::StoriesScreen(QWidget* parent) : StageScreen(parent) {
    setObjectName(QStringLiteral("StoriesScreen"));
    set_screen_title(QStringLiteral("Мои истории"));
}

// Keeps the listing, a failed one included, until a render that has a service consumes it; a
// second call before then replaces the first.
void StoriesScreen::use_listing_once(Result<std::vector<ProjectListRow>> listing) {
    _prepared_listing = std::move(listing);
}

// offsetFromUtc() counts seconds, so the division gives minutes: at UTC+3, 10800 / 60 = 180.
QString StoriesScreen::local_modified(const QString& utc) {
    return local_modified(utc, QDateTime::currentDateTime().offsetFromUtc() / 60);
}

// Depends on its two arguments alone, not on the machine's time zone. With an offset of 180,
// "2024-12-31T22:30:00Z" lands on 1 January 2025, 01:30, so the day, month and year may all
// change.
QString StoriesScreen::local_modified(const QString& utc, int offset_minutes) {
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})Z$"));
    const QRegularExpressionMatch match = form.match(utc);
    if (!match.hasMatch()) return utc;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    // The pattern checks only digits and their places: 2025-02-30 or an hour of 25 passes it and
    // is caught here.
    if (!date.isValid() || !time.isValid()) return utc;
    // The shifted value is still labelled UTC, so date() and time() return it without another zone
    // conversion. The cast comes before the multiplication, which is therefore done in 64 bits.
    const QDateTime local = QDateTime(date, time, Qt::UTC).addSecs(qint64(offset_minutes) * 60);
    const QDate day = local.date();
    const QTime clock = local.time();
    return QString::asprintf("%d %s %d, %02d:%02d", day.day(), CalendarDate::month_genitive(day.month()),
                             day.year(), clock.hour(), clock.minute());
}

// The create button is added before any check, so it is there even when there is no service or the
// listing failed.
void StoriesScreen::_render() {
    QPushButton* create =
        action_button(QStringLiteral("+  Новая история"), [this] { request(StageActions::CREATE); });
    create->setObjectName(QStringLiteral("CreateProject"));
    AppTheme::primary(create);

    // Returning here leaves a prepared listing in place for a later render.
    if (!service()) return;
    Result<std::vector<ProjectListRow>> listing =
        _prepared_listing ? std::move(*_prepared_listing) : service()->list_projects();
    // Moving the value out leaves the optional engaged; without the reset the next render would
    // use the moved-from listing instead of asking the service.
    _prepared_listing.reset();
    if (!listing.ok()) {
        paragraph(text_of(listing.message()));
        return;
    }
    const std::vector<ProjectListRow>* rows = &*listing;
    if (rows->empty()) {
        QVBoxLayout* empty = card();
        empty->parentWidget()->setObjectName(QStringLiteral("EmptyStories"));
        QLabel* heading = paragraph(QStringLiteral("Здесь начнётся твоя история"), empty);
        QFont font = heading->font();
        font.setPixelSize(NAME_FONT);
        heading->setFont(font);
        paragraph(
            QStringLiteral("Создай историю и дай ей название. Данные будут храниться на этом устройстве."),
            empty, true);
        return;
    }
    for (const ProjectListRow& row : *rows) _story_card(row);
}

void StoriesScreen::_story_card(const ProjectListRow& row) {
    // The callbacks capture this copy, because row belongs to a listing that is gone once
    // _render() returns while the buttons live on.
    const QString id = text_of(row.id);
    if (!row.project) {
        QVBoxLayout* list = card();
        list->parentWidget()->setObjectName(QStringLiteral("StoryCard_") + id);
        paragraph(row.unfinished ? QStringLiteral("История не сохранилась до конца")
                                 : QStringLiteral("Не удалось открыть историю"),
                  list);
        if (!row.error.empty()) paragraph(text_of(row.error), list, true);
        // Line breaks may fall after the identifier's hyphens.
        QString breakable = id;
        // A zero-width space follows each hyphen, which changes the text itself; the accessible
        // name below therefore gets the plain id.
        breakable.replace(QLatin1Char('-'), QStringLiteral("-\u200b"));
        paragraph(QStringLiteral("ID: ") + breakable, list, true)
            ->setAccessibleName(QStringLiteral("ID: ") + id);
        // Nothing in the folder can ever be opened or restored: the one thing left to do is to delete it.
        if (row.unfinished) {
            QPushButton* remove = action_button(
                QStringLiteral("Удалить"),
                [this, id] {
                    request(StageActions::DELETE_PROJECT, {{QStringLiteral("id"), id}});
                },
                list);
            remove->setObjectName(QStringLiteral("DeleteUnfinished_") + id);
        }
        return;
    }

    const StoryProject& story = *row.project;
    // Only a row with a project reaches this point, so only such cards respond to a tap by opening
    // the story.
    QVBoxLayout* list = active_card([this, id] {
        request(StageActions::OPEN, {{QStringLiteral("id"), id}});
    });
    // The pointer is used at once, so active_card() has to return a layout whose parent widget is
    // a Panel.
    auto* panel = qobject_cast<Panel*>(list->parentWidget());
    panel->setObjectName(QStringLiteral("StoryCard_") + id);
    const StoryProject* active = service()->active_project();
    if (active && active->project_id == row.id) {
        // Starts from the panel's current style so that only the border changes: ACCENT_WIDTH on
        // the left, nothing on the other sides.
        PanelStyle accent = panel->panel_style();
        accent.border_widths = QMargins(ACCENT_WIDTH, 0, 0, 0);
        accent.border_color = ThemeColors::ACCENT;
        panel->set_panel_style(accent);
        panel->setProperty("active_story", true);
    }

    auto* first_row = new QHBoxLayout;
    first_row->setContentsMargins(0, 0, 0, 0);
    list->addLayout(first_row);
    QLabel* name = paragraph(text_of(story.project_name), first_row);
    name->setObjectName(QStringLiteral("StoryName"));
    QFont font = name->font();
    font.setPixelSize(NAME_FONT);
    name->setFont(font);

    auto* manage = new QPushButton(QStringLiteral("✎"));
    manage->setObjectName(QStringLiteral("Manage_") + id);
    manage->setFixedSize(MANAGE_SIZE, MANAGE_SIZE);
    manage->setToolTip(QStringLiteral("Управление историей"));
    manage->setAccessibleName(QStringLiteral("Управление историей"));
    manage->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; }"));
    const bool recovery = row.recovery_required;
    // The recovery flag is captured as it was at render time; the dialog does not look it up
    // again.
    connect(manage, &QPushButton::clicked, this, [this, id, recovery] { manage_story(id, recovery); });
    first_row->addWidget(manage, 0, Qt::AlignTop);

    paragraph(QStringLiteral("Изменена: ") + local_modified(text_of(story.updated_at)), list, true);
    if (recovery) paragraph(QStringLiteral("Доступна сохранённая копия для восстановления."), list);
}

// Rename is disabled while the story needs recovery, but delete stays available. Both callbacks
// close the dialog before sending the request, since closing afterwards could hit a dialog that
// the request had opened.
void StoriesScreen::manage_story(const QString& id, bool recovery) {
    QVBoxLayout* list = details(QStringLiteral("Управление историей"));
    QPushButton* rename = action_button(
        QStringLiteral("Переименовать"),
        [this, id] {
            close_top_dialog();
            request(StageActions::RENAME, {{QStringLiteral("id"), id}});
        },
        list);
    rename->setObjectName(QStringLiteral("RenameProject"));
    rename->setEnabled(!recovery);
    QPushButton* remove = action_button(
        QStringLiteral("Удалить"),
        [this, id] {
            close_top_dialog();
            request(StageActions::DELETE_PROJECT, {{QStringLiteral("id"), id}});
        },
        list);
    remove->setObjectName(QStringLiteral("DeleteProject"));
}

}  // namespace zorvik
