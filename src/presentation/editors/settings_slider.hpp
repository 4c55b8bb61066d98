#pragma once

#include <QLabel>
#include <QSlider>
#include <QString>

class QBoxLayout;

namespace zorvik {

// A horizontal slider over a range of reals in fixed steps (stored as whole steps), styled for
// touch: a thick track, the filled part in the accent colour and a large round handle.
class SettingsSlider : public QSlider {
    Q_OBJECT
  public:
    SettingsSlider(double minimum, double maximum, double step, QWidget* parent = nullptr);

    double real_value() const;
    // Clamped into the range and rounded to the nearest step.
    void set_real_value(double value);
    double step() const { return _step; }

  protected:
    // The wheel scrolls the form; a setting changes only by a deliberate drag or tap.
    void wheelEvent(QWheelEvent* event) override;
    // A tap beside the handle moves it to the tapped place (and the press goes on as a drag of it),
    // rather than one step towards the tap.
    void mousePressEvent(QMouseEvent* event) override;

  private:
    double _step;
};

// Heading of a settings form.
QLabel* settings_heading(const QString& text);
// Muted text of a settings form.
void settings_muted(QLabel* label);

}  // namespace zorvik
