/*
 * Drives the events screen the way a user would: people and events go into a story, the screen is
 * bound to its service, and clicks on cards, dialog buttons and form fields are followed by checks
 * on visible texts, the opened editor, or the last action recorded by the shell double. The
 * fixture shares one story, host, shell and screen pointer within a test. open() has to run before
 * card(), tap() or details_texts(), because they go through that pointer. The story may be filled
 * before or after open(); the first test adds people afterwards and expects the cards without a
 * refresh call.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QTest>

#include "editor_test_support.hpp"
#include "presentation/editors/editor_control_style.hpp"
#include "presentation/editors/event_editor.hpp"
#include "presentation/screens/events_screen.hpp"
#include "presentation/theme/text_fit.hpp"

namespace zorvik {
namespace {

using namespace editor_testing;

class EventsScreenTest : public ::testing::Test {
  protected:
    // The theme is set before open() builds a widget, and a later check looks for one of its
    // colours in a button's style sheet.
    void SetUp() override { AppTheme::apply(*qApp); }

    // The screen comes first because both the host and the shell double take it. It gets its
    // service last, when the window is already shown and the shell is in place.
    void open() {
        screen = new EventsScreen;
        host = std::make_unique<Host>(screen);
        shell = std::make_unique<ShellDouble>(screen, story.service.get());
        host->show();
        screen->bind_context(story.service.get());
    }

    // Births and deaths have no stored event of their own, so their row ids are "birth:" or
    // "death:" plus the person's id. Object names use an underscore instead of the colon:
    // "birth:7" is looked up as "EventCard_birth_7". A null result means that the row has no card.
    QWidget* card(const std::string& row_id) const {
        return find<QWidget>(screen->content(), QStringLiteral("EventCard_") + q(row_id).replace(u':', u'_'));
    }

    // A missing card gives an empty list, so a comparison with two expected lines fails instead of
    // the test dereferencing null.
    QStringList card_lines(const std::string& row_id) const {
        QWidget* panel = card(row_id);
        if (!panel) return {};
        return {find<QLabel>(panel, QStringLiteral("EventHeading"))->text(),
                find<QLabel>(panel, QStringLiteral("EventSummary"))->text()};
    }

    // Opens the row's details by tapping its card.
    QDialog* tap(const std::string& row_id) {
        QWidget* panel = card(row_id);
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // recorded with the row id and null goes back to the caller.
        EXPECT_NE(panel, nullptr) << row_id;
        if (!panel) return nullptr;
        // mouseClick returns once the click has been handled, and the dialog is read right after
        // it. The screen therefore has to open its details without blocking; a nested event loop
        // would hang the test here.
        QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(20, 20));
        return screen->details_dialog();
    }

    // The dialog's texts in full: the heading, the description's lines as one text, then the rest.
    QStringList details_texts() const {
        // Clamped labels are read through full_text(), since their visible text may be cut.
        // Description lines are gathered apart and joined, so index 0 is the heading and index 1
        // the whole description, however many lines it has.
        QStringList texts;
        QStringList description;
        for (QLabel* label : screen->details_dialog()->findChildren<QLabel*>()) {
            if (auto* clamped = dynamic_cast<ClampedLabel*>(label)) {
                if (label->objectName() == QStringLiteral("DetailsHeading")) texts << clamped->full_text();
                if (label->objectName() == QStringLiteral("DetailsLine")) description << clamped->full_text();
            }
        }
        if (!description.isEmpty()) texts << description.join(u'\n');
        // A second pass adds the labels without an object name, such as the note that a birth
        // cannot be deleted on its own. It runs last to keep those texts behind the description.
        for (QLabel* label : screen->details_dialog()->findChildren<QLabel*>())
            if (label->objectName().isEmpty()) texts << label->text();
        return texts;
    }

    // Declared first and so destroyed last: the shell and the screen were given a pointer to this
    // story's service.
    Story story;
    EventsScreen* screen = nullptr;
    std::unique_ptr<Host> host;
    std::unique_ptr<ShellDouble> shell;
};

TEST_F(EventsScreenTest, CardsReadAsTheChronologyWithTheirHeadingsAndNames) {
    open();
    // The texts are collected while the story has nobody in it, before the first person is added
    // below.
    const QStringList empty_texts = [&] {
        QStringList texts;
        for (QLabel* label : screen->content()->findChildren<QLabel*>()) texts << label->text();
        return texts;
    }();
    EXPECT_TRUE(empty_texts.contains(
        QStringLiteral("После добавления людей здесь появятся рождения и другие события.")));
    EXPECT_NE(find<QLabel>(screen->content(), QStringLiteral("TwoPeopleHint")), nullptr);

    // A person with a death date gives two rows, one for the birth and one for the death.
    const std::string anna = story.add_person("Анна", "1960-04-01", "2020-01-01");
    const std::string boris = story.add_person("Борис", "1958-09-12");
    const std::string olga = story.add_person("Ольга", "1990-05-06");
    const std::string marriage = story.add_pair_event("marriage", "1985-06-01", anna, boris, "marital");
    // The separation is stored with the marriage's relationship id, which makes both events part
    // of one relationship.
    const std::string divorce = story.add_pair_event("separation", "2000-02-02", anna, boris, "marital",
                                                     story.service->event_by_id(marriage)->relationship_id());
    const std::string birth = story.add_childbirth(olga, anna, boris);

    EXPECT_EQ(find<QLabel>(screen->content(), QStringLiteral("TwoPeopleHint")), nullptr);
    // Dates are written out with no leading zero on the day: 1960-04-01 reads as day 1, the
    // month's name and 1960.
    EXPECT_EQ(card_lines("birth:" + anna), (QStringList{"1 апреля 1960 · Рождение", "Анна"}));
    EXPECT_EQ(card_lines("death:" + anna), (QStringList{"1 января 2020 · Смерть", "Анна"}));
    EXPECT_EQ(card_lines(marriage), (QStringList{"1 июня 1985 · Заключение брака", "Анна, Борис"}));
    EXPECT_EQ(card_lines(divorce), (QStringList{"2 февраля 2000 · Расторжение брака", "Анна, Борис"}));
    EXPECT_EQ(card_lines(birth),
              (QStringList{"6 мая 1990 · Рождение ребёнка", "Ольга · Родители: Анна, Борис"}));
    // The child's birth is the childbirth event, not a row of its own.
    EXPECT_EQ(card("birth:" + olga), nullptr);
    EXPECT_GE(card(marriage)->height(), 64);

    // In chronological order, top to bottom.
    std::vector<int> tops;
    // The expected order is 1958, 1960, 1985, 1990, 2000, 2020. It differs from the order of
    // adding, where Анна came before Борис and the separation before the childbirth, so cards left
    // in insertion order would fail.
    for (const std::string& id :
         {"birth:" + boris, "birth:" + anna, marriage, birth, divorce, "death:" + anna})
        tops.push_back(card(id)->y());
    EXPECT_TRUE(std::is_sorted(tops.begin(), tops.end()));
}

TEST_F(EventsScreenTest, DetailsOfEachKindOfRowOfferTheirActions) {
    const std::string anna = story.add_person("Анна", "1960-04-01", "2020-01-01");
    const std::string boris = story.add_person("Борис", "1958-09-12");
    const std::string olga = story.add_person("Ольга", "1990-05-06");
    const std::string marriage = story.add_pair_event("marriage", "1985-06-01", anna, boris, "marital");
    const std::string birth = story.add_childbirth(olga, anna);
    open();

    // A childbirth: choose parents, or remove only the parenthood, drawn as an ordinary action.
    QDialog* dialog = tap(birth);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->objectName(), QStringLiteral("Details"));
    // One parent is enough for a childbirth, and the parents' line then holds a single name.
    EXPECT_EQ(details_texts(),
              (QStringList{"6 мая 1990 · Рождение ребёнка", "Ребёнок: Ольга\nРодители: Анна"}));
    EXPECT_EQ(find<QPushButton>(dialog, QStringLiteral("EditDetails"))->text(),
              QStringLiteral("Выбрать родителей"));
    auto* remove = find<QPushButton>(dialog, QStringLiteral("DeleteDetails"));
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->text(), QStringLiteral("Убрать связь родительства"));
    EXPECT_TRUE(remove->styleSheet().contains(AppTheme::css(ThemeColors::DIALOG_DELETE_DARK)));
    QTest::mouseClick(remove, Qt::LeftButton);
    // The click closes the dialog, and the deletion leaves the screen as an action with the
    // event's id for the shell.
    EXPECT_EQ(screen->details_dialog(), nullptr);
    ASSERT_EQ(shell->actions.last(), StageActions::DELETE_EVENT);
    EXPECT_EQ(shell->payloads.last().value(QStringLiteral("id")).toString(), q(birth));

    // A death row removes the death date, not the person.
    dialog = tap("death:" + anna);
    EXPECT_EQ(find<QPushButton>(dialog, QStringLiteral("DeleteDetails"))->text(), QStringLiteral("Удалить"));
    QTest::mouseClick(find<QPushButton>(dialog, QStringLiteral("DeleteDetails")), Qt::LeftButton);
    ASSERT_EQ(shell->actions.last(), StageActions::CLEAR_DEATH);
    // The payload holds the bare person id, without the "death:" prefix of the row.
    EXPECT_EQ(shell->payloads.last().value(QStringLiteral("id")).toString(), q(anna));

    // A birth row: edit the card on the people screen, or choose parents; nothing to delete.
    dialog = tap("birth:" + boris);
    // Борис is used because he has no childbirth event; a child with one has no birth row to tap.
    // The third text is the unnamed note.
    EXPECT_EQ(details_texts(),
              (QStringList{"12 сентября 1958 · Рождение", "Борис",
                           "Рождение существует вместе с карточкой человека и отдельно не удаляется."}));
    EXPECT_EQ(find<QPushButton>(dialog, QStringLiteral("DeleteDetails")), nullptr);
    QTest::mouseClick(find<QPushButton>(dialog, QStringLiteral("EditDetails")), Qt::LeftButton);
    // Editing a birth means editing the person, so the request goes to the shell and no event
    // editor is expected here.
    ASSERT_EQ(shell->actions.last(), StageActions::EDIT_PERSON);
    EXPECT_EQ(shell->payloads.last().value(QStringLiteral("id")).toString(), q(boris));

    // A pair event opens in the event editor.
    dialog = tap(marriage);
    EXPECT_EQ(details_texts()[1], QStringLiteral("Анна, Борис\nСупружеские отношения"));
    QTest::mouseClick(find<QPushButton>(dialog, QStringLiteral("EditDetails")), Qt::LeftButton);
    auto* form = qobject_cast<EventEditor*>(screen->editor());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->original()->event_id, marriage);
    // The form's own row of buttons is what the shell has pinned, compared by pointer.
    EXPECT_EQ(shell->pinned_row(), form->actions_row());
}

TEST_F(EventsScreenTest, ChoosingParentsFromABirthRowOpensAPresetChildbirth) {
    const std::string anna = story.add_person("Анна", "1960-04-01");
    const std::string boris = story.add_person("Борис", "1958-09-12");
    const std::string olga = story.add_person("Ольга", "1990-05-06");
    open();
    QDialog* dialog = tap("birth:" + olga);
    auto* parents = find<QPushButton>(dialog, QStringLiteral("ChooseParents"));
    ASSERT_NE(parents, nullptr);
    QTest::mouseClick(parents, Qt::LeftButton);
    auto* form = qobject_cast<EventEditor*>(screen->editor());
    ASSERT_NE(form, nullptr);
    // An empty original marks a new event, even though the type, child and date are already filled
    // in from the person.
    EXPECT_FALSE(form->original().has_value());
    EXPECT_EQ(form->type_input()->currentText(), QStringLiteral("Рождение ребёнка"));
    EXPECT_EQ(form->selector(QStringLiteral("child"))->get_selected_metadata(), q(olga));
    EXPECT_EQ(form->date()->get_iso(), QStringLiteral("1990-05-06"));
    // The preset is no change: Cancel closes at once.
    EXPECT_FALSE(form->is_dirty());
    QTest::mouseClick(form->cancel_button(), Qt::LeftButton);
    EXPECT_EQ(screen->editor(), nullptr);
    // An unsaved change would be a reason to ask before closing; no recorded question shows that
    // the preset did not count as one.
    EXPECT_TRUE(shell->questions.isEmpty());

    // With a childbirth stored, the same button opens that event.
    const std::string birth = story.add_childbirth(olga, anna, boris);
    // Called directly, because once the childbirth is stored the child has no birth row whose
    // button could be clicked.
    screen->edit_parenthood(q(olga));
    form = qobject_cast<EventEditor*>(screen->editor());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->original()->event_id, birth);
}

TEST_F(EventsScreenTest, WithOnePersonTheHintShowsAndParentsCannotBeChosen) {
    const std::string anna = story.add_person("Анна", "1960-04-01");
    open();
    EXPECT_NE(find<QLabel>(screen->content(), QStringLiteral("TwoPeopleHint")), nullptr);
    QDialog* dialog = tap("birth:" + anna);
    // A parent must be someone other than the child, so one person leaves nobody to choose.
    // Editing that person's own card needs no one else and stays enabled.
    EXPECT_FALSE(find<QPushButton>(dialog, QStringLiteral("ChooseParents"))->isEnabled());
    EXPECT_TRUE(find<QPushButton>(dialog, QStringLiteral("EditDetails"))->isEnabled());
}

TEST_F(EventsScreenTest, ARefusedSaveKeepsTheFormAndShowsTheServicesMessage) {
    const std::string anna = story.add_person("Анна", "1960-04-01");
    const std::string boris = story.add_person("Борис", "1958-09-12");
    story.add_pair_event("marriage", "1985-06-01", anna, boris, "marital");
    open();
    press(screen->content(), QStringLiteral("AddEvent"));
    auto* form = qobject_cast<EventEditor*>(screen->editor());
    // The same marriage again, on the same day: the story's rules refuse it.
    ASSERT_TRUE(choose_entry(form->type_input(), QStringLiteral("marriage")));
    ASSERT_TRUE(choose(form->selector(QStringLiteral("person_1")), q(anna)));
    ASSERT_TRUE(choose(form->selector(QStringLiteral("person_2")), q(boris)));
    // The parts are given as day, month, year, so these three make 1985-06-01, the date of the
    // stored marriage.
    type_date(form->date(), QStringLiteral("01"), QStringLiteral("06"), QStringLiteral("1985"));
    QTest::mouseClick(form->save_button(), Qt::LeftButton);
    // The same form object must still be open, so what was typed survives the refusal.
    ASSERT_EQ(screen->editor(), form);
    EXPECT_FALSE(form->error_text().isEmpty());
    EXPECT_EQ(form->date()->get_iso(), QStringLiteral("1985-06-01"));
    EXPECT_EQ(story.reloaded().events.size(), 1u);
}

TEST_F(EventsScreenTest, NothingCanBeEditedWhileTheStoryNeedsRecovery) {
    const std::string anna = story.add_person("Анна", "1960-04-01", "2020-01-01");
    story.add_person("Борис", "1958-09-12");
    const std::string project = story.service->active_project()->project_id;
    // The project id was read beforehand, while the story was intact. The main file is then
    // overwritten with an object that is opened and not closed, which no JSON parser accepts.
    test::write_bytes(story.folder / "projects" / project / JsonProjectRepository::MAIN_FILE, "{ broken");
    // Opening still succeeds with a broken main file; the state is reported by
    // recovery_required(), and the rows can still be shown.
    ASSERT_TRUE(story.service->open_project(project).ok());
    ASSERT_TRUE(story.service->recovery_required());
    open();
    EXPECT_FALSE(find<QPushButton>(screen->content(), QStringLiteral("AddEvent"))->isEnabled());
    QDialog* dialog = tap("death:" + anna);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(find<QPushButton>(dialog, QStringLiteral("EditDetails"))->isEnabled());
    EXPECT_FALSE(find<QPushButton>(dialog, QStringLiteral("DeleteDetails"))->isEnabled());
    // These calls go past the disabled buttons, so the methods themselves have to refuse while
    // recovery is pending.
    screen->edit_event();
    screen->edit_parenthood(q(anna));
    EXPECT_EQ(screen->editor(), nullptr);
}

}  // namespace
}  // namespace zorvik
