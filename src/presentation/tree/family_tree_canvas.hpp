#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QMap>
#include <QPointF>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <map>
#include <string>

#include "domain/genealogy/family_tree_layout.hpp"

class QPainter;

namespace zorvik {

// The colours of the tree picture in one theme.
struct FamilyTreePalette {
    QColor background;
    QColor link;
    QColor card_fill;
    QColor card_border;
    QColor text;

    static FamilyTreePalette of(bool light);
};

// A pannable, zoomable drawing of the tree's cards and links. Takes all pointer input over it.
class FamilyTreeCanvas : public QWidget {
    Q_OBJECT
  public:
    static constexpr double MIN_ZOOM = 0.01;
    static constexpr double MAX_ZOOM = 4.0;
    static constexpr double WHEEL_ZOOM = 1.15;
    static constexpr double WHEEL_STEP = 48.0;
    static constexpr double FIT_ROOM = 0.96;
    static constexpr double LABEL_WIDTH = 210.0;
    static constexpr int LARGEST_FONT = 20;
    static constexpr int SMALLEST_FONT = 14;
    static constexpr double NAME_HEIGHT = 62.0;
    static constexpr int YEARS_FONT = 16;
    static constexpr double JOINT_RADIUS = 4.0;
    static constexpr double BRIDGE_GAP = 6.0;    // half the gap left in a line where it passes another run
    static constexpr double TAP_SLOP = 12.0;     // a press that moves further is a drag, never a tap
    static constexpr double BUTTON_ZOOM = 2.0;   // five taps from a 1,000-card tree's fit to full size
    static constexpr double TITLE_BAND = 100.0;  // picture pixels above the tree that hold its title
    static constexpr int TITLE_FONT = 44;

    struct Label {
        QStringList lines;
        int font = LARGEST_FONT;
    };

    explicit FamilyTreeCanvas(QWidget* parent = nullptr);

    // Takes a layout and a theme, prepares the labels and redraws.
    void setup(const FamilyTreeLayoutRecord& data, bool light_theme);
    // Shows the whole picture, centred, with a little room around it.
    void fit();
    // After a resize: fits while the view is still the fitted one; once the user has zoomed or moved
    // it, keeps the picture point at the centre where it was.
    void keep_view();
    // The user zoomed or moved the view since it was last fitted.
    bool moved_by_user() const { return _moved_by_user; }
    // Zooms about a screen point: the picture point under it stays there.
    void zoom_at(QPointF point, double factor);

    const FamilyTreeLayoutRecord& layout() const { return _layout; }
    bool light() const { return _light; }
    double zoom() const { return _zoom; }
    QPointF pan() const { return _pan; }
    const std::map<std::string, Label>& labels() const { return _labels; }

    // A title drawn above the tree (the saved image); empty for none.
    void set_title(const QString& title) {
        _title = title;
        update();
    }
    // Sets the view directly: picture pixels to screen pixels, and where the picture's origin shows.
    void set_view(double zoom, QPointF pan) {
        _zoom = zoom;
        _pan = pan;
        update();
    }

    // Draws what the canvas shows into an area of the given size.
    void paint(QPainter& painter, QSizeF area) const;

    // The name's lines and font size on a card; `font` is the family and style to use.
    static Label label_for(const QString& name, const QFont& font);
    // Lines of at most LABEL_WIDTH pixels, broken at spaces where possible.
    static QStringList wrap(const QString& text, const QFont& font);
    // The interface font at a pixel size.
    static QFont font_at(int pixel_size);
    // "#rrggbb" or "#rrggbbaa".
    static QColor color_from_hex(const std::string& hex);

    // The card under a screen point, or an empty string.
    std::string card_at(QPointF screen_point) const;

  signals:
    void resized();
    // A card was tapped or clicked (pressed and released without moving it).
    void card_tapped(const QString& node_id);

  protected:
    bool event(QEvent* event) override;
    // Keeps a scrolling page around the canvas from taking its drags (and so its taps): a flick that
    // starts over the canvas belongs to the canvas.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    void _touch(QTouchEvent* event);
    void _move_pan(QPointF delta);
    void _press(QPointF at);
    void _moved(QPointF at);
    void _release(QPointF at);

    FamilyTreeLayoutRecord _layout;
    bool _has_layout = false;
    bool _light = false;
    double _zoom = 1.0;
    QPointF _pan{0.0, 0.0};
    bool _drag = false;
    QPointF _drag_from;
    bool _tap_possible = false;  // the pointer went down and has not moved far since
    QPointF _press_at;
    QMap<int, QPointF> _touches;
    std::map<std::string, Label> _labels;
    QImage _paper;
    QString _title;
    bool _moved_by_user = false;
    QPointer<QWidget> _page_viewport;
    QSize _last_size;
};

}  // namespace zorvik
