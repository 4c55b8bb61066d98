#include <gtest/gtest.h>

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLPaintDevice>
#include <QPainter>
#include <chrono>
#include <cmath>
#include <thread>

#include "render/export_frames.hpp"
#include "render/life_renderer.hpp"
#include "render/portrait_frame.hpp"
#include "support/gl_test_support.hpp"
#include "support/render_story_support.hpp"
#include "support/theme_artifacts.hpp"

namespace zorvik {
namespace {

TEST(PortraitFrameTest, FormatsAndTheirSizes) {
    struct Case {
        Json visual;
        const char* format;
        QSize resolution;
    };
    const Case cases[] = {
        {Json{{"video_format", "9:16"}}, "9:16", {1080, 1920}},
        {Json{{"video_format", "1:1"}}, "1:1", {1080, 1080}},
        {Json{{"video_format", "16:9"}}, "16:9", {1920, 1080}},
        {Json::object(), "9:16", {1080, 1920}},
        {Json{{"video_format", "4:3"}}, "9:16", {1080, 1920}},
        {Json{{"video_format", 169}}, "9:16", {1080, 1920}},
        {Json{{"video_format", nullptr}}, "9:16", {1080, 1920}},
        {Json::array(), "9:16", {1080, 1920}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PortraitFrame::format_of(c.visual), c.format) << c.visual.dump();
        EXPECT_EQ(PortraitFrame::resolution(c.visual), c.resolution) << c.visual.dump();
        EXPECT_EQ(PortraitFrame::logical_size(c.visual), QSizeF(c.resolution) / 2.0) << c.visual.dump();
    }
}

TEST(PortraitFrameTest, FitRectIsTheLargestCentredRectangleOfTheAspect) {
    EXPECT_EQ(PortraitFrame::fit_rect(QRectF(0, 0, 400, 600), Json::object()), QRectF(31.25, 0, 337.5, 600));
    EXPECT_EQ(PortraitFrame::fit_rect(QRectF(10, 20, 400, 600), Json{{"video_format", "16:9"}}),
              QRectF(10, 20 + (600 - 225) / 2.0, 400, 225));
    // An empty or inverted space gives an empty rectangle at its centre, never a negative one.
    EXPECT_EQ(PortraitFrame::fit_rect(QRectF(0, 0, -50, 100), Json::object()).size(), QSizeF(0, 0));
}

// Limited-range BT.709 of an RGB pixel (0..255), as the encoder's stream is marked.
struct Yuv {
    double y, cb, cr;
};
Yuv bt709(double r, double g, double b) {
    const double luma = (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255.0;
    return {16.0 + 219.0 * luma, 128.0 + 224.0 * ((b / 255.0 - luma) / 1.8556),
            128.0 + 224.0 * ((r / 255.0 - luma) / 1.5748)};
}

// The picture read back for the encoder is the still picture: as RGBA byte for byte, and as YUV 4:2:0
// planes within a rounding step of converting the still on the CPU (chroma from the mean of its 2 x 2
// pixels), in every format and on both backgrounds.
TEST(OffscreenFrameTest, PicturesForTheEncoderAreTheStillAsRgbaOrPlanes) {
    ASSERT_TRUE(render_testing::gl_available());
    const auto story = render_testing::build_story(5, 8);
    ASSERT_TRUE(story.geometry);
    for (const char* format : {"9:16", "16:9", "1:1"}) {
        for (const char* theme : {"dark", "light"}) {
            const Json visual{{"video_format", format}, {"theme", theme}};
            LifeViewport viewport(*story.geometry, visual, false);
            ASSERT_TRUE(viewport.render(7.0));
            const QImage still = viewport.image();
            const int w = still.width();
            const int h = still.height();
            std::vector<std::uint8_t> rgba;
            std::vector<std::uint8_t> planes;
            // Both slots, in turn, as the export's drawing thread uses them.
            ASSERT_TRUE(viewport.frame().start_read(0, ReadbackPixels::RGBA));
            ASSERT_TRUE(viewport.frame().start_read(1, ReadbackPixels::YUV420));
            ASSERT_TRUE(viewport.frame().finish_read(0, rgba));
            ASSERT_TRUE(viewport.frame().finish_read(1, planes));
            ASSERT_EQ(rgba.size(), std::size_t(w) * h * 4);
            EXPECT_EQ(0, std::memcmp(rgba.data(), still.constBits(), rgba.size())) << format << theme;

            const Yuv420Layout layout = Yuv420Layout::of(still.size());
            ASSERT_EQ(planes.size(), layout.total);
            ASSERT_EQ(layout.total, std::size_t(w) * h * 3 / 2);
            double worst = 0.0;
            auto at = [&](int x, int y, int c) { return double(still.constScanLine(y)[x * 4 + c]); };
            for (int y = 0; y < h; y += 3)
                for (int x = 0; x < w; x += 3) {
                    const Yuv expected = bt709(at(x, y, 0), at(x, y, 1), at(x, y, 2));
                    worst = std::max(worst, std::abs(planes[std::size_t(y) * w + x] - expected.y));
                }
            for (int cy = 0; cy < h / 2; cy += 3)
                for (int cx = 0; cx < w / 2; cx += 3) {
                    double mean[3] = {0, 0, 0};
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dx = 0; dx < 2; ++dx)
                            for (int c = 0; c < 3; ++c) mean[c] += at(cx * 2 + dx, cy * 2 + dy, c) / 4.0;
                    const Yuv expected = bt709(mean[0], mean[1], mean[2]);
                    const std::uint8_t* row =
                        planes.data() + layout.luma_bytes + std::size_t(cy) * layout.stride;
                    worst = std::max(worst, std::abs(row[cx] - expected.cb));
                    worst = std::max(worst, std::abs(row[layout.red_offset + cx] - expected.cr));
                }
            EXPECT_LE(worst, 1.0) << format << " " << theme;
        }
    }
}

// The closing fade ends on the theme's own background: paper for the light theme (never through grey
// to black), black for the dark one.
TEST(OffscreenFrameTest, TheClosingFadeEndsOnTheThemesBackground) {
    ASSERT_TRUE(render_testing::gl_available());
    const auto story = render_testing::build_story(5, 8);
    ASSERT_TRUE(story.geometry);
    const double end = story.geometry->timeline.total_seconds;
    const auto mean_luma = [](const QImage& image) {
        double sum = 0.0;
        int count = 0;
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7) {
                const QColor c = image.pixelColor(x, y);
                sum += 0.2126 * c.red() + 0.7152 * c.green() + 0.0722 * c.blue();
                ++count;
            }
        return sum / count;
    };
    const Json light{{"theme", "light"}};
    LifeViewport paper(*story.geometry, light, false);
    // Through the fade the light picture only grows paler: its last picture is the paper itself.
    double previous = 0.0;
    for (double before : {0.6, 0.3, 0.0}) {
        ASSERT_TRUE(paper.render(end - before));
        const double luma = mean_luma(paper.image());
        EXPECT_GT(luma, 200.0) << before;
        EXPECT_GE(luma + 1.0, previous) << before;
        previous = luma;
    }
    LifeViewport night(*story.geometry, Json{{"theme", "dark"}}, false);
    ASSERT_TRUE(night.render(end));
    EXPECT_LT(mean_luma(night.image()), 3.0);
    testing_artifacts::save_artifact(paper.image(), "light_video_last_frame.png");
}

// The export's pictures, drawn ahead on its drawing threads and read back beside them, come back in
// the order asked, each the still of its second byte for byte, whichever thread and target drew it
// (six pictures on two threads: one of them draws on both its targets).
TEST(OffscreenFrameTest, PicturesDrawnAheadComeInOrderAndEqualTheirStills) {
    ASSERT_TRUE(render_testing::gl_available());
    const auto story = render_testing::build_story(5, 8);
    ASSERT_TRUE(story.geometry);
    const Json visual{{"video_format", "1:1"}, {"theme", "dark"}};
    LifeVideoFrames factory;
    auto source = factory.create(*story.geometry, visual, false);
    const double seconds[] = {1.0, 6.5, 2.0, 9.0, 4.0, 7.5};
    for (double second : seconds) source->draw(second);
    LifeViewport still(*story.geometry, visual, false);
    for (double second : seconds) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        VideoPicture picture = source->picture();
        while (picture.pending && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            picture = source->picture();
        }
        ASSERT_FALSE(picture.pending) << second;
        ASSERT_TRUE(still.render(second));
        const QImage expected = still.image();
        ASSERT_EQ(picture.bytes.size(), std::size_t(expected.sizeInBytes())) << second;
        EXPECT_EQ(0, std::memcmp(picture.bytes.data(), expected.constBits(), picture.bytes.size())) << second;
        source->release();
    }
}

