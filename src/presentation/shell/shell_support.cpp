/*
 * Widget helpers for the shell's dialogs that keep no state between calls: one retires a widget,
 * one stretches a button row, one builds a label.
 */
#include "presentation/shell/shell_support.hpp"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLayout>

#include "presentation/theme/app_theme.hpp"

namespace zorvik::shell {

void discard(QWidget* widget) {
    if (!widget) return;
    widget->hide();
    // Until the deferred delete runs the widget still exists; without its name, a lookup by name
    // cannot take it for its replacement.
    widget->setObjectName(QString());
    widget->setParent(nullptr);
    widget->deleteLater();
}

void fill_button_row(QDialogButtonBox* box) {
    QLayout* row = box->layout();
    if (!row) return;
    // Counting down keeps the remaining indices valid after takeAt, which hands over the item to
    // delete.
    for (int i = row->count() - 1; i >= 0; --i) {
        if (row->itemAt(i)->spacerItem()) delete row->takeAt(i);
    }
    for (QAbstractButton* button : box->buttons()) {
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
}

QLabel* wrapped_label(const QString& object_name, int pixels, const QColor& colour) {
    auto* label = new QLabel;
    label->setObjectName(object_name);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixels);
    label->setFont(font);
    if (colour.isValid()) label->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(colour)));
    return label;
}

}  // namespace zorvik::shell
