/*
 * Draws a laid-out family tree under one zoom and one pan, and turns mouse, wheel and touch input
 * into changes of those two. `setup` stores the layout and prepares the wrapped names, and `paint`
 * reads that state without changing it, so it can draw to the widget or to another device. A
 * picture point p shows at pan + zoom * p; `card_at` inverts this and `zoom_at` solves it for the
 * pan. Input ends in `zoom_at`, `_move_pan` or the tap trio `_press`, `_moved` and `_release`. The
 * first two mark the view as moved by the user, which makes `keep_view` stop refitting on a
 * resize.
 */
#include "presentation/tree/family_tree_canvas.hpp"

#include <QAbstractScrollArea>
#include <QScrollPrepareEvent>

#include <QApplication>
#include <QFontMetricsF>
#include <QImageReader>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointingDevice>
#include <QTouchEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <vector>

#include "presentation/device/device.hpp"
#include "presentation/theme/app_theme.hpp"
#include "render/asset_path.hpp"

namespace zorvik {

namespace {

constexpr double LINK_WIDTH = 1.6;
constexpr double CARD_BORDER = 1.0;
constexpr double ACCENT_INSET = 12.0;
constexpr double ACCENT_TOP = 3.0;
constexpr double ACCENT_HEIGHT = 3.0;
constexpr double TEXT_INSET = 14.0;
constexpr double TEXT_TOP = 13.0;
constexpr double YEARS_BOTTOM = 13.0;
constexpr double YEARS_OPACITY = 0.75;
constexpr int MAX_NAME_LINES = 2;
constexpr int MAX_SHORT_LINES = 3;
const QString ELLIPSIS = QStringLiteral("…");

// Loaded once; a missing or unreadable texture leaves the plain paper colour.
const QImage& paper_texture() {
    // The static keeps the result of the first read for the rest of the run. A failed read is kept
    // too, as a null image, which `paint` tests for.
    static const QImage paper = [] {
        QImageReader reader(gl::asset_path(QStringLiteral("backgrounds/light_paper.webp")));
        return reader.read();
    }();
    return paper;
}

// A person without a death date keeps the open dash, as in "1950–"; a birth date that cannot be
// read gives "–1950".
QString years_of(const Person& person) {
    // Takes the year from the first four characters, so "1897-05-02" gives "1897". Going through a
    // number drops leading zeros and turns anything else into an empty string.
    auto year = [](const std::string& date) {
        bool ok = false;
        const int value = QString::fromStdString(date.substr(0, 4)).toInt(&ok);
        return ok ? QString::number(value) : QString();
    };
    QString text = year(person.birth_date) + QStringLiteral("–");
    if (person.death_date) text += year(*person.death_date);
    return text;
}

}  // namespace

FamilyTreePalette FamilyTreePalette::of(bool light) {
    // The values fill the struct by position: background, link, card fill, card border, text.
    // Reordering the fields would swap colours without a compile error.
    if (light)
        return {QColor(0xf4, 0xf1, 0xe9), QColor(0x73, 0x81, 0x97), QColor(0xfb, 0xfa, 0xf6),
                QColor(0xbf, 0xc6, 0xcb), QColor(0x26, 0x34, 0x4b)};
    return {QColor(0x09, 0x0d, 0x15), QColor(0x82, 0x97, 0xb2), QColor(0x14, 0x22, 0x38),
            QColor(0x3b, 0x46, 0x58), QColor(0xf3, 0xf4, 0xf6)};
}

FamilyTreeCanvas::FamilyTreeCanvas(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_AcceptTouchEvents);
    // Promises Qt that every pixel gets painted, so Qt does not clear the widget first. `paint`
    // keeps the promise by filling the whole area before it returns for a missing layout.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(false);
}

QFont FamilyTreeCanvas::font_at(int pixel_size) {
    QFont font = QApplication::font();
    font.setPixelSize(pixel_size);
    return font;
}

