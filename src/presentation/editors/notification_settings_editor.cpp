/*
 * Builds the reminder form from the stored preferences, shows whether notifications are permitted,
 * and writes the checked values back. setup() creates the controls the other methods use, so it
 * has to run before refresh_permission() or _save(). The permission state is read again when the
 * reminder module reports a change and when the app becomes active. The tick boxes and the
 * settings flags are tied together by position in a few constant arrays.
 */
#include "presentation/editors/notification_settings_editor.hpp"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <cmath>

#include "application/notifications/notification_preferences.hpp"
#include "presentation/device/device.hpp"
#include "presentation/editors/editor_control_style.hpp"
#include "presentation/editors/settings_slider.hpp"
#include "presentation/editors/timeline_settings_editor.hpp"
#include "presentation/theme/app_theme.hpp"
#include "presentation/theme/panel.hpp"

namespace zorvik {

namespace {

constexpr int TITLE_FONT = 24;
// KEYS, FLAGS and CAPTIONS are read with the same index, so an entry added or moved in one needs
// the same change in the others, and the loops that count to 3 must follow. The keys also index
// `checks` and the snapshot.
constexpr const char* KEYS[] = {"birthdays", "weddings", "deaths"};
constexpr bool ReminderSettings::*FLAGS[] = {&ReminderSettings::birthdays, &ReminderSettings::weddings,
                                             &ReminderSettings::deaths};
constexpr const char* CAPTIONS[] = {"Дни рождения", "Годовщины свадьбы", "Годовщины смерти"};

// 7 is shown as "07" and 12 stays as it is; the width only pads and does not cut a longer value.
QString two_digits(std::int64_t value) {
    return QStringLiteral("%1").arg(static_cast<long long>(value), 2, 10, QLatin1Char('0'));
}

}  // namespace

NotificationEditor::NotificationEditor(QWidget* parent) : EditorForm(parent) {}

// The module holds a callback for this form, so it is taken back here. An id of zero means none
// was registered.
NotificationEditor::~NotificationEditor() {
    if (_module && _permission_listener) _module->remove_permission_listener(_permission_listener);
}

void NotificationEditor::setup() {
    const ReminderSettings settings = NotificationPreferences::values();

    PanelStyle style = AppTheme::panel(PANEL_COLOR);
    style.content_margins = QMargins(18, 16, 18, 18);
    auto* panel = new Panel(style);
    panel->setObjectName(QStringLiteral("NotificationPanel"));
    panel->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(AppTheme::css(PANEL_TEXT)));
    QVBoxLayout* rows = panel->list();
    rows->setSpacing(12);
    add_row(panel);

    QLabel* title = label(QStringLiteral("Уведомления"), rows);
    QFont title_font = title->font();
    title_font.setPixelSize(TITLE_FONT);
    title_font.setBold(true);
    title->setFont(title_font);

    for (int i = 0; i < 3; ++i) {
        TickBox* box =
            EditorControlStyle::checkbox(QString::fromLatin1(KEYS[i]), QString::fromUtf8(CAPTIONS[i]));
        box->setChecked(settings.*FLAGS[i]);
        add_row(box, rows);
        checks.insert(QString::fromLatin1(KEYS[i]), box);
    }

    label(QStringLiteral("Время уведомлений"), rows);
    auto* time_row = new QHBoxLayout;
    time_row->setSpacing(10);
    rows->addLayout(time_row);
    hours = input(QStringLiteral("Hour"), QStringLiteral("ЧЧ"), time_row);
    auto* colon = new QLabel(QStringLiteral(":"));
    time_row->addWidget(colon);
    minutes = input(QStringLiteral("Minute"), QStringLiteral("ММ"), time_row);
    time_row->addStretch(1);
    hours->setText(two_digits(settings.hour));
    minutes->setText(two_digits(settings.minute));
    for (QLineEdit* field : {hours, minutes}) {
        field->setMaxLength(2);
        // The hint only steers the on-screen keyboard. Other characters can still get in, so
        // _save() parses the text itself.
        field->setInputMethodHints(Qt::ImhDigitsOnly);
        field->setFixedSize(96, 56);
        field->setAlignment(Qt::AlignCenter);
        field->setFont(EditorControlStyle::font(field->font()));
        field->setStyleSheet(
            QStringLiteral("QLineEdit { font-size: %1px; }").arg(EditorControlStyle::FONT_SIZE));
    }
    QFont colon_font = colon->font();
    colon_font.setPixelSize(EditorControlStyle::FONT_SIZE);
    colon->setFont(colon_font);

