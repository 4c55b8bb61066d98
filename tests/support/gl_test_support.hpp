#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <QSurfaceFormat>
#include <cstring>

#include "render/gl_support.hpp"
#include "support/theme_artifacts.hpp"

namespace zorvik::render_testing {

// Whether this run draws with OpenGL ES 3.0 (the test binary's `--gles`) instead of desktop GL.
inline bool& gles_run() {
    static bool gles = false;
    return gles;
}

// Where the desktop half of the ES comparison writes its stills (the binary's `--stills=`).
inline QString& stills_folder() {
    static QString folder;
    return folder;
}

// Reads the GL test binaries' own options, before the application is made:
//   --gles        every GL context of the run is OpenGL ES 3.0, as on a phone (the GL tests run twice);
//   --stills=DIR  the folder the desktop half of the ES comparison writes its stills into.
inline void take_gl_options(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gles") == 0) gles_run() = true;
        if (std::strncmp(argv[i], "--stills=", 9) == 0) stills_folder() = QString::fromLocal8Bit(argv[i] + 9);
    }
    if (!gles_run()) return;
    // ES contexts come from the X11 platform through EGL, and Mesa is held to ES 3.0 itself, so a
    // call or a shader line that needs a later ES fails here as on a phone that has only 3.0.
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_XCB_GL_INTEGRATION", "xcb_egl");
    qputenv("MESA_GLES_VERSION_OVERRIDE", "3.0");
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setRenderableType(QSurfaceFormat::OpenGLES);
    format.setVersion(3, 0);
    format.setProfile(QSurfaceFormat::NoProfile);
    QSurfaceFormat::setDefaultFormat(format);
}

// GL tests need a display; scripts/test runs them under xvfb-run with Mesa's software renderer.
inline ::testing::AssertionResult gl_available() {
    gl::OffscreenContext* context = gl::OffscreenContext::instance();
    if (context != nullptr && context->valid()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << (context ? context->failure() : QStringLiteral("no application")).toStdString();
}

// Writes a picture into $ZORVIK_ARTIFACTS (when set) so a person can look at it.
inline void save_frame(const QImage& image, const QString& name) {
    testing_artifacts::save_artifact(
        image, (gles_run() ? QStringLiteral("gles_") : QString()) + name + QStringLiteral(".png"));
}

// Mean brightness (0..255) of a rectangle of the picture.
inline double mean_luma(const QImage& image, const QRect& area) {
    double sum = 0.0;
    int count = 0;
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            sum += 0.2126 * c.red() + 0.7152 * c.green() + 0.0722 * c.blue();
            ++count;
        }
    return count == 0 ? 0.0 : sum / count;
}

}  // namespace zorvik::render_testing
