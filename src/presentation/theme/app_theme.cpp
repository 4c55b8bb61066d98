/*
 * Turns the theme's colours and sizes into a style, a palette, a font and one style sheet, and
 * installs them on the application. An application-wide event filter enlarges controls for fingers
 * as they are polished, so forms need no code for it. Buttons with a special look get their own
 * style sheet from the same builder as the general one. For dialogs, action_dialog wraps the body
 * in a panel and colours the buttons, while fit_dialog sizes and centres the window inside
 * dialog_bounds. Icons go from a table of shapes through SVG text to pixmaps held in a cache.
 */
#include "presentation/theme/app_theme.hpp"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QStyleFactory>
#include <QSvgRenderer>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "presentation/device/device.hpp"
#include "presentation/theme/safe_area.hpp"
#include "render/playback_caption.hpp"

namespace zorvik {

namespace {

// Fusion with the theme's spacing. Layouts bring no margins of their own: the panels do.
class ThemeStyle final : public QProxyStyle {
  public:
    // QProxyStyle takes ownership of the Fusion style, and whatever is not overridden below falls
    // through to it.
    ThemeStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        switch (metric) {
            case PM_LayoutHorizontalSpacing:
            case PM_LayoutVerticalSpacing:
                return AppTheme::SPACING;
            case PM_LayoutLeftMargin:
            case PM_LayoutTopMargin:
            case PM_LayoutRightMargin:
            case PM_LayoutBottomMargin:
                // A layout that wants margins must set them itself, and one that sets none lies
                // flush with its widget's edge.
                return 0;
            default:
                return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    // The same gap is given whatever the two control types and the orientation, so rows mixing
    // buttons, labels and fields stay evenly spaced.
    int layoutSpacing(QSizePolicy::ControlType, QSizePolicy::ControlType, Qt::Orientation,
                      const QStyleOption*, const QWidget*) const override {
        return AppTheme::SPACING;
    }
};

// Style sheet rules of a button for every state. The focus rule comes last so the frame shows
// over any state; the border is always 2 wide so the focus frame never moves the caption.
struct ButtonLook {
    // Callers fill this as an aggregate, by position: four backgrounds, then four text colours,
    // both in the order normal, hover, pressed, disabled. Inserting or reordering a member here
    // silently shifts the colours of the existing callers.
    QColor normal, hover, pressed, disabled;
    QColor text, text_hover, text_pressed, text_disabled;
    int padding_vertical = 8;     // + 2 border = 10
    int padding_horizontal = 10;  // + 2 border = 12
    int font_pixels = 0;          // 0: keep the widget's font
};

QString button_sheet(const ButtonLook& look, const QString& selector) {
    const QString font =
        look.font_pixels > 0 ? QStringLiteral(" font-size: %1px;").arg(look.font_pixels) : QString();
    // Each arg call fills the lowest markers still open, so the order of the chain matters:
    // selector and normal colours take %1 to %3, the paddings %4 and %5, the optional font rule
    // %6, and the remaining colours %7 to %13. The rules have equal weight, so a later one wins: a
    // disabled button ignores the hover and pressed colours because its rule follows theirs.
    return QStringLiteral(
               "%1 { background-color: %2; color: %3; border: 2px solid transparent; border-radius: 12px;"
               " padding: %4px %5px;%6 }\n"
               "%1:hover { background-color: %7; color: %8; }\n"
               "%1:pressed, %1:checked { background-color: %9; color: %10; }\n"
               "%1:disabled { background-color: %11; color: %12; }\n"
               "%1:focus { border: 2px solid %13; }\n")
        .arg(selector, AppTheme::css(look.normal), AppTheme::css(look.text))
        .arg(look.padding_vertical)
        .arg(look.padding_horizontal)
        .arg(font, AppTheme::css(look.hover), AppTheme::css(look.text_hover), AppTheme::css(look.pressed),
             AppTheme::css(look.text_pressed), AppTheme::css(look.disabled),
             AppTheme::css(look.text_disabled), AppTheme::css(ThemeColors::FOCUS));
}

// Follows the button rules' idea for text fields: a transparent border of 2 is always reserved, so
// gaining focus only colours it and the text does not shift. Focus comes after disabled for the
// same reason of precedence.
QString field_sheet(const QString& selector) {
    return QStringLiteral(
               "%1 { background-color: %2; color: %3; border: 2px solid transparent; border-radius: 12px;"
               " padding: 8px 10px; selection-background-color: %4; selection-color: #ffffff; }\n"
               "%1:disabled { color: %5; }\n"
               "%1:focus { border: 2px solid %6; }\n")
        .arg(selector, AppTheme::css(ThemeColors::FIELD), AppTheme::css(ThemeColors::TEXT),
             AppTheme::css(ThemeColors::BUTTON_PRESSED), AppTheme::css(ThemeColors::TEXT_DISABLED),
             AppTheme::css(ThemeColors::FOCUS));
}

// Drawings on a 24 x 24 grid.
struct IconShape {
    enum Kind { Path, Circle, Rect } kind;
    QString data;  // path data
    // The meaning depends on the kind, as icon_svg reads it. A circle uses a and b for its centre
    // and c for its radius; a rectangle uses a and b for its corner, c and d for width and height,
    // and r for the rounding. So {Circle, {}, 9, 7, 3} is a circle of radius 3 around (9, 7). A
    // path uses only data.
    double a = 0, b = 0, c = 0, d = 0, r = 0;
};

const QHash<QString, QList<IconShape>>& icon_table() {
    using S = IconShape;
    // Built on first use and constant afterwards. The shapes of an icon are drawn in the order
    // listed. The "info" entry must stay, because icon_svg and icon fall back to it for unknown
    // keys.
    static const QHash<QString, QList<IconShape>> table{
        {"edit", {{S::Path, "m14 5 5 5 M4 20l4-1L20 7a2 2 0 0 0-4-4L4 15z"}}},
        {"trash", {{S::Path, "M3 6h18 M9 6V3h6v3 M5 6l1 15h12l1-15 M10 10v7 M14 10v7"}}},
        {"bell", {{S::Path, "M18 8a6 6 0 0 0-12 0c0 7-3 7-3 9h18c0-2-3-2-3-9 M10 21h4"}}},
        {"stories", {{S::Path, "m3 8 9-5 9 5-9 5z m0 4 9 5 9-5 M3 16l9 5 9-5"}}},
        {"people",
         {{S::Circle, {}, 9, 7, 3},
          {S::Path, "M3 21v-3a6 6 0 0 1 12 0v3 M16 4a3 3 0 0 1 0 6 M18 14a5 5 0 0 1 3 5v2"}}},
        {"events", {{S::Rect, {}, 3, 5, 18, 16, 2}, {S::Path, "M7 3v5 M17 3v5 M3 11h18 M7 15h3 M7 18h6"}}},
        {"tree",
         {{S::Path, "M12 6v5 M5 17v-6h14v6"},
          {S::Rect, {}, 9, 2, 6, 4, 1},
          {S::Rect, {}, 2, 17, 6, 5, 1},
          {S::Rect, {}, 16, 17, 6, 5, 1}}},
        {"preview", {{S::Circle, {}, 12, 12, 9}, {S::Path, "m10 8 6 4-6 4z"}}},
        {"settings",
         {{S::Path, "m9 3-1 3-3 1-2 4 2 2v4l4 2 3-1 3 1 4-2v-4l2-2-2-4-3-1-1-3z"},
          {S::Circle, {}, 12, 11, 3}}},
        {"time", {{S::Circle, {}, 12, 12, 9}, {S::Path, "M12 6v6l4 2"}}},
        {"visual",
         {{S::Path, "M12 3a9 9 0 1 0 0 18c4 0 1-5 4-5h2c6 0 3-13-6-13Z"},
          {S::Circle, {}, 7, 10, 0.7},
          {S::Circle, {}, 10, 6, 0.7},
          {S::Circle, {}, 16, 7, 0.7}}},
        {"star", {{S::Path, "m12 2 3 7 7 1-5 5 1 7-6-4-6 4 1-7-5-5 7-1z"}}},
        {"sound", {{S::Path, "M3 9h4l5-5v16l-5-5H3z M16 8a6 6 0 0 1 0 8 M19 5a10 10 0 0 1 0 14"}}},
        {"info", {{S::Circle, {}, 12, 12, 9}, {S::Path, "M12 11v6 M12 7v1"}}},
        {"fullscreen", {{S::Path, "M8 3H3v5 M16 3h5v5 M3 16v5h5 M21 16v5h-5"}}},
        // The file picker's rows.
        {"folder", {{S::Path, "M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z"}}},
        {"file", {{S::Path, "M6 3h8l4 4v14H6z M14 3v4h4 M9 13h6 M9 17h6"}}},
        {"up", {{S::Path, "M12 19V6 M6 11l6-6 6 6"}}},
    };
    return table;
}

QString number(double value) {
    // The 'g' format drops trailing zeros and always uses a point, whatever the locale, as SVG
    // needs: 18.0 becomes "18" and 0.7 stays "0.7".
    return QString::number(value, 'g', 6);
}

// The window that holds a dialog: its parent's window.
const QWidget* holder_of(const QWidget* dialog) {
    if (!dialog) return nullptr;
    const QWidget* parent = dialog->parentWidget();
    // The parent may be a widget deep inside the window, hence window(). Null means no dialog or
    // no parent: dialog_bounds and action_dialog then use the device's visible size, and
    // fit_dialog does nothing.
    return parent ? parent->window() : nullptr;
}

QList<QAbstractButton*> dialog_buttons(QDialog* dialog) {
    QList<QAbstractButton*> buttons;
    // The search is recursive on purpose: action_dialog moves the button box into its panel, where
    // it is no longer a direct child of the dialog.
    for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>()) buttons += box->buttons();
    return buttons;
}

}  // namespace

QString AppTheme::css(const QColor& color) {
    if (color.alpha() == 255) return color.name(QColor::HexRgb);
    // Alpha is written as an integer from 0 to 255, as Qt style sheets accept it: a white at half
    // opacity becomes "rgba(255, 255, 255, 128)".
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

QColor AppTheme::lightened(const QColor& color, double amount) {
    // Moves the channel the given share of its remaining way to full: 0.5 lightened by 0.3 gives
    // 0.5 + 0.5 * 0.3 = 0.65. With an amount from 0 to 1 the result stays in range, and the alpha
    // is kept.
    auto channel = [amount](double c) { return c + (1.0 - c) * amount; };
    return QColor::fromRgbF(channel(color.redF()), channel(color.greenF()), channel(color.blueF()),
                            color.alphaF());
}

QColor AppTheme::darkened(const QColor& color, double amount) {
    // Scales the channels towards black and keeps the alpha: 0.5 darkened by 0.3 gives 0.5 * 0.7 =
    // 0.35.
    const double keep = 1.0 - amount;
    return QColor::fromRgbF(color.redF() * keep, color.greenF() * keep, color.blueF() * keep, color.alphaF());
}

ThemeBundle AppTheme::build() {
    ThemeBundle theme;
    QPalette& p = theme.palette;
    p.setColor(QPalette::Window, ThemeColors::WINDOW);
    p.setColor(QPalette::WindowText, ThemeColors::TEXT);
    p.setColor(QPalette::Base, ThemeColors::FIELD);
    p.setColor(QPalette::AlternateBase, ThemeColors::PANEL);
    p.setColor(QPalette::Text, ThemeColors::TEXT);
    p.setColor(QPalette::Button, ThemeColors::BUTTON);
    p.setColor(QPalette::ButtonText, ThemeColors::TEXT);
    p.setColor(QPalette::BrightText, ThemeColors::TEXT_HOVER);
    p.setColor(QPalette::Highlight, ThemeColors::BUTTON_PRESSED);
    p.setColor(QPalette::HighlightedText, ThemeColors::TEXT_HOVER);
    p.setColor(QPalette::PlaceholderText, ThemeColors::PLACEHOLDER);
    p.setColor(QPalette::ToolTipBase, ThemeColors::DIALOG);
    p.setColor(QPalette::ToolTipText, ThemeColors::TEXT);
    p.setColor(QPalette::Link, ThemeColors::FOCUS);
    p.setColor(QPalette::Light, ThemeColors::BUTTON_PRESSED);
    p.setColor(QPalette::Midlight, ThemeColors::BUTTON);
    p.setColor(QPalette::Mid, ThemeColors::PANEL);
    p.setColor(QPalette::Dark, ThemeColors::FIELD);
    p.setColor(QPalette::Shadow, Qt::black);
    // setColor without a group writes to all groups, the disabled one included, so this loop has
    // to come after the calls above or they would overwrite the greyed text.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, ThemeColors::TEXT_DISABLED);
    }

    theme.font = QFont(QStringLiteral("DejaVu Sans"));
    // Emoji in names come from a colour emoji font when the system has one, not as empty boxes.
    theme.font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Color Emoji")});
    theme.font.setPixelSize(BODY_FONT);

    QString sheet;
    // The hover background equals the normal one, so pointing at an ordinary button changes only
    // its text colour. Paddings and font keep the defaults of ButtonLook.
    sheet += button_sheet(
        {ThemeColors::BUTTON, ThemeColors::BUTTON, ThemeColors::BUTTON_PRESSED, ThemeColors::BUTTON,
         ThemeColors::TEXT, ThemeColors::TEXT_HOVER, ThemeColors::TEXT, ThemeColors::TEXT_DISABLED},
        QStringLiteral("QPushButton"));
    sheet += button_sheet(
        {ThemeColors::BUTTON, ThemeColors::BUTTON, ThemeColors::BUTTON_PRESSED, ThemeColors::BUTTON,
         ThemeColors::TEXT, ThemeColors::TEXT_HOVER, ThemeColors::TEXT, ThemeColors::TEXT_DISABLED},
        QStringLiteral("QToolButton"));
    sheet += field_sheet(QStringLiteral("QLineEdit"));
    sheet += field_sheet(QStringLiteral("QPlainTextEdit"));
    sheet += field_sheet(QStringLiteral("QTextEdit"));
    // The rows of lists are a finger's size too (the controls themselves: TouchSizes below), and the
    // two buttons of a number field stand side by side at its ends, each a finger's size, instead of
    // stacked in half its height.
    sheet +=
        QStringLiteral(
            "QAbstractItemView::item { min-height: %1px; }\n"
            "QAbstractSpinBox { padding: 0 4px; border-radius: 12px; background-color: %2; color: %3;"
            " border: 2px solid transparent; }\n"
            "QAbstractSpinBox:focus { border: 2px solid %4; }\n"
            "QSpinBox, QDoubleSpinBox { qproperty-alignment: AlignCenter; }\n"
            "QAbstractSpinBox::up-button { subcontrol-origin: margin; subcontrol-position: center right;"
            " width: %1px; height: %1px; }\n"
            "QAbstractSpinBox::down-button { subcontrol-origin: margin; subcontrol-position: center left;"
            " width: %1px; height: %1px; }\n")
            .arg(MIN_TOUCH)
            .arg(css(ThemeColors::FIELD), css(ThemeColors::TEXT), css(ThemeColors::FOCUS));
    // These rules go to every widget of the application. A dialog that needs a different
    // background overrides them with a sheet of its own, as action_dialog does.
    sheet +=
        QStringLiteral(
            "QDialog { background-color: %1; }\n"
            "QLabel { background: transparent; }\n"
            "QScrollArea { background: transparent; border: none; }\n"
            "QScrollArea > QWidget > QWidget { background: transparent; }\n"
            "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 0; }\n"
            "QScrollBar::handle:vertical { background: #2b3d58; border-radius: 4px; min-height: 32px; }\n"
            "QScrollBar:horizontal { background: transparent; height: 8px; margin: 0 2px; }\n"
            "QScrollBar::handle:horizontal { background: #2b3d58; border-radius: 4px; min-width: 32px; }\n"
            "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }\n"
            "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }\n"
            "QToolTip { color: %2; background-color: %1; border: 1px solid #3b4658; padding: 4px 8px; }\n")
            .arg(css(ThemeColors::DIALOG), css(ThemeColors::TEXT));
    theme.style_sheet = sheet;
    return theme;
}

QStyle* AppTheme::create_style() {
    // The caller owns the result; in apply, QApplication::setStyle takes it over.
    return new ThemeStyle;
}

namespace {

// Sizes every control of the app for a finger as it is first shown, after its style sheet has
// been applied (a style sheet's min-height would replace a larger minimum a form set itself): at
// least MIN_TOUCH on each side for buttons, at least MIN_TOUCH high for check boxes, fields,
// choices, number fields and sliders. Lists and scroll areas scroll by dragging (a phone has no
// scroll wheel); editable text keeps its drag for selecting.
class TouchSizes final : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The filter sits on the application and sees the events of all its objects, so it leaves
        // early for the rest. The widget check also makes the static_cast below valid. The event
        // is never swallowed: the base class returns false and polishing goes on.
        if (event->type() != QEvent::Polish || !watched->isWidgetType())
            return QObject::eventFilter(watched, event);
        auto* widget = static_cast<QWidget*>(watched);
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
            const auto* text = qobject_cast<QTextEdit*>(widget);
            const auto* plain = qobject_cast<QPlainTextEdit*>(widget);
            // Read-only text views scroll by dragging like lists, since nothing is typed in them.
            // A viewport that already has a scroller is left alone, so settings a form gave it
            // survive.
            if (!(text && !text->isReadOnly()) && !(plain && !plain->isReadOnly()) &&
                !QScroller::hasScroller(area->viewport()))
                AppTheme::touch_scrolling(area);
        }
        const QWidget* parent = widget->parentWidget();
        // The line edit inside a number field or an editable combo box is sized by its container.
        // Enlarging it separately would push against the space the container gives it.
        const bool part_of_another =
            qobject_cast<const QComboBox*>(parent) || qobject_cast<const QAbstractSpinBox*>(parent);
        const bool field = (qobject_cast<QLineEdit*>(widget) && !part_of_another) ||
                           qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
                           (qobject_cast<QAbstractSlider*>(widget) && !qobject_cast<QScrollBar*>(widget));
        const bool button = qobject_cast<QAbstractButton*>(widget) && !part_of_another;
        if (field || button) {
            const int side = AppTheme::MIN_TOUCH;
            // The maximum is raised before the minimum, so a control its form capped lower can
            // still reach the touch size. A minimum already larger than that is kept.
            if (widget->maximumHeight() < side) widget->setMaximumHeight(side);
            widget->setMinimumHeight(std::max(widget->minimumHeight(), side));
            // A number field holds its two buttons and its value between them.
            const auto* number = qobject_cast<QAbstractSpinBox*>(widget);
            const bool arrows = number && number->buttonSymbols() != QAbstractSpinBox::NoButtons;
            // A button must be as wide as it is high. A number field with arrows needs three such
            // widths: the down button at the left, the value, the up button at the right. Zero
            // means the width is left to the form.
            const int wide = button ? side : arrows ? 3 * side : 0;
            if (wide > 0) {
                if (widget->maximumWidth() < wide) widget->setMaximumWidth(wide);
                widget->setMinimumWidth(std::max(widget->minimumWidth(), wide));
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void AppTheme::apply(QApplication& app) {
    static TouchSizes* touch = nullptr;
    // The theme may be applied again, but the filter is installed only once; the application is
    // its parent and deletes it.
    if (!touch) {
        touch = new TouchSizes(&app);
        app.installEventFilter(touch);
    }
    const ThemeBundle theme = build();
    // The style goes in before the palette, because Qt may reset the palette when the style
    // changes.
    QApplication::setStyle(create_style());
    QApplication::setPalette(theme.palette);
    QApplication::setFont(theme.font);
    app.setStyleSheet(theme.style_sheet);
}

PanelStyle AppTheme::panel(const QColor& color) {
    PanelStyle style;
    // The other fields keep PanelStyle's own defaults, so the result differs from a plain one only
    // in colour.
    style.color = color;
    return style;
}

QString AppTheme::icon_svg(const QString& key) {
    const auto& table = icon_table();
    const auto found = table.find(key);
    // On a const table operator[] returns a value, so the conditional yields a temporary list.
    // Binding it to a const reference keeps it alive to the end of the function. The list is
    // implicitly shared, so the copy is cheap.
    const QList<IconShape>& shapes = found != table.end() ? *found : table[QStringLiteral("info")];
    QString svg =
        QStringLiteral(
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" viewBox=\"0 0 24 24\""
            " fill=\"none\" stroke=\"%2\" stroke-width=\"1.7\" stroke-linecap=\"round\""
            " stroke-linejoin=\"round\">")
            .arg(ICON_PIXELS)
            .arg(css(ThemeColors::ICON_STROKE));
    for (const IconShape& shape : shapes) {
        switch (shape.kind) {
            case IconShape::Path:
                svg += QStringLiteral("<path d=\"%1\"/>").arg(shape.data);
                break;
            case IconShape::Circle:
                svg += QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"%3\"/>")
                           .arg(number(shape.a), number(shape.b), number(shape.c));
                break;
            case IconShape::Rect:
                svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\"/>")
                           .arg(number(shape.a), number(shape.b), number(shape.c), number(shape.d),
                                number(shape.r));
                break;
        }
    }
    svg += QStringLiteral("</svg>");
    return svg;
}

bool AppTheme::has_icon(const QString& key) {
    return icon_table().contains(key);
}

namespace {
QHash<QString, QPixmap>& icon_cache() {
    static QHash<QString, QPixmap> cache;
    // Pixmaps must go before the application object does.
    static const bool cleared_at_exit = [] {
        // Registered once, by the initializer of the static above. A post routine must be a plain
        // function, so the lambda captures nothing and reaches the cache by calling icon_cache
        // again, which by then is fully initialized.
        qAddPostRoutine([] { icon_cache().clear(); });
        return true;
    }();
    (void)cleared_at_exit;
    return cache;
}
}  // namespace

QPixmap AppTheme::icon(const QString& key) {
    QHash<QString, QPixmap>& cache = icon_cache();
    // Unknown keys are mapped to "info" before the lookup, so they all share one cached pixmap
    // instead of adding an entry for each misspelt name.
    const QString drawing = has_icon(key) ? key : QStringLiteral("info");
    const auto cached = cache.constFind(drawing);
    if (cached != cache.constEnd()) return *cached;

    QImage image(ICON_PIXELS, ICON_PIXELS, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(icon_svg(drawing).toUtf8());
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, ICON_PIXELS, ICON_PIXELS));
    // The painter must let go of the image before it is converted, so that the drawing is complete
    // and the image is no longer in use.
    painter.end();
    const QPixmap pixmap = QPixmap::fromImage(image);
    cache.insert(drawing, pixmap);
    return pixmap;
}

