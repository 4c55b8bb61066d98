/*
 * Carries the open story, the route and unsaved form input across a process that ends while the
 * app is hidden. Hiding or suspending the app flushes the service, gathers the state as JSON and
 * writes it; becoming active or quitting deletes the file. After the shell is first shown, resume
 * reads the file, deletes it, reopens the story, the route and the editor, and then offers the
 * typed values. Saving and restoring walk a form's inputs through the same helper, so a value
 * finds its input by position and is checked by kind and object name.
 */
#include "presentation/shell/life_cycle.hpp"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPointer>
#include <QSaveFile>
#include <QSpinBox>
#include <QTimer>

#include "application/projects/project_service.hpp"
#include "presentation/editors/event_editor.hpp"
#include "presentation/editors/person_editor.hpp"
#include "presentation/editors/person_picker.hpp"
#include "presentation/screens/events_screen.hpp"
#include "presentation/screens/screen_roles.hpp"
#include "presentation/shell/app_shell.hpp"

namespace zorvik {

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// The inputs of a form, in the order they were made (a rebuilt form of the same kind lists its
// inputs in the same order).
QList<QWidget*> inputs_of(const QWidget* form) {
    QList<QWidget*> inputs;
    // The search covers the whole tree under the form, so inputs in nested rows count too. Labels
    // and buttons that cannot be checked are passed over, as they hold no value to keep.
    for (QWidget* child : form->findChildren<QWidget*>()) {
        if (qobject_cast<PersonPicker*>(child) || qobject_cast<QLineEdit*>(child) ||
            qobject_cast<QComboBox*>(child) || qobject_cast<QAbstractSlider*>(child) ||
            qobject_cast<QSpinBox*>(child) ||
            (qobject_cast<QAbstractButton*>(child) && static_cast<QAbstractButton*>(child)->isCheckable())) {
            // A combo box's own line edit or a spin box's is part of it.
            if (qobject_cast<QLineEdit*>(child) && (qobject_cast<QComboBox*>(child->parentWidget()) ||
                                                    qobject_cast<QSpinBox*>(child->parentWidget())))
                continue;
            inputs.push_back(child);
        }
    }
    return inputs;
}

// Tests the types in the same order as value_of and set_value, so a saved kind matches the way its
// value was read. The last line takes whatever is left for a checkable button, which holds only
// for widgets that came through inputs_of.
QString kind_of(const QWidget* input) {
    if (qobject_cast<const PersonPicker*>(input)) return QStringLiteral("picker");
    if (qobject_cast<const QLineEdit*>(input)) return QStringLiteral("text");
    if (qobject_cast<const QComboBox*>(input)) return QStringLiteral("choice");
    if (qobject_cast<const QAbstractSlider*>(input)) return QStringLiteral("slider");
    if (qobject_cast<const QSpinBox*>(input)) return QStringLiteral("number");
    return QStringLiteral("check");
}

QJsonValue value_of(const QWidget* input) {
    if (const auto* picker = qobject_cast<const PersonPicker*>(input)) return picker->get_selected_metadata();
    if (const auto* line = qobject_cast<const QLineEdit*>(input)) return line->text();
    // Kept as a position, not as text: it means the same entry again only while the list has the
    // same entries in the same order.
    if (const auto* choice = qobject_cast<const QComboBox*>(input)) return choice->currentIndex();
    if (const auto* slider = qobject_cast<const QAbstractSlider*>(input)) return slider->value();
    if (const auto* number = qobject_cast<const QSpinBox*>(input)) return number->value();
    return static_cast<const QAbstractButton*>(input)->isChecked();
}

void set_value(QWidget* input, const QJsonValue& value) {
    if (auto* picker = qobject_cast<PersonPicker*>(input)) {
        // The saved value is looked up in the picker's present list, so its position may differ
        // from the one it had when saved. A negative index leaves the picker as it is.
        const int index = picker->index_of(value.toString());
        // Chosen as the user chooses, so the form follows the choice as it would then.
        if (index >= 0 && index != picker->selected()) {
            picker->select(index);
            emit picker->item_selected(index);
        }
    } else if (auto* line = qobject_cast<QLineEdit*>(input)) {
        if (line->text() != value.toString()) {
            line->setText(value.toString());
            // setText does not emit textEdited, so it is emitted here for whatever listens to
            // typing. The comparison above keeps a line that already shows the saved text from
            // counting as edited.
            emit line->textEdited(line->text());
        }
    } else if (auto* choice = qobject_cast<QComboBox*>(input)) {
        // A value that is not a number becomes -1 and is ignored. With 4 entries only 0 to 3 are
        // accepted, so a saved 5 leaves the present choice alone.
        const int index = value.toInt(-1);
        if (index >= 0 && index < choice->count()) choice->setCurrentIndex(index);
    } else if (auto* slider = qobject_cast<QAbstractSlider*>(input)) {
        // Qt keeps the value inside the slider's range: a saved 120 on a slider from 0 to 100
        // gives 100. A value that is not a number falls back to the present one, so nothing
        // changes; the spin box below behaves the same way.
        slider->setValue(value.toInt(slider->value()));
    } else if (auto* number = qobject_cast<QSpinBox*>(input)) {
        number->setValue(value.toInt(number->value()));
    } else if (auto* check = qobject_cast<QAbstractButton*>(input)) {
        check->setChecked(value.toBool(check->isChecked()));
    }
}

// Calls is_dirty by name through the meta-object system, so forms need no common base class. The
// method must be a slot or invokable and return bool; if the call fails, or there is no form, the
// answer stays false and the form counts as unchanged.
bool form_dirty(QWidget* form) {
    bool dirty = false;
    if (form) QMetaObject::invokeMethod(form, "is_dirty", Qt::DirectConnection, Q_RETURN_ARG(bool, dirty));
    return dirty;
}

}  // namespace