QColor FamilyTreeCanvas::color_from_hex(const std::string& hex) {
    const QString text = QString::fromStdString(hex);
    // QColor reads nine characters as "#AARRGGBB", while here the alpha comes last, so this form
    // is taken apart by hand: "#ff000080" is red 255, green 0, blue 0, alpha 128.
    if (text.size() == 9 && text.startsWith('#')) {
        bool ok = false;
        const uint value = text.mid(1).toUInt(&ok, 16);
        if (ok) return QColor((value >> 24) & 0xff, (value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff);
    }
    QColor color(text);
    // Unreadable text falls back to the default colour through the same function, so that constant
    // must itself be a readable colour or the recursion would not end.
    return color.isValid() ? color : FamilyTreeCanvas::color_from_hex(Person::DEFAULT_LINE_COLOR);
}

// Takes one line off the front of the text per round until nothing is left. Empty or blank text
// gives no lines at all.
QStringList FamilyTreeCanvas::wrap(const QString& text, const QFont& font) {
    const QFontMetricsF metrics(font);
    QStringList lines;
    QString rest = text.trimmed();
    while (!rest.isEmpty()) {
        // Ends of the code points, then the longest beginning that fits (but at least one character).
        std::vector<int> ends;
        // A surrogate pair counts as one entry, so a cut can never split a character in two.
        // `rest` is not empty here, so `ends` has at least one entry and the subtraction below
        // cannot wrap around.
        for (int i = 0; i < rest.size(); ++i) {
            if (i + 1 < rest.size() && rest.at(i).isHighSurrogate() && rest.at(i + 1).isLowSurrogate()) ++i;
            ends.push_back(i + 1);
        }
        std::size_t low = 0;
        std::size_t high = ends.size() - 1;
        while (low < high) {
            // Rounds up so that `low = middle` makes progress: with low 3 and high 4 the middle is
            // 4, while rounding down would give 3 again and loop forever. Entry 0 is never
            // measured, which is how one character is accepted even if it is too wide.
            const std::size_t middle = low + (high - low + 1) / 2;
            if (metrics.horizontalAdvance(rest.left(ends[middle])) <= LABEL_WIDTH)
                low = middle;
            else
                high = middle - 1;
        }
        int cut = ends[low];
        if (cut < rest.size()) {
            // Falls back to the last space within the part that fits: if "Anna Ma" of "Anna Maria"
            // fits, the space at 4 gives the line "Anna" and leaves "Maria". A word without such a
            // space is cut in the middle. A cut of 0 would take nothing and never end, hence the
            // test for at least 1.
            const int space = rest.left(cut).lastIndexOf(QLatin1Char(' '));
            if (space >= 1) cut = space;
        }
        lines << rest.left(cut);
        rest = rest.mid(cut).trimmed();
    }
    return lines;
}

FamilyTreeCanvas::Label FamilyTreeCanvas::label_for(const QString& name, const QFont& font) {
    // Tries sizes from the largest down and takes the first that meets both the line limit and the
    // height limit. An empty name passes at once with no lines.
    for (int size = LARGEST_FONT; size >= SMALLEST_FONT; --size) {
        QFont sized = font;
        sized.setPixelSize(size);
        const QStringList lines = wrap(name, sized);
        const double height = static_cast<double>(lines.size()) * QFontMetricsF(sized).height();
        if (lines.size() <= MAX_NAME_LINES && height <= NAME_HEIGHT) return {lines, size};
    }
    QFont smallest = font;
    smallest.setPixelSize(SMALLEST_FONT);
    // No size fitted, so the smallest is used with one more line allowed and no check of the
    // height.
    Label label{wrap(name, smallest), SMALLEST_FONT};
    if (label.lines.size() > MAX_SHORT_LINES) {
        label.lines = label.lines.mid(0, MAX_SHORT_LINES);
        const QFontMetricsF metrics(smallest);
        QString last = label.lines.back();
        // Shortens the last kept line until it fits together with the ellipsis, taking both halves
        // of a surrogate pair at once. The ellipsis is added even when nothing had to be chopped,
        // because later lines were dropped.
        while (!last.isEmpty() && metrics.horizontalAdvance(last + ELLIPSIS) > LABEL_WIDTH)
            last.chop(last.size() >= 2 && last.back().isLowSurrogate() ? 2 : 1);
        label.lines.back() = last + ELLIPSIS;
    }
    return label;
}

// Leaves the zoom and pan alone; a caller that wants the new tree in view calls `fit` or
// `set_view` afterwards.
void FamilyTreeCanvas::setup(const FamilyTreeLayoutRecord& data, bool light_theme) {
    _layout = data;
    _has_layout = true;
    _light = light_theme;
    _paper = light_theme ? paper_texture() : QImage();
    _labels.clear();
    const QFont font = font_at(LARGEST_FONT);
    // Names are wrapped here rather than in `paint` because wrapping measures text many times. The
    // widths are in picture pixels, so the result holds at any zoom.
    for (const auto& [id, person] : _layout.nodes)
        _labels[id] = label_for(QString::fromStdString(person.name), font);
    update();
}

// Does nothing before `setup` or while the widget or the picture has no area, and then leaves the
// moved-by-user flag as it was. The title band is not part of the size used here.
void FamilyTreeCanvas::fit() {
    if (!_has_layout || width() <= 0 || height() <= 0) return;
    const double picture_width = _layout.size.width;
    const double picture_height = _layout.size.height;
    if (picture_width <= 0.0 || picture_height <= 0.0) return;
    const double area_width = width();
    const double area_height = height();
    // A 2000 x 1000 picture in an 800 x 600 widget gets 0.96 * min(0.4, 0.6) = 0.384, and the pan
    // below becomes (16, 108). The upper limit on the next line keeps a tiny tree from being blown
    // up.
    _zoom = std::max(MIN_ZOOM, FIT_ROOM * std::min(area_width / picture_width, area_height / picture_height));
    _zoom = std::min(_zoom, MAX_ZOOM);
    _pan = QPointF((area_width - picture_width * _zoom) / 2.0, (area_height - picture_height * _zoom) / 2.0);
    _moved_by_user = false;
    update();
}

void FamilyTreeCanvas::keep_view() {
    const QSize now = size();
    const QSize before = _last_size;
    // Stored before the branch so that the next resize is measured from this size, whether this
    // one fits or shifts.
    _last_size = now;
    if (!_moved_by_user || before.isEmpty()) {
        fit();
        return;
    }
    // Half of the growth goes on each side: from 800 to 1000 wide the pan moves by 100, so what
    // showed at 400 now shows at the new centre, 500.
    _pan += QPointF(now.width() - before.width(), now.height() - before.height()) / 2.0;
    update();
}

void FamilyTreeCanvas::zoom_at(QPointF point, double factor) {
    // NaN would fail the `factor > 0.0` test below and be taken for a collapsed pinch, throwing
    // the view to the smallest zoom.
    if (std::isnan(factor)) return;
    const double old_zoom = _zoom;
    // A pinch collapsed to one point (factor 0) zooms all the way out.
    _zoom = factor > 0.0 ? std::clamp(_zoom * factor, MIN_ZOOM, MAX_ZOOM) : MIN_ZOOM;
    // Uses the ratio after clamping, so at a zoom limit the picture stays put instead of sliding.
    // With point 100, pan 20 and zoom going from 1 to 2 the pan becomes 100 - 80 * 2 = -60, and
    // picture point 80 still shows at 100. The old zoom must not be 0.
    _pan = point - (point - _pan) * (_zoom / old_zoom);
    _moved_by_user = true;
    update();
}

void FamilyTreeCanvas::_move_pan(QPointF delta) {
    _pan += delta;
    _moved_by_user = true;
    update();
}

void FamilyTreeCanvas::paint(QPainter& painter, QSizeF area) const {
    const FamilyTreePalette colours = FamilyTreePalette::of(_light);
    painter.fillRect(QRectF(QPointF(0, 0), area), colours.background);
    if (!_has_layout) return;

    // The caller's painter gets its state back at the end. Between here and the restore,
    // coordinates are picture pixels.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The order matters: translating first keeps the pan in screen pixels, while scaling first
    // would multiply it by the zoom.
    painter.translate(_pan);
    painter.scale(_zoom, _zoom);

    const double band = _title.isEmpty() ? 0.0 : TITLE_BAND;
    const double picture_width = _layout.size.width;
    const double picture_height = _layout.size.height + band;
    if (_light && !_paper.isNull() && picture_width > 0 && picture_height > 0) {
        // Cover the picture, cropped at the centre.
        const double scale = std::max(picture_width / _paper.width(), picture_height / _paper.height());
        // The larger of the two ratios leaves no bare edge. Paper of 1000 x 1000 under a 2000 x
        // 1000 picture gives scale 2 and a source of 1000 x 500 starting at (0, 250).
        const double source_width = picture_width / scale;
        const double source_height = picture_height / scale;
        const QRectF source((_paper.width() - source_width) / 2.0, (_paper.height() - source_height) / 2.0,
                            source_width, source_height);
        painter.drawImage(QRectF(0, 0, picture_width, picture_height), _paper, source);
    }

    if (band > 0.0) {
        // The story's name above the tree, shrunk to fit its width.
        QFont title_font = font_at(TITLE_FONT);
        const double room = picture_width - 2.0 * FamilyTreeLayout::MARGIN;
        const double wide = QFontMetricsF(title_font).horizontalAdvance(_title);
        // A title 1200 wide in a room of 600 drops from 44 to 22 pixels. The size stops at the
        // smallest font, so the text may still be too wide, which is why it is also elided below.
        if (wide > room && room > 0.0)
            title_font.setPixelSize(std::max(SMALLEST_FONT, static_cast<int>(TITLE_FONT * room / wide)));
        painter.setFont(title_font);
        painter.setPen(colours.text);
        const QFontMetricsF metrics(title_font);
        const QString text = metrics.elidedText(_title, Qt::ElideRight, std::max(0.0, room));
        painter.drawText(QPointF((picture_width - metrics.horizontalAdvance(text)) / 2.0,
                                 FamilyTreeLayout::MARGIN + metrics.ascent()),
                         text);
        // Moves the origin below the title, so the layout's own coordinates work unchanged for the
        // links, joints and cards.
        painter.translate(0.0, band);
    }

    QPen link(colours.link, LINK_WIDTH);
    link.setCapStyle(Qt::RoundCap);
    link.setJoinStyle(Qt::RoundJoin);
    painter.setPen(link);
    painter.setBrush(Qt::NoBrush);
    // Each line is drawn piece by piece; a vertical piece that passes another family's run leaves a
    // gap there, so it plainly does not join it.
    std::vector<std::vector<TreePoint>> gaps(_layout.paths.size());
    // Sorts the bridges by the path they interrupt; one whose index matches no path is skipped.
    for (const auto& bridge : _layout.bridges)
        if (bridge.path < gaps.size()) gaps[bridge.path].push_back(bridge.at);
    for (std::size_t i = 0; i < _layout.paths.size(); ++i) {
        const auto& line = _layout.paths[i];
        if (line.size() < 2) continue;
        QPainterPath path;
        path.moveTo(line[0].x, line[0].y);
        for (std::size_t k = 1; k < line.size(); ++k) {
            const TreePoint a = line[k - 1];
            const TreePoint b = line[k];
            // Gaps are cut in vertical pieces alone. A bridge counts if its x equals the piece's x
            // exactly and its y lies strictly between the ends, so a gap never starts at a corner.
            if (a.x == b.x && a.y != b.y) {
                std::vector<double> cuts;
                for (const auto& g : gaps[i])
                    if (g.x == a.x && g.y > std::min(a.y, b.y) && g.y < std::max(a.y, b.y))
                        cuts.push_back(g.y);
                // The cuts must follow the direction of drawing, or the line would run back over
                // gaps already left.
                std::sort(cuts.begin(), cuts.end());
                if (b.y < a.y) std::reverse(cuts.begin(), cuts.end());
                const double direction = b.y > a.y ? 1.0 : -1.0;
                for (const double y : cuts) {
                    // Going down from 0 to 100 with a crossing at 40, the line stops at 34 and
                    // resumes at 46; going up, it stops at 46 and resumes at 34.
                    path.lineTo(a.x, y - direction * BRIDGE_GAP);
                    path.moveTo(a.x, y + direction * BRIDGE_GAP);
                }
            }
            path.lineTo(b.x, b.y);
        }
        painter.drawPath(path);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(colours.link);
    for (const auto& joint : _layout.joints)
        painter.drawEllipse(QPointF(joint.x, joint.y), JOINT_RADIUS, JOINT_RADIUS);

    const int radius = AppTheme::panel().corner_radius;
    QColor years_colour = colours.text;
    years_colour.setAlphaF(static_cast<float>(YEARS_OPACITY));
    const QFont years_font = font_at(YEARS_FONT);
    const QFontMetricsF years_metrics(years_font);
    // Cards come after the links and joints, so they cover whatever line runs beneath them.
    for (const auto& card : _layout.cards) {
        const QRectF rect(card.rect.x, card.rect.y, card.rect.width, card.rect.height);
        const auto node = _layout.nodes.find(card.node_id);
        painter.setPen(QPen(colours.card_border, CARD_BORDER));
        painter.setBrush(colours.card_fill);
        // A stroke is centred on its outline, so moving in by half its width keeps the border
        // inside the card's rectangle.
        const double half = CARD_BORDER / 2.0;
        painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), radius, radius);
        // A card whose person is not in the layout stays an empty box.
        if (node == _layout.nodes.end()) continue;
        const Person& person = node->second;

        painter.fillRect(QRectF(rect.left() + ACCENT_INSET, rect.top() + ACCENT_TOP,
                                rect.width() - 2 * ACCENT_INSET, ACCENT_HEIGHT),
                         color_from_hex(person.line_color));

        const double span_left = rect.left() + TEXT_INSET;
        const double span_width = rect.width() - 2 * TEXT_INSET;
        const auto label = _labels.find(card.node_id);
        if (label != _labels.end()) {
            const QFont name_font = font_at(label->second.font);
            const QFontMetricsF metrics(name_font);
            painter.setFont(name_font);
            painter.setPen(colours.text);
            // Drawing text at a point places its baseline there, so the ascent is added to make
            // the top of the first line meet the inset.
            double baseline = rect.top() + TEXT_TOP + metrics.ascent();
            for (const auto& line : label->second.lines) {
                const double x = span_left + (span_width - metrics.horizontalAdvance(line)) / 2.0;
                painter.drawText(QPointF(x, baseline), line);
                baseline += metrics.height();
            }
        }
        const QString years = years_of(person);
        painter.setFont(years_font);
        painter.setPen(years_colour);
        painter.drawText(QPointF(span_left + (span_width - years_metrics.horizontalAdvance(years)) / 2.0,
                                 rect.bottom() - YEARS_BOTTOM),
                         years);
    }
    painter.restore();
}

void FamilyTreeCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setClipRect(rect());
    paint(painter, size());
}

// Watches the viewport of the nearest enclosing scroll area. The search runs on each show, so a
// canvas moved to another page drops the old filter and takes the new one; the QPointer clears
// itself if the viewport is destroyed.
void FamilyTreeCanvas::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    for (QWidget* up = parentWidget(); up != nullptr; up = up->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(up);
        if (area == nullptr) continue;
        if (_page_viewport != area->viewport()) {
            if (_page_viewport) _page_viewport->removeEventFilter(this);
            _page_viewport = area->viewport();
            _page_viewport->installEventFilter(this);
        }
        break;
    }
}

bool FamilyTreeCanvas::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _page_viewport && event->type() == QEvent::ScrollPrepare && isVisible()) {
        auto* prepare = static_cast<QScrollPrepareEvent*>(event);
        // The start position is in viewport coordinates and has to be mapped before it can be
        // compared with the canvas.
        const QPoint at = mapFrom(_page_viewport.data(), prepare->startPos().toPoint());
        if (rect().contains(at)) {
            // An ignored prepare event tells the scroller not to start, and returning true keeps
            // the viewport from accepting it after all.
            prepare->ignore();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FamilyTreeCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The view is not adjusted here; that is left to whoever receives the signal, for instance by
    // calling `keep_view`.
    emit resized();
}

std::string FamilyTreeCanvas::card_at(QPointF screen_point) const {
    if (!_has_layout || _zoom <= 0.0) return {};
    // Undoes the transform of `paint`: with pan (20, 10) and zoom 0.5, screen point (100, 50) is
    // picture point (160, 80).
    const QPointF p = (screen_point - _pan) / _zoom;
    // Goes backwards because later cards are painted over earlier ones, so the topmost card wins
    // where two overlap.
    for (auto it = _layout.cards.rbegin(); it != _layout.cards.rend(); ++it) {
        const auto& r = it->rect;
        if (p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom())
            return it->node_id;
    }
    return {};
}

void FamilyTreeCanvas::_press(QPointF at) {
    _tap_possible = true;
    _press_at = at;
}

void FamilyTreeCanvas::_moved(QPointF at) {
    const QPointF moved = at - _press_at;
    // Measured from the press, not from the last move, so a slow drag adds up. Once the limit is
    // passed, coming back does not make it a tap again.
    if (std::hypot(moved.x(), moved.y()) > TAP_SLOP) _tap_possible = false;
}

void FamilyTreeCanvas::_release(QPointF at) {
    // The release may lie away from the last reported move, so its own position is checked before
    // it can count as a tap.
    _moved(at);
    if (!_tap_possible) return;
    _tap_possible = false;
    const std::string id = card_at(at);
    if (!id.empty()) emit card_tapped(QString::fromStdString(id));
}

void FamilyTreeCanvas::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // Mouse events that Qt makes out of touches are dropped, since `_touch` handles the fingers;
    // handling both would pan twice.
    if (event->source() != Qt::MouseEventNotSynthesized) return;
    if (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton) {
        _drag = true;
        _drag_from = event->position();
        // The middle button drags but never taps, so it does not start a press.
        if (event->button() == Qt::LeftButton) _press(event->position());
    }
}

