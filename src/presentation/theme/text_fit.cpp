/*
 * Makes long text fit narrow places, either by adding invisible break points for a widget that
 * wraps by itself, or by measuring the text and cutting it to a number of lines. ClampedLabel
 * builds on the second way: it keeps the whole text in _full and shows a shortened copy, which it
 * works out again when the text or the width changes. Its text() is therefore only what is
 * visible.
 */
#include "presentation/theme/text_fit.hpp"

#include <QFontMetrics>
#include <QResizeEvent>
#include <QStringList>

#include <algorithm>

namespace zorvik {

QString breakable(const QString& text, int run) {
    QString out;
    out.reserve(text.size() + text.size() / std::max(1, run));
    int length = 0;
    for (const QChar c : text) {
        // An existing break point restarts the count like a space does, so running the result
        // through again adds nothing. With run = 3, "abcdefg" is split as abc, def, g.
        if (c.isSpace() || c == QChar(0x200B)) {
            length = 0;
        } else if (++length > run) {
            out += QChar(0x200B);
            length = 1;
        }
        out += c;
    }
    return out;
}

namespace {

// Lines of `text` within `width`: words kept whole where they fit, a longer word split where it must.
QStringList wrapped(const QString& text, const QFontMetrics& metrics, int width) {
    // Fills lines greedily. If five equally wide characters fit, "ab cdefghij k" becomes "ab",
    // "cdefg", "hij k".
    QStringList lines;
    for (const QString& paragraph : text.split(u'\n')) {
        QString line;
        for (const QString& word : paragraph.split(u' ', Qt::SkipEmptyParts)) {
            const QString joined = line.isEmpty() ? word : line + u' ' + word;
            if (metrics.horizontalAdvance(joined) <= width) {
                line = joined;
                continue;
            }
            if (!line.isEmpty()) lines << line;
            line.clear();
            QString rest = word;
            while (metrics.horizontalAdvance(rest) > width && rest.size() > 1) {
                // At least one character is taken per pass, even if it is wider than the line, so
                // the loop always ends.
                qsizetype fit = 1;
                while (fit < rest.size() && metrics.horizontalAdvance(rest.left(fit + 1)) <= width) ++fit;
                lines << rest.left(fit);
                rest = rest.mid(fit);
            }
            line = rest;
        }
        // Added even when empty, so blank lines survive and the result has at least one line,
        // which clamp_lines relies on when it takes the last one.
        lines << line;
    }
    return lines;
}

}  // namespace

QString clamp_lines(const QString& text, const QFont& font, int width, int max_lines) {
    const QFontMetrics metrics(font);
    // Words are split by measured width here, so break points from breakable() serve no purpose
    // and are dropped.
    const QString plain = QString(text).remove(QChar(0x200B));
    QStringList lines = wrapped(plain, metrics, std::max(1, width));
    if (lines.size() <= max_lines) return lines.join(u'\n');
    lines = lines.mid(0, std::max(1, max_lines));
    QString& last = lines.back();
    const QString ellipsis = QStringLiteral("…");
    while (!last.isEmpty() && metrics.horizontalAdvance(last + ellipsis) > width) last.chop(1);
    // Trimmed so that no space is left before the ellipsis. If nothing else fits, the ellipsis
    // stands alone.
    last = last.trimmed() + ellipsis;
    return lines.join(u'\n');
}

ClampedLabel::ClampedLabel(const QString& text, int max_lines, QWidget* parent)
    : QLabel(parent), _max_lines(std::max(1, max_lines)) {
    setTextFormat(Qt::PlainText);
    // The shown text already carries its line breaks; a second wrapping by QLabel could exceed the
    // limit.
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    set_full_text(text);
}

void ClampedLabel::set_full_text(const QString& text) {
    _full = text;
    setToolTip(text);
    setAccessibleName(text);
    _refit();
}

int ClampedLabel::heightForWidth(int width) const {
    // Wraps for the width asked about, which need not be the current one, instead of counting the
    // lines on show.
    const QString shown = clamp_lines(_full, font(), width - 2 * margin(), _max_lines);
    return static_cast<int>(shown.count(u'\n') + 1) * fontMetrics().lineSpacing() + 2 * margin();
}

QSize ClampedLabel::sizeHint() const {
    return {0, heightForWidth(std::max(1, width()))};
}

QSize ClampedLabel::minimumSizeHint() const {
    return {0, fontMetrics().lineSpacing()};
}

void ClampedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    // The fit depends on the width only, and a new text may itself change the height.
    if (event->size().width() != event->oldSize().width()) _refit();
}

void ClampedLabel::_refit() {
    const int width = this->width() > 1 ? this->width() - 2 * margin() : 360;
    const QString shown = clamp_lines(_full, font(), width, _max_lines);
    // Setting only a changed text keeps a resize from starting another round of layout for
    // nothing.
    if (shown != text()) {
        setText(shown);
        updateGeometry();
    }
}

}  // namespace zorvik
