#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QStandardPaths>

// The drawing needs only a GUI application: no widgets.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