void FamilyTreeCanvas::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (event->source() != Qt::MouseEventNotSynthesized || !_drag) return;
    const QPointF now = event->position();
    _move_pan(now - _drag_from);
    // Follows the pointer so that the next move adds just its own step, while `_press_at` stays
    // fixed for the tap check.
    _drag_from = now;
    _moved(now);
}

void FamilyTreeCanvas::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->source() != Qt::MouseEventNotSynthesized) return;
    if (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton) _drag = false;
    if (event->button() == Qt::LeftButton) _release(event->position());
}

void FamilyTreeCanvas::wheelEvent(QWheelEvent* event) {
    event->accept();
    // Steps of a classic wheel are 120 units; trackpads send fractions of a step.
    const double up = event->angleDelta().y() / 120.0;
    const double right = event->angleDelta().x() / 120.0;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers & Qt::ControlModifier) {
        const double steps = up != 0.0 ? up : right;
        // A power makes steps add up evenly: two steps give 1.15 * 1.15 = 1.3225, half a trackpad
        // step about 1.07, and the same steps back undo them unless a zoom limit was hit.
        if (steps != 0.0) zoom_at(event->position(), std::pow(WHEEL_ZOOM, steps));
    } else if (modifiers & Qt::ShiftModifier) {
        // Some platforms turn a shifted wheel into a sideways one already.
        const double steps = up != 0.0 ? up : right;
        _move_pan(QPointF(WHEEL_STEP * steps, 0.0));
    } else {
        _move_pan(QPointF(WHEEL_STEP * right, WHEEL_STEP * up));
    }
}

