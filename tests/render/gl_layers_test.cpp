#include <gtest/gtest.h>

#include <QOpenGLExtraFunctions>
#include <QOpenGLPaintDevice>
#include <QPainter>
#include <array>
#include <cmath>
#include <set>

#include "render/life_layers.hpp"
#include "render/portrait_frame.hpp"
#include "render/seeded_star_sky.hpp"
#include "support/gl_test_support.hpp"

namespace zorvik {
namespace {

constexpr float HEAD_Y = 556.8F;
constexpr float PIXELS = 1728.0F;
constexpr float LEFT = 60.0F;
constexpr float WIDTH = 462.0F;
constexpr float NOW = 0.5F;

// A strip along x(y) from y0 to y1; `join` and `fade_from`/`fade_to` as the renderer hands them.
void add_line(std::vector<LineVertex>& vertices, std::vector<quint32>& indices, QColor color, float y0,
              float y1, float (*x_of)(float), float join = 0.0F, float fade_from = 10.0F,
              float fade_to = 11.0F) {
    const int samples = 80;
    const auto first = static_cast<quint32>(vertices.size());
    for (int i = 0; i <= samples; ++i) {
        const float y = y0 + (y1 - y0) * static_cast<float>(i) / samples;
        const float slope = (x_of(y + 0.001F) - x_of(y - 0.001F)) / 0.002F;
        const float fade = std::clamp((y - fade_from) / (fade_to - fade_from), 0.0F, 1.0F);
        for (float side : {-1.0F, 1.0F})
            vertices.push_back({x_of(y), y, side, slope, static_cast<float>(color.redF()),
                                static_cast<float>(color.greenF()), static_cast<float>(color.blueF()), join,
                                fade});
    }
    for (int k = 0; k < samples; ++k) {
        const quint32 b = first + 2 * static_cast<quint32>(k);
        for (quint32 i : {b, b + 1, b + 2, b + 1, b + 3, b + 2}) indices.push_back(i);
    }
}

QPointF on_screen(float x, float y) {
    return {LEFT + x * WIDTH, HEAD_Y + (NOW - y) * PIXELS};
}

float straight(float) {
    return 0.25F;
}
float wave(float y) {
    return 0.5F + 0.12F * std::sin(y * 9.0F);
}
float incoming(float y) {
    return y < 0.42F ? 0.7F + (0.42F - y) * 1.5F : 0.7F;
}
float dying(float y) {
    return 0.9F - y * 0.1F;
}

// Every GPU layer of the picture over its background, with hand-made data.
class Showcase final : public FrameContent {
  public:
    explicit Showcase(bool light) : light(light) {
        std::vector<LineVertex> vertices;
        std::vector<quint32> indices;
        add_line(vertices, indices, QColor("#7fb8ff"), -0.3F, 0.9F, straight);
        add_line(vertices, indices, QColor("#ff9f7a"), -0.3F, 0.9F, wave);
        add_line(vertices, indices, QColor("#9be38f"), -0.2F, 0.9F, incoming, 0.42F);
        add_line(vertices, indices, QColor("#d7a6ff"), -0.3F, 0.46F, dying, 0.0F, 0.36F, 0.46F);
        lines.update(LineMesh::of(std::move(vertices), std::move(indices)));
        auto& p = lines.parameters;
        p.light_theme = light;
        p.area_left = LEFT;
        p.area_width = WIDTH;
        p.head_y = HEAD_Y;
        p.pixels_per_progress = PIXELS;
        p.current_progress = NOW;
        p.camera_progress = NOW;
        p.line_width = 2.0F;
        p.glow_radius = 8.0F;

        std::vector<QuadVertex> quads;
        std::vector<quint32> quad_indices;
        using Curve = float (*)(float);
        for (auto [x_of, color] : {std::pair<Curve, QColor>{straight, QColor("#7fb8ff")},
                                   std::pair<Curve, QColor>{wave, QColor("#ff9f7a")},
                                   std::pair<Curve, QColor>{incoming, QColor("#9be38f")}}) {
            const QPointF point = on_screen(x_of(NOW), NOW);
            gl::append_quad(quads, quad_indices, float(point.x()), float(point.y()), 12.0F, color, 1.0F);
        }
        const QPointF dead = on_screen(dying(0.36F), 0.36F);
        gl::append_quad(quads, quad_indices, float(dead.x()), float(dead.y()), 18.6F, QColor("#d7a6ff"),
                        0.5F);
        heads.light_theme = light;
        heads.update(quads, quad_indices);

        quads.clear();
        quad_indices.clear();
        const QPointF wed = on_screen(0.5F, 0.47F);
        gl::append_quad(quads, quad_indices, float(wed.x()), float(wed.y()), 12.0F, QColor("#f3ce80"), 0.6F);
        const QPointF birth = on_screen(0.25F, 0.33F);
        gl::append_quad(quads, quad_indices, float(birth.x()), float(birth.y()), 22.0F, QColor("#a0c0ff"),
                        0.8F);
        pulses.light_theme = light;
        pulses.update(quads, quad_indices);

        quads.clear();
        quad_indices.clear();
        gl::append_quad(quads, quad_indices, 400.0F, 120.0F, 15.0F, QColor("#d7a6ff"), 1.0F, 3.0F, 3.0F);
        gl::append_quad(quads, quad_indices, 200.0F, 150.0F, 12.0F, QColor("#7fb8ff"), 0.9F, 2.2F, 3.1F);
        stars.light_theme = light;
        stars.update(quads, quad_indices);
        sky.configure(3);
        sky.update_frame(QSizeF(1080, 1920), QPointF(0, 0), 1.0);
    }