int AppTheme::dp_touch_height(double pixels_per_logical, double density_dpi) {
    const double dpi = std::max(160.0, density_dpi);
    const double p = std::max(0.01, pixels_per_logical);
    // A dp is one pixel at 160 dpi. At 420 dpi, 48 dp are 48 * 420 / 160 = 126 pixels; with 2
    // pixels to a logical unit that is a height of 63. Rounding up never falls below the target.
    // The lower limits above keep an unreported density from shrinking the result and a zero ratio
    // from dividing by zero.
    return static_cast<int>(std::ceil(48.0 * dpi / 160.0 / p));
}

int AppTheme::touch_height() {
    return touch_height(Device::current());
}

int AppTheme::touch_height(const Device& device) {
    if (!device.is_android()) return ACTION_HEIGHT;
    const double visible_height = std::max(1.0, device.visible_size().height());
    // Window pixels per logical unit: a window 2400 pixels high showing 800 units gives 3, and at
    // 480 dpi the height is 144 / 3 = 48. ACTION_HEIGHT remains the lower limit on Android and is
    // the whole answer elsewhere.
    const double p = device.window_pixel_size().height() / visible_height;
    return std::max(ACTION_HEIGHT, dp_touch_height(p, device.screen_dpi()));
}

void AppTheme::touch_scrolling(QAbstractScrollArea* area) {
    if (!area) return;
    QScroller::grabGesture(area->viewport(), QScroller::LeftMouseButtonGesture);
    QScroller* scroller = QScroller::scroller(area->viewport());
    QScrollerProperties properties = scroller->scrollerProperties();
    // With no delay a press reaches the widget under the finger at once, instead of being held
    // back while the scroller waits to see whether a drag begins.
    properties.setScrollMetric(QScrollerProperties::MousePressEventDelay, 0.0);
    properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    // The properties were a copy, so nothing changes until they are handed back. Sideways
    // overshoot is off so that a vertical drag does not pull the content off its edge.
    scroller->setScrollerProperties(properties);
}

