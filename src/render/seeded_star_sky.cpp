/*
 * Turns a seed and a visible rectangle into star instances and thread quads, and shows them
 * through two GL layers. update_frame() keeps its geometry while that encloses the field;
 * otherwise it takes one from the shared cache or calls build(), and hands the result to both
 * layers. draw() then only shifts them by an offset. Randomness is a stateless hash of seed, cell
 * and salt, so overlapping regions agree on the stars they share. configure() comes first, since
 * it makes the layers the other two use.
 */
#include "render/seeded_star_sky.hpp"

#include <cmath>
#include <mutex>
#include <numbers>

#include "render/gl_support.hpp"

namespace zorvik {

namespace {

std::vector<std::shared_ptr<const SkyGeometry>>& cache() {
    static std::vector<std::shared_ptr<const SkyGeometry>> entries;
    return entries;
}

// The export draws its sky on a thread of its own beside the preview's.
std::mutex& cache_mutex() {
    static std::mutex mutex;
    return mutex;
}

struct Builder {
    std::int64_t seed;
    SkyGeometry& out;

    double hash(std::int64_t cx, std::int64_t cy, std::int64_t salt) const {
        return SeededStarSky::random(seed, cx, cy, salt);
    }

    // `s` is the base of the star's salts: each property hashes at its own offset from it, so no
    // draw depends on another. About a quarter of the stars twinkle; the rest keep period, phase
    // and amplitude at 0.
    void star(double px, double py, double diameter, double brightness, std::int64_t cx, std::int64_t cy,
              std::int64_t s, double halo) {
        double period = 0.0;
        double phase = 0.0;
        double amplitude = 0.0;
        if (hash(cx, cy, s + 97) < 0.25) {
            period = 4.0 + 6.0 * hash(cx, cy, s + 101);
            phase = hash(cx, cy, s + 107) * 2.0 * std::numbers::pi;
            amplitude = 0.15 + 0.05 * hash(cx, cy, s + 109);
        }
        const double hue = hash(cx, cy, s + 113);
        double r = 0.91;
        double g = 0.84;
        double b = 0.76;
        // Above 0.94 the warm tint stays; otherwise `hue` blends from blue towards white: 0.5
        // gives (0.795, 0.865, 0.98).
        if (!(hue > 0.94)) {
            r = 0.68 + (0.91 - 0.68) * hue;
            g = 0.79 + (0.94 - 0.79) * hue;
            b = 0.96 + (1.0 - 0.96) * hue;
        }
        const double gain = brightness * 1.1;
        out.stars.push_back({static_cast<float>(px * 0.5), static_cast<float>(py * 0.5),
                             static_cast<float>(r * gain), static_cast<float>(g * gain),
                             static_cast<float>(b * gain), static_cast<float>(amplitude),
                             static_cast<float>(diameter * 0.5), static_cast<float>(halo),
                             static_cast<float>(period), static_cast<float>(phase)});
    }

