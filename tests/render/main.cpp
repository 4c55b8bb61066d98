#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QStandardPaths>

#include "support/gl_test_support.hpp"

// The drawing needs only a GUI application: no widgets.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    zorvik::render_testing::take_gl_options(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    // Widgets and GL run on the offscreen platform unless a run asks for another: no window manager or
    // window activation to wait for. (The GL still comes from the X server that scripts/test starts.)
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
