#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>
#include <QSurfaceFormat>
#include <chrono>
#include <cstring>

#include "gl_test_support.hpp"
#include "presentation/life/story_build.hpp"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // `--gles`: every GL context of the run is OpenGL ES 3.0, as on a phone (the GL tests run twice).
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gles") == 0) zorvik::render_testing::gles_run() = true;
        if (std::strncmp(argv[i], "--stills=", 9) == 0)
            zorvik::render_testing::stills_folder() = QString::fromLocal8Bit(argv[i] + 9);
    }
    if (zorvik::render_testing::gles_run()) {
        // ES contexts come from the X11 platform through EGL, and Mesa is held to ES 3.0 itself, so
        // a call or a shader line that needs a later ES fails here as on a phone that has only 3.0.
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("QT_XCB_GL_INTEGRATION", "xcb_egl");
        qputenv("MESA_GLES_VERSION_OVERRIDE", "3.0");
        QSurfaceFormat format = QSurfaceFormat::defaultFormat();
        format.setRenderableType(QSurfaceFormat::OpenGLES);
        format.setVersion(3, 0);
        format.setProfile(QSurfaceFormat::NoProfile);
        QSurfaceFormat::setDefaultFormat(format);
    }
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    // Screens get their story's engines as soon as they are built, as for a small story on a
    // phone; the test of the background build itself sets its own wait.
    zorvik::StoryBuild::quick_wait() = std::chrono::minutes(2);
    return RUN_ALL_TESTS();
}