void AppTheme::accessible_button(QAbstractButton* button, const QString& caption) {
    if (!button) return;
    // The caption goes to screen readers and the tooltip, not onto the button, so a button showing
    // only an icon still has a name.
    button->setAccessibleName(caption);
    button->setToolTip(caption);
    const int side = touch_height();
    button->setMinimumSize(std::max(button->minimumWidth(), side), std::max(button->minimumHeight(), side));
}

void AppTheme::primary(QAbstractButton* button) {
    if (!button) return;
    const QColor bg = ThemeColors::PRIMARY;
    // The button's own sheet takes precedence over the application's. The selector names the base
    // class, so the same rules fit push buttons and tool buttons alike. Calling this replaces any
    // sheet the button had.
    button->setStyleSheet(button_sheet(
        {bg, lightened(bg, 0.05), bg, darkened(bg, 0.3), ThemeColors::PRIMARY_TEXT,
         lightened(ThemeColors::PRIMARY_TEXT, 0.3), ThemeColors::PRIMARY_TEXT, ThemeColors::TEXT_DISABLED},
        QStringLiteral("QAbstractButton")));
}

void AppTheme::back_button(QAbstractButton* button) {
    if (!button) return;
    button->setMinimumSize(std::max(button->minimumWidth(), 104),
                           std::max(button->minimumHeight(), std::max(56, touch_height())));
    button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    QFont font = button->font();
    font.setPixelSize(18);
    button->setFont(font);
    if (QWidget* parent = button->parentWidget()) {
        // The alignment can be set only when the parent's own layout holds the button directly, so
        // call this after the button is in its row. In a nested layout indexOf gives -1 and the
        // alignment is left as it was.
        if (QLayout* row = parent->layout(); row && row->indexOf(button) >= 0) {
            row->setAlignment(button, Qt::AlignRight | Qt::AlignVCenter);
        }
    }
}