    void paint_frame(QOpenGLExtraFunctions& f, const LayerView& view, QOpenGLPaintDevice&) override {
        const QColor base = light ? QColor("#f4f6fa") : SeededStarSky::BASE;
        f.glClearColor(float(base.redF()), float(base.greenF()), float(base.blueF()), 1.0F);
        f.glClear(GL_COLOR_BUFFER_BIT);
        if (!light) sky.draw(f, view);
        lines.draw(f, view);
        heads.draw(f, view);
        pulses.draw(f, view);
        stars.draw(f, view);
    }

    bool light;
    SeededStarSky sky;
    LifeLineLayer lines;
    LifeHeadLayer heads;
    EventPulseLayer pulses;
    MemoryStarLayer stars;
};

// Distance of a pixel's colour from the background colour.
int contrast(const QImage& image, QPointF logical, QColor background) {
    const QColor c = image.pixelColor(int(logical.x() * 2), int(logical.y() * 2));
    return std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
           std::abs(c.blue() - background.blue());
}

// Whatever the window, the range a mesh gives holds every triangle that reaches into it, and the
// triangles and vertices it reorders are the ones it was given.
TEST(LineMeshTest, RangeHoldsEveryTriangleThatMeetsTheWindow) {
    std::vector<LineVertex> vertices;
    std::vector<quint32> indices;
    std::uint32_t random = 12345;
    const auto next = [&random] {
        random = random * 1664525U + 1013904223U;
        return static_cast<float>(random >> 8) / static_cast<float>(1U << 24);
    };
    // Short strips, a few long quads and discs (all vertices at one height), over 0..1.3.
    for (int t = 0; t < 400; ++t) {
        const float low = next() * 1.3F;
        const float high = low + (t % 37 == 0 ? next() * 0.6F : t % 5 == 0 ? 0.0F : next() * 0.01F);
        const auto first = static_cast<quint32>(vertices.size());
        for (float y : {low, low, high, high}) vertices.push_back({0.5F, y, 1.0F, 0.0F, 1, 1, 1, 0, 0});
        gl::append_quad_indices(indices, first);
    }
    std::vector<std::array<float, 3>> triangles;
    for (std::size_t i = 0; i < indices.size(); i += 3)
        triangles.push_back({vertices[indices[i]].y, vertices[indices[i + 1]].y, vertices[indices[i + 2]].y});
    const auto mesh = LineMesh::of(vertices, indices, 64);
    ASSERT_EQ(mesh->indices.size(), indices.size());
    ASSERT_EQ(mesh->vertices.size(), vertices.size());
    std::multiset<std::array<float, 3>> given(triangles.begin(), triangles.end());
    std::multiset<std::array<float, 3>> kept;
    for (std::size_t i = 0; i < mesh->indices.size(); i += 3)
        kept.insert({mesh->vertices[mesh->indices[i]].y, mesh->vertices[mesh->indices[i + 1]].y,
                     mesh->vertices[mesh->indices[i + 2]].y});
    EXPECT_EQ(kept, given);
    for (int w = 0; w < 300; ++w) {
        const double low = next() * 1.6 - 0.15;
        const double high = w % 10 == 0 ? low : low + next() * 0.5;
        const LineMesh::Range range = mesh->range(low, high);
        for (std::size_t i = 0; i < mesh->indices.size(); i += 3) {
            const float a = mesh->vertices[mesh->indices[i]].y;
            const float b = mesh->vertices[mesh->indices[i + 1]].y;
            const float c = mesh->vertices[mesh->indices[i + 2]].y;
            if (std::max({a, b, c}) < low || std::min({a, b, c}) > high) continue;
            EXPECT_TRUE(i >= range.first && i + 3 <= range.first + range.count)
                << "triangle " << std::min({a, b, c}) << ".." << std::max({a, b, c})
                << " outside the range of " << low << ".." << high;
        }
    }
    // Above or below everything there is nothing to draw.
    EXPECT_EQ(mesh->range(2.0, 3.0).count, 0U);
    EXPECT_EQ(mesh->range(-3.0, -2.0).count, 0U);
    EXPECT_EQ(mesh->range(-1.0, 2.0).count, mesh->indices.size());
}

// A line's strip keeps the samples it needs: a straight stretch comes down to pieces no longer than
// the limit, a corner keeps its sample and both neighbours (so it is split and joined as before), a
// sample without a slope stays, and on a wavy, fading line every sample left out lies within the
// tolerance of the straight strip between the kept ones, in every frame.
TEST(LineMeshTest, ThinningKeepsCornersAndStaysWithinTheTolerance) {
    LineThinning thinning;
    thinning.frames = {{924.0, 3456.0}, {1764.0, 1944.0}};
    const auto path = [](int n, double (*x_of)(double), double (*fade_of)(double)) {
        std::vector<LineSample> samples;
        for (int i = 0; i <= n; ++i) {
            const double y = 0.2 * i / n;
            samples.push_back(
                {x_of(y), y, (x_of(y + 1e-6) - x_of(y - 1e-6)) / 2e-6, static_cast<float>(fade_of(y))});
        }
        return samples;
    };
    const auto none = [](double) { return 0.0; };

    const auto straight = path(
        400, [](double y) { return 0.3 + 0.2 * y; }, none);
    const auto thin_straight = thin_line_samples(straight, thinning);
    EXPECT_EQ(thin_straight.front().y, straight.front().y);
    EXPECT_EQ(thin_straight.back().y, straight.back().y);
    EXPECT_LE(thin_straight.size(), 12U);  // 0.2 of the story is 691 px in the tallest frame: 96 px pieces
    for (std::size_t k = 1; k < thin_straight.size(); ++k)
        EXPECT_LE((thin_straight[k].y - thin_straight[k - 1].y) * 3456.0, thinning.longest_piece + 1e-9);

    auto corner = path(
        200, [](double y) { return y < 0.1 ? 0.3 : 0.3 + (y - 0.1) * 3.0; }, none);
    corner[37].slope = std::nan("");
    const auto thin_corner = thin_line_samples(corner, thinning);
    for (int k : {36, 37, 38, 99, 100, 101}) {
        const double y = corner[static_cast<std::size_t>(k)].y;
        EXPECT_TRUE(std::any_of(thin_corner.begin(), thin_corner.end(),
                                [&](const LineSample& s) { return s.y == y; }))
            << "sample " << k << " left out";
    }

    const auto wavy = path(
        2000, [](double y) { return 0.5 + 0.05 * std::sin(y * 60.0); },
        [](double y) { return std::clamp((y - 0.15) * 20.0, 0.0, 1.0); });
    const auto kept = thin_line_samples(wavy, thinning);
    EXPECT_LT(kept.size(), wavy.size() / 2);
    std::size_t k = 0;
    for (const LineSample& s : wavy) {
        while (k + 1 < kept.size() && kept[k + 1].y < s.y) ++k;
        if (s.y == kept[k].y || (k + 1 < kept.size() && s.y == kept[k + 1].y)) continue;
        const LineSample& a = kept[k];
        const LineSample& b = kept[k + 1];
        const double t = (s.y - a.y) / (b.y - a.y);
        EXPECT_LE(std::abs(s.x - (a.x + t * (b.x - a.x))) * 1764.0, thinning.tolerance + 1e-9) << s.y;
        EXPECT_LE(std::abs(s.fade - (a.fade + t * (b.fade - a.fade))), thinning.fade_tolerance + 1e-6) << s.y;
        for (const LineThinning::Frame& frame : thinning.frames) {
            const double r = frame.x / frame.y;
            const double from = std::atan(a.slope * r);
            const double to = std::atan(b.slope * r);
            EXPECT_LE(std::abs(std::atan(s.slope * r) - (from + t * (to - from))) * thinning.reach,
                      thinning.tolerance + 1e-9)
                << s.y;
        }
    }
}

// Parts cover the bands in order, up to PART_BANDS each, and end early where their vertex stretch
// would no longer fit 16-bit indices: only a part of one band may be longer.
TEST(LineMeshTest, PartsKeepTheirVertexStretchWithinSixteenBits) {
    std::vector<LineVertex> vertices;
    std::vector<quint32> indices;
    // Two hundred long strips side by side (about 200 000 vertices), so whole groups of bands read
    // more than 65 536 vertices, and one band crowded with short ones.
    for (int line = 0; line < 200; ++line) {
        const auto first = static_cast<quint32>(vertices.size());
        const float x = static_cast<float>(line) / 200.0F;
        for (int k = 0; k <= 500; ++k)
            for (float side : {-1.0F, 1.0F})
                vertices.push_back({x, static_cast<float>(line % 7) * 0.05F + static_cast<float>(k) / 800.0F,
                                    side, 0.0F, 1, 1, 1, 0, 0});
        for (quint32 k = 0; k < 500; ++k) gl::append_quad_indices(indices, first + 2 * k);
    }
    for (int quad = 0; quad < 20000; ++quad) {
        const auto first = static_cast<quint32>(vertices.size());
        for (float y : {0.5F, 0.5F, 0.5001F, 0.5001F})
            vertices.push_back({0.5F, y, 1.0F, 0.0F, 1, 1, 1, 0, 0});
        gl::append_quad_indices(indices, first);
    }
    const auto mesh = LineMesh::of(vertices, indices);
    const std::size_t bands = mesh->band_tops.size();
    ASSERT_GT(mesh->part_count(), bands / LineMesh::PART_BANDS);
    std::size_t next = 0;
    for (std::size_t p = 0; p < mesh->part_count(); ++p) {
        const auto [first, end] = mesh->part_bands(p);
        EXPECT_EQ(first, next) << p;
        EXPECT_GT(end, first) << p;
        EXPECT_LE(end - first, std::size_t{LineMesh::PART_BANDS}) << p;
        const auto [low, high] = mesh->part_vertices(p);
        if (end - first > 1) {
            EXPECT_LE(high - low, LineMesh::PART_VERTICES) << p;
        }
        // Every triangle of the part reads inside its stretch.
        for (std::size_t i = mesh->band_starts[first]; i < mesh->band_starts[end]; ++i)
            ASSERT_TRUE(mesh->indices[i] >= low && mesh->indices[i] < high) << p;
        for (std::size_t band = first; band < end; ++band) EXPECT_EQ(mesh->part_of_band(band), p);
        next = end;
    }
    EXPECT_EQ(next, bands);
    // The crowded band is a part of its own, too long for 16 bits.
    const auto crowded = mesh->part_vertices(mesh->part_of_band(mesh->range(0.5, 0.5).end_band - 1));
    EXPECT_GT(crowded.second - crowded.first, LineMesh::PART_VERTICES);
}

// A strip reaches only as far as its glow where it runs straight or bends gently, and keeps its full
// reach where it bends so tightly (in some format) that its quads may fold over.
TEST(LineMeshTest, OnlyTightBendsKeepTheStripsFullReach) {
    std::vector<LineSample> samples;
    double x = 0.3;
    double slope = 0.0;
    for (int k = 0; k <= 120; ++k) {
        const double y = k * 0.002;
        samples.push_back({x, y, slope, 0.0F});
        // Straight, then turning ever more sideways from the 60th sample on (never enough to split), so
        // that the turn per sample on screen eases off again as the line lies down.
        if (k >= 60) slope += 0.2;
        x += slope * 0.002;
    }
    std::vector<LineVertex> vertices;
    std::vector<quint32> indices;
    append_line_strip(vertices, indices, samples, 1.0F, 1.0F, 1.0F, 0.0F);
    ASSERT_EQ(vertices.size(), samples.size() * 2);
    for (std::size_t k = 0; k < samples.size(); ++k) {
        const bool bending = k > 60 && k < 72;
        if (k >= 59 && !bending && k <= 76) continue;  // where the bend starts and eases off
        for (std::size_t v : {2 * k, 2 * k + 1})
            EXPECT_EQ(vertices[v].full_reach(), bending) << "sample " << k;
    }
}

TEST(GlLayersTest, LinesShowBelowTheMomentJoinFaintlyAndFadeAfterDeath) {
    ASSERT_TRUE(render_testing::gl_available());
    for (bool light : {false, true}) {
        OffscreenFrame frame(QSize(1080, 1920));
        ASSERT_TRUE(frame.valid());
        Showcase content(light);
        ASSERT_TRUE(frame.render(content));
        const QImage image = frame.image();
        render_testing::save_frame(
            image, light ? QStringLiteral("gl_layers_light") : QStringLiteral("gl_layers_dark"));
        const QColor background = light ? QColor("#f4f6fa") : SeededStarSky::BASE;

        const int drawn = contrast(image, on_screen(0.25F, 0.4F), background);
        EXPECT_GT(drawn, 150) << light;
        // Nothing of a line above the current moment (beyond its head's glow).
        EXPECT_LT(contrast(image, on_screen(0.25F, 0.62F), background), 30) << light;
        // The incoming line is a faint trace before it joins and full after.
        const int before_join = contrast(image, on_screen(incoming(0.36F), 0.36F), background);
        const int after_join = contrast(image, on_screen(incoming(0.46F), 0.46F), background);
        EXPECT_GT(before_join, 20) << light;
        EXPECT_LT(before_join, after_join * 0.6) << light;
        // The dying line fades over its continuation and is gone at its end.
        const int alive = contrast(image, on_screen(dying(0.31F), 0.31F), background);
        const int fading = contrast(image, on_screen(dying(0.42F), 0.42F), background);
        EXPECT_LT(fading, alive * 0.8) << light;
        EXPECT_GT(fading, 5) << light;
        // Heads glow at the moment.
        EXPECT_GT(contrast(image, on_screen(0.25F, NOW), background), drawn / 2) << light;
        // The star's centre is lit.
        EXPECT_GT(contrast(image, QPointF(400, 120), background), 150) << light;
    }
}

}  // namespace
}  // namespace zorvik

