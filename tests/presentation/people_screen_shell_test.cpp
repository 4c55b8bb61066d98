/*
 * Drives the people and events screens through the real shell, where an open editor lends its
 * button row to a bar outside the screen and the shell asks the questions about lost work. The
 * tests click, type and press back as a user would, then compare the visible widgets with what the
 * service holds. Each one begins with open_story(), since the shell, the project and the first
 * screen come from there.
 */
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QTest>

#include "editor_test_support.hpp"
#include "presentation/editors/editor_control_style.hpp"
#include "presentation/editors/event_editor.hpp"
#include "presentation/screens/events_screen.hpp"
#include "presentation/screens/people_screen.hpp"
#include "shell_test_support.hpp"
#include "support/theme_artifacts.hpp"

namespace zorvik {
namespace {

using editor_testing::choose;
using editor_testing::choose_entry;
using editor_testing::q;
using editor_testing::type_date;

// The people and events screens inside the real shell: pinned buttons, the shell's questions.
class ScreensInShellTest : public ::testing::Test, public shell_testing::ShellHarness {
  protected:
    // Creates the project before going to the people screen. The checks are EXPECT and not ASSERT
    // because a fatal googletest assertion cannot be used in a function that returns a value.
    AppShell& open_story() {
        AppShell& shell = start();
        EXPECT_TRUE(service().create_project("Семья").ok());
        shell.navigate(QStringLiteral("people"));
        settle();
        return shell;
    }

    // Puts a person into the story without the form. The id is read from the same object after the
    // save, for use in widget names and lookups.
    std::string person(const std::string& name, const std::string& birth,
                       std::optional<std::string> death = std::nullopt) {
        Person added;
        added.name = name;
        added.birth_date = birth;
        added.death_date = std::move(death);
        EXPECT_TRUE(service().save_person(added).ok());
        return added.person_id;
    }