void AppTheme::action_dialog_button(QAbstractButton* button, bool light, const QString& kind) {
    if (!button) return;
    // Any kind other than "delete" and "close" gets this colour, in the light and the dark look
    // alike.
    QColor base = ThemeColors::DIALOG_EDIT;
    if (kind == QLatin1String("delete"))
        base = light ? ThemeColors::DIALOG_DELETE_LIGHT : ThemeColors::DIALOG_DELETE_DARK;
    if (kind == QLatin1String("close"))
        base = light ? ThemeColors::DIALOG_CLOSE_LIGHT : ThemeColors::DIALOG_CLOSE_DARK;
    // Only the close button of a light dialog takes the dark theme-dependent text; the others
    // carry white in both looks.
    const QColor text =
        light && kind == QLatin1String("close") ? ThemeColors::DIALOG_TEXT_LIGHT : QColor(Qt::white);
    QColor text_disabled = text;
    // Half opacity makes css write the rgba form, so the disabled caption fades into whatever
    // background it stands on.
    text_disabled.setAlphaF(0.5);
    ButtonLook look{base, lightened(base, 0.05), darkened(base, 0.12), darkened(base, 0.3), text, text,
                    text, text_disabled};
    look.padding_vertical = 8;    // + 2 border = 10
    look.padding_horizontal = 6;  // + 2 border = 8
    look.font_pixels = BODY_FONT;
    button->setStyleSheet(button_sheet(look, QStringLiteral("QAbstractButton")));
    QFont font = button->font();
    font.setPixelSize(BODY_FONT);
    button->setFont(font);
    button->setMinimumHeight(std::max(button->minimumHeight(), touch_height()));
}