namespace zorvik {
namespace {

// A zig-zag line in a landscape frame (where turns look sharpest), drawn through the mesh builder, and a
// straight vertical line beside it to compare with.
class ZigZag final : public FrameContent {
  public:
    static constexpr float W = 882.0F;
    static constexpr float P = 972.0F;
    static constexpr float HEAD = 313.2F;
    static constexpr float LEG = 70.0F;  // logical length of one leg
    static constexpr double STRAIGHT_X = 150.3;

    ZigZag(double turn, bool light) : light(light) {
        // Legs alternate between +-turn/2 from the vertical, so every corner turns by `turn`.
        const double half = turn / 2.0;
        QPointF at(480.2, 500.1);
        std::vector<LineSample> samples;
        for (int k = 0; k <= 6; ++k) {
            samples.push_back(story_point(at));
            corners.push_back(at);
            const double side = k % 2 == 0 ? 1.0 : -1.0;
            at += QPointF(side * std::sin(half) * LEG, -std::cos(half) * LEG);
        }
        std::vector<LineSample> straight;
        for (double y : {520.0, 400.0, 280.0}) straight.push_back(story_point(QPointF(STRAIGHT_X, y)));
        std::vector<LineVertex> vertices;
        std::vector<quint32> indices;
        const QColor colour("#7fb8ff");
        for (const auto* line : {&samples, &straight})
            append_line_strip(vertices, indices, *line, float(colour.redF()), float(colour.greenF()),
                              float(colour.blueF()), 0.0F);
        lines.update(LineMesh::of(std::move(vertices), std::move(indices)));
        auto& p = lines.parameters;
        p.light_theme = light;
        p.area_left = 0.0F;
        p.area_width = W;
        p.head_y = HEAD;
        p.pixels_per_progress = P;
        p.current_progress = 10.0F;
        p.camera_progress = 0.0F;
        p.line_width = 2.0F;
        p.glow_radius = 8.0F;
    }