    permission_label = label(QString(), rows);
    permission_label->setObjectName(QStringLiteral("PermissionState"));
    permission_button = new QPushButton(QStringLiteral("Разрешить уведомления"));
    permission_button->setObjectName(QStringLiteral("RequestPermission"));
    permission_button->setMinimumHeight(std::max(56, AppTheme::touch_height()));
    permission_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(permission_button, &QPushButton::clicked, this,
            [] { NotificationPreferences::request_permission(); });
    add_row(permission_button, rows);

    QLabel* note =
        label(QStringLiteral("Время местное. В режиме энергосбережения Android может задержать напоминание. "
                             "Для дат 29 февраля в невисокосный год используется 28 февраля."),
              rows);
    note->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(ThemeColors::MUTED)));

    actions([this] { _save(); });

    _module = NotificationPreferences::plugin();
    if (_module) {
        // The callback is held by the module and not by a Qt connection, so Qt does not drop it
        // with the form. The guarded pointer turns a late call into nothing.
        QPointer<NotificationEditor> self(this);
        _permission_listener = _module->add_permission_listener([self] {
            if (self) self->refresh_permission();
        });
    }
    refresh_permission();
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // The user may come back from the system settings with the permission changed. The zero
        // timer puts the reading off to the next turn of the event loop, and `this` as its context
        // cancels it if the form is destroyed first.
        if (state == Qt::ApplicationActive) QTimer::singleShot(0, this, [this] { refresh_permission(); });
    });
    // Comes last, when each control that snapshot() reads exists and holds its stored value.
    seal_initial();
}

// A granted permission decides the text on any platform; without it the platform picks the
// wording. The button shows only on Android while permission is missing.
void NotificationEditor::refresh_permission() {
    const bool granted = NotificationPreferences::permission_granted();
    const bool android = Device::current().is_android();
    permission_label->setText(granted ? QStringLiteral("Уведомления разрешены")
                              : android
                                  ? QStringLiteral("Разрешение будет запрошено при включении уведомлений.")
                                  : QStringLiteral("Локальные уведомления доступны на Android."));
    permission_button->setVisible(android && !granted);
}

// Stops at the first failure: text that is not a number, then a time out of range, then a failed
// write. `submitted` goes out only after the write succeeded, so a listener can rely on the
// settings being stored.
void NotificationEditor::_save() {
    const auto hour = typed_whole(hours->text());
    const auto minute = typed_whole(minutes->text());
    if (!hour || !minute) {
        show_error(QStringLiteral("Укажи время в формате ЧЧ:ММ."));
        return;
    }
    ReminderSettings settings;
    settings.hour = *hour;
    settings.minute = *minute;
    for (int i = 0; i < 3; ++i) settings.*FLAGS[i] = checks.value(QString::fromLatin1(KEYS[i]))->isChecked();
    if (!settings.in_range()) {
        show_error(QStringLiteral("Часы: от 00 до 23, минуты: от 00 до 59."));
        return;
    }
    if (!NotificationPreferences::save(settings).ok()) {
        show_error(QStringLiteral("Не удалось сохранить настройки уведомлений."));
        return;
    }
    emit submitted();
}

QString NotificationEditor::snapshot() const {
    // `hours` stands for the whole form: before setup() there is nothing to read.
    if (!hours) return {};
    Json ticks = Json::object();
    for (const char* key : KEYS) ticks[key] = checks.value(QString::fromLatin1(key))->isChecked();
    // The time goes in as typed, so "7" and "07" give different snapshots for the same hour.
    const Json raw = {ticks, hours->text().toStdString(), minutes->text().toStdString()};
    return QString::fromStdString(raw.dump());
}

}  // namespace zorvik
