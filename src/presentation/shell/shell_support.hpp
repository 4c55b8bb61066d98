#pragma once

#include <QColor>
#include <QString>

class QDialogButtonBox;
class QLabel;
class QWidget;

// Small widget helpers the parts of the shell share.
namespace zorvik::shell {

// Takes a widget out of view and discards it once control is back in the event loop: it may be the
// one whose signal is running right now.
void discard(QWidget* widget);

// The dialog's buttons share its width, as on a phone, instead of gathering at one end.
void fill_button_row(QDialogButtonBox* box);

// A plain-text label that wraps, in a font of `pixels`, in `colour` when it is valid.
QLabel* wrapped_label(const QString& object_name, int pixels, const QColor& colour);

}  // namespace zorvik::shell
