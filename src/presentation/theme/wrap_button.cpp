/*
 * A push button whose caption can take several lines. A child label draws the words, while the
 * button paints only its frame and background. The button's own text and font remain the source:
 * event() copies them to the label, and the size methods measure the label.
 */
#include "presentation/theme/wrap_button.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>

#include "presentation/theme/app_theme.hpp"

namespace zorvik {

namespace {
constexpr int SIDE = 14;  // the caption's distance from the button's edges
// Used for the layout's margins and in the size methods alike, so the measured height matches the
// space the caption gets.
constexpr int TOP = 8;
}  // namespace

WrapButton::WrapButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setProperty("caption_wraps", true);
    _caption = new QLabel(text, this);
    _caption->setObjectName(QStringLiteral("Caption"));
    _caption->setWordWrap(true);
    _caption->setAlignment(Qt::AlignCenter);
    // Lets clicks on the words pass through to the button.
    _caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(SIDE, TOP, SIDE, TOP);
    layout->addWidget(_caption);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize WrapButton::sizeHint() const {
    // The preferred width holds the caption unwrapped: 100 pixels of text ask for 128.
    const int one_line = _caption->fontMetrics().horizontalAdvance(text()) + 2 * SIDE;
    return {one_line, heightForWidth(one_line)};
}

QSize WrapButton::minimumSizeHint() const {
    return {AppTheme::MIN_TOUCH, std::max(AppTheme::touch_height(), minimumHeight())};
}

int WrapButton::heightForWidth(int width) const {
    const int text = _caption->heightForWidth(std::max(1, width - 2 * SIDE));
    // The largest value wins: a caption 60 high needs 76, while a short one still gets the touch
    // height.
    return std::max({AppTheme::touch_height(), minimumHeight(), text + 2 * TOP});
}

void WrapButton::paintEvent(QPaintEvent*) {
    // The frame and background as any button of the theme; the caption is the label's.
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Without this the style would draw the caption a second time, beneath the label.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
}

bool WrapButton::event(QEvent* event) {
    // Events reach the button while it is being made, before its caption exists.
    if (_caption && event->type() == QEvent::FontChange) _caption->setFont(font());
    const bool handled = QPushButton::event(event);
    // The button's setText is not virtual, so the label is compared after each event instead.
    // Copying only on a difference avoids causing new events without end.
    if (_caption && _caption->text() != text()) _caption->setText(text());
    return handled;
}

}  // namespace zorvik
