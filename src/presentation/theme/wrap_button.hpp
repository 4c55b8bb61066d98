#pragma once

#include <QPushButton>

class QLabel;

namespace zorvik {

// A button whose caption wraps onto more lines where the window is too narrow for it, instead of
// pushing the screen wider or being cut. `text()` is the caption as usual.
class WrapButton : public QPushButton {
    Q_OBJECT
  public:
    explicit WrapButton(const QString& text, QWidget* parent = nullptr);

    QLabel* caption() const { return _caption; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

  private:
    QLabel* _caption = nullptr;
};

}  // namespace zorvik
