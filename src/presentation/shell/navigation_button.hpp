#pragma once

#include <QColor>
#include <QPushButton>
#include <QString>

class QLabel;

namespace zorvik {

// A navigation bar button: the route's icon above its caption, the caption's font shrinking (down
// to NAV_MIN_FONT) until it fits the button's width.
class NavigationButton : public QPushButton {
    Q_OBJECT
  public:
    NavigationButton(const QString& route, const QString& caption, const QString& icon,
                     QWidget* parent = nullptr);
    QString route() const { return _route; }
    QWidget* caption_stack() const { return _stack; }
    QLabel* caption_label() const { return _caption; }
    QColor tint() const { return _tint; }
    void set_tint(const QColor& tint);

  protected:
    void resizeEvent(QResizeEvent* event) override;

    // The largest caption size, from NAV_FONT down, at which this caption fits the button.
    int fitting_caption_size() const;
    void set_caption_size(int pixels);

  private:
    void _fit_caption();

    QString _route;
    QString _icon_key;
    QWidget* _stack = nullptr;
    QLabel* _icon = nullptr;
    QLabel* _caption = nullptr;
    QColor _tint;
};

}  // namespace zorvik
