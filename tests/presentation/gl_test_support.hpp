#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include "presentation/life/gl_support.hpp"
#include "theme_artifacts.hpp"

namespace zorvik::render_testing {

// Whether this run draws with OpenGL ES 3.0 (the test binary's `--gles`) instead of desktop GL.
inline bool& gles_run() {
    static bool gles = false;
    return gles;
}

// GL tests need a display; scripts/test runs them under xvfb-run with Mesa's software renderer.
inline ::testing::AssertionResult gl_available() {
    gl::OffscreenContext* context = gl::OffscreenContext::instance();
    if (context != nullptr && context->valid()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << (context ? context->failure() : QStringLiteral("no application")).toStdString();
}

// Where the desktop half of the ES comparison writes its stills (the binary's `--stills=`).
inline QString& stills_folder() {
    static QString folder;
    return folder;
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