    // The path's slope is left out, as where a line's samples turn hard.
    static LineSample story_point(QPointF screen) {
        return {screen.x() / W, (HEAD - screen.y()) / P, std::nan(""), 0.0F};
    }

    void paint_frame(QOpenGLExtraFunctions& f, const LayerView& view, QOpenGLPaintDevice&) override {
        const QColor base = light ? QColor("#f4f6fa") : SeededStarSky::BASE;
        f.glClearColor(float(base.redF()), float(base.greenF()), float(base.blueF()), 1.0F);
        f.glClear(GL_COLOR_BUFFER_BIT);
        lines.draw(f, view);
    }

    bool light;
    LifeLineLayer lines;
    std::vector<QPointF> corners;
};

// Distance of the colour at a logical point (interpolated between pixel centres) from the background.
double contrast_at(const QImage& image, QPointF logical, QColor background) {
    const double px = logical.x() * 2.0 - 0.5;
    const double py = logical.y() * 2.0 - 0.5;
    const int x = int(std::floor(px));
    const int y = int(std::floor(py));
    const double fx = px - x;
    const double fy = py - y;
    double sum = 0.0;
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
            const QColor c = image.pixelColor(x + dx, y + dy);
            const double weight = (dx ? fx : 1.0 - fx) * (dy ? fy : 1.0 - fy);
            sum += weight * (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                             std::abs(c.blue() - background.blue()));
        }
    return sum;
}

// Round the outside of every corner the glow is as strong as beside a straight line at the same
// distance: no dark notch where the two pieces of a sharp turn meet, nothing brighter where they overlap.
TEST(GlLayersTest, SharpTurnsKeepTheGlowWholeRoundTheOutsideOfTheCorner) {
    ASSERT_TRUE(render_testing::gl_available());
    // Just past the split, a right angle, and a reversal: a line moving sideways at its steepest that
    // at once moves back (the sharpest turn a trajectory can make).
    for (double turn : {1.0, 1.6, 3.1}) {
        for (bool light : {false, true}) {
            OffscreenFrame frame(QSize(1920, 1080));
            ASSERT_TRUE(frame.valid());
            ZigZag zig(turn, light);
            ASSERT_TRUE(frame.render(zig));
            const QImage image = frame.image();
            render_testing::save_frame(image,
                                       QStringLiteral("gl_zigzag_%1_%2")
                                           .arg(turn)
                                           .arg(light ? QStringLiteral("light") : QStringLiteral("dark")));
            const QColor background = light ? QColor("#f4f6fa") : SeededStarSky::BASE;
            const auto& c = zig.corners;
            // The wash on paper is faint beyond the core, so it is looked at closer in.
            const std::vector<double> distances =
                light ? std::vector<double>{1.8, 2.6, 3.4} : std::vector<double>{2.0, 3.5, 5.0};
            for (double distance : distances) {
                const double reference =
                    contrast_at(image, QPointF(ZigZag::STRAIGHT_X + distance, 400.0), background);
                ASSERT_GT(reference, light ? 4.0 : 20.0) << turn << " " << distance;
                for (std::size_t k = 1; k + 1 < c.size(); ++k) {
                    // The outside of a corner of this zig-zag points straight sideways.
                    const double outward = k % 2 == 1 ? 1.0 : -1.0;
                    const double seen =
                        contrast_at(image, c[k] + QPointF(outward * distance, 0.0), background);
                    const std::string where = "turn " + std::to_string(turn) + (light ? " light" : " dark") +
                                              " corner " + std::to_string(k) + " at " +
                                              std::to_string(distance);
                    EXPECT_GT(seen, reference * 0.85) << where;
                    EXPECT_LT(seen, reference * 1.15 + 2.0) << where;
                }
            }
        }
    }
}

}  // namespace
}  // namespace zorvik

