/*
 * Joins three digit fields into one date input. Typing goes through textEdited, which moves the
 * focus on after a plausible day or month and then announces the change; Return walks the same way
 * from day to year. Filling the fields from code uses setText, which does not raise textEdited, so
 * it neither moves the focus nor announces anything. Reading back only checks for digits, and
 * finding the field to correct is a separate step.
 */
#include "presentation/editors/date_input.hpp"

#include <QHBoxLayout>
#include <QRegularExpression>

#include <algorithm>

#include "domain/calendar/calendar_date.hpp"
#include "presentation/device/device.hpp"
#include "presentation/theme/app_theme.hpp"

namespace zorvik {

namespace {

// Accepts ASCII digits only; an empty text, a sign or a space fails.
bool whole_number(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(text).hasMatch();
}

}  // namespace

DateInput::DateInput(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(AppTheme::SPACING);
    _day = _field(QStringLiteral("Day"), QStringLiteral("ДД"), 2);
    _month = _field(QStringLiteral("Month"), QStringLiteral("ММ"), 2);
    _year = _field(QStringLiteral("Year"), QStringLiteral("ГГГГ"), 4);
    for (QLineEdit* field : {_day, _month, _year}) row->addWidget(field, 1);

    connect(_day, &QLineEdit::textEdited, this, [this] { _advance(_day, _month, 31); });
    connect(_month, &QLineEdit::textEdited, this, [this] { _advance(_month, _year, 12); });
    connect(_year, &QLineEdit::textEdited, this, &DateInput::changed);
    connect(_day, &QLineEdit::returnPressed, _month, [this] { _month->setFocus(Qt::OtherFocusReason); });
    connect(_month, &QLineEdit::returnPressed, _year, [this] { _year->setFocus(Qt::OtherFocusReason); });
    connect(_year, &QLineEdit::returnPressed, this, [this] {
        _year->clearFocus();
        Device& device = Device::current();
        // Return in the last field ends the typing, so on Android the on-screen keyboard is put
        // away as well.
        if (device.is_android()) device.hide_keyboard();
    });
}

QLineEdit* DateInput::_field(const QString& name, const QString& hint, int length) {
    auto* field = new QLineEdit(this);
    field->setObjectName(name);
    field->setPlaceholderText(hint);
    field->setMaxLength(length);
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    field->setAlignment(Qt::AlignCenter);
    field->setMinimumHeight(std::max(54, AppTheme::touch_height()));
    field->setMinimumWidth(0);
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return field;
}

// Waits for two digits, because "3" may still become "31". For the day, "31" moves on to the
// month, while "45" and "00" stay put; `changed` is sent either way.
void DateInput::_advance(QLineEdit* from, QLineEdit* to, int largest) {
    const QString text = from->text();
    // The field's edit comes first, then the move; `changed` last, so listeners see the new focus.
    if (from->hasFocus() && text.size() == 2 && whole_number(text)) {
        const int value = text.toInt();
        if (value >= 1 && value <= largest) {
            to->setFocus(Qt::TabFocusReason);
            // Selecting the old content lets the next digit replace it; a full field would
            // otherwise refuse more input because of its maximum length.
            to->selectAll();
        }
    }
    emit changed();
}

void DateInput::set_iso(const QString& date) {
    if (!CalendarDate::is_valid(date.toStdString())) return;
    // The offsets follow YYYY-MM-DD: "2024-02-29" splits into "2024", "02" and "29".
    _year->setText(date.mid(0, 4));
    _month->setText(date.mid(5, 2));
    _day->setText(date.mid(8, 2));
}

QString DateInput::get_iso() const {
    const QString d = _day->text(), m = _month->text(), y = _year->text();
    if (!whole_number(d) || !whole_number(m) || !whole_number(y)) return {};
    // Pads with zeros, so 5, 2 and 2024 give "2024-02-05". A year typed as "24" becomes "0024".
    return QString::asprintf("%04d-%02d-%02d", y.toInt(), m.toInt(), d.toInt());
}

QStringList DateInput::raw() const {
    return {_day->text(), _month->text(), _year->text()};
}

bool DateInput::is_empty() const {
    return _day->text().isEmpty() && _month->text().isEmpty() && _year->text().isEmpty();
}

QLineEdit* DateInput::first_faulty() const {
    const struct {
        QLineEdit* field;
        int largest;
    } parts[] = {{_day, 31}, {_month, 12}, {_year, 9999}};
    // The table order decides which field wins: with day 12, month 15 and an empty year, the month
    // is returned.
    for (const auto& part : parts) {
        bool number = false;
        const int value = part.field->text().toInt(&number);
        if (!number || value < 1 || value > part.largest) return part.field;
    }
    return _day;
}

}  // namespace zorvik