    // Widens the segment into a quad reaching 1.5 sky units to either side: from (0, 0) to (10, 0)
    // the corners are (0, -1.5), (0, 1.5), (10, -1.5) and (10, 1.5) before halving. When both ends
    // coincide the normal stays 0, which avoids a division by zero and leaves a quad without area.
    void thread(double ax, double ay, double bx, double by) {
        const double dx = bx - ax;
        const double dy = by - ay;
        const double length = std::hypot(dx, dy);
        double nx = 0.0;
        double ny = 0.0;
        if (length > 0.0) {
            nx = -dy / length * 1.5;
            ny = dx / length * 1.5;
        }
        const auto first = static_cast<quint32>(out.threads.size());
        const float across[4] = {-1.5F, 1.5F, -1.5F, 1.5F};
        const double points[4][2] = {
            {ax - nx, ay - ny}, {ax + nx, ay + ny}, {bx - nx, by - ny}, {bx + nx, by + ny}};
        for (int k = 0; k < 4; ++k) {
            out.threads.push_back({static_cast<float>(points[k][0] * 0.5),
                                   static_cast<float>(points[k][1] * 0.5), 0.0F, across[k], 0.0728F, 0.0858F,
                                   0.1053F, 1.0F});
        }
        for (quint32 corner : {0U, 1U, 2U, 2U, 1U, 3U}) out.thread_indices.push_back(first + corner);
        ++out.thread_count;
    }
};

}  // namespace

// The products wrap modulo 2^32, so negative cells hash like positive ones. The largest result is
// 16777215 / 16777216, below 1, which build() relies on when it floors a draw into a star count.
double SeededStarSky::random(std::int64_t seed, std::int64_t cx, std::int64_t cy, std::int64_t salt) {
    const auto x = static_cast<std::uint32_t>(cx);
    const auto y = static_cast<std::uint32_t>(cy);
    std::uint32_t n = (x * 1597334677U) ^ (y * 1013904223U) ^ static_cast<std::uint32_t>(salt) ^ 1279872581U ^
                      static_cast<std::uint32_t>(seed);
    n = ((n >> 16) ^ n) * 73244475U;
    n = ((n >> 16) ^ n) * 73244475U;
    return static_cast<double>(((n >> 16) ^ n) & 16777215U) / 16777216.0;
}

std::shared_ptr<const SkyGeometry> SeededStarSky::build(std::int64_t seed, const SkyRect& required) {
    auto geometry = std::make_shared<SkyGeometry>();
    geometry->seed = seed;
    Builder builder{seed, *geometry};

    // Whole tiles plus a spare one on each side, so the view can scroll at least a tile before it
    // needs another region. A field from -12 to 1092 across gives tiles -2 up to 3, that is -1680
    // to 2520.
    const auto first_x = static_cast<std::int64_t>(std::floor(required.left / TILE_X)) - 1;
    const auto first_y = static_cast<std::int64_t>(std::floor(required.top / TILE_Y)) - 1;
    const auto last_x = static_cast<std::int64_t>(std::ceil(required.right / TILE_X)) + 1;
    const auto last_y = static_cast<std::int64_t>(std::ceil(required.bottom / TILE_Y)) + 1;
    const SkyRect region{static_cast<double>(first_x) * TILE_X, static_cast<double>(first_y) * TILE_Y,
                         static_cast<double>(last_x) * TILE_X, static_cast<double>(last_y) * TILE_Y};
    geometry->region = region;

    const auto row_first = static_cast<std::int64_t>(std::floor(region.top / CELL));
    const auto row_last = static_cast<std::int64_t>(std::ceil(region.bottom / CELL)) - 1;
    const auto column_first = static_cast<std::int64_t>(std::floor(region.left / CELL));
    const auto column_last = static_cast<std::int64_t>(std::ceil(region.right / CELL)) - 1;
    for (std::int64_t y = row_first; y <= row_last; ++y) {
        for (std::int64_t x = column_first; x <= column_last; ++x) {
            // Two separate draws per cell, told apart by the salt shift of 1009: one star with
            // chance 0.84 and another with 0.336, about 1.18 a cell on average.
            for (std::int64_t s : {std::int64_t{0}, std::int64_t{1009}}) {
                const double chance = s == 0 ? 0.84 : 0.336;
                if (!(builder.hash(x, y, 7 + s) < chance)) continue;
                const double px = (static_cast<double>(x) + builder.hash(x, y, 13 + s)) * CELL;
                const double py = (static_cast<double>(y) + builder.hash(x, y, 29 + s)) * CELL;
                // A tile's height of 820 is no multiple of 60, so border cells can straddle the
                // region's edge: a top of -1640 falls inside the row that starts at -1680.
                if (px < region.left || px >= region.right || py < region.top || py >= region.bottom)
                    continue;
                const double c = builder.hash(x, y, 37 + s);
                const double v = builder.hash(x, y, 43 + s);
                const double e = builder.hash(x, y, 59 + s);
                double diameter = 0.5 + v * (1.5 - 0.5);
                double brightness = 0.0975 + e * (0.21 - 0.0975);
                double halo = 0.0;
                // About 3% of the stars are bright, 17% medium and 80% small. This test has to
                // precede the one for 0.8, which bright values pass too.
                if (c >= 0.97) {
                    diameter = 2.5 + v * (4.0 - 2.5);
                    brightness = 0.35 + e * (0.45 - 0.35);
                    halo = 0.22;
                    ++geometry->bright_stars;
                } else if (c >= 0.8) {
                    diameter = 1.5 + v * (2.5 - 1.5);
                    brightness = 0.2 + e * (0.3 - 0.2);
                    halo = 0.085;
                    ++geometry->medium_stars;
                } else {
                    ++geometry->small_stars;
                }
                builder.star(px, py, diameter, brightness, x, y, s, halo);
            }
        }
    }

    for (std::int64_t y = first_y; y < last_y; ++y) {
        for (std::int64_t x = first_x; x < last_x; ++x) {
            // The anchor stays at least 0.3 of a tile (246 units) from the tile's edges, and the
            // points lie within hypot(120, 90) = 150 of it. So a constellation never leaves its
            // tile, and the region's border cuts none.
            const double anchor_x = (static_cast<double>(x) + 0.3 + 0.4 * builder.hash(x, y, 151)) * TILE_X;
            const double anchor_y = (static_cast<double>(y) + 0.3 + 0.4 * builder.hash(x, y, 163)) * TILE_Y;
            const double angle = builder.hash(x, y, 173) * 2.0 * std::numbers::pi;
            // Gives 4 to 7 stars, so the division by count - 1 is never by zero. Four stars sit at
            // -120, -40, 40 and 120 along the axis.
            const int count = 4 + static_cast<int>(std::floor(builder.hash(x, y, 181) * 4.0));
            const double cos_a = std::cos(angle);
            const double sin_a = std::sin(angle);
            std::vector<std::pair<double, double>> points;
            for (int i = 0; i < count; ++i) {
                const double ox = (static_cast<double>(i) / static_cast<double>(count - 1) - 0.5) * 240.0;
                const double oy = (builder.hash(x, y, 131 * i + 211) - 0.5) * 180.0;
                const double px = anchor_x + (ox * cos_a - oy * sin_a);
                const double py = anchor_y + (ox * sin_a + oy * cos_a);
                points.emplace_back(px, py);
                const std::int64_t s = 131 * i + 307;
                const double diameter = 1.5 + builder.hash(x, y, s) * (2.8 - 1.5);
                const double brightness = 0.23 + builder.hash(x, y, s + 11) * (0.33 - 0.23);
                builder.star(px, py, diameter, brightness, x, y, s, 0.055);
                ++geometry->constellation_stars;
            }
            const bool closes = builder.hash(x, y, 191) > 0.6;
            for (int i = 1; i < count; ++i) {
                // With `closes` the last star hangs from star 1 instead of its predecessor: five
                // stars then join as 0-1, 1-2, 2-3 and 1-4.
                const int from = (i == count - 1 && closes) ? 1 : i - 1;
                builder.thread(points[from].first, points[from].second, points[i].first, points[i].second);
            }
            ++geometry->constellations;
        }
    }
    return geometry;
}

void SeededStarSky::configure(std::int64_t value) {
    _sky_seed = value;
    _threads = std::make_unique<SkyThreadLayer>();
    _stars = std::make_unique<SkyStarLayer>();
}

void SeededStarSky::update_frame(QSizeF field_size, QPointF world_origin, double seconds) {
    // The margin of 12 takes in stars centred just off the field, whose 10 x 10 logical squares
    // reach 10 sky units from the centre.
    const SkyRect required{world_origin.x() - 12.0, world_origin.y() - 12.0,
                           world_origin.x() + field_size.width() + 12.0,
                           world_origin.y() + field_size.height() + 12.0};
    if (!_geometry || !_geometry->region.encloses(required)) {
        std::shared_ptr<const SkyGeometry> found;
        // Held through build(), so another thread that wants the same sky waits and then finds it
        // in the cache instead of building it again.
        std::lock_guard lock(cache_mutex());
        for (const auto& entry : cache()) {
            if (entry->seed == _sky_seed && entry->region.encloses(required)) {
                found = entry;
                break;
            }
        }
        if (!found) {
            found = build(_sky_seed, required);
            cache().push_back(found);
            // Drops the entry added first; a sky still using it keeps it alive through its own
            // shared_ptr.
            if (cache().size() > 2) cache().erase(cache().begin());
        }
        _geometry = found;
        if (_threads) _threads->update(_geometry->threads, _geometry->thread_indices);
        if (_stars) _stars->update(_geometry->stars);
    }
    // The geometry is already halved, so the halved origin is the whole shift: with an origin x of
    // 840, a star at 900 lands at 450 - 420 = 30.
    _position = QPointF(-world_origin.x() * 0.5, -world_origin.y() * 0.5);
    _playback_seconds = seconds;
}

void SeededStarSky::draw(QOpenGLExtraFunctions& f, const LayerView& view) {
    if (!_geometry) return;
    if (_threads) _threads->draw(f, view, _position);
    if (_stars) _stars->draw(f, view, _position, _playback_seconds);
}

const std::vector<std::shared_ptr<const SkyGeometry>>& SeededStarSky::geometry_cache() {
    return cache();
}

void SeededStarSky::clear_geometry_cache() {
    std::lock_guard lock(cache_mutex());
    cache().clear();
}

}  // namespace zorvik