void AppTheme::action_dialog(QDialog* dialog, QWidget* body, const QString& caption, bool light) {
    if (!dialog || !body) return;
    // Changing window flags hides a window that is already visible, so style the dialog before
    // showing it. On a repeated call the flag is already set and nothing happens. Without frame
    // and background, only the panel's rounded corners and shadow are seen.
    dialog->setWindowFlag(Qt::FramelessWindowHint, true);
    dialog->setAttribute(Qt::WA_TranslucentBackground, true);
    dialog->setStyleSheet(QStringLiteral("QDialog { background: transparent; }"));

    PanelStyle style;
    style.color = light ? ThemeColors::DIALOG_SURFACE_LIGHT : ThemeColors::DIALOG_SURFACE_DARK;
    style.corner_radius = 16;
    style.border_widths = QMargins(1, 1, 1, 1);
    style.border_color = light ? ThemeColors::DIALOG_BORDER_LIGHT : ThemeColors::DIALOG_BORDER_DARK;
    style.shadow_color = QColor(0, 0, 0);
    style.shadow_color.setAlphaF(light ? ThemeColors::DIALOG_SHADOW_LIGHT : ThemeColors::DIALOG_SHADOW_DARK);
    style.shadow_size = 8;
    style.shadow_offset = QPoint(0, 2);
    style.inset = 10;
    style.content_margins = QMargins(16, 16, 16, 16);

    // The panel holds the body and, below it, the dialog's button row.
    auto* panel = dialog->findChild<Panel*>(QStringLiteral("DialogPanel"), Qt::FindDirectChildrenOnly);
    if (!panel) {
        QDialogButtonBox* box = dialog->findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly);
        // A widget holds one layout, so the old one must go before the new one is set. Deleting it
        // leaves the body and the button box alive; addWidget then moves them into the panel. A
        // body given on a later call is not placed there.
        delete dialog->layout();
        auto* outer = new QVBoxLayout(dialog);
        outer->setContentsMargins(0, 0, 0, 0);
        panel = new Panel(style, dialog);
        panel->setObjectName(QStringLiteral("DialogPanel"));
        outer->addWidget(panel);
        panel->list()->addWidget(body, 1);
        if (box) panel->list()->addWidget(box);
    } else {
        panel->set_panel_style(style);
    }

    const QColor text = light ? ThemeColors::DIALOG_TEXT_LIGHT : ThemeColors::DIALOG_TEXT_DARK;
    body->setProperty(LIGHT_PROPERTY, light);
    // The rule names QLabel, so it reaches the labels inside the body, heading included, and
    // leaves fields and buttons with their own colours.
    body->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(css(text)));

    auto* list = qobject_cast<QBoxLayout*>(body->layout());
    if (!list) {
        // A body laid out in a grid or a form loses that layout here, and its widgets stay as
        // children without a place. Pass a body with a box layout or with none.
        delete body->layout();
        list = new QVBoxLayout(body);
        list->setContentsMargins(0, 0, 0, 0);
    }
    auto* heading = body->findChild<QLabel*>(QStringLiteral("DialogHeading"), Qt::FindDirectChildrenOnly);
    if (!heading) {
        heading = new QLabel(body);
        heading->setObjectName(QStringLiteral("DialogHeading"));
        heading->setWordWrap(true);
        // Index 0 puts the caption above whatever the body already holds. A later call finds the
        // label by name and changes its text instead of adding a second one.
        list->insertWidget(0, heading);
    }
    heading->setText(caption);
    QFont font = heading->font();
    font.setPixelSize(DIALOG_TITLE_FONT);
    heading->setFont(font);
    const QWidget* holder = holder_of(dialog);
    const double visible_width = holder ? holder->width() : Device::current().visible_size().width();
    // A wrapping label would otherwise settle for a narrow column. A holder 360 wide gives 360 -
    // 112 = 248, one 1280 wide gives the cap of 400, and one narrower than 112 gives 0.
    heading->setMinimumWidth(std::max(0, static_cast<int>(std::min(400.0, visible_width - 112.0))));

    QAbstractButton* confirm = nullptr;
    QAbstractButton* cancel = nullptr;
    for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>()) {
        for (QAbstractButton* button : box->buttons()) {
            const auto role = box->buttonRole(button);
            // The first button with a fitting role wins, so the order in the box decides between
            // several. Buttons with other roles get the touch height below but keep the colours
            // they had.
            if (!confirm && (role == QDialogButtonBox::AcceptRole || role == QDialogButtonBox::YesRole))
                confirm = button;
            if (!cancel && (role == QDialogButtonBox::RejectRole || role == QDialogButtonBox::NoRole))
                cancel = button;
        }
    }
    for (QAbstractButton* button : dialog_buttons(dialog)) {
        button->setMinimumHeight(std::max(button->minimumHeight(), touch_height()));
    }
    if (cancel) {
        action_dialog_button(cancel, light, QStringLiteral("close"));
        if (confirm) action_dialog_button(confirm, light, QStringLiteral("edit"));
    } else if (confirm) {
        // A lone confirming button merely dismisses the dialog, so it takes the close look rather
        // than the edit one.
        action_dialog_button(confirm, light, QStringLiteral("close"));
    }
}