namespace zorvik {
namespace {

// A band crowded with more vertices than 16-bit indices can number, all off screen, and one short
// strip laid after them in the same band, in the middle of the frame.
class CrowdedBand final : public FrameContent {
  public:
    CrowdedBand() {
        std::vector<LineVertex> vertices;
        std::vector<quint32> indices;
        const auto quad = [&](float x, float y0, float y1) {
            const auto first = static_cast<quint32>(vertices.size());
            for (float y : {y0, y1})
                for (float side : {-1.0F, 1.0F}) vertices.push_back({x, y, side, 0.0F, 1, 1, 1, 0, 0});
            gl::append_quad_indices(indices, first);
        };
        quad(-1.0F, 0.0F, 0.001F);
        quad(-1.0F, 0.999F, 1.0F);
        for (int k = 0; k < 20000; ++k) quad(-1.0F, 0.5F, 0.5002F);
        quad(0.5F, 0.5F, 0.51F);
        lines.update(LineMesh::of(std::move(vertices), std::move(indices)));
        auto& p = lines.parameters;
        p.area_left = LEFT;
        p.area_width = WIDTH;
        p.head_y = HEAD_Y;
        p.pixels_per_progress = PIXELS;
        p.current_progress = 1.0F;
        p.camera_progress = NOW;
    }

    void paint_frame(QOpenGLExtraFunctions& f, const LayerView& view, QOpenGLPaintDevice&) override {
        f.glClearColor(0.0F, 0.0F, 0.0F, 1.0F);
        f.glClear(GL_COLOR_BUFFER_BIT);
        lines.draw(f, view);
    }

    LifeLineLayer lines;
};

TEST(GlLayersTest, APartTooLongForShortIndicesStillDrawsItsLastVertices) {
    ASSERT_TRUE(render_testing::gl_available());
    OffscreenFrame frame(QSize(1080, 1920));
    ASSERT_TRUE(frame.valid());
    CrowdedBand content;
    ASSERT_TRUE(frame.render(content));
    const QImage image = frame.image();
    EXPECT_GT(contrast(image, on_screen(0.5F, 0.505F), Qt::black), 300);
    // Nothing of it lands elsewhere.
    EXPECT_EQ(contrast(image, on_screen(0.5F, 0.45F), Qt::black), 0);
}

}  // namespace
}  // namespace zorvik
