/*
 * Checks how settings, help and the information pages behave inside the application shell:
 * navigation, the ways back, saving on close and scrolling. The harness starts a shell, the tests
 * move between routes or tap cards, and the results are read from the current route, the open
 * editor and the active project. Much of the shell's work is finished by settle(), so it follows
 * navigation and clicks before anything is checked. The order of the visited routes matters,
 * because leaving settings or help returns to the route from which they were opened.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include "editor_test_support.hpp"
#include "presentation/editors/editor_control_style.hpp"
#include "presentation/editors/timeline_settings_editor.hpp"
#include "presentation/screens/information_page.hpp"
#include "presentation/screens/settings_screen.hpp"
#include "settings_test_support.hpp"
#include "shell_test_support.hpp"

namespace zorvik {
namespace {

using shell_testing::ShellHarness;

// Accepts a null root, so a screen that is not there fails with the card's name instead of a
// crash. It settles after the click, and callers can look at the opened form or page straight
// away.
void tap(QWidget* root, const QString& name) {
    auto* card = root ? root->findChild<QWidget*>(name) : nullptr;
    ASSERT_NE(card, nullptr) << name.toStdString();
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(40, card->height() / 2));
    ShellHarness::settle();
}

TEST(SettingsInTheShell, InformationPagesAndTheWayBack) {
    settings_testing::SettingsFiles files;
    ShellHarness harness;
    AppShell& shell = harness.start();
    // Visited first to give the way back a target. The route goes events, settings, help, and
    // leaving help at the end lands on events, not on settings.
    shell.navigate("events");
    ShellHarness::settle();
    shell.navigate("settings");
    ShellHarness::settle();
    ASSERT_NE(qobject_cast<SettingsScreen*>(shell.current_screen()), nullptr);

    tap(shell.current_screen(), "About");
    auto* page = qobject_cast<InformationPage*>(shell.information_page());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->page(), "about");
    EXPECT_TRUE(page->isVisible());
    settings_testing::screenshot(*harness.window, "shell_information_about.png");
    QTest::mouseClick(page->findChild<QPushButton*>("Back"), Qt::LeftButton);
    ShellHarness::settle();
    EXPECT_EQ(shell.information_page(), nullptr);

    shell.navigate("help");
    ShellHarness::settle();
    ASSERT_NE(qobject_cast<HelpScreen*>(shell.current_screen()), nullptr);
    tap(shell.current_screen(), "Instructions");
    ASSERT_NE(shell.information_page(), nullptr);
    harness.back();  // closes the page
    EXPECT_EQ(shell.information_page(), nullptr);
    EXPECT_EQ(shell.current_route(), "help");
    harness.back();  // help returns to where settings were opened from
    EXPECT_EQ(shell.current_route(), "events");
}

TEST(SettingsInTheShell, LeavingATimeFormSavesItOrAsksWhenTheSaveIsRefused) {
    settings_testing::SettingsFiles files;
    ShellHarness harness;
    AppShell& shell = harness.start();
    // The time card needs an open story, and the person's birth date gives the automatic period
    // its start.
    ASSERT_TRUE(shell.service()->create_project("Семья").ok());
    Person anna;
    anna.name = "Анна";
    anna.birth_date = "1950-03-01";
    ASSERT_TRUE(shell.service()->save_person(anna).ok());
    shell.navigate("settings");
    ShellHarness::settle();
    tap(shell.current_screen(), "EditTimeline");
    auto* form = qobject_cast<TimelineEditor*>(shell.current_screen()->editor());
    ASSERT_NE(form, nullptr);
    EXPECT_NE(shell.findChild<QPushButton*>("ResetDefaults"), nullptr);

    form->automatic_start()->setChecked(false);
    // The text is set directly, without keys or focus, so no field is left before closing. The
    // save checked below is therefore made by closing the form itself.
    form->start_year()->setText("1945");
    harness.back();  // closing the form saves it, without a question
    EXPECT_FALSE(shell.review_dialog()->isVisible());
    EXPECT_FALSE(shell.current_screen()->has_open_editor());
    EXPECT_EQ(shell.service()->active_project()->timeline_settings["start_year"], 1945);

    tap(shell.current_screen(), "EditTimeline");
    // Opening the card again creates another form, so the pointer has to be fetched anew before it
    // is used.
    form = qobject_cast<TimelineEditor*>(shell.current_screen()->editor());
    ASSERT_NE(form, nullptr);
    // The start stayed on a year of its own after the last save, so 0 is checked at once. It is
    // below the lowest year, 1, and the refused save turns the way back into a question.
    form->start_year()->setText("0");
    harness.back();
    EXPECT_EQ(form->error_text(), "Введи целый календарный год от 1 до 9999.");
    EXPECT_TRUE(shell.review_dialog()->isVisible());
    EXPECT_EQ(shell.review_text()->text(), "Закрыть редактор без сохранения?");
    harness.back();  // closes only the question
    EXPECT_TRUE(shell.current_screen()->has_open_editor());
}

TEST(SettingsInTheShell, OneWayBackEscapeInAFieldAndTheWheelOverChoices) {
    settings_testing::SettingsFiles files;
    ShellHarness harness;
    // The window is 640 high, lower than in the other tests here, so that there is something to
    // scroll.
    AppShell& shell = harness.start(ScreenRoutes::standard(), 420, 640);
    ASSERT_TRUE(shell.service()->create_project("Семья").ok());
    Person anna;
    anna.name = "Анна";
    anna.birth_date = "1950-03-01";
    ASSERT_TRUE(shell.service()->save_person(anna).ok());
    shell.navigate("people");
    ShellHarness::settle();
    shell.navigate("settings");
    ShellHarness::settle();
    auto* scroll = harness.find<QScrollArea>("Scroll");
    ASSERT_NE(scroll, nullptr);

    // The form opens at its heading even when the list was scrolled.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    tap(shell.current_screen(), "EditTimeline");
    ShellHarness::settle();
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
    auto* form = qobject_cast<TimelineEditor*>(shell.current_screen()->editor());
    ASSERT_NE(form, nullptr);

    // The wheel over a choice leaves the choice as it was and goes on to scroll the form.
    const int side = form->side()->currentIndex();
    const QPoint at = form->side()->rect().center();
    // The angle of -360 is three wheel notches of 120 towards the user, enough to move an ordinary
    // combo box to another entry.
    QWheelEvent down(at, form->side()->mapToGlobal(at), QPoint(), QPoint(0, -360), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(form->side(), &down);
    EXPECT_EQ(form->side()->currentIndex(), side);
    EXPECT_FALSE(down.isAccepted());  // handed on to the scroll area around the form

    // Escape while typing in a field is the back key: the form closes (saved), settings stay.
    form->automatic_start()->setChecked(false);
    form->start_year()->setFocus();
    editor_testing::type_text(form->start_year(), "1948");
    harness.now_ms += 500;
    QTest::keyClick(form->start_year(), Qt::Key_Escape);
    ShellHarness::settle();
    EXPECT_FALSE(shell.current_screen()->has_open_editor());
    EXPECT_EQ(shell.current_route(), "settings");
    EXPECT_EQ(shell.service()->active_project()->timeline_settings["start_year"], 1948);

    // The top bar's "Назад" does the same: first the form, then settings.
    tap(shell.current_screen(), "EditTimeline");
    ASSERT_TRUE(shell.current_screen()->has_open_editor());
    // While settings are open, the button named "Settings" acts as the way back. The same button
    // is used twice: the first click closes the form and the route stays, the second leaves for
    // people.
    auto* back = harness.find<QPushButton>("Settings");
    QTest::mouseClick(back, Qt::LeftButton);
    ShellHarness::settle();
    EXPECT_EQ(shell.current_route(), "settings");
    EXPECT_FALSE(shell.current_screen()->has_open_editor());
    QTest::mouseClick(back, Qt::LeftButton);
    ShellHarness::settle();
    EXPECT_EQ(shell.current_route(), "people");
}

}  // namespace
}  // namespace zorvik
