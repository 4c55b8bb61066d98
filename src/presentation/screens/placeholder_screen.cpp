/*
 * Shows a single card with a fixed note and, under it, a promise text if one was given.
 */
#include "presentation/screens/placeholder_screen.hpp"

#include <QLabel>
#include <QVBoxLayout>

namespace zorvik {

PlaceholderScreen::PlaceholderScreen(const QString& title, const QString& promise, QWidget* parent)
    : StageScreen(parent), _promise(promise) {
    setObjectName(QStringLiteral("PlaceholderScreen"));
    set_screen_title(title);
}

void PlaceholderScreen::_render() {
    QVBoxLayout* list = card();
    list->parentWidget()->setObjectName(QStringLiteral("PlaceholderCard"));
    // NOTE is a plain char string with Cyrillic text, so it is decoded as UTF-8 explicitly.
    QLabel* note = paragraph(QString::fromUtf8(NOTE), list);
    QFont font = note->font();
    font.setPixelSize(21);
    note->setFont(font);
    // An empty promise leaves the note alone on the card.
    if (!_promise.isEmpty()) paragraph(_promise, list, true);
}

}  // namespace zorvik
