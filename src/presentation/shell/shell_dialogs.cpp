/*
 * Runs two reusable modal dialogs: one takes a story's name, the other describes an action and
 * waits for consent. Both are built once in the constructor, then retitled, refilled and resized
 * at each opening. The deletion methods ask the service what would change, write that as text and
 * hand show_review() an action, which confirm_review() runs once the user agrees. A failed action
 * leaves its dialog open with the error in it, while a plan or list that cannot be read goes to
 * the message hook and opens nothing. One stored action and a generation counter tie the review
 * dialog to its latest request.
 */
#include "presentation/shell/shell_dialogs.hpp"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "application/projects/project_service.hpp"
#include "domain/calendar/calendar_date.hpp"
#include "domain/models/story_chronology.hpp"
#include "presentation/device/device.hpp"
#include "presentation/shell/shell_support.hpp"
#include "presentation/theme/app_theme.hpp"

namespace zorvik {

namespace {

QString text_of(const std::string& text) {
    return QString::fromStdString(text);
}

std::string std_of(const QString& text) {
    return text.toStdString();
}

// What a confirmed action came to, for the review dialog.
template <class T>
Status status_of(const Result<T>& result) {
    // The value of a successful result is dropped; only its warnings go on. A failed one is passed
    // on whole, so its message can be shown in the dialog.
    if (!result.ok()) return Status::failed(result);
    Status done;
    done.warnings = result.warnings;
    return done;
}

}  // namespace

ShellDialogs::ShellDialogs(QWidget& shell, ProjectService& service, Hooks hooks)
    : _shell(shell), _service(service), _hooks(std::move(hooks)) {
    _build_project_dialog();
    _build_review_dialog();
}

ShellDialogs::~ShellDialogs() {
    // The dialogs are also children of the shell. Deleting a child takes it off its parent's list,
    // so the shell does not delete it again. This must run while the shell still has its children,
    // because these plain pointers are not reset when the parent deletes them.
    delete _project_dialog;
    delete _review_dialog;
}

bool ShellDialogs::owns_dialog(const QWidget* widget) const {
    return widget && (widget == _review_dialog || widget == _project_dialog);
}

void ShellDialogs::ask_to_leave_edits(const QString& question, const QString& confirm,
                                      std::function<void()> leave) {
    // `leave` reports nothing, so the action wraps it and returns an empty Status, which counts as
    // success and closes the dialog. If `leave` itself opens another review, confirm_review()
    // notices and keeps that one open.
    show_review(
        QStringLiteral("Несохранённые изменения"), question,
        [leave = std::move(leave)] {
            leave();
            return Status();
        },
        confirm, QStringLiteral("Остаться"));
}

void ShellDialogs::follow_keyboard(int keyboard_pixels, int window_pixels, int top) {
    // The same height reported again moves nothing, so the dialog does not jump.
    // open_project_dialog() resets the stored height to -1, which lets the first report after each
    // opening through.
    if (!_project_dialog->isVisible() || keyboard_pixels == _dialog_keyboard_height) return;
    _dialog_keyboard_height = keyboard_pixels;
    if (window_pixels <= 0) return;
    // Keyboard and window come in window pixels, the layout in logical units, so the height is
    // scaled by their ratio. With a shell 800 high, a window of 1600 pixels and a keyboard of 600,
    // the keyboard takes 300 units.
    const double keyboard_logical = keyboard_pixels * static_cast<double>(_shell.height()) / window_pixels;
    // Centres the dialog in the space above the keyboard, but never higher than `top`. With 800
    // units, a keyboard of 300 and a dialog of 240 it lands at 130; a dialog of 460 would land at
    // 20, so a `top` of 40 wins.
    const int at_top = std::max(
        top,
        static_cast<int>(std::floor((_shell.height() - keyboard_logical - _project_dialog->height()) / 2.0)));
    // The dialog is a window of its own and moves in screen coordinates, so the shell's y is
    // mapped to them. Its x is kept.
    const QPoint at(_project_dialog->x(), _shell.mapToGlobal(QPoint(0, at_top)).y());
    _project_dialog->move(at);
    AppTheme::fit_dialog(_project_dialog, _project_dialog->size());
}

// ---- Confirmations

QString ShellDialogs::_event_summary(const std::vector<std::string>& ids) const {
    // Each entry starts with its own line break, so callers put the result straight after a
    // sentence, and an empty list adds nothing to it.
    QString summary;
    const StoryProject* active = _service.active_project();
    if (!active) return summary;
    for (const std::string& id : ids) {
        const StoryEvent* event = active->find_event(id);
        // An id that is not in the active story is left out of the list, though the count in the
        // caller's text comes from the plan and still includes it.
        if (!event) continue;
        const auto name = StoryChronology::NAMES.find(event->event_type);
        // A type without an entry in NAMES is shown under its raw name, so the event still appears
        // in the list.
        summary +=
            QStringLiteral("\n• ") + text_of(CalendarDate::russian(event->event_date)) +
            QStringLiteral(" · ") +
            (name != StoryChronology::NAMES.end() ? text_of(name->second) : text_of(event->event_type));
    }
    return summary;
}

// Nothing is deleted here. The plan supplies the events that would go, those that stay with one
// parent and the change of the story's start; the deletion itself waits in the action for the
// user's consent.
void ShellDialogs::confirm_delete_person(const QString& id) {
    const auto planned = _service.person_delete_plan(std_of(id));
    if (!planned.ok()) {
        _hooks.show_message(text_of(planned.message()));
        return;
    }
    // Points into `planned`, so it is good only until this method returns. The action below
    // therefore captures copies of the id and the token, not the plan.
    const PersonDeletePlan* plan = &*planned;
    const Person* person = _service.person_by_id(std_of(id));
    QString text = QStringLiteral(
                       "Удалить «%1»?\nБудут удалены связанные события: %2.%3\nОстальные люди останутся. При "
                       "удалении последнего родителя у ребёнка останется обычное рождение из карточки.")
                       .arg(person ? text_of(person->name) : QString())
                       .arg(plan->event_ids.size())
                       .arg(_event_summary(plan->event_ids));
    if (!plan->retained_event_ids.empty()) {
        text += QStringLiteral(
                    "\nСохранятся с одним оставшимся родителем: %1.%2\nID и дата этих событий не изменятся.")
                    .arg(plan->retained_event_ids.size())
                    .arg(_event_summary(plan->retained_event_ids));
    }
    if (plan->reset_start) text += QStringLiteral("\nНачало истории переключится на автоматическое.");
    // The revision the plan was made for travels with the action and goes back to the service with
    // the deletion, so the request names the state the user's text was built from.
    const std::string token = plan->revision;
    show_review(
        QStringLiteral("Удаление человека"), text,
        [this, id, token] { return status_of(_service.delete_person(std_of(id), token)); },
        QStringLiteral("Удалить человека"), QStringLiteral("Не удалять"));
}

void ShellDialogs::confirm_delete_event(const QString& id) {
    const auto planned = _service.event_delete_plan(std_of(id));
    if (!planned.ok()) {
        _hooks.show_message(text_of(planned.message()));
        return;
    }
    const EventDeletePlan* plan = &*planned;
    // The count covers every record in the plan, which can be more than the one event the user
    // picked.
    QString text = QStringLiteral("Удалить событие?\nЗаписей к удалению: %1.%2")
                       .arg(plan->event_ids.size())
                       .arg(_event_summary(plan->event_ids));
    const StoryEvent* event = _service.event_by_id(std_of(id));
    // For a childbirth only the parents' link goes, so both this text and the confirm button say
    // so. The title still speaks of deletion, which keeps the button red.
    if (event && event->is_childbirth()) {
        text += QStringLiteral(
            "\nБудет убрана только связь родителей. Ребёнок и его рождение останутся в истории.");
    }
    // More than one id means that later changes of the same relationship go with the chosen event,
    // and the user is told why.
    if (plan->event_ids.size() > 1) {
        text += QStringLiteral(
            "\nСледующие изменения этой связи тоже удалятся, чтобы не нарушить последовательность. Другие "
            "категории отношений сохранятся.");
    }
    const std::string token = plan->revision;
    const bool parenthood = event && event->is_childbirth();
    show_review(
        QStringLiteral("Удаление события"), text,
        [this, id, token] { return status_of(_service.delete_event(std_of(id), token)); },
        parenthood ? QStringLiteral("Убрать связь") : QStringLiteral("Удалить событие"),
        QStringLiteral("Не удалять"));
}

void ShellDialogs::confirm_delete_project(const QString& id) {
    const auto planned = _service.project_delete_plan(std_of(id));
    if (!planned.ok()) {
        _hooks.show_message(text_of(planned.message()));
        return;
    }
    const StoryDeletePlan* plan = &*planned;
    // A story whose first save did not finish is described without its title and without the
    // warning about lost copies, as there is nothing readable to lose.
    const QString text =
        plan->unfinished
            ? QStringLiteral(
                  "Удалить папку истории, первое сохранение которой не завершилось? В ней нет "
                  "ни одной читаемой копии, восстанавливать нечего. Другие истории останутся.")
            : QStringLiteral(
                  "Удалить «%1» вместе с людьми, событиями и сохранёнными копиями? Восстановить её "
                  "через приложение будет нельзя. Другие истории останутся.")
                  .arg(text_of(plan->title));
    const std::string token = plan->revision;
    show_review(
        QStringLiteral("Удаление истории"), text,
        [this, id, token] { return status_of(_service.delete_project(std_of(id), token)); },
        QStringLiteral("Удалить историю"), QStringLiteral("Не удалять"));
}

void ShellDialogs::confirm_clear_death(const QString& id) {
    const Person* person = _service.person_by_id(std_of(id));
    // The person may be gone by the time the request arrives; there is then nothing to ask about,
    // and no dialog opens.
    if (!person) return;
    // There is no plan for this action, so the story's revision at the moment of asking serves as
    // the token.
    const std::string token = _service.revision();
    show_review(
        QStringLiteral("Убрать дату смерти"),
        QStringLiteral("Убрать дату смерти у «%1»? Человек останется в истории. Событие смерти и его "
                       "звезда памяти исчезнут.")
            .arg(text_of(person->name)),
        [this, id, token] { return status_of(_service.clear_death_date(std_of(id), token)); },
        QStringLiteral("Убрать дату"), QStringLiteral("Оставить"));
}

void ShellDialogs::confirm_clear_death_edit(const Person& person, const QString& revision) {
    show_review(
        QStringLiteral("Убрать дату смерти"),
        QStringLiteral("Сохранить карточку «%1» без даты смерти? Событие смерти и звезда памяти исчезнут.")
            .arg(text_of(person.name)),
        [this, person, revision] {
            // `revision` is the one the caller passed in, compared only at confirmation. If the
            // story has changed since, nothing is saved, the error replaces the question and the
            // editor keeps its contents.
            if (text_of(_service.revision()) != revision)
                return Status(Error{"stale_confirmation", "История изменилась. Проверь карточку заново."});
            const auto saved = _service.save_person(person);
            // The editor closes only after the save has succeeded; after a failure the edits are
            // still there to go back to.
            if (saved.ok()) _hooks.close_editor();
            return status_of(saved);
        },
        QStringLiteral("Сохранить без даты"), QStringLiteral("Вернуться"));
}

// ---- The project dialog

void ShellDialogs::_build_project_dialog() {
    _project_dialog = new QDialog(&_shell);
    _project_dialog->setObjectName(QStringLiteral("ProjectDialog"));
    _project_dialog->setModal(true);
    _project_dialog->setWindowTitle(QStringLiteral("Новая история"));
    auto* layout = new QVBoxLayout(_project_dialog);
    _project_body = new QWidget;
    _project_body->setObjectName(QStringLiteral("ProjectBody"));
    auto* body = new QVBoxLayout(_project_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(12);
    _project_name = new QLineEdit;
    _project_name->setObjectName(QStringLiteral("ProjectName"));
    _project_name->setPlaceholderText(QStringLiteral("Например, «История нашей семьи»"));
    _project_name->setMinimumHeight(58);
    // A size at which the example name fits a phone-wide field.
    QFont name_font = _project_name->font();
    name_font.setPixelSize(AppTheme::SECONDARY_FONT);
    _project_name->setFont(name_font);
    body->addWidget(_project_name);
    _project_error = new QLabel;
    _project_error->setObjectName(QStringLiteral("ProjectError"));
    _project_error->setWordWrap(true);
    // Plain text, so a character such as "<" in a message appears as typed instead of starting
    // markup. The review text is set up the same way, since it quotes names the user entered.
    _project_error->setTextFormat(Qt::PlainText);
    // The empty line already takes up this room, so a short error can appear without the dialog
    // changing size. Each opening lowers the width for narrow shells.
    _project_error->setMinimumSize(410, 56);
    _project_error->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    _project_error->setStyleSheet(
        QStringLiteral("QLabel { color: %1; }").arg(AppTheme::css(ThemeColors::ERROR_TEXT)));
    body->addWidget(_project_error);
    layout->addWidget(_project_body);

    auto* buttons = new QDialogButtonBox(_project_dialog);
    QPushButton* save = buttons->addButton(QStringLiteral("Сохранить"), QDialogButtonBox::AcceptRole);
    save->setObjectName(QStringLiteral("SaveProject"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelProject"));
    layout->addWidget(buttons);
    AppTheme::action_dialog(_project_dialog, _project_body, QStringLiteral("Новая история"), false);
    for (QPushButton* button : {save, cancel}) {
        // Enter belongs to the name field alone; a default button would submit a second time.
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Confirming keeps the dialog open until the service agrees.
    shell::fill_button_row(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &ShellDialogs::submit_project_dialog);
    connect(buttons, &QDialogButtonBox::rejected, _project_dialog, &QDialog::reject);
    connect(_project_name, &QLineEdit::returnPressed, this, &ShellDialogs::submit_project_dialog);
    // An error disappears with the first change to the name. Showing an error does not touch the
    // text, so submit_project_dialog() does not wipe its own message.
    connect(_project_name, &QLineEdit::textChanged, _project_error, [this] { _project_error->clear(); });
}

// Any mode other than "rename" creates a story. For a rename the current name is read first, so a
// failed read leaves the dialog and its stored mode untouched.
void ShellDialogs::open_project_dialog(const QString& mode, const QString& id) {
    const bool rename = mode == QStringLiteral("rename");
    const QString title = rename ? QStringLiteral("Название истории") : QStringLiteral("Новая история");
    QString name;
    if (rename) {
        const auto listed = _service.list_projects();
        if (!listed.ok()) {
            _hooks.show_message(text_of(listed.message()));
            return;
        }
        for (const ProjectListRow& row : *listed) {
            // A row can come without a readable project. The name then stays empty and the dialog
            // still opens.
            if (text_of(row.id) == id && row.project) name = text_of(row.project->project_name);
        }
    }
    _dialog_mode = rename ? QStringLiteral("rename") : QStringLiteral("create");
    // The id is kept only for a rename, so an earlier one cannot linger into a creation.
    _dialog_story_id = rename ? id : QString();
    _project_dialog->setWindowTitle(title);
    AppTheme::action_dialog(_project_dialog, _project_body, title, false);
    for (QAbstractButton* button : _project_dialog->findChildren<QPushButton*>()) {
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    {
        // Filling the field is not an edit by the user, so textChanged stays silent here; the old
        // error is cleared explicitly below.
        const QSignalBlocker quiet(_project_name);
        _project_name->setText(name);
    }
    _project_error->clear();
    _dialog_keyboard_height = -1;
    const int visible_width = _shell.width();
    // Follows the shell's width up to 410: a shell 360 wide gives 248, and from 522 on the full
    // 410 holds. The outer max() keeps very small widths from going negative.
    _project_error->setMinimumWidth(std::max(0, std::min(410, visible_width - 112)));

    // Leaves 32 units beside the dialog: 328 in a shell 360 wide, 480 from 512 on.
    const int dialog_width = std::max(0, std::min(480, visible_width - 32));
    QLayout* layout = _project_dialog->layout();
    // Wrapped labels grow taller as the dialog gets narrower, so the height is asked for at this
    // very width. The plain size hint serves only when the layout does not depend on width.
    const int needed = layout && layout->hasHeightForWidth() ? layout->totalHeightForWidth(dialog_width)
                                                             : _project_dialog->sizeHint().height();
    const QSize preferred(dialog_width, std::max(230, needed));
    _project_dialog->resize(preferred);
    _project_dialog->show();
    _project_dialog->raise();
    _project_dialog->activateWindow();
    // Restyling lays the button box out again, with its stretch.
    shell::fill_button_row(_project_dialog->findChild<QDialogButtonBox*>());
    AppTheme::fit_dialog(_project_dialog, preferred);
    _project_name->setFocus(Qt::OtherFocusReason);
    // With the old name selected, typing replaces it at once.
    _project_name->selectAll();
}

void ShellDialogs::submit_project_dialog() {
    // Both the button and Enter lead here; a press that arrives after the dialog has closed must
    // not create a second story.
    if (!_project_dialog->isVisible()) return;
    const std::string text = std_of(_project_name->text());
    const bool create = _dialog_mode == QStringLiteral("create");
    // A new story is left for its people screen at once; the list need not be rebuilt first.
    if (create) _hooks.hold_screen_refresh(true);
    const auto result =
        create ? _service.create_project(text) : _service.rename_project(text, std_of(_dialog_story_id));
    // Released right after the call, whether it succeeded or not; otherwise a failed creation
    // would leave the list frozen.
    if (create) _hooks.hold_screen_refresh(false);
    if (!result.ok()) {
        _project_error->setText(text_of(result.message()));
        // The name is what has to change: the next key the user presses goes there.
        _project_name->setFocus(Qt::OtherFocusReason);
        _project_name->selectAll();
        return;
    }
    // The modal dialog closes before the hook opens the next screen, so it does not stay over it.
    // A rename needs no hook.
    _project_dialog->accept();
    if (create) _hooks.story_created();
}

// ---- The review dialog

void ShellDialogs::_build_review_dialog() {
    _review_dialog = new QDialog(&_shell);
    _review_dialog->setObjectName(QStringLiteral("ReviewDialog"));
    _review_dialog->setModal(true);
    _review_dialog->setWindowTitle(QStringLiteral("Подтверждение"));
    auto* layout = new QVBoxLayout(_review_dialog);
    _review_body = new QWidget;
    _review_body->setObjectName(QStringLiteral("ReviewBody"));
    auto* body = new QVBoxLayout(_review_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(12);
    _review_scroll = new QScrollArea;
    _review_scroll->setObjectName(QStringLiteral("ReviewScroll"));
    AppTheme::touch_scrolling(_review_scroll);
    // The content takes the width of the scroll area, so long text wraps and scrolls downwards.
    // With sideways scrolling off, anything wider could not be reached.
    _review_scroll->setWidgetResizable(true);
    _review_scroll->setFrameShape(QFrame::NoFrame);
    _review_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _review_scroll->setMinimumSize(440, 200);
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("ReviewContent"));
    auto* holder_list = new QVBoxLayout(holder);
    holder_list->setContentsMargins(0, 0, 0, 0);
    _review_text = new QLabel;
    _review_text->setObjectName(QStringLiteral("ReviewText"));
    _review_text->setWordWrap(true);
    _review_text->setTextFormat(Qt::PlainText);
    _review_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    _review_text->setMinimumWidth(410);
    holder_list->addWidget(_review_text);
    // Takes up the spare height, so a short text stays at the top.
    holder_list->addStretch(1);
    _review_scroll->setWidget(holder);
    body->addWidget(_review_scroll, 1);
    layout->addWidget(_review_body);

    auto* buttons = new QDialogButtonBox(_review_dialog);
    _review_confirm = buttons->addButton(QStringLiteral("Подтвердить"), QDialogButtonBox::AcceptRole);
    _review_confirm->setObjectName(QStringLiteral("ConfirmReview"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelReview"));
    _review_cancel = cancel;
    layout->addWidget(buttons);
    AppTheme::action_dialog(_review_dialog, _review_body, QStringLiteral("Подтверждение"), false);
    for (QPushButton* button : {_review_confirm, cancel}) {
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    shell::fill_button_row(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &ShellDialogs::confirm_review);
    connect(buttons, &QDialogButtonBox::rejected, _review_dialog, &QDialog::reject);
    // Runs however the dialog ends, by consent, refusal or the back key. It drops the action with
    // everything it captured, and a late confirmation then finds nothing to run.
    connect(_review_dialog, &QDialog::finished, this, [this] { _review_action = nullptr; });
}

// Puts a new request into the one review dialog, even if it is already open: text, action and
// captions are replaced together, and a still unanswered action is dropped without running.
void ShellDialogs::show_review(const QString& title, const QString& text, std::function<Status()> action,
                               const QString& confirm, const QString& keep) {
    Device& device = Device::current();
    if (device.is_android()) device.hide_keyboard();
    // confirm_review() compares this number before and after an action to learn whether the action
    // opened another review. It has to rise on each call.
    ++_review_generation;
    _review_dialog->setWindowTitle(title);
    AppTheme::action_dialog(_review_dialog, _review_body, title, false);
    const int visible_width = _shell.width();
    const QRectF bounds = AppTheme::dialog_bounds(_review_dialog);
    // The height is 40 percent of the available bounds, at most 200: bounds 400 high give 160, and
    // from 500 on it stays 200.
    _review_scroll->setMinimumSize(std::max(0, std::min(440, visible_width - 112)),
                                   std::max(0, static_cast<int>(std::min(200.0, 0.4 * bounds.height()))));
    // Kept 16 below the scroll area's own minimum on a narrow shell, 232 against 248 at a width of
    // 360, so the text does not force it wider.
    _review_text->setMinimumWidth(std::max(0, std::min(410, visible_width - 128)));
    _review_text->setText(text);
    _review_action = std::move(action);

    _review_confirm->setText(confirm);
    _review_confirm->setAccessibleName(confirm);
    _review_cancel->setText(keep);
    _review_cancel->setAccessibleName(keep);
    // Whatever removes something is red, here as on every other delete button.
    const bool removes = title.contains(QStringLiteral("Удал")) || title.startsWith(QStringLiteral("Убрать"));
    AppTheme::action_dialog_button(_review_confirm, false,
                                   removes ? QStringLiteral("delete") : QStringLiteral("edit"));
    _review_confirm->setProperty("review_kind", removes ? QStringLiteral("delete") : QStringLiteral("edit"));

    const int dialog_width = std::max(0, std::min(480, visible_width - 32));
    QLayout* layout = _review_dialog->layout();
    const int needed = layout && layout->hasHeightForWidth() ? layout->totalHeightForWidth(dialog_width)
                                                             : _review_dialog->sizeHint().height();
    const QSize preferred(dialog_width, std::max(290, needed));
    _review_dialog->resize(preferred);
    _review_dialog->show();
    _review_dialog->raise();
    _review_dialog->activateWindow();
    auto* box = _review_dialog->findChild<QDialogButtonBox*>();
    // Two named buttons side by side while they fit; one above the other on a narrow screen.
    const int inner = dialog_width - 2 * (10 + 16);
    const auto caption_width = [](const QPushButton* button) {
        return button->fontMetrics().horizontalAdvance(button->text()) + 2 * 10;
    };
    // Both captions with 10 units of padding on each side and a gap of 12. Captions of 150 and 110
    // need 170 + 130 + 12 = 312, which is more than 276, so the buttons are stacked. The sum uses
    // the new captions, so it must follow setText().
    const int row = caption_width(_review_confirm) + caption_width(_review_cancel) + 12;
    const bool stacked = row > inner;
    box->setOrientation(stacked ? Qt::Vertical : Qt::Horizontal);
    shell::fill_button_row(box);
    // Stacked buttons fill the whole width. Side by side the minimum goes back to 0, since a value
    // left from an earlier stacked review would push the row too wide.
    for (QPushButton* button : {_review_confirm, _review_cancel})
        button->setMinimumWidth(stacked ? std::max(0, inner) : 0);
    AppTheme::fit_dialog(_review_dialog, preferred);
    // The way back has the focus and is the default: Enter or Space keeps everything as it was.
    _review_confirm->setDefault(false);
    _review_cancel->setDefault(true);
    _review_cancel->setFocus(Qt::OtherFocusReason);
}

void ShellDialogs::confirm_review() {
    // The action is emptied when the dialog finishes, and calling an empty std::function throws,
    // so a repeated press ends here.
    if (!_review_dialog->isVisible() || !_review_action) return;
    const int generation = _review_generation;
    // A copy: the action may open another review, which replaces the stored one.
    const std::function<Status()> action = _review_action;
    const Status result = action();
    // The dialog now belongs to a newer review. Closing it or writing this result into it would
    // destroy a question the user has not answered yet.
    if (generation != _review_generation) return;
    if (!result.ok()) {
        // The error takes the place of the question, and the action stays stored, so the user can
        // confirm again or go back.
        _review_text->setText(text_of(result.message()));
        return;
    }
    _review_dialog->accept();
}

}  // namespace zorvik
