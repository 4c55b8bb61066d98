/*
 * Renders a PanelStyle in two ways: as style sheet text for widgets styled by Qt, and by direct
 * painting in Panel, which can also show the shadow. Panel keeps its own copy of the style and
 * paints shadow, fill and border in that order. The layout holds margins computed from the style,
 * so a style change has to go through set_panel_style, which refreshes both.
 */
#include "presentation/theme/panel.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace zorvik {

namespace {

QString hex(const QColor& color) {
    // The short form has no room for alpha, so only opaque colours use it. Qt::transparent becomes
    // "rgba(0, 0, 0, 0)".
    if (color.alpha() == 255) return color.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

QPainterPath rounded(const QRectF& rect, double radius) {
    QPainterPath path;
    // A radius above half the shorter side is cut to that half: a 40 x 10 box with radius 12 gets
    // 5 and so has fully round ends.
    const double r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2.0);
    path.addRoundedRect(rect, r, r);
    return path;
}

}  // namespace

QString PanelStyle::declarations() const {
    const QMargins& b = border_widths;
    const bool uniform = b.left() == b.top() && b.top() == b.right() && b.right() == b.bottom();
    QString text =
        QStringLiteral("background-color: %1; border-radius: %2px; ").arg(hex(color)).arg(corner_radius);
    if (uniform) {
        text += QStringLiteral("border: %1px solid %2; ").arg(b.left()).arg(hex(border_color));
    } else {
        // Style sheets list the sides as top, right, bottom, left, while QMargins is built as
        // left, top, right, bottom. QMargins(1, 2, 3, 4) is therefore written as 2px 3px 4px 1px.
        text += QStringLiteral("border-style: solid; border-color: %1; border-width: %2px %3px %4px %5px; ")
                    .arg(hex(border_color))
                    .arg(b.top())
                    .arg(b.right())
                    .arg(b.bottom())
                    .arg(b.left());
    }
    text += QStringLiteral("padding: %1px %2px %3px %4px;")
                .arg(content_margins.top())
                .arg(content_margins.right())
                .arg(content_margins.bottom())
                .arg(content_margins.left());
    return text;
}

QMargins PanelStyle::layout_margins() const {
    // With the default content margins, an inset of 6 and a border of 1 all round, this gives 19,
    // 17, 19, 17.
    return QMargins(inset, inset, inset, inset) + border_widths + content_margins;
}

Panel::Panel(const PanelStyle& style, QWidget* parent) : QFrame(parent), _style(style) {
    _list = new QVBoxLayout(this);
    _list->setSpacing(8);
    _list->setContentsMargins(_style.layout_margins());
    setAttribute(Qt::WA_StyledBackground, false);
}

void Panel::set_panel_style(const PanelStyle& style) {
    _style = style;
    _list->setContentsMargins(_style.layout_margins());
    // Needed even when the margins stay the same, for example when only a colour changes, as
    // nothing else would ask for a repaint.
    update();
}

void Panel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The shadow is painted outside this box but is still clipped to the widget, so the inset has
    // to cover the shadow's size plus its offset: size 8 with offset (0, 2) needs 10 at the
    // bottom.
    const QRectF box = QRectF(rect()).adjusted(_style.inset, _style.inset, -_style.inset, -_style.inset);
    if (box.width() <= 0 || box.height() <= 0) return;

    // A soft shadow: rings of falling opacity around the box, shifted by the offset.
    if (_style.shadow_size > 0 && _style.shadow_color.alpha() > 0) {
        const int steps = _style.shadow_size;
        const double total = _style.shadow_color.alphaF();
        // Each ring is a whole filled shape, not an outline, so the opacities add up towards the
        // box.
        for (int step = steps; step >= 1; --step) {
            QColor ring = _style.shadow_color;
            const double weight = 1.0 - static_cast<double>(step - 1) / steps;
            // Dividing by the number of steps keeps a large shadow from getting darker overall.
            // With 4 steps and a total of 0.32 the outermost ring gets 0.01 and the innermost
            // 0.16. The clamp matters for very small sizes, where the factor 2 / steps can exceed
            // 1.
            ring.setAlphaF(std::clamp(total * weight * weight * 2.0 / steps, 0.0, 1.0));
            painter.setBrush(ring);
            painter.drawPath(rounded(box.translated(_style.shadow_offset).adjusted(-step, -step, step, step),
                                     _style.corner_radius + step));
        }
    }

    const QMargins& b = _style.border_widths;
    const bool bordered =
        (b.left() | b.top() | b.right() | b.bottom()) != 0 && _style.border_color.alpha() > 0;
    const QPainterPath outer = rounded(box, _style.corner_radius);
    painter.setBrush(_style.color);
    painter.drawPath(outer);
    if (bordered) {
        // The border is what lies between the box and the box inset by the widths. Sides without a
        // border push the inner box outwards instead, so no hairline of border colour shows there.
        const auto edge = [](int width) { return width > 0 ? width : -1; };
        const QRectF inner = box.adjusted(edge(b.left()), edge(b.top()), -edge(b.right()), -edge(b.bottom()));
        // Shrinking the radius by the thinnest side keeps an even border equally thick round the
        // corners: radius 12 with a border of 2 gives 10 inside. If one side has no border, the
        // radius stays as it is.
        const int thinnest = std::max(0, std::min({b.left(), b.top(), b.right(), b.bottom()}));
        painter.setBrush(_style.border_color);
        painter.drawPath(outer.subtracted(rounded(inner, std::max(0, _style.corner_radius - thinnest))));
    }
}

}  // namespace zorvik
