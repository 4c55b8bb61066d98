#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QStandardPaths>

#include "support/gl_test_support.hpp"

// The drawing needs only a GUI application: no widgets.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    zorvik::render_testing::take_gl_options(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
