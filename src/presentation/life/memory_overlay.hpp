#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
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
};

// The finale's texts over the stars: the title, each star's name and life years, the faint links of
// a constellation and the fade to black. Lays the constellations out once per renderer layout.
class MemoryOverlay final {
  public:
    explicit MemoryOverlay(LifeRenderer& renderer) : _renderer(renderer) {}

    // The memory scene to lay out; null leaves the finale without layouts.
    void set_memory_scene(const MemoryScene* scene) { _scene = scene; }
    const MemoryScene* memory_scene() const { return _scene; }

    void rebuild();
    QRectF text_rect(const StarView& star) const;
    void draw(QPainter& painter) const;

    std::map<std::string, OverlayLayout> layouts;
    std::vector<std::pair<std::string, std::string>> connections;

    static QStringList _wrap(const QString& text, const QFont& font, int font_size, double width, int limit);

  private:
    bool _place_group(const std::vector<std::string>& group, const QRectF& cell, int font_size, int max_lines,
                      std::int64_t seed, bool dense);
    void _connect_group(const std::vector<std::string>& group);
    QRectF _link_text_rect(const OverlayLayout& layout) const;
    QFont _font(int pixel_size) const;

    LifeRenderer& _renderer;
    const MemoryScene* _scene = nullptr;
    bool _show_names = true;
    bool _show_life_years = true;
};

}  // namespace zorvik
