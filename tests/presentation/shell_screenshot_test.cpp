/*
 * Runs the shell over a temporary stories folder, saves pictures of it and checks a few pixels,
 * routes and captions along the way. Each test puts its stories on the shelf before start(), and
 * calls service() only afterwards, because that goes through the shell start() creates. A settle()
 * comes before the pictures taken after a route or dialog change, so that posted layout work and
 * deferred deletions are done. The fixture tests use the harness's default 420 by 860 window,
 * while the last test builds a new harness for each size and theme.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

#include "infrastructure/store_fixture.hpp"
#include "presentation/screens/stage_screen.hpp"
#include "presentation/shell/app_shell.hpp"
#include "shell_test_support.hpp"
#include "support/theme_artifacts.hpp"

namespace zorvik {
namespace {

using shell_testing::ShellHarness;

// Pictures of the shell as a person sees it in a phone-sized window.
class ShellScreenshot : public ::testing::Test, public ShellHarness {};

TEST_F(ShellScreenshot, EmptyStories) {
    AppShell& shell = start();
    const QImage shot = picture();
    // Saved before the first assertion, so a run that stops there still leaves its picture.
    testing_artifacts::save_artifact(shot, QStringLiteral("shell_stories_empty.png"));
    ASSERT_NE(shell.current_screen()->findChild<QWidget*>(QStringLiteral("EmptyStories")), nullptr);
    // Dark from top to bottom.
    EXPECT_LT(shot.pixelColor(2, 2).lightness(), 60);
    // With one pixel per unit an 860-high picture is sampled at row 857, just inside the bottom
    // edge. Lightness runs from 0 to 255, so below 60 means a dark colour.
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
    ASSERT_TRUE(service().open_project(active.project_id).ok());
    shell.navigate(QStringLiteral("stories"));
    settle(60);
    const QImage list = picture();
    testing_artifacts::save_artifact(list, QStringLiteral("shell_stories_list.png"));
    // The active story's card carries the accent on its left edge.
    QWidget* card = shell.current_screen()->findChild<QWidget*>(QStringLiteral("StoryCard_") +
                                                                QString::fromStdString(active.project_id));
    ASSERT_NE(card, nullptr);
    // The pixel is looked up in the window's picture, so the point is mapped from the card: one
    // unit in from its left side and halfway down, away from the corners.
    const QPoint edge = card->mapTo(window.get(), QPoint(1, card->height() / 2));
    EXPECT_EQ(list.pixelColor(edge).name(), ThemeColors::ACCENT.name());

    shell.handle_action(StageActions::DELETE_PROJECT,
                        {{QStringLiteral("id"), QString::fromStdString(older.project_id)}});
    settle(60);
    ASSERT_TRUE(shell.review_dialog()->isVisible());
    testing_artifacts::save_artifact(picture(), QStringLiteral("shell_review_dialog.png"));
    // picture() draws every visible dialog of the shell, so this one has to close before the next
    // screens are taken.
    shell.review_dialog()->reject();

    shell.navigate(QStringLiteral("people"));
    settle(60);
    testing_artifacts::save_artifact(picture(), QStringLiteral("shell_people_placeholder.png"));
    shell.navigate(QStringLiteral("settings"));
    settle(60);
    testing_artifacts::save_artifact(picture(), QStringLiteral("shell_settings_back.png"));
}

TEST_F(ShellScreenshot, FamilyTreeInTheShell) {
    test::Family family;
    const StoryProject stored = shelf.put(family.story);
    AppShell& shell = start();
    ASSERT_TRUE(service().open_project(stored.project_id).ok());
    // Visited only to give the tree a place to go back to; the last check expects this route.
    shell.navigate(QStringLiteral("events"));
    shell.navigate(QStringLiteral("tree"));
    settle(200);
    testing_artifacts::save_artifact(picture(), QStringLiteral("shell_tree.png"));
    // The tree's own back returns where it was opened from.
    shell.handle_action(StageActions::TREE_BACK, {});
    EXPECT_EQ(shell.current_route(), QStringLiteral("events"));
}

// The everyday screens at both phone sizes and in both looks of the picture: every navigation
// caption whole, and an editor opening at its heading.
TEST(ShellScreenshotSizes, EverydayScreensAt420And360) {
    for (const QSize size : {QSize(420, 860), QSize(360, 640)}) {
        for (const char* theme : {"dark", "light"}) {
            ShellHarness harness;
            test::Family family;
            // Set before put(), which writes the story to disk where the shell's store reads it.
            family.story.visual_settings["theme"] = theme;
            const StoryProject stored = harness.shelf.put(family.story);
            AppShell& shell = harness.start(ScreenRoutes::standard(), size.width(), size.height());
            ASSERT_TRUE(harness.service().open_project(stored.project_id).ok());
            // Gives for example "_420x860_dark.png", so the four rounds write separate files.
            const QString suffix =
                QStringLiteral("_%1x%2_%3.png").arg(size.width()).arg(size.height()).arg(theme);
            for (const char* route : {"stories", "people", "events", "settings", "preview"}) {
                shell.navigate(QString::fromUtf8(route));
                // One side is made a std::string because comparing two char pointers would compare
                // addresses, not text.
                ShellHarness::settle(route == std::string("preview") ? 300 : 60);
                testing_artifacts::save_artifact(harness.picture(),
                                                 QStringLiteral("everyday_%1").arg(route) + suffix);
            }
            for (NavigationButton* button : shell.findChildren<NavigationButton*>())
                EXPECT_EQ(button->caption_label()->text(), button->accessibleName()) << size.width();

            shell.navigate(QStringLiteral("people"));
            ShellHarness::settle();
            shell.handle_action(StageActions::EDIT_PERSON,
                                {{QStringLiteral("id"), QString::fromStdString(family.boris.person_id)}});
            ShellHarness::settle(60);
            auto* heading = shell.current_screen()->editor()->findChild<QLabel*>();
            ASSERT_NE(heading, nullptr);
            auto* scroll = shell.findChild<QScrollArea*>(QStringLiteral("Scroll"));
            // The position is relative to the visible part of the scroll area: a heading scrolled
            // 40 units out at the top would give -40.
            EXPECT_GE(heading->mapTo(scroll->viewport(), QPoint(0, 0)).y(), 0) << size.width();
            testing_artifacts::save_artifact(harness.picture(),
                                             QStringLiteral("everyday_person_editor") + suffix);
        }
    }
}

}  // namespace
}  // namespace zorvik
