#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class QPainter;

namespace zorvik {

class LifeRenderer;
class MemoryScene;
struct StarView;

// Where a memory star and its name block stand in the finale.
struct OverlayLayout {
    int font = 0;
    double line_height = 0.0;
    double width = 0.0;
    double radius = 0.0;
    double text_offset = 0.0;
    QStringList lines;
    QRectF block;
    QPointF point;
    QPointF slot;
    // False for a star left without its name and years when not all names fit: drawn small at its
    // place in the sky, mapped into the memory area, without text or links.
    bool named = true;
};

// The finale's texts over the stars: the title, each star's name and life years, the faint links of
// a constellation and the fade to black. Lays the constellations out once per renderer layout.
//
// Names never get smaller than MIN_FONT. When not every constellation fits at that size, the most
// important stars keep their names: as many as fit, in this order: main characters, then the people
// who died later (the family's nearest memories), then by person id. The others stay unnamed stars.
class MemoryOverlay final {
  public:
    static constexpr int MIN_FONT = 9;
    static constexpr double UNNAMED_RADIUS = 2.2;

    explicit MemoryOverlay(LifeRenderer& renderer) : _renderer(renderer) {}

    // The memory scene to lay out; null leaves the finale without layouts.
    void set_memory_scene(const MemoryScene* scene) { _scene = scene; }
    const MemoryScene* memory_scene() const { return _scene; }

    void rebuild();
    QRectF text_rect(const StarView& star) const;
    void draw(QPainter& painter) const;

    std::map<std::string, OverlayLayout> layouts;
    std::vector<std::pair<std::string, std::string>> connections;

    // The name's lines at a font size: whole words, broken at spaces or after hyphens; with `shorten`,
    // a name that does not fit whole is shortened keeping its surname ("J. Smith"). Empty when it does
    // not fit.
    static QStringList _wrap(const QString& text, const QFont& font, int font_size, double width, int limit,
                             bool shorten = true);

  private:
    // Lays out every group with the members of `named` only; false when a group fits nowhere.
    bool _place_all(const std::vector<std::vector<std::string>>& groups);
    bool _place_group(const std::vector<std::string>& group, const QRectF& cell, int font_size, int max_lines,
                      std::int64_t seed, bool dense, bool shorten);
    void _connect_group(const std::vector<std::string>& group);
    QRectF _link_text_rect(const OverlayLayout& layout) const;
    QFont _font(int pixel_size) const;

    LifeRenderer& _renderer;
    const MemoryScene* _scene = nullptr;
    bool _show_names = true;
    bool _show_life_years = true;
};

}  // namespace zorvik
