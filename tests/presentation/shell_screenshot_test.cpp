#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "presentation/screens/stage_screen.hpp"
#include "presentation/shell/app_shell.hpp"
#include "shell_test_support.hpp"
#include "theme_artifacts.hpp"

namespace zorvik {
namespace {

using shell_testing::ShellHarness;

// Pictures of the shell as a person sees it in a phone-sized window.
class ShellScreenshot : public ::testing::Test, public ShellHarness {};

TEST_F(ShellScreenshot, EmptyStories) {
    AppShell& shell = start();
    const QImage shot = picture();
    testing_artifacts::save_artifact(shot, QStringLiteral("shell_stories_empty.png"));
    ASSERT_NE(shell.current_screen()->findChild<QWidget*>(QStringLiteral("EmptyStories")), nullptr);
    // Dark from top to bottom.
    EXPECT_LT(shot.pixelColor(2, 2).lightness(), 60);
    EXPECT_LT(shot.pixelColor(2, shot.height() - 3).lightness(), 60);

    shell.handle_action(StageActions::CREATE, {});
    settle(60);
    testing_artifacts::save_artifact(picture(), QStringLiteral("shell_project_dialog.png"));
}

TEST_F(ShellScreenshot, StoriesListAndReview) {
    shelf.put_unreadable();
    const StoryProject older = shelf.put("Дом у реки", "2024-08-17T15:40:00Z");
    const StoryProject active = shelf.put("Семья Орловых", "2025-03-05T06:07:00Z");
    AppShell& shell = start();
    ASSERT_TRUE(service().open_project(active.project_id).ok);
    shell.navigate(QStringLiteral("stories"));
    settle(60);
    const QImage list = picture();
    testing_artifacts::save_artifact(list, QStringLiteral("shell_stories_list.png"));
    // The active story's card carries the accent on its left edge.
    QWidget* card = shell.current_screen()->findChild<QWidget*>(QStringLiteral("StoryCard_") +
                                                                QString::fromStdString(active.project_id));
    ASSERT_NE(card, nullptr);
    const QPoint edge = card->mapTo(window.get(), QPoint(1, card->height() / 2));
    EXPECT_EQ(list.pixelColor(edge).name(), ThemeColors::ACCENT.name());

    shell.handle_action(StageActions::DELETE_PROJECT,
                        {{QStringLiteral("id"), QString::fromStdString(older.project_id)}});
    settle(60);
    ASSERT_TRUE(shell.review_dialog()->isVisible());
    testing_artifacts::save_artifact(picture(), QStringLiteral("shell_review_dialog.png"));
    shell.review_dialog()->reject();

    shell.navigate(QStringLiteral("people"));
    settle(60);
    testing_artifacts::save_artifact(picture(), QStringLiteral("shell_people_placeholder.png"));
    shell.navigate(QStringLiteral("settings"));
    settle(60);
    testing_artifacts::save_artifact(picture(), QStringLiteral("shell_settings_back.png"));
}

}  // namespace
}  // namespace zorvik