QVBoxLayout* AppTheme::dialog_scroll(QWidget* body) {
    if (!body) return nullptr;
    auto* list = qobject_cast<QBoxLayout*>(body->layout());
    if (!list) {
        delete body->layout();
        list = new QVBoxLayout(body);
        list->setContentsMargins(0, 0, 0, 0);
    }
    // Every call adds another scroll area, so call this once for a body and put the rows into the
    // returned layout. A heading inserted later by action_dialog lands above the scroll area and
    // stays put while the rows move.
    auto* scroll = new QScrollArea(body);
    scroll->setObjectName(QStringLiteral("DialogScroll"));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("DialogScrollContent"));
    content->setProperty(LIGHT_PROPERTY, false);
    // The content needs its layout before setWidget: Qt does not show a scroll area's widget that
    // receives its layout afterwards. From setWidget on, the scroll area owns the content.
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    scroll->setWidget(content);
    list->addWidget(scroll, 1);
    return stack;
}

QRectF AppTheme::dialog_bounds(const QWidget* dialog) {
    return dialog_bounds(dialog, Device::current());
}

QRectF AppTheme::dialog_bounds(const QWidget* dialog, const Device& device) {
    const QWidget* holder = holder_of(dialog);
    const QSizeF visible = holder ? QSizeF(holder->size()) : device.visible_size();
    // The result is in logical units relative to the holder's top left corner, not to the screen;
    // fit_dialog relies on this when it maps the position.
    QRectF area(QPointF(0, 0), visible);

    const QSize pixels = device.window_pixel_size();
    if (device.is_android() && pixels.width() > 0 && pixels.height() > 0) {
        const QRectF safe = safe_area_for(pixels, device.display_safe_area(), device.display_cutouts(),
                                          device.window_position());
        // The safe area and the keyboard are measured in window pixels and scaled down here. For a
        // window of 1080 x 2400 pixels showing 360 x 800 units both factors are 1/3, so a keyboard
        // of 900 pixels covers 300 units and the bottom moves up to 500.
        const double sx = visible.width() / pixels.width();
        const double sy = visible.height() / pixels.height();
        area = QRectF(safe.x() * sx, safe.y() * sy, safe.width() * sx, safe.height() * sy);
        const double above_keyboard = visible.height() - device.keyboard_height() * sy;
        // Whichever ends higher counts, the safe area or the free space above the keyboard;
        // setBottom leaves the top where it is.
        area.setBottom(std::min(area.bottom(), above_keyboard));
    }
    area.adjust(16, 16, -16, -16);
    // The margins can exceed a tiny area: a width of 20 less 32 is -12, which becomes 0 so that
    // callers never see a negative size.
    if (area.width() < 0) area.setWidth(0);
    if (area.height() < 0) area.setHeight(0);
    return area;
}

