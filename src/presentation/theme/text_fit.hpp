#pragma once

#include <QFont>
#include <QLabel>
#include <QString>

namespace zorvik {

// `text` with a break opportunity (a zero-width space) inside every run of more than `run` characters
// without a space, so a word-wrapping line can wrap a long name or path instead of cutting it.
QString breakable(const QString& text, int run = 16);

// `text` wrapped into `width` (at spaces, and inside a word too long for a line) on at most
// `max_lines` lines, the last one ending in "…" when the text does not fit.
QString clamp_lines(const QString& text, const QFont& font, int width, int max_lines);

// A word-wrapping line of at most `max_lines` lines that ends in "…" when its text is longer; the
// whole text is its tooltip.
class ClampedLabel final : public QLabel {
  public:
    ClampedLabel(const QString& text, int max_lines, QWidget* parent = nullptr);
    void set_full_text(const QString& text);
    const QString& full_text() const { return _full; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void _refit();
    QString _full;
    int _max_lines;
};

}  // namespace zorvik
