/*
 * Pins down the seeded star sky from its random numbers, through the geometry built from a seed,
 * to the pixels it draws. A sky is first given its seed by configure, then a frame size, offset
 * and time by update_frame; only then do the tests read its geometry or draw it. Geometry lives in
 * a cache shared between skies, so the tests that count its entries or expect a fresh build clear
 * it first. The drawing tests wrap a sky in a small frame content and read the offscreen picture
 * back.
 */
#include <gtest/gtest.h>

#include <QOpenGLExtraFunctions>
#include <QOpenGLPaintDevice>

#include "render/gl_support.hpp"
#include "render/portrait_frame.hpp"
#include "render/seeded_star_sky.hpp"
#include "support/gl_test_support.hpp"

namespace zorvik {
namespace {

TEST(SeededStarSkyTest, HashGivesKnownValues) {
    struct Case {
        std::int64_t seed, cx, cy, salt;
        double expected;
    };
    // The divisor is 2 to the power 24, so each fraction is exact in a double and can be compared
    // without a tolerance. The cases include negative cells and the largest signed 32-bit seed.
    const Case cases[] = {
        {1, 0, 0, 7, 1585909.0 / 16777216.0},
        {1, 0, 0, 13, 2192586.0 / 16777216.0},
        {12345, -1, 2, 1022, 1626355.0 / 16777216.0},
        {2147483647, 3, -4, 151, 7389801.0 / 16777216.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SeededStarSky::random(c.seed, c.cx, c.cy, c.salt), c.expected) << c.seed << " " << c.salt;
    // The first case again as a decimal: 1585909 / 16777216.
    EXPECT_EQ(SeededStarSky::random(1, 0, 0, 7), 0.09452754259109497);
}

TEST(SeededStarSkyTest, PortraitFrameOfSeedOneHasTheKnownField) {
    SeededStarSky::clear_geometry_cache();
    SeededStarSky sky;
    sky.configure(1);
    sky.update_frame(QSizeF(1080, 1920), QPointF(0, 0), 0.0);
    const SkyGeometry* g = sky.geometry();
    ASSERT_NE(g, nullptr);
    // The region reaches well past the 1080 x 1920 frame on every side, which leaves room to
    // scroll before anything is rebuilt.
    EXPECT_EQ(g->region, (SkyRect{-1680, -1640, 2520, 3280}));
    EXPECT_EQ(g->small_stars + g->medium_stars + g->bright_stars, 6722);
    EXPECT_EQ(g->small_stars, 5420);
    EXPECT_EQ(g->medium_stars, 1111);
    EXPECT_EQ(g->bright_stars, 191);
    EXPECT_EQ(g->constellations, 30);
    EXPECT_EQ(g->constellation_stars, 160);
    EXPECT_EQ(g->thread_count, 130);
    // Constellation stars share the array with the scattered ones: 6722 + 160 = 6882 instances.
    EXPECT_EQ(g->stars.size(), 6722U + 160U);
    // A thread takes four vertices and six indices, as two triangles sharing an edge do: 520 and
    // 780 for 130 threads.
    EXPECT_EQ(g->threads.size(), 130U * 4U);
    EXPECT_EQ(g->thread_indices.size(), 130U * 6U);
    for (const SkyStarInstance& star : g->stars) {
        // Star positions are in units of two pixels, half the region's figures, so the left edge
        // at -1680 is -840 for a star.
        ASSERT_GE(star.x * 2.0, -1680.0);
        ASSERT_LT(star.y * 2.0, 3280.0 + 400.0);  // constellation stars may reach past their tile
    }
}

TEST(SeededStarSkyTest, SameSeedSameSkyAndOtherSeedOtherSky) {
    // The 1080 x 1920 frame with 12 pixels to spare on each side.
    const SkyRect required{-12, -12, 1092, 1932};
    const auto a = SeededStarSky::build(77, required);
    const auto b = SeededStarSky::build(77, required);
    const auto c = SeededStarSky::build(78, required);
    // The sizes must match before the bytes are compared, or memcmp could read past the end of the
    // shorter array.
    ASSERT_EQ(a->stars.size(), b->stars.size());
    EXPECT_EQ(0, std::memcmp(a->stars.data(), b->stars.data(), a->stars.size() * sizeof(SkyStarInstance)));
    // A different star count is proof enough; the bytes are compared only when the counts agree.
    EXPECT_TRUE(a->stars.size() != c->stars.size() ||
                std::memcmp(a->stars.data(), c->stars.data(), a->stars.size() * sizeof(SkyStarInstance)) !=
                    0);
}

TEST(SeededStarSkyTest, GeometryIsReusedAndTheCacheKeepsTwo) {
    SeededStarSky::clear_geometry_cache();
    SeededStarSky sky;
    sky.configure(5);
    sky.update_frame(QSizeF(1080, 1920), QPointF(0, 0), 0.0);
    const SkyGeometry* first = sky.geometry();
    // Scrolling within the spare tile builds nothing.
    sky.update_frame(QSizeF(1080, 1920), QPointF(0, -700), 3.5);
    EXPECT_EQ(sky.geometry(), first);
    EXPECT_EQ(SeededStarSky::geometry_cache().size(), 1U);
    // The position is the offset negated and halved: -700 pixels become 350.
    EXPECT_EQ(sky.position(), QPointF(0, 350));
    EXPECT_EQ(sky.playback_seconds(), 3.5);

    // A second sky of the same story finds the shared geometry.
    SeededStarSky other;
    other.configure(5);
    other.update_frame(QSizeF(1080, 1920), QPointF(0, 0), 0.0);
    EXPECT_EQ(other.geometry(), first);

    // This far up, the frame leaves the first region, so a second geometry is built; the next jump
    // builds a third and pushes one out.
    sky.update_frame(QSizeF(1080, 1920), QPointF(0, -5000), 0.0);
    EXPECT_NE(sky.geometry(), first);
    EXPECT_EQ(SeededStarSky::geometry_cache().size(), 2U);
    sky.update_frame(QSizeF(1080, 1920), QPointF(0, -12000), 0.0);
    ASSERT_EQ(SeededStarSky::geometry_cache().size(), 2U);
    EXPECT_NE(SeededStarSky::geometry_cache().front().get(), first);  // the oldest went out
    // The sky that still uses it keeps it alive.
    EXPECT_EQ(other.geometry(), first);
}

// Just the sky on its night colour, as the dark theme's background.
class SkyOnly final : public FrameContent {
  public:
    // The seed is fixed here, but the caller must still call update_frame before rendering, as
    // paint_frame does not.
    explicit SkyOnly(std::int64_t seed) { sky.configure(seed); }
    void paint_frame(QOpenGLExtraFunctions& f, const LayerView& view, QOpenGLPaintDevice&) override {
        const QColor base = SeededStarSky::BASE;
        f.glClearColor(static_cast<float>(base.redF()), static_cast<float>(base.greenF()),
                       static_cast<float>(base.blueF()), 1.0F);
        f.glClear(GL_COLOR_BUFFER_BIT);
        sky.draw(f, view);
    }
    SeededStarSky sky;
};

TEST(SeededStarSkyGlTest, DrawsStarsOnTheNightColourInEveryFormat) {
    ASSERT_TRUE(render_testing::gl_available());
    for (const char* format : PortraitFrame::FORMATS) {
        const Json visual{{"video_format", format}};
        OffscreenFrame frame(PortraitFrame::resolution(visual));
        ASSERT_TRUE(frame.valid());
        SkyOnly content(1);
        content.sky.update_frame(QSizeF(frame.resolution()), QPointF(0, 0), 2.0);
        ASSERT_TRUE(frame.render(content));
        const QImage image = frame.image();
        ASSERT_EQ(image.size(), frame.resolution());
        QString name = QStringLiteral("star_sky_%1").arg(QString::fromLatin1(format).replace(':', 'x'));
        render_testing::save_frame(image, name);

        // Mostly night colour, with a scatter of brighter points.
        int background = 0;
        int lit = 0;
        // Every second pixel both ways is sampled: 540 x 960 = 518,400 samples for 9:16. More than
        // 414,720 must then be night colour, and the lit ones must number over 100 but under
        // 10,368.
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2) {
                const QColor c = image.pixelColor(x, y);
                // A channel may be off by 2 from the night colour. Pixels between this and the lit
                // threshold, such as faint stars, count as neither.
                if (std::abs(c.red() - 0x08) <= 2 && std::abs(c.green() - 0x0e) <= 2 &&
                    std::abs(c.blue() - 0x1c) <= 2)
                    ++background;
                if (c.blue() > 0x50) ++lit;
            }
        const int samples = (image.width() / 2) * (image.height() / 2);
        EXPECT_GT(background, samples * 8 / 10) << format;
        EXPECT_GT(lit, 100) << format;
        EXPECT_LT(lit, samples / 50) << format;
    }
}

TEST(SeededStarSkyGlTest, ScrollingMovesTheStarsWithTheSky) {
    ASSERT_TRUE(render_testing::gl_available());
    OffscreenFrame frame(QSize(540, 540));
    SkyOnly content(9);
    // The time stays at 0 for both pictures, so only the scroll can change them.
    content.sky.update_frame(QSizeF(540, 540), QPointF(0, 0), 0.0);
    ASSERT_TRUE(frame.render(content));
    const QImage before = frame.image();
    // The sky's origin moves 40 pixels up: every star shows 40 pixels lower.
    content.sky.update_frame(QSizeF(540, 540), QPointF(0, -40), 0.0);
    ASSERT_TRUE(frame.render(content));
    const QImage after = frame.image();
    // Row 40 + y of the later picture is held against row y of the earlier one; 540 - 40 = 500
    // rows appear in both.
    const QImage moved = after.copy(0, 40, 540, 500);
    const QImage original = before.copy(0, 0, 540, 500);
    int differing = 0;
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 540; ++x)
            if (moved.pixel(x, y) != original.pixel(x, y)) ++differing;
    // Fewer than 270 of the 270,000 pixels may differ.
    EXPECT_LT(differing, 540 * 500 / 1000);
}

}  // namespace
}  // namespace zorvik
