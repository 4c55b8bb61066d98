#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>
#include <chrono>

#include "presentation/life/story_build.hpp"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    // Screens get their story's engines as soon as they are built, as for a small story on a
    // phone; the test of the background build itself sets its own wait.
    zorvik::StoryBuild::quick_wait() = std::chrono::minutes(2);
    return RUN_ALL_TESTS();
}
