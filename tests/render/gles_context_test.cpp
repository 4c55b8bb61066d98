#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QOpenGLContext>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "render/life_renderer.hpp"
#include "support/gl_test_support.hpp"
#include "support/render_story_support.hpp"

namespace zorvik {
namespace {

// A run with `--gles` draws with OpenGL ES 3.0 itself, not a later version that would accept calls
// and shader text a phone's ES 3.0 refuses.
TEST(GlesContextTest, TheRunDrawsWithTheGlItAskedFor) {
    ASSERT_TRUE(render_testing::gl_available());
    gl::OffscreenContext* shared = gl::OffscreenContext::instance();
    ASSERT_TRUE(shared->make_current());
    const QOpenGLContext* context = shared->context();
    EXPECT_EQ(context->isOpenGLES(), render_testing::gles_run());
    if (render_testing::gles_run()) {
        EXPECT_EQ(context->format().majorVersion(), 3);
        EXPECT_EQ(context->format().minorVersion(), 0)
            << "the tests' main holds Mesa to ES 3.0 with MESA_GLES_VERSION_OVERRIDE";
    }
}

// How two pictures of one size differ: the largest difference of any channel, and in how many pixels.
struct Difference {
    int largest = 0;
    int pixels = 0;
};

Difference difference(const QImage& a, const QImage& b) {
    Difference d;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* p = a.constScanLine(y);
        const uchar* q = b.constScanLine(y);
        for (int x = 0; x < a.width(); ++x) {
            int largest = 0;
            for (int c = 0; c < 4; ++c)
                largest = std::max(largest, std::abs(int(p[4 * x + c]) - int(q[4 * x + c])));
            d.largest = std::max(d.largest, largest);
            if (largest > 0) ++d.pixels;
        }
    }
    return d;
}

// The stills compared between the two kinds of GL: both themes, every format, through the story and
// its finale.
struct Still {
    const char* theme;
    const char* format;
    double share;  // of the whole story, the finale included
    QString name() const {
        return QStringLiteral("%1_%2_%3.png")
            .arg(QString::fromLatin1(theme), QString::fromLatin1(format).replace(u':', u'x'))
            .arg(static_cast<int>(share * 100));
    }
};

std::vector<Still> stills() {
    std::vector<Still> all;
    for (const char* theme : {"dark", "light"})
        for (const char* format : PortraitFrame::FORMATS)
            for (double share : {0.0, 0.3, 0.6, 0.85, 1.0}) all.push_back({theme, format, share});
    return all;
}

// Draws every still of the comparison with the run's own GL; `write` gets each picture.
template <class Write>
void draw_stills(Write write) {
    const auto story = render_testing::build_story(11, 14);
    ASSERT_TRUE(story.geometry);
    for (const Still& still : stills()) {
        const Json visual{{"theme", still.theme}, {"scale_side", "left"}, {"video_format", still.format}};
        auto viewport = frames::create_viewport(*story.geometry, visual);
        ASSERT_TRUE(viewport->render(story.timeline->total_seconds * still.share));
        write(still, viewport->image());
    }
}

// The desktop half of the comparison, run by it in a process of its own (one process cannot draw
// with both kinds of GL: Qt's painter keeps one engine per thread).
TEST(GlesContextTest, WritesStillsForTheComparison) {
    const QString folder = render_testing::stills_folder();
    if (folder.isEmpty()) GTEST_SKIP() << "run by StillsEqualTheDesktopGlOnes";
    ASSERT_TRUE(render_testing::gl_available());
    ASSERT_TRUE(gl::OffscreenContext::instance()->make_current());
    ASSERT_FALSE(QOpenGLContext::currentContext()->isOpenGLES());
    draw_stills([&](const Still& still, const QImage& image) {
        EXPECT_TRUE(image.save(QDir(folder).filePath(still.name()), "PNG")) << still.name().toStdString();
    });
}

// The same stills drawn with desktop GL and with OpenGL ES 3.0 are the same picture.
TEST(GlesContextTest, StillsEqualTheDesktopGlOnes) {
    if (!render_testing::gles_run()) GTEST_SKIP() << "compared in the ES run";
    ASSERT_TRUE(render_testing::gl_available());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QProcess desktop;
    desktop.setProcessChannelMode(QProcess::ForwardedChannels);
    // As the desktop run of the tests draws.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_XCB_GL_INTEGRATION", "MESA_GLES_VERSION_OVERRIDE"})
        environment.remove(QString::fromLatin1(name));
    desktop.setProcessEnvironment(environment);
    desktop.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=GlesContextTest.WritesStillsForTheComparison"),
                   QStringLiteral("--stills=") + folder.path()});
    ASSERT_TRUE(desktop.waitForFinished(300000));
    ASSERT_EQ(desktop.exitCode(), 0);
    draw_stills([&](const Still& still, const QImage& image) {
        const QImage reference(QDir(folder.path()).filePath(still.name()));
        ASSERT_FALSE(reference.isNull()) << still.name().toStdString();
        // Through the same PNG coding as the reference, so only the pictures themselves are compared.
        const QString mine = QDir(folder.path()).filePath(QStringLiteral("es_") + still.name());
        ASSERT_TRUE(image.save(mine, "PNG"));
        const QImage es = QImage(mine).convertToFormat(QImage::Format_RGBA8888);
        const QImage gl = reference.convertToFormat(QImage::Format_RGBA8888);
        ASSERT_EQ(es.size(), gl.size());
        // Everything the layers' shaders draw is the same byte for byte; only the painter's text
        // (timer, year numbers, names) is smoothed by Qt's own engine a level apart at glyph edges.
        const Difference d = difference(es, gl);
        EXPECT_LE(d.largest, 1) << still.name().toStdString();
        EXPECT_LE(d.pixels, es.width() * es.height() / 1000) << still.name().toStdString();
    });
}

}  // namespace
}  // namespace zorvik