    // Looks the bar up by its path on each call. Here shell is the harness's pointer; inside the
    // tests a local reference of the same name hides it.
    QWidget* pinned() { return shell->part(QStringLiteral("Margin/Layout/EditorActions")); }
};

TEST_F(ScreensInShellTest, APersonIsAddedWithTheButtonsPinnedBelowTheList) {
    AppShell& shell = open_story();
    auto* people = qobject_cast<PeopleScreen*>(shell.current_screen());
    ASSERT_NE(people, nullptr);
    editor_testing::press(people, QStringLiteral("AddPerson"));
    auto* form = qobject_cast<PersonEditor*>(people->editor());
    ASSERT_NE(form, nullptr);
    settle();
    EXPECT_TRUE(pinned()->isVisible());
    // Visibility alone would not show which buttons are in the bar, so the save button's ancestry
    // is checked too.
    EXPECT_TRUE(pinned()->isAncestorOf(form->save_button()));
    testing_artifacts::save_artifact(picture(), QStringLiteral("shell_person_editor_pinned.png"));

    editor_testing::type_text(form->name_input(), QStringLiteral("Вера"));
    // Escape while typing is the back key: with a name typed, it asks before closing.
    now_ms += 500;
    QTest::keyClick(form->name_input(), Qt::Key_Escape);
    settle();
    ASSERT_TRUE(shell.review_dialog()->isVisible());
    EXPECT_EQ(shell.review_text()->text(), QStringLiteral("Закрыть редактор без сохранения?"));
    // Rejecting the question keeps the form and the typed name, which the rest of the test goes on
    // to complete and save.
    shell.review_dialog()->reject();
    settle();
    type_date(form->birth(), QStringLiteral("07"), QStringLiteral("11"), QStringLiteral("1931"));
    QTest::mouseClick(form->save_button(), Qt::LeftButton);
    settle();
    EXPECT_EQ(people->editor(), nullptr);
    EXPECT_FALSE(pinned()->isVisible());
    // Fatal on purpose: persons[0] is read next and needs an entry.
    ASSERT_EQ(service().active_project()->persons.size(), 1u);
    EXPECT_NE(people->content()->findChild<QWidget*>(QStringLiteral("PersonCard_") +
                                                     q(service().active_project()->persons[0].person_id)),
              nullptr);
}

TEST_F(ScreensInShellTest, DroppingADeathDateIsConfirmedInTheReview) {
    AppShell& shell = open_story();
    const std::string id = person("Пётр", "1920-03-04", "1990-05-06");
    auto* people = qobject_cast<PeopleScreen*>(shell.current_screen());
    people->edit_person(q(id));
    auto* form = qobject_cast<PersonEditor*>(people->editor());
    // The person has a death date, so the box starts ticked and this click clears it.
    QTest::mouseClick(form->death_enabled(), Qt::LeftButton);
    QTest::mouseClick(form->save_button(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(shell.review_dialog()->isVisible());
    EXPECT_EQ(shell.review_text()->text(),
              QStringLiteral(
                  "Сохранить карточку «Пётр» без даты смерти? Событие смерти и звезда памяти исчезнут."));
    // While the question is open the service still holds the date; the confirm click below is what
    // removes it.
    EXPECT_TRUE(service().person_by_id(id)->death_date.has_value());
    QTest::mouseClick(shell.review_confirm_button(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(shell.review_dialog()->isVisible());
    EXPECT_EQ(people->editor(), nullptr);
    EXPECT_FALSE(service().person_by_id(id)->death_date.has_value());
}

// Two forms are open at once here: the event form is set aside while a person form for the child
// takes its place, and it must come back with its choices intact. The first visit to the child
// form is abandoned, the second is saved.
TEST_F(ScreensInShellTest, AChildCreatedFromAChildbirthAndLeavingWithUnsavedChoices) {
    AppShell& shell = open_story();
    const std::string mother = person("Мария", "1960-04-01");
    shell.navigate(QStringLiteral("events"));
    settle();
    auto* events = qobject_cast<EventsScreen*>(shell.current_screen());
    ASSERT_NE(events, nullptr);
    editor_testing::press(events->content(), QStringLiteral("AddEvent"));
    auto* form = qobject_cast<EventEditor*>(events->editor());
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(choose_entry(form->type_input(), QStringLiteral("childbirth")));
    ASSERT_TRUE(choose(form->selector(QStringLiteral("parent_1")), q(mother)));
    type_date(form->date(), QStringLiteral("03"), QStringLiteral("03"), QStringLiteral("1995"));
    settle();
    ASSERT_TRUE(pinned()->isAncestorOf(form->save_button()));

    // The pinned row survives the set-aside: it goes back into the form before the bar is cleared.
    ASSERT_TRUE(choose(form->selector(QStringLiteral("child")), PersonPicker::ADD_PERSON_ID));
    settle();
    // The very same form object must be kept, not a copy, since the test goes on using its
    // pointer.
    ASSERT_EQ(events->set_aside(), form);
    EXPECT_TRUE(form->isAncestorOf(form->save_button()));
    auto* child_form = qobject_cast<PersonEditor*>(events->editor());
    ASSERT_NE(child_form, nullptr);
    EXPECT_TRUE(pinned()->isAncestorOf(child_form->save_button()));

    // Leaving the screen asks, for the set-aside form holds unsaved choices.
    QTest::mouseClick(shell.navigation_button(QStringLiteral("people")), Qt::LeftButton);
    settle();
    ASSERT_TRUE(shell.review_dialog()->isVisible());
    EXPECT_EQ(shell.review_text()->text(), QStringLiteral("Выйти из редактора без сохранения?"));
    back();  // closes only the question
    EXPECT_FALSE(shell.review_dialog()->isVisible());
    EXPECT_EQ(shell.current_route(), QStringLiteral("events"));

    // Back on the child's unchanged form returns to the event, with nothing asked.
    back();
    EXPECT_FALSE(shell.review_dialog()->isVisible());
    ASSERT_EQ(events->editor(), form);
    EXPECT_TRUE(pinned()->isAncestorOf(form->save_button()));
    // The mother chosen before the detour is still selected.
    EXPECT_EQ(form->selector(QStringLiteral("parent_1"))->get_selected_metadata(), q(mother));

    // Now the child is made for real and the event saved.
    ASSERT_TRUE(choose(form->selector(QStringLiteral("child")), PersonPicker::ADD_PERSON_ID));
    // Fetched again because the earlier pointer belongs to the child form that back closed.
    child_form = qobject_cast<PersonEditor*>(events->editor());
    // No birth date is typed, though a person form refuses an empty one, so the new form has to
    // arrive with a valid date for this save to pass.
    editor_testing::type_text(child_form->name_input(), QStringLiteral("Даша"));
    QTest::mouseClick(child_form->save_button(), Qt::LeftButton);
    settle();
    // Saving the child returns to the event form instead of closing the editor; the event itself
    // still needs its own save.
    ASSERT_EQ(events->editor(), form);
    QTest::mouseClick(form->save_button(), Qt::LeftButton);
    settle();
    EXPECT_EQ(events->editor(), nullptr);
    ASSERT_EQ(service().active_project()->events.size(), 1u);
    const StoryEvent& event = service().active_project()->events[0];
    // The event refers to the child by id, so the name is found by way of the service.
    EXPECT_EQ(service().person_by_id(event.role("child"))->name, "Даша");
    EXPECT_EQ(event.event_date, "1995-03-03");
}

}  // namespace
}  // namespace zorvik
