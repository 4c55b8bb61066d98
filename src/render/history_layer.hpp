#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "domain/history/historical_background.hpp"
#include "render/label_layout.hpp"
#include "render/story_geometry.hpp"

class QFontMetricsF;
class QPainter;

namespace zorvik {

// The historical background of the playback picture: the periods of the chosen set that fall in the
// story's span as muted bands along the date scale (under the life lines), single days as short marks
// across them, and, as the clock passes an entry's start, its title in a small plate beside the
// scale's current-time mark for CAPTION_SECONDS.
//
// Bands stand in lanes beside the scale (an entry takes the lowest lane free at its start, lane 0 on
// the scale line, the others toward the frame's edge), so up to three periods over one day stay
// apart. Captions stand below the current-time mark, each in the nearest row free as it appears. When
// more than CAPTION_ROWS would be shown at once (a burst of entries the clock passes within moments),
// the longer periods keep theirs and the shorter entries, single days last, show none. Every caption is
// an obstacle of the label layout for the time it is shown: names give way to it.
class HistoryLayer final {
  public:
    static constexpr double CAPTION_SECONDS = 2.0;
    static constexpr double CAPTION_FADE_IN = 0.25;
    static constexpr double CAPTION_FADE_OUT = 0.4;
    static constexpr int CAPTION_ROWS = 4;
    static constexpr double CAPTION_GAP = 10.0;   // from the scale and below the current-time mark
    static constexpr double CAPTION_PAD_X = 6.0;  // the plate around the text
    static constexpr double CAPTION_PAD_Y = 3.0;
    static constexpr double CAPTION_ROW_GAP = 4.0;
    static constexpr double LANE_WIDTH = 6.0;
    static constexpr double LANE_STEP = 7.0;
    static constexpr double MOMENT_HEIGHT = 2.0;

    // A band of the date scale: days start..end (ordinals) in lane `lane`; a moment has start == end.
    struct Band {
        double start_day = 0.0;
        double end_day = 0.0;
        int lane = 0;
        bool moment = false;
    };
    // A title shown from `from` to `to` (playback seconds) in row `row` below the current-time mark.
    struct Caption {
        QString title;
        QString text;  // the title as drawn, shortened with "…" when the frame has no room for it
        double from = 0.0;
        double to = 0.0;
        double days = 0.0;  // the entry's length (0 for a single day)
        int row = 0;
        QRectF box;  // the plate, in renderer coordinates (after layout)
        // 0 outside from..to, fading in and out at its ends.
        double opacity_at(double seconds) const;
    };

    // The set to draw over this geometry (none when absent or when its file cannot be read).
    void configure(const LifeTrajectoryEngine& geometry, const std::optional<std::string>& set);
    bool on() const { return _set != nullptr; }
    // Places the captions for a frame of `size` with the date scale at `scale_x`, the current-time
    // mark at `head_y`, in `font`.
    void layout(QSizeF size, double scale_x, double head_y, const QFont& font);

    const std::vector<Band>& bands() const { return _bands; }
    const std::vector<Caption>& captions() const { return _captions; }
    // The caption plates as the label layout's obstacles.
    std::vector<LabelObstacle> obstacles() const;
    // The band's extent on the scale (top, bottom) with the current day at `progress` of the period
    // and the period `pixels` tall: the mapping of the renderer's year marks.
    std::pair<double, double> band_extent(const Band& band, double progress, double pixels) const;
    // The lane's extent across the scale (left, width).
    std::pair<double, double> lane_extent(int lane) const;

    // The bands at `progress` (under the lines); `opacity`: the lines' own.
    void draw_bands(QPainter& painter, double progress, double pixels, bool light, double opacity) const;
    // The captions shown at `seconds` (over the lines and names).
    void draw_captions(QPainter& painter, double seconds, bool light, double opacity) const;

    // The tints of the bands and the colours of a caption, per theme (the settings' sample draws them
    // too).
    static QColor band_color(bool light);
    static QColor plate_color(bool light);
    static QColor caption_color(bool light);
    // The opacity of a day's mark and of a plate's border: the band's tint, twice as strong.
    static double mark_alpha(bool light);
    // The size of the plate around `text` in the painter's font, and the plate itself with its text at
    // `opacity` (the painter's font set by the caller).
    static QSizeF plate_size(const QFontMetricsF& metrics, const QString& text);
    static void draw_plate(QPainter& painter, const QFontMetricsF& metrics, const QRectF& box,
                           const QString& text, bool light, double opacity);

    // A set read from assets/history/<id>.json once per process; null when it cannot be read.
    static std::shared_ptr<const HistoricalSet> load(const std::string& id);

  private:
    double _fraction(double day) const;

    std::shared_ptr<const HistoricalSet> _set;
    double _start_day = 0.0;
    double _end_day = 0.0;
    std::vector<Band> _bands;
    std::vector<Caption> _captions;
    QFont _font;
    double _scale_x = 48.0;
    double _head_y = 0.0;
    double _outward = -1.0;  // toward the frame's edge on the scale's side
};

}  // namespace zorvik
