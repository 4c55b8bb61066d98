#pragma once

#include <QColor>
#include <QFrame>
#include <QMargins>
#include <QPoint>
#include <QString>

class QVBoxLayout;

namespace zorvik {

// A flat rounded box: fill, optional border (each side its own width), optional shadow, and the
// inner margins of whatever it holds.
struct PanelStyle {
    QColor color;
    int corner_radius = 12;
    QMargins content_margins{12, 10, 12, 10};  // left, top, right, bottom
    QMargins border_widths{0, 0, 0, 0};
    QColor border_color = Qt::transparent;
    QColor shadow_color = Qt::transparent;
    int shadow_size = 0;
    QPoint shadow_offset{0, 0};
    // How far the drawn box lies inside the widget's edges (room for the shadow).
    int inset = 0;

    // The box as style sheet declarations (fill, radius, border, padding); shadows are not
    // expressible there and are left out.
    QString declarations() const;
    // Margins a layout inside the panel needs: inset + border + content margins.
    QMargins layout_margins() const;
};

// A widget that draws a PanelStyle behind its children. It owns a vertical list (spacing 8)
// whose margins follow the style.
class Panel : public QFrame {
    Q_OBJECT
  public:
    explicit Panel(const PanelStyle& style, QWidget* parent = nullptr);

    const PanelStyle& panel_style() const { return _style; }
    void set_panel_style(const PanelStyle& style);
    QVBoxLayout* list() const { return _list; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    PanelStyle _style;
    QVBoxLayout* _list;
};

}  // namespace zorvik