// White strokes on black, drawn either by the stroke layer or, for comparison, by the painter.
class StrokesOnBlack final : public FrameContent {
  public:
    std::vector<gl::Stroke> strokes;
    bool with_painter = false;
    void paint_frame(QOpenGLExtraFunctions& f, const LayerView& view, QOpenGLPaintDevice& device) override {
        GLint framebuffer = 0;
        f.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
        QPainter painter(&device);
        painter.setRenderHint(QPainter::Antialiasing);
        if (with_painter) {
            for (const gl::Stroke& s : strokes) {
                painter.setPen(QPen(s.color, s.width));
                painter.drawLine(s.a, s.b);
            }
        } else {
            painter.beginNativePainting();
            f.glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
            layer.draw(f, view, 2.0, strokes);
            painter.endNativePainting();
        }
    }
    gl::StrokeLayer layer;
};

double luma_at(const QImage& image, int x, int y) {
    return image.pixelColor(x, y).redF() * 255.0;
}

// Strokes smoothed in their shader on a plain frame have the edges of the painter's lines on a 4x
// multisampled one: the same ink, no pixel further off than the samples' quarter steps; and a
// horizontal stroke covers its rows by exactly the share of each pixel it spans.
TEST(OffscreenFrameTest, SmoothedStrokesHaveTheEdgesOfMultisampledLines) {
    ASSERT_TRUE(render_testing::gl_available());
    const QColor white(255, 255, 255);
    QColor faint = white;
    faint.setAlphaF(0.6F);
    struct Case {
        const char* name;
        gl::Stroke stroke;
    };
    const Case cases[] = {
        {"tick at a fractional height", {QPointF(20, 30.3), QPointF(60, 30.3), 1.0, white}},
        {"scale at a fractional place", {QPointF(40.35, 10), QPointF(40.35, 80), 1.0, white}},
        {"event link", {QPointF(12, 15), QPointF(85, 57.5), 1.0, white}},
        {"thin faint finale link", {QPointF(10, 70), QPointF(90, 62), 0.8, faint}},
    };
    for (const Case& c : cases) {
        QImage pictures[2];
        for (int k = 0; k < 2; ++k) {
            OffscreenFrame frame(QSize(200, 200), k == 0 ? 0 : 4);
            ASSERT_TRUE(frame.valid());
            StrokesOnBlack content;
            content.strokes = {c.stroke};
            content.with_painter = k == 1;
            ASSERT_TRUE(frame.render(content));
            pictures[k] = frame.image();
        }
        if (&c == &cases[2]) render_testing::save_frame(pictures[0], QStringLiteral("smoothed_stroke"));
        double ink[2] = {0.0, 0.0};
        double worst = 0.0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) {
                const double a = luma_at(pictures[0], x, y);
                const double b = luma_at(pictures[1], x, y);
                ink[0] += a;
                ink[1] += b;
                worst = std::max(worst, std::abs(a - b));
            }
        EXPECT_GT(ink[0], 0.0) << c.name;
        EXPECT_NEAR(ink[0], ink[1], ink[1] * 0.04) << c.name;
        EXPECT_LE(worst, 64.0) << c.name;
    }
    // The tick spans pixel rows 59.6 .. 61.6: 40 % of row 59, all of 60, 60 % of row 61.
    OffscreenFrame frame(QSize(200, 200), 0);
    StrokesOnBlack content;
    content.strokes = {cases[0].stroke};
    ASSERT_TRUE(frame.render(content));
    const QImage picture = frame.image();
    const int rows[] = {58, 59, 60, 61, 62};
    const double cover[] = {0.0, 0.4, 1.0, 0.6, 0.0};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(luma_at(picture, 80, rows[i]), 255.0 * cover[i], 2.0) << rows[i];
}

}  // namespace
}  // namespace zorvik