LifeCycle::LifeCycle(AppShell& shell, QString state_file)
    : QObject(&shell), _shell(shell), _state_file(std::move(state_file)) {
    // With no file, nothing is connected and no event filter is set, so this object does nothing
    // by itself. The shell is the QObject parent and deletes this object with itself.
    if (_state_file.isEmpty()) return;
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &LifeCycle::application_state_changed);
    // A normal quit leaves nothing to pick up.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &LifeCycle::_remove);
    shell.installEventFilter(this);
}

bool LifeCycle::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &_shell && event->type() == QEvent::Show && !_resumed) {
        // Set before the timer fires, so a second show in the meantime does not queue another
        // resume. A direct call of resume sets it too, which keeps a later first show from
        // starting one.
        _resumed = true;
        // Once the shell is on screen, so the offer of the typed values opens over it.
        QTimer::singleShot(0, this, &LifeCycle::resume);
    }
    return QObject::eventFilter(watched, event);
}

LifeCycle::~LifeCycle() = default;

ProjectService::Poster LifeCycle::ui_poster(QObject* context) {
    // The returned function holds only the plain pointer, so it must not be called once the
    // context is destroyed. Steps already queued are dropped by Qt when the context goes.
    return [context](std::function<void()> step) {
        QMetaObject::invokeMethod(context, std::move(step), Qt::QueuedConnection);
    };
}

QJsonArray LifeCycle::form_values(const QWidget* form) {
    QJsonArray values;
    if (!form) return values;
    // Each input becomes one object at its own position: a line edit named Title holding "Ann"
    // gives name Title, kind text, value Ann. The position matters, because restore_form_values
    // pairs entry i with input i.
    for (const QWidget* input : inputs_of(form))
        values.append(QJsonObject{{QStringLiteral("name"), input->objectName()},
                                  {QStringLiteral("kind"), kind_of(input)},
                                  {QStringLiteral("value"), value_of(input)}});
    return values;
}

void LifeCycle::restore_form_values(QWidget* form, const QJsonArray& values) {
    if (!form) return;
    // One at a time, looking again after each: a choice may rebuild the rows after it (an event's kind
    // brings its own roles), which the saved values then follow.
    for (int i = 0; i < values.size(); ++i) {
        // The list must be fetched again on each pass, since setting the previous value may have
        // deleted or added widgets. If a form starts with 3 inputs and the second value brings 2
        // more, entries 3 and 4 then find their inputs.
        const QList<QWidget*> inputs = inputs_of(form);
        if (i >= inputs.size()) return;
        const QJsonObject saved = values.at(i).toObject();
        QWidget* input = inputs.at(i);
        // A mismatch skips only this pair; the later entries are still tried at their own
        // positions.
        if (kind_of(input) != saved.value(QStringLiteral("kind")).toString() ||
            input->objectName() != saved.value(QStringLiteral("name")).toString())
            continue;
        set_value(input, saved.value(QStringLiteral("value")));
    }
}

// Builds the state in layers: version and route are put in first, the story id only with an active
// story, and the editor only when its form has unsaved changes. resume reads the keys by the same
// names, so a change here needs the same change there, and a new VERSION if old files would be
// misread.
QJsonObject LifeCycle::_state() const {
    QJsonObject state{{QStringLiteral("version"), VERSION},
                      {QStringLiteral("route"), _shell.current_route()}};
    ProjectService* service = _shell.service();
    const StoryProject* story = service ? service->active_project() : nullptr;
    if (story) state.insert(QStringLiteral("story_id"), q(story->project_id));
    StageScreen* screen = _shell.current_screen();
    QWidget* form = screen ? screen->editor() : nullptr;
    if (!story || !form || !form_dirty(form)) return state;
    QJsonObject editor;
    if (auto* person = qobject_cast<PersonEditor*>(form)) {
        editor.insert(QStringLiteral("kind"), QStringLiteral("person"));
        // An empty id means that the form has no original, so the person is not yet in the story.
        // Events below follow the same rule.
        editor.insert(QStringLiteral("id"),
                      person->original() ? q(person->original()->person_id) : QString());
    } else if (auto* event = qobject_cast<EventEditor*>(form)) {
        editor.insert(QStringLiteral("kind"), QStringLiteral("event"));
        editor.insert(QStringLiteral("id"), event->original() ? q(event->original()->event_id) : QString());
    } else {
        // Other kinds of form cannot be reopened by resume, so their values are left out and only
        // the story and route are kept.
        return state;
    }
    editor.insert(QStringLiteral("values"), form_values(form));
    state.insert(QStringLiteral("editor"), editor);
    return state;
}

