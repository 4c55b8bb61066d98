#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QPixmap>
#include <QRect>
#include <QString>

namespace zorvik {

// A drop-down choice that says when its list is about to open, so the list can be prepared
// (tooltips, size limits, entries shortened to fit) before it takes its place on screen.
class ChoiceBox : public QComboBox {
    Q_OBJECT
  public:
    explicit ChoiceBox(QWidget* parent = nullptr);
    void showPopup() override;
    // Styled choices draw their own "⌄" mark in place of the style's arrow.
    void set_own_mark(bool own) {
        _own_mark = own;
        _fit_height();
    }

  signals:
    void popup_about_to_show();
    void popup_shown();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The wheel scrolls the form rather than changing the choice under the pointer.
    void wheelEvent(QWheelEvent* event) override;

  private:
    QRect _text_field() const;
    bool _wraps() const;
    void _fit_height();

    bool _own_mark = false;
};

// A check box with the app's own tick marks, its caption to the right of the mark, and the whole
// row as its touch area.
class TickBox : public QCheckBox {
    Q_OBJECT
  public:
    static constexpr int MARK = 28;
    static constexpr int GAP = 12;

    explicit TickBox(const QString& caption, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;
};

// The large styled controls of the editors.
class EditorControlStyle {
  public:
    static constexpr int FONT_SIZE = 22;
    static constexpr int ROW_HEIGHT = 56;
    // Inner margins of a styled choice and of its list's frame.
    static constexpr int FRAME_HORIZONTAL = 14;
    static constexpr int FRAME_VERTICAL = 8;
    // The mark in front of the chosen entry of a list, and the gap after it.
    static constexpr int MARK_WIDTH = 20;
    static constexpr int MARK_GAP = 8;
    // Item data of a styled list: a title shown in the list in place of the entry's text, and a
    // muted second line under it.
    static constexpr int TITLE_ROLE = Qt::UserRole + 40;
    static constexpr int DETAIL_ROLE = Qt::UserRole + 41;
    static constexpr int DETAIL_FONT = 15;

    // Styles a choice and its list: 56-unit rows drawn by the app, kept inside event_menu_bounds.
    static void event_option(QComboBox* field);
    // Where lists may lie, in the coordinates of the control's window: the window (on Android its
    // safe area), shrunk by 16 on every side.
    static QRect event_menu_bounds(const QWidget* control);
    static TickBox* checkbox(const QString& node_name, const QString& caption);

    // The two marks, made once and shared.
    static const QPixmap& unticked_mark();
    static const QPixmap& ticked_mark();
    static QFont font(const QFont& base);
    // `text` as the font can draw it: the full-width plus, missing from some desktop fonts, is
    // drawn as a plain plus there. Only for display; captions keep their own text.
    static QString displayable(const QString& text, const QFont& font);
};

}  // namespace zorvik