void AppTheme::fit_dialog(QDialog* dialog, QSize preferred, bool settled) {
    const QWidget* holder = holder_of(dialog);
    if (!holder) return;
    const QRectF bounds = dialog_bounds(dialog);
    // Preferred 400 x 600 in a holder of 360 x 800 on desktop: the bounds are 328 x 768 from (16,
    // 16), so the dialog becomes 328 x 600. Rounding down keeps it inside the bounds.
    const int width = std::max(0, std::min(preferred.width(), static_cast<int>(std::floor(bounds.width()))));
    const int height =
        std::max(0, std::min(preferred.height(), static_cast<int>(std::floor(bounds.height()))));
    // The size is the bounds' to give, not the content's minimum: scroll areas take the rest.
    if (QLayout* layout = dialog->layout()) layout->setSizeConstraint(QLayout::SetNoConstraint);
    // A minimum left from earlier would make resize stop short of the wanted size.
    dialog->setMinimumSize(0, 0);
    dialog->resize(width, height);
    const QPointF centre = bounds.center();
    // In the example above the centre is (180, 400), which puts the corner at (16, 100), still
    // relative to the holder.
    const QPoint top_left(static_cast<int>(std::lround(centre.x() - width / 2.0)),
                          static_cast<int>(std::lround(centre.y() - height / 2.0)));
    // A top-level dialog is moved in screen coordinates, an embedded one in those of its parent.
    // The holder is the parent's window, so it is the parent or one of its ancestors, as mapFrom
    // requires.
    if (dialog->isWindow()) {
        dialog->move(holder->mapToGlobal(top_left));
    } else {
        dialog->move(dialog->parentWidget()->mapFrom(holder, top_left));
    }
    if (!settled) {
        QPointer<QDialog> guard(dialog);
        // The second pass runs once the event loop is back and reads the bounds afresh, so size
        // changes made meanwhile are taken in. It passes settled as true, which ends the chain
        // after one repeat. With the dialog as context, the timer does nothing once the dialog is
        // gone.
        QTimer::singleShot(0, dialog, [guard, preferred] {
            if (guard) fit_dialog(guard, preferred, true);
        });
    }
}

QString AppTheme::month_caption(const QString& iso) {
    static const QStringList months{"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                    "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
    bool year_ok = false;
    bool month_ok = false;
    // The text is read by position: "2024-03-15" gives 2024 and 3, hence "Март 2024". The
    // separators and the day are not checked, and an empty text fails in toInt and yields an empty
    // caption.
    const int year = iso.left(4).toInt(&year_ok);
    const int month = iso.mid(5, 2).toInt(&month_ok);
    // A malformed date has no caption rather than a wrong one.
    if (!year_ok || !month_ok || month < 1 || month > 12) return {};
    return QStringLiteral("%1 %2").arg(months[month - 1]).arg(year);
}

QString AppTheme::playback_caption(double seconds) {
    // The namespace must be spelled out: unqualified, the name would mean this member function,
    // which would call itself without end.
    return zorvik::playback_caption(seconds);
}

}  // namespace zorvik