bool LifeCycle::_write() const {
    if (_state_file.isEmpty()) return false;
    QDir().mkpath(QFileInfo(_state_file).absolutePath());
    // Written beside and renamed over: an end in the middle leaves the old file or the new one.
    QSaveFile file(_state_file);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(QJsonDocument(_state()).toJson(QJsonDocument::Compact));
    // The result covers the write above as well: after a failed write commit returns false and
    // leaves the earlier file untouched.
    return file.commit();
}

void LifeCycle::_remove() const {
    if (!_state_file.isEmpty()) QFile::remove(_state_file);
}

void LifeCycle::application_state_changed(Qt::ApplicationState state) {
    // A system may end an app in the background without warning: a look still being written goes to
    // disk first.
    if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended)
        if (ProjectService* service = _shell.service()) service->flush();
    if (_state_file.isEmpty()) return;
    if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended) {
        // The flush above comes first, so the story data is handed to disk before the state that
        // points to it. The inactive state, such as a window losing focus, matches neither branch
        // and leaves the file as it is.
        _write();
    } else if (state == Qt::ApplicationActive) {
        _remove();
    }
}

void LifeCycle::resume() {
    _resumed = true;
    if (_state_file.isEmpty()) return;
    QFile file(_state_file);
    if (!file.open(QIODevice::ReadOnly)) return;
    const QJsonObject state = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    // Used once: a start that fails on it must not fail again on the next start.
    _remove();
    // Broken JSON gives an empty object, whose missing version reads as 0 and so fails this test
    // like a file of another version.
    if (state.value(QStringLiteral("version")).toInt() != VERSION) return;
    ProjectService* service = _shell.service();
    const QString story_id = state.value(QStringLiteral("story_id")).toString();
    if (!service || story_id.isEmpty()) return;
    const StoryProject* active = service->active_project();
    // Opening is skipped when the right story is already active. If it cannot be opened, resuming
    // ends here, because the route and the form values belong to that story.
    if (!active || q(active->project_id) != story_id) {
        if (!service->open_project(story_id.toStdString()).ok()) return;
    }
    const QString route = state.value(QStringLiteral("route")).toString();
    if (!route.isEmpty() && route != _shell.current_route()) _shell.navigate(route, true);
    const QJsonObject editor = state.value(QStringLiteral("editor")).toObject();
    const QString kind = editor.value(QStringLiteral("kind")).toString();
    const QString id = editor.value(QStringLiteral("id")).toString();
    // Fetched only after navigating, since navigation replaces the screen and an earlier pointer
    // would name the old one.
    StageScreen* screen = _shell.current_screen();
    if (!screen || kind.isEmpty()) return;
    // The route is tested as well as the role, so another screen that can also edit persons does
    // not open the editor here.
    if (auto* people = dynamic_cast<PersonEditingScreen*>(screen);
        people && kind == QStringLiteral("person") && route == QStringLiteral("people")) {
        people->edit_person(id);
    } else if (auto* events = qobject_cast<EventsScreen*>(screen);
               events && kind == QStringLiteral("event")) {
        events->edit_event(id);
    }
    // If no editor is open after these calls, there is no form to take the values and nothing is
    // offered.
    if (!screen->editor()) return;
    _offer_values(editor.value(QStringLiteral("values")).toArray());
}

void LifeCycle::_offer_values(const QJsonArray& values) {
    // Needs a current screen with an editor, which resume has just checked. The form may close
    // before the user answers; the guarded pointer is then null and the step ends with a default
    // Status without touching anything.
    QPointer<QWidget> form = _shell.current_screen()->editor();
    _shell.show_review(
        QStringLiteral("Несохранённые изменения"),
        QStringLiteral("Приложение закрылось, пока эта форма была открыта. Вернуть то, что в ней было "
                       "введено?"),
        [form, values] {
            if (form) restore_form_values(form, values);
            return Status{};
        },
        QStringLiteral("Вернуть"), QStringLiteral("Не нужно"));
}

}  // namespace zorvik