bool FamilyTreeCanvas::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
            _touch(static_cast<QTouchEvent*>(event));
            // Qt sends the later updates of a touch only if its begin was accepted.
            event->accept();
            return true;
        case QEvent::NativeGesture: {
            auto* gesture = static_cast<QNativeGestureEvent*>(event);
            // The gesture reports the change since its last event, so 0.05 means a factor of 1.05.
            if (gesture->gestureType() == Qt::ZoomNativeGesture)
                zoom_at(gesture->position(), 1.0 + gesture->value());
            event->accept();
            return true;
        }
        default:
            return QWidget::event(event);
    }
}

void FamilyTreeCanvas::_touch(QTouchEvent* event) {
    const QPointingDevice* device = event->pointingDevice();
    const bool from_mouse = device && device->type() == QInputDevice::DeviceType::Mouse;
    if (from_mouse && !Device::current().is_android()) return;
    if (event->type() == QEvent::TouchCancel) {
        _touches.clear();
        _tap_possible = false;
        return;
    }
    // Points are handled one after another and `_touches` is updated after each, so when two
    // fingers move in one event the second is worked out against the first one's new position.
    for (const auto& point : event->points()) {
        const int id = point.id();
        switch (point.state()) {
            case QEventPoint::Pressed:
                _touches[id] = point.position();
                // Only a single finger can tap; a second one makes it a pinch.
                if (_touches.size() == 1) {
                    _press(point.position());
                } else {
                    _tap_possible = false;
                }
                break;
            case QEventPoint::Released:
                // The finger is still in the map here, so a size of 1 means it is the last one
                // down. After a pinch its release gives no tap, because the second press cleared
                // the flag.
                if (_touches.size() == 1) _release(point.position());
                _touches.remove(id);
                break;
            case QEventPoint::Updated: {
                const QPointF now = point.position();
                // A finger with no recorded press defaults to its current position and so moves
                // the view by nothing.
                const QPointF before = _touches.value(id, now);
                if (_touches.size() == 2 && _touches.contains(id)) {
                    const QPointF other =
                        _touches.value(_touches.firstKey() == id ? _touches.lastKey() : _touches.firstKey());
                    const QPointF old_mid = (before + other) / 2.0;
                    // The floor of 1 avoids dividing by zero when both fingers report the same
                    // spot.
                    const double old_distance =
                        std::max(1.0, std::hypot(before.x() - other.x(), before.y() - other.y()));
                    const double new_distance = std::hypot(now.x() - other.x(), now.y() - other.y());
                    // Zooms about the old midpoint, then shifts to the new one, which keeps the
                    // picture under both fingers. With fingers at 100 and 200 and the first moving
                    // to 50, the factor is 150 / 100 = 1.5 about 150, followed by a shift of -25
                    // to 125.
                    zoom_at(old_mid, new_distance / old_distance);
                    _move_pan((now + other) / 2.0 - old_mid);
                } else {
                    // One finger pans by its step; with three or more, each finger's step pans in
                    // turn and there is no zoom.
                    _move_pan(now - before);
                }
                if (_touches.size() == 1) _moved(now);
                _touches[id] = now;
                break;
            }
            default:
                break;
        }
    }
}

}  // namespace zorvik
