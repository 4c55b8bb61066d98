/*
 * Turns a set of historical entries into bands that move along the time scale and captions that
 * fade in and out beside it. Configuring picks the entries within the story's days and gives
 * periods their lanes; laying out then decides which captions fit and where their plates stand.
 * Drawing changes none of this, so it relies on both steps having run in that order, and on a new
 * layout whenever the size, font or entries change. Loaded sets are shared by all layers through
 * one locked cache.
 */
#include "render/history_layer.hpp"

#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "domain/support/easing.hpp"
#include "render/asset_path.hpp"
#include "render/gl_support.hpp"

namespace zorvik {

namespace {

struct LoadedSets {
    std::mutex mutex;
    // By id. A null entry records a set that is unknown or could not be read, so neither the file
    // nor its warning comes up again.
    std::map<std::string, std::shared_ptr<const HistoricalSet>> sets;
};

}  // namespace

std::shared_ptr<const HistoricalSet> HistoryLayer::load(const std::string& id) {
    static LoadedSets loaded;
    // Held while the file is read, so threads asking for the same set at once read it a single
    // time.
    const std::lock_guard<std::mutex> lock(loaded.mutex);
    if (const auto it = loaded.sets.find(id); it != loaded.sets.end()) return it->second;
    std::shared_ptr<const HistoricalSet> set;
    // Only listed ids are turned into a file name; another id gives null without a warning.
    if (std::any_of(std::begin(HistoricalBackground::SETS), std::end(HistoricalBackground::SETS),
                    [&](const char* known) { return id == known; })) {
        QFile file(gl::asset_path(QStringLiteral("history/%1.json").arg(QString::fromStdString(id))));
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray text = file.readAll();
            Result<HistoricalSet> read = HistoricalBackground::read(
                std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
            // The file must also name the set it was opened for, so a misplaced file is not shown
            // under another set's id.
            if (read.ok() && read->id == id)
                set = std::make_shared<const HistoricalSet>(std::move(*read));
            else
                qWarning("The historical set %s cannot be read: %s", id.c_str(),
                         read.ok() ? "another set's file" : read.error().message.c_str());
        } else {
            qWarning("The historical set %s is missing: %s", id.c_str(), qPrintable(file.fileName()));
        }
    }
    loaded.sets[id] = set;
    return set;
}

double HistoryLayer::Caption::opacity_at(double seconds) const {
    // The negated test gives 0 for a NaN time as well.
    if (!(seconds >= from && seconds <= to)) return 0.0;
    const double in = smoothstep(clamp01((seconds - from) / CAPTION_FADE_IN));
    const double out = smoothstep(clamp01((to - seconds) / CAPTION_FADE_OUT));
    // Away from both ends both ramps are 1. Where they overlap in a short caption the lower one
    // counts, so it turns from rising to falling without a jump.
    return std::min(in, out);
}

// The old bands and captions go first, so a call without a set, or with one that cannot be loaded,
// leaves nothing to draw.
void HistoryLayer::configure(const LifeTrajectoryEngine& geometry, const std::optional<std::string>& set) {
    _set = set ? load(*set) : nullptr;
    _bands.clear();
    _captions.clear();
    if (!_set) return;
    const TimelineEngine& timeline = geometry.timeline;
    _start_day = timeline.start_day;
    _end_day = timeline.end_day;
    std::vector<double> lane_free;  // by lane: the day after the last period in it
    for (const HistoricalEntry* entry :
         _set->within(static_cast<std::int64_t>(_start_day), static_cast<std::int64_t>(_end_day))) {
        const auto start = static_cast<double>(entry->start_day);
        Band band{start, static_cast<double>(entry->end_day), 0, !entry->is_period()};
        if (!band.moment) {
            // Lanes are taken over the whole period, also where it lies outside the span.
            std::size_t lane = 0;
            while (lane < lane_free.size() && lane_free[lane] > start) ++lane;
            // Periods over days 0-9, 5-20 and 10-30, in this order, get lanes 0, 1 and 0: the
            // third starts on the very day lane 0 is free again.
            if (lane == lane_free.size()) lane_free.push_back(0.0);
            // The end day belongs to the period, so the lane is free only from the day after.
            lane_free[lane] = band.end_day + 1.0;
            band.lane = static_cast<int>(lane);
        }
        _bands.push_back(band);
        // A period already under way when the story starts gets its band but no caption, as its
        // beginning is never reached.
        if (start >= _start_day) {
            const double from = timeline.seconds_for_day(start);
            // Row 0 and the empty box are placeholders until layout() runs. The day count, 0 for a
            // single day, is what layout() ranks captions by.
            _captions.push_back({QString::fromStdString(entry->title),
                                 {},
                                 from,
                                 from + CAPTION_SECONDS,
                                 static_cast<double>(entry->end_day - entry->start_day),
                                 0,
                                 {}});
        }
    }
}

// Also stores the scale's position and side, which the bands are drawn from. Rows and boxes are
// worked out anew at each call.
void HistoryLayer::layout(QSizeF size, double scale_x, double head_y, const QFont& font) {
    _font = font;
    _scale_x = scale_x;
    _head_y = head_y;
    const double w = size.width();
    const double h = size.height();
    const bool scale_left = scale_x < w / 2.0;
    // Lanes step away from the picture towards the nearer edge, while captions go on the other
    // side of the scale, where the room is.
    _outward = scale_left ? -1.0 : 1.0;
    const QFontMetricsF metrics(font);
    const double plate_height = metrics.height() + 2.0 * CAPTION_PAD_Y;
    const double room = (scale_left ? w - LabelLayout::LABEL_EDGE - (scale_x + CAPTION_GAP)
                                    : scale_x - CAPTION_GAP - LabelLayout::LABEL_EDGE) -
                        2.0 * CAPTION_PAD_X;
    const double below = h - LabelLayout::LABEL_EDGE - (head_y + CAPTION_GAP);
    // n rows need only n - 1 gaps, hence the gap added before dividing. With plates of 20, gaps of
    // 4 and 70 below, 74 / 24 gives 3 rows, which take 68. Too little height gives 0 rows, and so
    // no captions.
    const int rows =
        std::clamp(static_cast<int>(std::floor((below + CAPTION_ROW_GAP) / (plate_height + CAPTION_ROW_GAP))),
                   0, CAPTION_ROWS);
    // Which captions are shown: longer periods first, single days last, each while no more than
    // `rows` shown ones overlap anywhere over its time. Then rows in order of time, each taking the
    // nearest row free as it appears (intervals never need more rows than the most of them
    // overlapping at one moment).
    std::vector<std::size_t> order(_captions.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    // Stable, so captions of equal length keep their order and the earlier in the list is tried
    // first.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return _captions[a].days > _captions[b].days; });
    std::vector<const Caption*> shown;
    auto overlapping_at = [&](double moment) {
        // The end is left out, so a caption starting just as another ends does not overlap it. The
        // row search below uses the same rule.
        return std::count_if(shown.begin(), shown.end(),
                             [&](const Caption* c) { return c->from <= moment && moment < c->to; });
    };
    for (std::size_t k : order) {
        Caption& caption = _captions[k];
        caption.row = -1;
        caption.box = QRectF();
        if (room <= 0.0) continue;
        // The number of overlapping captions rises only where one starts, so testing this start
        // and the shown starts inside its time is enough. With 2 rows, 0-10 and 4-14 shown, a
        // caption over 6-16 finds both at 6 and is left out.
        bool fits = overlapping_at(caption.from) < rows;
        for (const Caption* other : shown)
            if (fits && other->from > caption.from && other->from < caption.to)
                fits = overlapping_at(other->from) < rows;
        if (!fits) continue;
        caption.row = 0;  // shown; its row follows
        // Pointers into _captions stay good because the vector is not resized here.
        shown.push_back(&caption);
    }
    // The very low start value makes each row free for the first caption.
    std::vector<double> row_free(static_cast<std::size_t>(std::max(rows, 0)), -1e300);
    for (Caption& caption : _captions) {  // by start
        if (caption.row < 0) continue;
        const auto row =
            std::find_if(row_free.begin(), row_free.end(), [&](double t) { return t <= caption.from; });
        if (row == row_free.end()) {  // cannot happen: at most `rows` overlap
            caption.row = -1;
            continue;
        }
        *row = caption.to;
        caption.row = static_cast<int>(row - row_free.begin());
        // The plate is measured from the shortened text, so it fits what is shown and not the full
        // title.
        caption.text = metrics.elidedText(caption.title, Qt::ElideRight, room);
        const QSizeF plate = plate_size(metrics, caption.text);
        const double x = scale_left ? scale_x + CAPTION_GAP : scale_x - CAPTION_GAP - plate.width();
        const double y = head_y + CAPTION_GAP + caption.row * (plate_height + CAPTION_ROW_GAP);
        caption.box = QRectF(QPointF(x, y), plate);
    }
}

// Gives the label layout each shown plate with the time it is up, so the place is taken only for
// that long. It needs layout() to have set the boxes.
std::vector<LabelObstacle> HistoryLayer::obstacles() const {
    std::vector<LabelObstacle> out;
    for (const Caption& caption : _captions)
        if (caption.row >= 0) out.push_back({caption.box, caption.from, caption.to});
    return out;
}

// The span must not be empty; draw_bands checks this before it gets here. Days outside the span
// give values below 0 or above 1.
double HistoryLayer::_fraction(double day) const {
    return (day - _start_day) / (_end_day - _start_day);
}

// Later days lie higher, and a day meets the head when progress equals its fraction. With a span
// of 0-100, head at 500, 1000 pixels and progress 0.5, a period over days 20-29 runs from 700 down
// to 800.
std::pair<double, double> HistoryLayer::band_extent(const Band& band, double progress, double pixels) const {
    const double first = std::max(band.start_day, _start_day);
    // A period covers its last day whole.
    const double last = std::min(band.moment ? band.start_day : band.end_day + 1.0, _end_day);
    const double bottom = _head_y + (progress - _fraction(first)) * pixels;
    const double top = _head_y + (progress - _fraction(last)) * pixels;
    // A single day would be too thin to see at most scales, so it gets a fixed height centred on
    // its start.
    if (band.moment) return {bottom - MOMENT_HEIGHT / 2.0, bottom + MOMENT_HEIGHT / 2.0};
    return {top, bottom};
}

// Returns the left edge and the width, unlike band_extent, which returns two edges. Lane 0 is
// centred on the scale itself.
std::pair<double, double> HistoryLayer::lane_extent(int lane) const {
    const double centre = _scale_x + _outward * lane * LANE_STEP;
    return {centre - LANE_WIDTH / 2.0, LANE_WIDTH};
}

QColor HistoryLayer::band_color(bool light) {
    return light ? QColor(0xa8, 0x82, 0x48, 0x70) : QColor(0xd2, 0xb0, 0x74, 0x5c);
}

QColor HistoryLayer::plate_color(bool light) {
    return light ? QColor(0xf4, 0xf6, 0xfa, 0xe0) : QColor(0x08, 0x0e, 0x1c, 0xd0);
}

QColor HistoryLayer::caption_color(bool light) {
    return light ? QColor(0x5a, 0x43, 0x1e) : QColor(0xe8, 0xd4, 0xae);
}

double HistoryLayer::mark_alpha(bool light) {
    // Twice the band's opacity: about 0.88 on light and 0.72 on dark, so single days and plate
    // outlines stand out from the periods.
    return std::min(1.0, band_color(light).alphaF() * 2.0);
}

QSizeF HistoryLayer::plate_size(const QFontMetricsF& metrics, const QString& text) {
    return {metrics.horizontalAdvance(text) + 2.0 * CAPTION_PAD_X, metrics.height() + 2.0 * CAPTION_PAD_Y};
}

void HistoryLayer::draw_plate(QPainter& painter, const QFontMetricsF& metrics, const QRectF& box,
                              const QString& text, bool light, double opacity) {
    const QColor plate = plate_color(light);
    painter.setPen(QPen(gl::with_alpha(band_color(light), mark_alpha(light) * opacity), 1.0));
    painter.setBrush(gl::with_alpha(plate, plate.alphaF() * opacity));
    // Half a unit inwards, so the outline of width 1 stays inside the box.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 4.0, 4.0);
    painter.setPen(gl::with_alpha(caption_color(light), opacity));
    // Text is placed by its baseline, hence the ascent added to the top padding.
    painter.drawText(QPointF(box.x() + CAPTION_PAD_X, box.y() + CAPTION_PAD_Y + metrics.ascent()), text);
}

void HistoryLayer::draw_bands(QPainter& painter, double progress, double pixels, bool light,
                              double opacity) const {
    if (!on() || _bands.empty() || opacity <= 0.0 || !(_end_day > _start_day)) return;
    const QColor tint = band_color(light);
    const QColor fill = gl::with_alpha(tint, tint.alphaF() * opacity);
    const QColor mark = gl::with_alpha(tint, mark_alpha(light) * opacity);
    painter.save();
    painter.setPen(Qt::NoPen);
    for (const Band& band : _bands) {
        const auto [top, bottom] = band_extent(band, progress, pixels);
        // Nothing of the band is left once it has been cut to the span.
        if (bottom <= top) continue;
        if (band.moment) {
            // A day across every lane, so it reads as a mark of the scale.
            const double first = lane_extent(0).first;
            const double last = lane_extent(HistoricalBackground::MAX_PERIODS_AT_ONCE - 1).first;
            // With the scale on the left the last lane is the leftmost, so the edges are sorted
            // before the width is taken.
            const double left = std::min(first, last);
            painter.fillRect(QRectF(left, top, std::max(first, last) + LANE_WIDTH - left, bottom - top),
                             mark);
            continue;
        }
        const auto [left, width] = lane_extent(band.lane);
        painter.fillRect(QRectF(left, top, width, bottom - top), fill);
    }
    painter.restore();
}

void HistoryLayer::draw_captions(QPainter& painter, double seconds, bool light, double opacity) const {
    if (!on() || opacity <= 0.0) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(_font);
    const QFontMetricsF metrics(_font);
    for (const Caption& caption : _captions) {
        // Captions that found no room in layout() have row -1 and no box.
        if (caption.row < 0) continue;
        const double shown = caption.opacity_at(seconds) * opacity;
        if (shown <= 0.0) continue;
        draw_plate(painter, metrics, caption.box, caption.text, light, shown);
    }
    painter.restore();
}

}  // namespace zorvik
