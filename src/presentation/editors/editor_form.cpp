#include "presentation/editors/editor_form.hpp"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "presentation/device/device.hpp"
#include "presentation/editors/editor_control_style.hpp"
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

void EditorForm::show_error(const QString& message) {
    if (!_error) return;
    _error->setText(message);
    if (!isVisible()) return;
    release_keyboard(focusWidget());
    scroll_into_view(_error);
}

void EditorForm::scroll_into_view(QWidget* widget) {
    QPointer<QWidget> guard(widget);
    QTimer::singleShot(0, this, [guard] {
        if (!guard) return;
        for (QWidget* up = guard->parentWidget(); up; up = up->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(up)) {
                area->ensureWidgetVisible(guard, 0, 24);
                return;
            }
        }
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
