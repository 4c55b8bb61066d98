/*
 * Builds a navigation button from a tinted icon above a caption and keeps the captions of a whole
 * row at one font size. The button has no text of its own: a child stack that ignores the mouse
 * lies over it and is stretched to its size on each resize. A resize then asks every button in the
 * row for its fitting size, takes the smallest and applies it to all. The full caption lives in
 * the accessible name, because the label may show a shortened one.
 */
#include "presentation/shell/navigation_button.hpp"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "presentation/shell/app_shell.hpp"
#include "presentation/theme/app_theme.hpp"

namespace zorvik {

namespace {

QPixmap tinted(const QPixmap& source, const QColor& tint) {
    QPixmap result(source.size());
    // Must match the source before painting starts. A source of 44 pixels at ratio 2 draws 22
    // units wide; on a result left at ratio 1 it would cover only a quarter of the area.
    result.setDevicePixelRatio(source.devicePixelRatio());
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.drawPixmap(0, 0, source);
    // SourceIn keeps the transparency already painted and replaces the colour, so the icon's shape
    // stays and its own colours are lost. This needs the transparent fill above, as a new pixmap
    // starts with undefined content.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(result.rect(), tint);
    painter.end();
    return result;
}

// An icon drawn scaled to fit its box and centred.
class FittedIcon final : public QLabel {
  public:
    using QLabel::QLabel;
    void set_icon(const QPixmap& icon) {
        _icon = icon;
        update();
    }
    QSize sizeHint() const override { return {22, 22}; }
    QSize minimumSizeHint() const override { return {22, 22}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (_icon.isNull()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const int side = std::min(width(), height());
        // The box is the largest centred square: a label 60 wide and 30 high gives side 30 at x
        // 15, y 0. An icon that is not square is stretched to fill it.
        const QRect box((width() - side) / 2, (height() - side) / 2, side, side);
        painter.drawPixmap(box, _icon);
    }

  private:
    QPixmap _icon;
};

}  // namespace

NavigationButton::NavigationButton(const QString& route, const QString& caption, const QString& icon,
                                   QWidget* parent)
    : QPushButton(parent), _route(route), _icon_key(icon) {
    setObjectName(QStringLiteral("Nav_") + route);
    setToolTip(caption);
    setAccessibleName(caption);
    setMinimumHeight(std::max(AppShell::NAV_MIN_HEIGHT, AppTheme::touch_height()));
    // The ignored width lets the bar's layout share out the space without regard to caption
    // length; the height stays at the size hint, raised to the minimum above.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The theme's backgrounds in every state, with 4 units inside on the left and right (2 of them
    // the focus frame's border).
    setStyleSheet(QStringLiteral("QPushButton { padding: 0px 2px; }"));

    _stack = new QWidget(this);
    _stack->setObjectName(QStringLiteral("Caption"));
    _stack->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* list = new QVBoxLayout(_stack);
    list->setContentsMargins(0, 7, 0, 7);
    list->setSpacing(3);
    auto* picture = new FittedIcon;
    picture->setObjectName(QStringLiteral("Icon"));
    picture->setMinimumSize(22, 22);
    picture->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    _icon = picture;
    list->addWidget(_icon, 1);
    _caption = new QLabel(caption);
    _caption->setObjectName(QStringLiteral("CaptionText"));
    _caption->setAlignment(Qt::AlignCenter);
    _caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Ignored again, so a long caption does not force a minimum width on the stack and is
    // shortened instead.
    _caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    QFont font = _caption->font();
    font.setPixelSize(AppTheme::NAV_FONT);
    _caption->setFont(font);
    list->addWidget(_caption);
    // Comes last because it writes to both the icon and the caption label, which must exist by
    // then.
    set_tint(AppShell::NAV_OTHER);
}

void NavigationButton::set_tint(const QColor& tint) {
    _tint = tint;
    // Tints the theme's icon afresh each time, not the picture shown, so repeated changes do not
    // build on each other. The cast relies on the constructor having put a FittedIcon into _icon.
    static_cast<FittedIcon*>(_icon)->set_icon(tinted(AppTheme::icon(_icon_key), tint));
    _caption->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(tint)));
}

void NavigationButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    _stack->setGeometry(rect());
    _fit_caption();
}

int NavigationButton::fitting_caption_size() const {
    // Below the usual smallest size only when a caption would otherwise lose letters (a 360-wide
    // phone): a whole word at 11 reads better than "Просм…" at 13.
    constexpr int TIGHT_FONT = 11;
    const QString caption = accessibleName();
    QFont font = _caption->font();
    int size = AppTheme::NAV_FONT;
    font.setPixelSize(size);
    // The 4 units are the left and right padding and border. On a button 72 wide a caption has 68:
    // the size drops by 1 until the text fits or reaches 11, so the result may still be too wide
    // and set_caption_size then cuts it.
    while (size > TIGHT_FONT && QFontMetrics(font).horizontalAdvance(caption) > width() - 4) {
        font.setPixelSize(--size);
    }
    return size;
}

void NavigationButton::set_caption_size(int pixels) {
    QFont font = _caption->font();
    font.setPixelSize(pixels);
    _caption->setFont(font);
    // Starts from the full name, not from the label's text, so letters cut off earlier come back
    // when the button grows.
    const QString caption = accessibleName();
    const QString shown = QFontMetrics(font).elidedText(caption, Qt::ElideRight, std::max(0, width() - 4));
    _caption->setText(shown);
}

void NavigationButton::_fit_caption() {
    // Every caption of the bar takes the same size: the one at which all of them fit.
    QWidget* bar = parentWidget();
    const QList<NavigationButton*> row =
        bar ? bar->findChildren<NavigationButton*>(QString(), Qt::FindDirectChildrenOnly)
            : QList<NavigationButton*>{this};
    int size = AppTheme::NAV_FONT;
    // If one button fits only at 12 and the others at more, all get 12. Neighbours are measured at
    // their present width; each one that is resized later runs this again, so the row settles with
    // the last resize.
    for (const NavigationButton* button : row) size = std::min(size, button->fitting_caption_size());
    for (NavigationButton* button : row) button->set_caption_size(size);
}

}  // namespace zorvik
