/*
 * Tests the people list and its person form against a real story service, with a double standing
 * in for the shell. The double records the actions, payloads and questions the screen sends, and
 * its confirm flag decides how a confirmation is answered. Input goes through clicks and typing;
 * results are read from the cards, the form's error line or the story loaded again. Tests call
 * open() themselves, so that they can first prepare the people or the stored file.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "editor_test_support.hpp"
#include "presentation/editors/editor_control_style.hpp"
#include "presentation/editors/person_editor.hpp"
#include "presentation/screens/people_screen.hpp"

namespace zorvik {
namespace {

using namespace editor_testing;

// Members are destroyed in reverse order, so the story and its service outlive the host and the
// shell double that work with them.
class PeopleScreenTest : public ::testing::Test {
  protected:
    void SetUp() override { AppTheme::apply(*qApp); }

    // The host and the shell double are in place before bind_context() gives the screen its
    // service, so whatever the screen sends from then on has a receiver.
    void open() {
        screen = new PeopleScreen;
        host = std::make_unique<Host>(screen);
        shell = std::make_unique<ShellDouble>(screen, story.service.get());
        host->show();
        screen->bind_context(story.service.get());
    }

    // Null when no editor is open or when it is of another type. It is asked anew each time,
    // because closing and opening replaces the form.
    PersonEditor* form() const { return qobject_cast<PersonEditor*>(screen->editor()); }

    // Reads the names from the labels' tool tips, in the order findChildren returns them; the
    // sorting test takes that as the order of the list.
    QStringList card_names() const {
        QStringList names;
        for (QLabel* label : screen->content()->findChildren<QLabel*>(QStringLiteral("PersonName")))
            names << label->toolTip();
        return names;
    }

    // Needs an open form, as form() is used without a null check.
    void save() { QTest::mouseClick(form()->save_button(), Qt::LeftButton); }

    Story story;
    PeopleScreen* screen = nullptr;
    std::unique_ptr<Host> host;
    std::unique_ptr<ShellDouble> shell;
};

TEST_F(PeopleScreenTest, ListsPeopleByBirthYearThenNaturalName) {
    open();
    bool hint = false;
    for (QLabel* label : screen->content()->findChildren<QLabel*>())
        hint |= label->text() == QStringLiteral("Добавь первого участника истории.");
    EXPECT_TRUE(hint);

    // These people are added after the screen was opened, so the list has to follow changes in the
    // story by itself.
    story.add_person("Борис", "1990-01-05");
    story.add_person("anna 10", "1990-02-01");
    story.add_person("Anna 2", "1990-11-30");
    story.add_person("Анна", "1990-12-31");
    story.add_person("Старший", "1950-06-01");
    const std::string late = story.add_person("Младший", "2001-01-01");
    // Within 1990 the month does not count: Борис, born in January, comes last. The name decides,
    // with letter case ignored and numbers compared by value, so "Anna 2" stands before "anna 10".
    EXPECT_EQ(card_names(), (QStringList{"Старший", "Anna 2", "anna 10", "Анна", "Борис", "Младший"}));

    auto* card = find<QWidget>(screen->content(), QStringLiteral("PersonCard_") + q(late));
    ASSERT_NE(card, nullptr);
    EXPECT_GE(card->height(), 64);
    EXPECT_EQ(find<QLabel>(card, QStringLiteral("BirthYear"))->text(), QStringLiteral("2001"));
    EXPECT_NE(find<QWidget>(card, QStringLiteral("LineColor")), nullptr);
    EXPECT_EQ(find<QLabel>(card, QStringLiteral("MainMark")), nullptr);
    // A main character who has died: the mark, and both years under the name.
    Person elder = *story.service->person_by_id(story.add_person("Прадед", "1901-03-01", "1977-05-09"));
    // The change is made on a copy of the stored person and takes effect with save_person().
    elder.is_main = true;
    ASSERT_TRUE(story.service->save_person(elder).ok());
    auto* elder_card = find<QWidget>(screen->content(), QStringLiteral("PersonCard_") + q(elder.person_id));
    ASSERT_NE(elder_card, nullptr);
    EXPECT_EQ(find<QLabel>(elder_card, QStringLiteral("BirthYear"))->text(), QStringLiteral("1901 – 1977"));
    auto* mark = find<QLabel>(elder_card, QStringLiteral("MainMark"));
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->toolTip(), QStringLiteral("Основной персонаж"));
    // Looked up again, since the saves made after the first lookup may have rebuilt the cards and
    // left the old pointer behind.
    card = find<QWidget>(screen->content(), QStringLiteral("PersonCard_") + q(late));
    auto* edit = find<QPushButton>(card, QStringLiteral("EditPerson_") + q(late));
    auto* remove = find<QPushButton>(card, QStringLiteral("DeletePerson_") + q(late));
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->accessibleName(), QStringLiteral("Удалить человека: Младший"));
    EXPECT_EQ(edit->toolTip(), QStringLiteral("Изменить человека: Младший"));
    EXPECT_GE(edit->height(), 54);
    EXPECT_GE(edit->width(), 54);
    EXPECT_TRUE(edit->text().isEmpty());

    // The delete button hands the request to the shell together with the person's id.
    QTest::mouseClick(remove, Qt::LeftButton);
    ASSERT_EQ(shell->actions.last(), StageActions::DELETE_PERSON);
    EXPECT_EQ(shell->payloads.last().value(QStringLiteral("id")).toString(), q(late));

    QTest::mouseClick(edit, Qt::LeftButton);
    ASSERT_NE(form(), nullptr);
    EXPECT_EQ(form()->objectName(), QStringLiteral("PersonEditor"));
    EXPECT_EQ(form()->name_input()->text(), QStringLiteral("Младший"));
    EXPECT_EQ(shell->actions.last(), StageActions::PIN_EDITOR_ACTIONS);
    // The row handed to the shell must be the open form's own, or its save button would act on
    // something else.
    EXPECT_EQ(shell->pinned_row(), form()->actions_row());
}

TEST_F(PeopleScreenTest, ANewPersonTypedInIsStoredWithTheDefaultColour) {
    open();
    press(screen->content(), QStringLiteral("AddPerson"));
    ASSERT_NE(form(), nullptr);
    // The screen's title gives way while the form is open.
    EXPECT_TRUE(screen->title_label()->isHidden());
    // The spaces at both ends are deliberate: the card and the stored person must show the name
    // without them.
    type_text(form()->name_input(), QStringLiteral("  Вера Иванова  "));
    type_date(form()->birth(), QStringLiteral("07"), QStringLiteral("11"), QStringLiteral("1931"));
    EXPECT_TRUE(form()->is_dirty());
    save();
    EXPECT_EQ(screen->editor(), nullptr);
    EXPECT_EQ(shell->count(StageActions::CLEAR_EDITOR_ACTIONS), 1);
    EXPECT_EQ(card_names(), QStringList{QStringLiteral("Вера Иванова")});

    // The checks below read the reloaded story, so a change that stayed in the form or on the
    // cards would not satisfy them.
    const StoryProject stored = story.reloaded();
    ASSERT_EQ(stored.persons.size(), 1u);
    EXPECT_EQ(stored.persons[0].name, "Вера Иванова");
    // Day 07 and month 11 differ, so a swap of the two fields would show up as 1931-07-11.
    EXPECT_EQ(stored.persons[0].birth_date, "1931-11-07");
    // No palette button was pressed, so this is the colour a new person starts with.
    EXPECT_EQ(stored.persons[0].line_color, "#70ddceff");
    EXPECT_FALSE(stored.persons[0].death_date.has_value());
    EXPECT_FALSE(stored.persons[0].is_main);
}

TEST_F(PeopleScreenTest, TheFormRefusesItsInputsInOrder) {
    open();
    struct Case {
        const char* name;
        QStringList birth;
        bool death;
        QStringList death_date;
        const char* message;
    };
    // Each row breaks one rule. 2023 is not a leap year and April has 30 days, so 29.02.2023 and
    // 31.04.2020 are complete but impossible dates. In the last row both dates exist, and the
    // fault is that 1980 comes before 1990.
    const Case cases[] = {
        {"   ", {"01", "01", "1990"}, false, {}, "Введи имя человека."},
        {"Вера", {"29", "02", "2023"}, false, {}, "Проверь дату рождения: день, месяц и год."},
        {"Вера", {"", "", ""}, false, {}, "Проверь дату рождения: день, месяц и год."},
        {"Вера", {"01", "01", "1990"}, true, {"", "", ""}, "Проверь дату смерти или отключи её указание."},
        {"Вера",
         {"01", "01", "1990"},
         true,
         {"31", "04", "2020"},
         "Проверь дату смерти или отключи её указание."},
        // The service's own rule comes back on the form's error line.
        {"Вера",
         {"01", "01", "1990"},
         true,
         {"01", "01", "1980"},
         "Дата смерти не может быть раньше даты рождения."},
    };
    for (const Case& c : cases) {
        screen->edit_person();
        type_text(form()->name_input(), QString::fromUtf8(c.name));
        type_date(form()->birth(), c.birth[0], c.birth[1], c.birth[2]);
        // The death fields are filled in only after the box is ticked, which is what makes them
        // visible.
        if (c.death) {
            QTest::mouseClick(form()->death_enabled(), Qt::LeftButton);
            EXPECT_TRUE(form()->death()->isVisible());
            type_date(form()->death(), c.death_date[0], c.death_date[1], c.death_date[2]);
        }
        save();
        // A refused save leaves the form open with the text as typed, even the three spaces of the
        // blank name.
        ASSERT_NE(form(), nullptr) << c.message;
        EXPECT_EQ(form()->error_text(), QString::fromUtf8(c.message));
        EXPECT_EQ(form()->name_input()->text(), QString::fromUtf8(c.name));
        // Closes the half-filled form so that the next row begins with a new one.
        screen->close_editor();
    }
    // None of the refused inputs may have reached the story.
    EXPECT_TRUE(story.service->active_project()->persons.empty());

    // Unticking the death box again lets the same inputs through, without a death date.
    screen->edit_person();
    type_text(form()->name_input(), QStringLiteral("Вера"));
    type_date(form()->birth(), QStringLiteral("01"), QStringLiteral("01"), QStringLiteral("1990"));
    QTest::mouseClick(form()->death_enabled(), Qt::LeftButton);
    save();
    EXPECT_EQ(form()->error_text(), QStringLiteral("Проверь дату смерти или отключи её указание."));
    QTest::mouseClick(form()->death_enabled(), Qt::LeftButton);
    EXPECT_FALSE(form()->death()->isVisible());
    QTest::mouseClick(form()->palette_buttons()[0], Qt::LeftButton);
    QTest::mouseClick(form()->findChild<TickBox*>(QStringLiteral("MainPerson")), Qt::LeftButton);
    save();
    EXPECT_EQ(screen->editor(), nullptr);
    const StoryProject stored = story.reloaded();
    ASSERT_EQ(stored.persons.size(), 1u);
    EXPECT_FALSE(stored.persons[0].death_date.has_value());
    // The colour of the first palette button, pressed above, replaces the default.
    EXPECT_EQ(stored.persons[0].line_color, "#e53935ff");
    EXPECT_TRUE(stored.persons[0].is_main);
}

// A form counts as dirty when its values differ from those it was opened with. Typing a change and
// then typing the old value back must make it unchanged again.
TEST_F(PeopleScreenTest, DirtyStateFollowsTheInputsNotTheirHistory) {
    const std::string id = story.add_person("Пётр", "1920-03-04", "1990-05-06");
    open();
    screen->edit_person(q(id));
    ASSERT_NE(form(), nullptr);
    EXPECT_TRUE(form()->death_enabled()->isChecked());
    EXPECT_TRUE(form()->death()->isVisible());
    EXPECT_EQ(form()->death()->get_iso(), QStringLiteral("1990-05-06"));
    // The raw fields come as day, month, year, the reverse of the stored 1920-03-04.
    EXPECT_EQ(form()->birth()->raw(), (QStringList{"04", "03", "1920"}));
    EXPECT_FALSE(form()->is_dirty());

    type_text(form()->name_input(), QStringLiteral("Пётр I"));
    EXPECT_TRUE(form()->is_dirty());
    type_text(form()->name_input(), QStringLiteral("Пётр"));
    EXPECT_FALSE(form()->is_dirty());
    QTest::mouseClick(form()->death_enabled(), Qt::LeftButton);
    EXPECT_TRUE(form()->is_dirty());
    // Ticking the box again has to bring 1990-05-06 back; had unticking wiped the date, the form
    // would still be dirty here.
    QTest::mouseClick(form()->death_enabled(), Qt::LeftButton);
    EXPECT_FALSE(form()->is_dirty());

    // Cancel on an unchanged form closes it without a question.
    QTest::mouseClick(form()->cancel_button(), Qt::LeftButton);
    EXPECT_EQ(screen->editor(), nullptr);
    EXPECT_TRUE(shell->questions.isEmpty());

    // With a change, the shell asks first and the form stays.
    screen->edit_person(q(id));
    // The fifth palette colour must differ from the person's own, or the form would stay unchanged
    // and cancel would close it without asking.
    QTest::mouseClick(form()->palette_buttons()[4], Qt::LeftButton);
    QTest::mouseClick(form()->cancel_button(), Qt::LeftButton);
    EXPECT_EQ(shell->questions, QStringList{QStringLiteral("Закрыть редактор без сохранения?")});
    EXPECT_NE(form(), nullptr);
}

// The form does not clear a stored death date itself. It sends the edited person and the story's
// revision to the shell, and the outcome hangs on the answer.
TEST_F(PeopleScreenTest, RemovingADeathDateWaitsForTheShellsConfirmation) {
    const std::string id = story.add_person("Пётр", "1920-03-04", "1990-05-06");
    open();
    screen->edit_person(q(id));
    QTest::mouseClick(form()->death_enabled(), Qt::LeftButton);
    // Taken before the save, so that the payload can be compared with the revision the edit was
    // based on.
    const std::string revision = story.service->revision();
    save();
    ASSERT_EQ(shell->actions.last(), StageActions::CONFIRM_CLEAR_DEATH_EDIT);
    EXPECT_EQ(shell->payloads.last().value(QStringLiteral("revision")).toString(), q(revision));
    EXPECT_EQ(shell->payloads.last().value(QStringLiteral("person")).value<Person>().person_id, id);
    // Nothing is saved and the form stays open until the shell has its answer.
    EXPECT_NE(form(), nullptr);
    EXPECT_TRUE(story.service->person_by_id(id)->death_date.has_value());

    // From here the double agrees, and the same save on the same open form goes through.
    shell->confirm = true;
    save();
    EXPECT_EQ(screen->editor(), nullptr);
    EXPECT_FALSE(story.reloaded().find_person(id)->death_date.has_value());
}

// Breaks the main story file so that opening the project falls back to the saved copy, then checks
// that the screen can show people but not change them.
TEST_F(PeopleScreenTest, NothingCanBeEditedWhileTheStoryNeedsRecovery) {
    // The saved copy holds the story as it was before the last save: Пётр alone.
    const std::string id = story.add_person("Пётр", "1920-03-04");
    // This second save is what puts Пётр into the saved copy. With one save the copy would predate
    // him, and his buttons looked up below would not exist.
    story.add_person("Мария", "1925-03-04");
    const std::string project = story.service->active_project()->project_id;
    test::write_bytes(story.folder / "projects" / project / JsonProjectRepository::MAIN_FILE, "{ broken");
    ASSERT_TRUE(story.service->open_project(project).ok());
    ASSERT_TRUE(story.service->recovery_required());
    open();
    EXPECT_FALSE(find<QPushButton>(screen->content(), QStringLiteral("AddPerson"))->isEnabled());
    EXPECT_FALSE(find<QPushButton>(screen->content(), QStringLiteral("EditPerson_") + q(id))->isEnabled());
    EXPECT_FALSE(find<QPushButton>(screen->content(), QStringLiteral("DeletePerson_") + q(id))->isEnabled());
    // A direct call must be refused as well; disabled buttons alone would not stop other callers
    // of edit_person().
    screen->edit_person(q(id));
    EXPECT_EQ(screen->editor(), nullptr);
}

}  // namespace
}  // namespace zorvik
