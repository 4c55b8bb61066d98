#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QPixmap>
#include <QRectF>
#include <QSize>
#include <QString>

#include "presentation/theme/panel.hpp"

class QAbstractButton;
class QAbstractScrollArea;
class QApplication;
class QDialog;
class QStyle;
class QVBoxLayout;
class QWidget;

namespace zorvik {

class Device;

// The app's colours. Every screen, editor and renderer takes its colours from here so the app
// keeps one look.
namespace ThemeColors {
inline const QColor TEXT{0xe8, 0xef, 0xf8};
inline const QColor TEXT_HOVER{0xff, 0xff, 0xff};
inline const QColor TEXT_DISABLED{0x7c, 0x8d, 0xa6};
inline const QColor PLACEHOLDER{0x83, 0x96, 0xb3};
inline const QColor MUTED{0x9c, 0xae, 0xc7};
inline const QColor BUTTON{0x17, 0x27, 0x3e};
inline const QColor BUTTON_PRESSED{0x26, 0x53, 0x64};
inline const QColor FOCUS{0x70, 0xdd, 0xce};
inline const QColor FIELD{0x0d, 0x19, 0x2c};
inline const QColor DIALOG{0x13, 0x21, 0x38};
inline const QColor PANEL{0x10, 0x1e, 0x31};
inline const QColor PRIMARY{0x18, 0x3c, 0x49};
inline const QColor PRIMARY_TEXT{0x70, 0xdd, 0xce};
inline const QColor ACCENT{0x54, 0xcf, 0xc1};
inline const QColor ERROR_TEXT{0xff, 0xb9, 0xad};
inline const QColor ICON_STROKE{0xe7, 0xee, 0xf8};
// Behind every screen: a night blue a step darker than the panels, so cards stand out.
inline const QColor WINDOW{0x0a, 0x14, 0x24};

// Card look of dialogs, light and dark.
inline const QColor DIALOG_SURFACE_LIGHT{0xf8, 0xfa, 0xfc};
inline const QColor DIALOG_SURFACE_DARK{0x1f, 0x26, 0x33};
inline const QColor DIALOG_BORDER_LIGHT{0xcb, 0xd5, 0xe1};
inline const QColor DIALOG_BORDER_DARK{0x3b, 0x46, 0x58};
inline constexpr double DIALOG_SHADOW_LIGHT = 0.18;
inline constexpr double DIALOG_SHADOW_DARK = 0.32;
inline const QColor DIALOG_TEXT_LIGHT{0x1f, 0x29, 0x37};
inline const QColor DIALOG_TEXT_DARK{0xf3, 0xf4, 0xf6};

// Base colours of dialog buttons by kind.
inline const QColor DIALOG_EDIT{0x25, 0x63, 0xeb};
inline const QColor DIALOG_DELETE_LIGHT{0xb5, 0x47, 0x56};
inline const QColor DIALOG_DELETE_DARK{0xa9, 0x44, 0x52};
inline const QColor DIALOG_CLOSE_LIGHT{0xe2, 0xe8, 0xf0};
inline const QColor DIALOG_CLOSE_DARK{0x37, 0x41, 0x51};
}  // namespace ThemeColors

// The app-wide look as Qt needs it: palette, default font and a style sheet for the states of
// buttons and text fields. The spacing lives in the style of create_style().
struct ThemeBundle {
    QPalette palette;
    QFont font;
    QString style_sheet;
};

// Visual constants and the small styling operations every screen, editor and dialog uses.
// Stateless except for the icon cache.
class AppTheme {
  public:
    static constexpr int BODY_FONT = 18;
    static constexpr int SECONDARY_FONT = 16;
    static constexpr int DIALOG_TITLE_FONT = 24;
    static constexpr int ACTION_HEIGHT = 54;
    static constexpr int NAV_FONT = 16;
    static constexpr int NAV_MIN_FONT = 13;
    static constexpr int SPACING = 8;
    static constexpr int ICON_PIXELS = 48;
    // The smallest side of anything a finger taps.
    static constexpr int MIN_TOUCH = 48;

    // Name of the dynamic property that marks a dialog body as light or dark.
    static constexpr const char* LIGHT_PROPERTY = "zorvik_light";

    static ThemeBundle build();
    // A new widget style: Fusion with the theme's spacing (8 between items, no layout margins of
    // its own: panels bring theirs). The caller owns it.
    static QStyle* create_style();
    // Applies build() to the whole application (palette, font, style, style sheet).
    static void apply(QApplication& app);

    static PanelStyle panel(const QColor& color = ThemeColors::PANEL);

    // The 48 x 48 icon of the key; unknown keys give "info". Made once per key.
    static QPixmap icon(const QString& key);
    // The SVG text of the key's drawing (for tests and tools).
    static QString icon_svg(const QString& key);
    static bool has_icon(const QString& key);

    static int touch_height();
    static int touch_height(const Device& device);
    static int dp_touch_height(double pixels_per_logical, double density_dpi);

    static void accessible_button(QAbstractButton* button, const QString& caption);
    // A list or scroll area that scrolls when dragged with a finger (or the mouse on desktop), a
    // tap still reaching what lies under it.
    static void touch_scrolling(QAbstractScrollArea* area);
    static void primary(QAbstractButton* button);
    static void back_button(QAbstractButton* button);

    static void action_dialog(QDialog* dialog, QWidget* body, const QString& caption, bool light);
    static QVBoxLayout* dialog_scroll(QWidget* body);
    static QRectF dialog_bounds(const QWidget* dialog);
    static QRectF dialog_bounds(const QWidget* dialog, const Device& device);
    static void fit_dialog(QDialog* dialog, QSize preferred, bool settled = false);
    static void action_dialog_button(QAbstractButton* button, bool light, const QString& kind);

    static QString month_caption(const QString& iso);
    static QString playback_caption(double seconds);

    // Colour helpers of the dialog buttons: c + (1 - c) * amount and c * (1 - amount) per channel.
    static QColor lightened(const QColor& color, double amount);
    static QColor darkened(const QColor& color, double amount);
    // "#rrggbb" for style sheets.
    static QString css(const QColor& color);
};

}  // namespace zorvik
