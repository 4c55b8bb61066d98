#include "presentation/editors/editor_form.hpp"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "presentation/device/device.hpp"
#include "presentation/editors/editor_control_style.hpp"
#include "presentation/editors/person_picker.hpp"
#include "presentation/theme/app_theme.hpp"

namespace zorvik {

namespace {

void release_keyboard(QWidget* focused) {
    if (focused) focused->clearFocus();
    Device& device = Device::current();
    if (device.is_android()) device.hide_keyboard();
}

}  // namespace

EditorForm::EditorForm(QWidget* parent) : QWidget(parent) {
    _rows = new QVBoxLayout(this);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(AppTheme::SPACING + 2);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void EditorForm::add_row(QWidget* row, QBoxLayout* parent) {
    (parent ? parent : _rows)->addWidget(row);
}

QLabel* EditorForm::label(const QString& text, QBoxLayout* parent) {
    auto* line = new QLabel(text);
    line->setWordWrap(true);
    line->setTextFormat(Qt::PlainText);
    line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    add_row(line, parent);
    return line;
}

QLineEdit* EditorForm::input(const QString& node_name, const QString& hint, QBoxLayout* parent) {
    auto* field = new QLineEdit;
    field->setObjectName(node_name);
    field->setPlaceholderText(hint);
    field->setMinimumHeight(AppTheme::touch_height());
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(field, &QLineEdit::returnPressed, field, [field] { release_keyboard(field); });
    if (_sealed) field->installEventFilter(this);
    add_row(field, parent);
    return field;
}

ChoiceBox* EditorForm::choice(const QString& node_name, QBoxLayout* parent) {
    auto* field = new ChoiceBox;
    field->setObjectName(node_name);
    field->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    field->setMinimumContentsLength(1);
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    field->setMinimumHeight(AppTheme::touch_height());
    add_row(field, parent);
    return field;
}

void EditorForm::actions(std::function<void()> save_callback) {
    _error = new QLabel;
    _error->setObjectName(QStringLiteral("Error"));
    _error->setWordWrap(true);
    _error->setTextFormat(Qt::PlainText);
    _error->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(ThemeColors::ERROR_TEXT)));
    _error->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    _rows->addWidget(_error);

    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("EditorActionsRow"));
    auto* buttons = new QHBoxLayout(row);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(AppTheme::SPACING * 2);
    _cancel = new QPushButton(QStringLiteral("Отмена"));
    _cancel->setObjectName(QStringLiteral("CancelEditor"));
    AppTheme::action_dialog_button(_cancel, false, QStringLiteral("close"));
    _save = new QPushButton(QStringLiteral("Сохранить"));
    _save->setObjectName(QStringLiteral("SaveEditor"));
    AppTheme::action_dialog_button(_save, false, QStringLiteral("edit"));
    for (QPushButton* button : {_cancel, _save}) {
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        buttons->addWidget(button, 1);
    }
    connect(_cancel, &QPushButton::clicked, this, &EditorForm::cancelled);
    connect(_save, &QPushButton::clicked, this, [callback = std::move(save_callback)] {
        if (callback) callback();
    });
    _rows->addWidget(row);
}

QString EditorForm::error_text() const {
    return _error ? _error->text() : QString();
}

void EditorForm::show_error(const QString& message, QWidget* field) {
    if (!_error) return;
    _error->setText(message);
    _shown_error = message;
    _watch_inputs();
    if (field && field->isEnabled()) {
        field->setFocus(Qt::OtherFocusReason);
        if (auto* line = qobject_cast<QLineEdit*>(field)) line->selectAll();
    }
    if (!isVisible()) return;
    if (field && field->isVisible()) {
        // Both are brought into view, the field first: where a small screen cannot hold both, the
        // message wins, since it says what to change (the field keeps the focus and the keyboard).
        scroll_into_view(field);
        scroll_into_view(_error);
        return;
    }
    release_keyboard(focusWidget());
    scroll_into_view(_error);
}

void EditorForm::set_live_error(const QString& message) {
    if (!_error) return;
    _shown_error.clear();
    _error->setText(message);
}

void EditorForm::_watch_inputs() {
    // Connected now rather than when the form was built: rows rebuilt since (the roles of another
    // event kind) are watched too. A new watcher drops the old connections.
    delete _error_watch.data();
    auto* watch = new QObject(this);
    _error_watch = watch;
    const auto changed = [this] { _input_changed(); };
    for (QLineEdit* field : findChildren<QLineEdit*>())
        connect(field, &QLineEdit::textEdited, watch, changed);
    for (QComboBox* field : findChildren<QComboBox*>()) connect(field, &QComboBox::activated, watch, changed);
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        if (button == _save || button == _cancel) continue;
        if (auto* picker = qobject_cast<PersonPicker*>(button)) {
            connect(picker, &PersonPicker::item_selected, watch, changed);
        } else if (!(_save && button->parentWidget() == _save->parentWidget())) {
            connect(button, &QAbstractButton::clicked, watch, changed);
        }
    }
}

void EditorForm::_input_changed() {
    if (!_error || _shown_error.isEmpty()) return;
    if (_error->text() == _shown_error) _error->clear();
    _shown_error.clear();
    if (_error_watch) _error_watch->deleteLater();
}

void EditorForm::scroll_into_view(QWidget* widget) {
    // Twice: once the layout has taken the new text (a wrapped error grows by a line), and once
    // more after it has settled, so the whole widget, not only its first line, is in view.
    QPointer<QWidget> guard(widget);
    const auto reveal = [guard] {
        if (!guard) return;
        for (QWidget* up = guard->parentWidget(); up; up = up->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(up)) {
                // A grown line reaches the scroll area's content one level of layouts at a time:
                // let every level take it now, so the area scrolls over the content's new height.
                for (int level = 0; level < 16; ++level)
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                if (QWidget* content = area->widget(); content && content->layout())
                    content->layout()->activate();
                area->ensureWidgetVisible(guard, 0, 24);
                return;
            }
        }
    };
    QTimer::singleShot(0, this, [this, reveal] {
        reveal();
        QTimer::singleShot(0, this, reveal);
    });
}

bool EditorForm::is_dirty() const {
    return snapshot() != _initial;
}

void EditorForm::seal_initial() {
    _initial = snapshot();
    _sealed = true;
    // Fields made later (a form's rebuilt rows) are watched as they come, see input().
    for (QLineEdit* field : findChildren<QLineEdit*>()) field->installEventFilter(this);
}

void EditorForm::mark_saved() {
    _initial = snapshot();
    _shown_error.clear();
    if (_error) _error->clear();
}

bool EditorForm::eventFilter(QObject* watched, QEvent* event) {
    // A field that gains focus is kept clear of the on-screen keyboard.
    if (event->type() == QEvent::FocusIn) {
        if (auto* field = qobject_cast<QLineEdit*>(watched)) scroll_into_view(field);
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace zorvik
