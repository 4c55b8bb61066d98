#pragma once

#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "presentation/life/story_geometry.hpp"

namespace zorvik {

// A name above a head, in renderer coordinates.
struct Label {
    std::string person_id;
    QString text;
    QRectF rect;
    double opacity = 1.0;
    int font_size = 12;
    double text_width = 0.0;
    double level = 0.0;
};

// What the labels need of their renderer: the geometry and the layout of the frame.
struct LabelFrame {
    const LifeTrajectoryEngine* geometry = nullptr;
    QSizeF size;
    double left = 0.0;
    double width = 0.0;
    double head_y = 0.0;
    double pixels = 0.0;
    int font_size = 12;
    QFont font;  // the label font, already at font_size

    bool operator==(const LabelFrame& other) const {
        return geometry == other.geometry && size == other.size && left == other.left &&
               width == other.width && head_y == other.head_y && pixels == other.pixels &&
               font_size == other.font_size && font.key() == other.font.key();
    }
};

// The names above the heads of the playback picture. Each name stays close to its head and takes a
// level (a row above the head) so that names closer than the clearance never share a row. Levels are
// planned on a fixed grid of story time from the story's start, looking ahead so that names part before
// their heads meet, and are smoothed over the last second, so the same second always gives the same
// labels, whatever was shown before.
class LabelLayout final {
  public:
    static constexpr int LABEL_FONT_SIZE = 12;
    static constexpr double LABEL_OFFSET = 12.0;
    static constexpr double LABEL_CLEARANCE = 5.0;
    static constexpr double LABEL_MAX_SHIFT = 15.0;
    static constexpr double LABEL_SAMPLE_SECONDS = 0.1;
    static constexpr int LABEL_LOOKAHEAD = 12;
    static constexpr int LABEL_SMOOTH_SAMPLES = 10;

    // The frame to lay out for; a different one drops everything planned so far.
    void set_frame(const LabelFrame& frame);
    const LabelFrame& frame() const { return _frame; }

    // The labels of `scene`, shown at `seconds`, with their final rectangles and levels, by person id.
    std::vector<Label> layout(const Scene& scene, double seconds);

    // The steps, open for tests.
    std::vector<Label> candidates(const Scene& snapshot) const;
    static bool x_conflict(const Label& a, const Label& b);
    static std::vector<Label> maximum_bottom_row(const std::vector<Label>& labels);
    static std::map<std::string, int> distribute_levels(
        const std::vector<Label>& labels, const std::map<std::string, std::set<std::string>>& locks = {});
    const std::map<std::string, int>& planned_levels(int s);
    std::map<std::string, double> smoothed_levels(int s);

  private:
    std::vector<Label> _regions_at(int t);
    void _reset();

    LabelFrame _frame;
    std::vector<std::map<std::string, int>> _plans;
    std::map<int, std::vector<Label>> _sources;
    std::vector<Label> _last_regions;
    std::set<long long> _last_graph;
    std::map<std::string, int> _track_indices;
};

}  // namespace zorvik
