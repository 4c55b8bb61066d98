/*
 * Keeps the slider's position as a whole number of steps and converts to and from real values on
 * the way in and out. The base class holds the count, draws and drags; the code here sets the
 * range and look, moves the handle to a tap and passes wheel turns on. Two helpers give settings
 * labels a shared look.
 */
#include "presentation/editors/settings_slider.hpp"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "presentation/theme/app_theme.hpp"

namespace zorvik {

namespace {
constexpr int HEADING_FONT = 24;
}

SettingsSlider::SettingsSlider(double minimum, double maximum, double step, QWidget* parent)
    : QSlider(Qt::Horizontal, parent), _step(step) {
    // Bounds become step counts: 0.5 to 2.0 in steps of 0.1 is 5 to 20. Rounding keeps a quotient
    // just under a whole number from losing a step in the cast.
    setRange(static_cast<int>(std::lround(minimum / step)), static_cast<int>(std::lround(maximum / step)));
    setSingleStep(1);
    setPageStep(1);
    setMinimumHeight(52);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // The handle is 22 + 2 × 3 wide and 8 + 2 × 10 high, 28 both ways, so radius 14 makes it a
    // circle; change these sizes together.
    setStyleSheet(
        QStringLiteral(
            "QSlider::groove:horizontal { height: 8px; border-radius: 4px; background: #26354d; }\n"
            "QSlider::sub-page:horizontal { height: 8px; border-radius: 4px; background: %1; }\n"
            "QSlider::add-page:horizontal { height: 8px; border-radius: 4px; background: #26354d; }\n"
            "QSlider::handle:horizontal { width: 22px; margin: -10px 0;"
            " border-radius: 14px; background: %2; border: 3px solid %1; }\n"
            "QSlider::handle:horizontal:pressed { background: %1; }\n"
            "QSlider:focus { outline: none; }\n")
            .arg(AppTheme::css(ThemeColors::ACCENT), AppTheme::css(ThemeColors::TEXT)));
}

double SettingsSlider::real_value() const {
    // Whole steps divided once, so 3 steps of 0.1 read 0.3 exactly as typed.
    return static_cast<double>(value()) / static_cast<double>(std::lround(1.0 / _step));
}

void SettingsSlider::set_real_value(double value) {
    // NaN and infinity have no rounded int, so they fall back to the lowest value.
    if (!std::isfinite(value)) value = minimum() * _step;
    setValue(std::clamp(static_cast<int>(std::lround(value / _step)), minimum(), maximum()));
}

// The label has no parent yet; the caller places it in a layout, which gives it one.
QLabel* settings_heading(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(HEADING_FONT);
    font.setBold(true);
    label->setFont(font);
    return label;
}

void settings_muted(QLabel* label) {
    if (label) label->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(ThemeColors::MUTED)));
}

void SettingsSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && isEnabled()) {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect handle =
            style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        const QPoint at = event->position().toPoint();
        if (!handle.contains(at)) {
            const QRect groove =
                style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
            // The handle's left edge travels the groove less one handle width. With a groove of
            // 228 and a handle of 28, a tap at 128 gives offset 114 of 200, which on a range of 0
            // to 10 is value 6. The handle then covers 120 to 148, so the base press below finds
            // the pointer on it and starts a drag.
            const int span = std::max(1, groove.width() - handle.width());
            const int offset = at.x() - groove.x() - handle.width() / 2;
            setValue(QStyle::sliderValueFromPosition(minimum(), maximum(), std::clamp(offset, 0, span), span,
                                                     option.upsideDown));
        }
    }
    QSlider::mousePressEvent(event);
}

void SettingsSlider::wheelEvent(QWheelEvent* event) {
    event->ignore();
}

}  // namespace zorvik
