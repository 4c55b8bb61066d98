#pragma once

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/sky_layers.hpp"

class QOpenGLExtraFunctions;

namespace zorvik {

struct LayerView;

// An axis-aligned rectangle of sky units (left/top included).
struct SkyRect {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;

    bool encloses(const SkyRect& other) const {
        return left <= other.left && top <= other.top && right >= other.right && bottom >= other.bottom;
    }
    bool operator==(const SkyRect&) const = default;
};

// A built piece of sky: every star and thread of a region, for one seed.
struct SkyGeometry {
    std::int64_t seed = 0;
    SkyRect region;
    std::vector<SkyStarInstance> stars;
    std::vector<SkyThreadVertex> threads;
    std::vector<quint32> thread_indices;
    // Class counts of the field stars (small, medium, bright) and the constellations.
    int small_stars = 0;
    int medium_stars = 0;
    int bright_stars = 0;
    int constellations = 0;
    int constellation_stars = 0;
    int thread_count = 0;
};

// The night sky behind the dark theme: seeded field stars in three brightness classes, some of which
// twinkle, and one faint constellation per tile. A pure function of the seed and the sky point, so
// every view of a story shows the same sky and stars stay put as it scrolls.
class SeededStarSky final {
  public:
    static constexpr double CELL = 60.0;
    static constexpr double TILE_X = 840.0;
    static constexpr double TILE_Y = 820.0;
    static inline const QColor BASE = QColor(0x08, 0x0e, 0x1c);

    void configure(std::int64_t value);
    // Covers the field (in output pixels) with geometry, places the sky and sets the twinkle clock.
    void update_frame(QSizeF field_size, QPointF world_origin, double seconds);
    // Threads, then stars, in logical units (a sky point p lands at (p - origin) / 2).
    void draw(QOpenGLExtraFunctions& f, const LayerView& view);

    std::int64_t sky_seed() const { return _sky_seed; }
    const SkyGeometry* geometry() const { return _geometry.get(); }
    QPointF position() const { return _position; }
    double playback_seconds() const { return _playback_seconds; }

    // The hash of a cell and a salt: uniform in [0, 1) with 24 bits.
    static double random(std::int64_t seed, std::int64_t cx, std::int64_t cy, std::int64_t salt);
    static std::shared_ptr<const SkyGeometry> build(std::int64_t seed, const SkyRect& required);

    // The geometries shared by every sky of the app (at most two, oldest first).
    static const std::vector<std::shared_ptr<const SkyGeometry>>& geometry_cache();
    static void clear_geometry_cache();

  private:
    std::int64_t _sky_seed = 1;
    std::shared_ptr<const SkyGeometry> _geometry;
    QPointF _position;
    double _playback_seconds = 0.0;
    std::unique_ptr<SkyThreadLayer> _threads;
    std::unique_ptr<SkyStarLayer> _stars;
};

}  // namespace zorvik
