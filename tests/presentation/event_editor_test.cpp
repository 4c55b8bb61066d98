/*
 * Works the event form as a user does, from opening it in the events screen to the stored event,
 * and checks what the kinds of event offer, refuse and save. A test fills the story, calls open(),
 * starts a new or existing event and uses the form's own controls. A save that went through shows
 * as screen->editor() being null, a refused one as the form staying with a text in error_text().
 * Results are read from the live service or, to see what was really stored, from story.reloaded().
 * ChildbirthTest builds on the same fixture and starts with a family and a childbirth form already
 * open.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include <QLabel>
#include <QTest>

#include "domain/validation/project_validator.hpp"
#include "editor_test_support.hpp"
#include "presentation/editors/editor_control_style.hpp"
#include "presentation/editors/event_editor.hpp"
#include "presentation/screens/events_screen.hpp"
#include "support/theme_artifacts.hpp"

namespace zorvik {
namespace {

using namespace editor_testing;

// SetUp leaves the story empty and no screen open, so a test adds its people and calls open()
// itself. The story is declared before the host and the shell and therefore outlives both; the
// shell was given a pointer to its service.
class EventEditorTest : public ::testing::Test {
  protected:
    void SetUp() override { AppTheme::apply(*qApp); }

    // Has to run before form(), picker() or save(), which all go through the screen pointer. The
    // story may still change afterwards: a form opened later offers events added since, as the
    // divorce test relies on.
    void open() {
        screen = new EventsScreen;
        host = std::make_unique<Host>(screen);
        shell = std::make_unique<ShellDouble>(screen, story.service.get());
        host->show();
        screen->bind_context(story.service.get());
    }

    // Null when no editor is open and also when the open one is a different form, such as the
    // person form that takes the place of an event form set aside. picker(), save() and
    // choose_kind() use the result unchecked, so they need an event form in front.
    EventEditor* form() const { return qobject_cast<EventEditor*>(screen->editor()); }
    // Looks the list up anew on each call, because the lists depend on the kind chosen. Null when
    // the kind has no such role: a divorce has no person_1.
    PersonPicker* picker(const char* role) const { return form()->selector(QString::fromUtf8(role)); }
    void save() { QTest::mouseClick(form()->save_button(), Qt::LeftButton); }
    // A failing ASSERT_TRUE returns from this helper only. The failure is recorded, but the
    // calling test runs on.
    void choose_kind(const char* value) {
        ASSERT_TRUE(choose_entry(form()->type_input(), QString::fromUtf8(value)));
    }

    Story story;
    EventsScreen* screen = nullptr;
    std::unique_ptr<Host> host;
    std::unique_ptr<ShellDouble> shell;
};

TEST_F(EventEditorTest, ANewEventStartsAsAFriendshipAndWantsItsParticipants) {
    const std::string anna = story.add_person("Анна", "1960-04-01");
    const std::string boris = story.add_person("Борис", "1958-09-12");
    open();
    press(screen->content(), QStringLiteral("AddEvent"));
    ASSERT_NE(form(), nullptr);
    EXPECT_EQ(form()->objectName(), QStringLiteral("EventEditor"));
    EXPECT_EQ(form()->type_input()->currentText(), QStringLiteral("Знакомство"));
    EXPECT_EQ(form()->category_input()->currentText(), QStringLiteral("Дружба"));
    // Entry 0 is the "not set" entry, with empty metadata, so people start at index 1. Борис
    // stands there although Анна was added first, because 1958 comes before 1960.
    EXPECT_EQ(picker("person_1")->get_item_text(picker("person_1")->selected()), QStringLiteral("Не указан"));
    EXPECT_EQ(picker("person_2")->get_selected_metadata(), QString());
    // People in birth order, each with its date.
    EXPECT_EQ(picker("person_1")->get_item_text(1), QStringLiteral("Борис · 12 сентября 1958"));
    // The preset kind and category must not count as a change, or cancelling an untouched form
    // would raise the question about unsaved edits.
    EXPECT_FALSE(form()->is_dirty());

    // Both the participants and the date are missing at this point. The participants are reported
    // first, and the date only once they are chosen.
    save();
    EXPECT_EQ(form()->error_text(), QStringLiteral("Выбери всех обязательных участников события."));

    ASSERT_TRUE(choose(picker("person_1"), q(anna)));
    ASSERT_TRUE(choose(picker("person_2"), q(boris)));
    ASSERT_TRUE(choose_entry(form()->category_input(), QStringLiteral("romantic")));
    save();
    EXPECT_EQ(form()->error_text(), QStringLiteral("Проверь дату события: день, месяц и год."));
    // April has 30 days, so 31 April is refused with the same message as an empty date.
    type_date(form()->date(), QStringLiteral("31"), QStringLiteral("04"), QStringLiteral("1980"));
    save();
    EXPECT_EQ(form()->error_text(), QStringLiteral("Проверь дату события: день, месяц и год."));
    type_date(form()->date(), QStringLiteral("30"), QStringLiteral("04"), QStringLiteral("1980"));
    save();
    // The text after << is evaluated only when the assertion fails. That matters here, since
    // form() is null once the save has gone through.
    ASSERT_EQ(screen->editor(), nullptr) << form()->error_text().toStdString();

    const StoryProject stored = story.reloaded();
    ASSERT_EQ(stored.events.size(), 1u);
    const StoryEvent& event = stored.events[0];
    EXPECT_EQ(event.event_type, "acquaintance");
    EXPECT_EQ(event.event_date, "1980-04-30");
    // The order is fixed: person_1 comes first, then person_2.
    EXPECT_EQ(event.participants, (std::vector<std::string>{anna, boris}));
    EXPECT_EQ(event.role("person_1"), anna);
    EXPECT_EQ(event.relationship_category(), "romantic");
    EXPECT_FALSE(event.relationship_id().empty());
}

TEST_F(EventEditorTest, EditingAnAcquaintanceKeepsOrRenewsItsRelationship) {
    const std::string anna = story.add_person("Анна", "1960-04-01");
    const std::string boris = story.add_person("Борис", "1958-09-12");
    const std::string id = story.add_pair_event("acquaintance", "1980-04-30", anna, boris, "friendship");
    // Copied before any editing, so that both saves below can be compared with the id the
    // acquaintance started with.
    const std::string relationship = story.service->event_by_id(id)->relationship_id();
    open();

    screen->edit_event(q(id));
    ASSERT_NE(form(), nullptr);
    EXPECT_EQ(picker("person_2")->get_selected_metadata(), q(boris));
    // Only the date changes, so the event must keep its relationship. Other events may refer to
    // that id, as a separation does.
    type_date(form()->date(), QStringLiteral("01"), QStringLiteral("05"), QStringLiteral("1980"));
    save();
    ASSERT_EQ(screen->editor(), nullptr);
    EXPECT_EQ(story.service->event_by_id(id)->relationship_id(), relationship);
    EXPECT_EQ(story.service->event_by_id(id)->event_date, "1980-05-01");

    screen->edit_event(q(id));
    ASSERT_TRUE(choose_entry(form()->category_input(), QStringLiteral("romantic")));
    save();
    ASSERT_EQ(screen->editor(), nullptr);
    const StoryEvent* changed = story.service->event_by_id(id);
    EXPECT_EQ(changed->relationship_category(), "romantic");
    // A changed category makes it a different relationship, so the save has to give the event a
    // new id that is not empty.
    EXPECT_NE(changed->relationship_id(), relationship);
    EXPECT_FALSE(changed->relationship_id().empty());
}

TEST_F(EventEditorTest, DivorceOffersOnlyMarriagesAndIsStoredAsASeparation) {
    const std::string anna = story.add_person("Анна", "1960-04-01");
    const std::string boris = story.add_person("Борис", "1958-09-12");
    const std::string vera = story.add_person("Вера", "1961-01-01");
    story.add_pair_event("acquaintance", "1980-04-30", anna, boris, "friendship");
    open();

    press(screen->content(), QStringLiteral("AddEvent"));
    choose_kind("divorce");
    // Divorce is a choice in the list, not a stored type: kind() already gives separation, which
    // is what the saved event carries.
    EXPECT_EQ(form()->kind(), QStringLiteral("separation"));
    // The participants of a divorce come from the marriage chosen, so there are no person lists to
    // fill in.
    EXPECT_EQ(picker("person_1"), nullptr);
    auto* none = find<QLabel>(form(), QStringLiteral("NoRelationships"));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->text(), QStringLiteral("Сначала добавь знакомство или брак."));
    save();
    EXPECT_EQ(form()->error_text(), QStringLiteral("Нет связей. Сначала добавь знакомство или брак."));
    // A plain separation does list the friendship.
    choose_kind("separation");
    ASSERT_NE(form()->link_input(), nullptr);
    EXPECT_EQ(form()->link_input()->count(), 1);
    EXPECT_EQ(form()->link_input()->currentText(), QStringLiteral("Анна ↔ Борис · Дружба"));
    // The refusal belonged to the divorce. Switching the kind has to take it down, as the new kind
    // does have a relationship to offer.
    EXPECT_TRUE(form()->error_text().isEmpty());
    // The shell double answers no until confirm is set, so the first click asks once and leaves
    // the form open. The same click closes it after confirm is true.
    QTest::mouseClick(form()->cancel_button(), Qt::LeftButton);
    ASSERT_EQ(shell->questions.size(), 1);  // the kind changed: the shell asks
    shell->confirm = true;
    QTest::mouseClick(form()->cancel_button(), Qt::LeftButton);
    ASSERT_EQ(screen->editor(), nullptr);

    const std::string marriage = story.add_pair_event("marriage", "1985-06-01", anna, boris, "marital");
    // A second friendship that must not show up. The story now has two friendships and one
    // marriage, and the divorce list below still holds a single entry.
    story.add_pair_event("acquaintance", "1990-01-01", vera, boris, "friendship");
    const std::string marital = story.service->event_by_id(marriage)->relationship_id();
    press(screen->content(), QStringLiteral("AddEvent"));
    choose_kind("divorce");
    ASSERT_EQ(form()->link_input()->count(), 1);
    // The entry carries the id of the relationship, not that of the marriage event.
    EXPECT_EQ(form()->link_input()->itemData(0).toString(), q(marital));
    auto* description = find<QLabel>(form(), QStringLiteral("RelationshipDescription"));
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->text(), QStringLiteral("Анна ↔ Борис · Супружеские отношения"));
    type_date(form()->date(), QStringLiteral("02"), QStringLiteral("02"), QStringLiteral("2000"));
    save();
    ASSERT_EQ(screen->editor(), nullptr) << form()->error_text().toStdString();

    const StoryProject stored = story.reloaded();
    // A newly saved event is the last one in the project. The reference points into stored, which
    // therefore has to stay alive until the end of the test.
    const StoryEvent& divorce = stored.events.back();
    EXPECT_EQ(divorce.event_type, "separation");
    EXPECT_EQ(divorce.relationship_id(), marital);
    EXPECT_EQ(divorce.relationship_category(), "marital");
    EXPECT_EQ(divorce.participants, (std::vector<std::string>{anna, boris}));

    // Editing it opens on "Расторжение брака".
    screen->edit_event(q(divorce.event_id));
    EXPECT_EQ(form()->type_input()->currentText(), QStringLiteral("Расторжение брака"));
    // The stored type is separation, yet the form opens on the divorce entry. Setting that entry
    // while loading must not mark the form as changed.
    EXPECT_FALSE(form()->is_dirty());
}

TEST_F(EventEditorTest, NamesThatFitTwoLinesStayWholeAndTheListShowsThemInFull) {
    const std::string a = story.add_person("Иван Иванов", "1960-04-01");
    const std::string b = story.add_person("Мария Петрова", "1958-09-12");
    story.add_pair_event("marriage", "1985-06-01", a, b, "marital");
    open();
    press(screen->content(), QStringLiteral("AddEvent"));
    choose_kind("divorce");
    ChoiceBox* links = form()->link_input();
    // The texts and roles are read while the list is open, because opening it replaces the long
    // entry text with the short form ending in "брак". The names fit here, so neither is cut.
    links->showPopup();
    EXPECT_EQ(links->itemText(0), QStringLiteral("Иван Иванов ↔ Мария Петрова · брак"));
    // The open list: the first name over the second and the category, each whole.
    EXPECT_EQ(links->itemData(0, EditorControlStyle::TITLE_ROLE).toString(), QStringLiteral("Иван Иванов"));
    EXPECT_EQ(links->itemData(0, EditorControlStyle::DETAIL_ROLE).toString(),
              QStringLiteral("↔ Мария Петрова · Супружеские отношения"));
    links->hidePopup();
    EXPECT_GT(links->height(), EditorControlStyle::ROW_HEIGHT);  // the closed choice shows both lines
}

TEST_F(EventEditorTest, LongNamesAreShortenedInTheMiddleOnlyInTheOpenList) {
    const std::string a =
        story.add_person("Александра Константиновна Преображенская-Воскресенская", "1960-04-01");
    const std::string b = story.add_person("Максимилиан Вячеславович Достоевский-Голенищев", "1958-09-12");
    story.add_pair_event("marriage", "1985-06-01", a, b, "marital");
    open();
    press(screen->content(), QStringLiteral("AddEvent"));
    choose_kind("divorce");
    ChoiceBox* links = form()->link_input();
    const QString full = QStringLiteral(
        "Александра Константиновна Преображенская-Воскресенская ↔ Максимилиан Вячеславович "
        "Достоевский-Голенищев · "
        "Супружеские отношения");
    // Before the list is opened the entry holds both names and the category in full.
    EXPECT_EQ(links->itemText(0), full);
    links->showPopup();
    // Taken between showPopup() and hidePopup(), since the shortened text belongs to the open
    // list.
    const QString shown = links->itemText(0);
    links->hidePopup();
    EXPECT_NE(shown, full);
    EXPECT_TRUE(shown.endsWith(QStringLiteral(" · брак"))) << shown.toStdString();
    // The ending " · брак" is 7 characters long: space, dot, space and four letters. Without it
    // the rest must split at the arrow into exactly two names, each cut in its middle and keeping
    // its first and last letters.
    const QStringList names = shown.chopped(7).split(QStringLiteral(" ↔ "));
    ASSERT_EQ(names.size(), 2);
    for (const QString& name : names) {
        EXPECT_TRUE(name.contains(QStringLiteral("…"))) << name.toStdString();
        EXPECT_FALSE(name.startsWith(QStringLiteral("…")));
        EXPECT_FALSE(name.endsWith(QStringLiteral("…")));
    }
    // The width left for text once the fixed parts of a row are taken off, 88 in all: a menu 388
    // wide leaves 300. The text is measured in the font the control style derives from the box's
    // own, as another font would give another width.
    const double room = EditorControlStyle::event_menu_bounds(links).width() - 2 * 14 - 20 - 8 - 32;
    EXPECT_LE(QFontMetricsF(EditorControlStyle::font(links->font())).horizontalAdvance(shown), room);
    EXPECT_EQ(links->itemData(0, Qt::ToolTipRole).toString(), full);
    // The label has zero-width spaces in it, at which a long line may break. They are invisible
    // but would make the comparison fail, so they are removed first.
    EXPECT_EQ(find<QLabel>(form(), QStringLiteral("RelationshipDescription"))->text().remove(QChar(0x200B)),
              full);

    const QFontMetricsF metrics(QFont(QStringLiteral("DejaVu Sans")));
    // The two ends of the range: with room to spare the name comes back unchanged, and with no
    // room at all it becomes a lone ellipsis, not an empty string.
    EXPECT_EQ(EventEditor::shorten_name(QStringLiteral("Анна"), 1000, metrics), QStringLiteral("Анна"));
    EXPECT_EQ(EventEditor::shorten_name(QStringLiteral("Анна"), 0, metrics), QStringLiteral("…"));
    const QString cut = EventEditor::shorten_name(QStringLiteral("Преображенская"), 80, metrics);
    EXPECT_LE(metrics.horizontalAdvance(cut), 80);
    EXPECT_TRUE(cut.contains(QStringLiteral("…")));
    // The end of the name survives the cut, not just its beginning.
    EXPECT_TRUE(cut.endsWith(QStringLiteral("ая")));
}

TEST_F(EventEditorTest, ADateOutsideALifeNamesThePersonAndTheDates) {
    const std::string anna = story.add_person("Анна", "1960-04-01");
    const std::string boris = story.add_person("Борис", "1958-09-12", "2000-01-01");
    open();
    press(screen->content(), QStringLiteral("AddEvent"));
    // The people are chosen before the date because the lists follow it: with 2005 typed first,
    // Борис, who died in 2000, would not be offered. Анна has no death date, so the message names
    // him alone.
    ASSERT_TRUE(choose(form()->selector(QStringLiteral("person_1")), q(anna)));
    ASSERT_TRUE(choose(form()->selector(QStringLiteral("person_2")), q(boris)));
    type_date(form()->date(), QStringLiteral("01"), QStringLiteral("06"), QStringLiteral("2005"));
    const QString outside = QStringLiteral(
        "Борис: дата события 1 июня 2005 вне жизни человека (12 сентября 1958 – 1 января 2000).");
    // Said as soon as the date is typed, and again on saving, with the date to correct in focus.
    EXPECT_EQ(form()->error_text(), outside);
    save();
    ASSERT_NE(form(), nullptr);
    EXPECT_EQ(form()->error_text(), outside);
    EXPECT_EQ(form()->window()->focusWidget(), form()->date()->day());
    // A narrower and lower window shows how the long message wraps. The events are processed so
    // that the new layout is in place before the grab.
    host->window.resize(360, 640);
    QCoreApplication::processEvents();
    testing_artifacts::save_artifact(host->window.grab(),
                                     QStringLiteral("event_editor_outside_life_360.png"));
    host->window.resize(420, 860);
    // Fixing the date takes the message down before the next save.
    type_date(form()->date(), QStringLiteral("01"), QStringLiteral("06"), QStringLiteral("1985"));
    // The date is checked again as it is typed. 1 June 1985 lies within both lives, so the message
    // goes without a click on save.
    EXPECT_TRUE(form()->error_text().isEmpty());
    save();
    EXPECT_EQ(screen->editor(), nullptr) << form()->error_text().toStdString();

    // A separation after a death is refused by the story's rules, with the event and the life named.
    press(screen->content(), QStringLiteral("AddEvent"));
    // The acquaintance saved just above is the only relationship in the story. It is already
    // selected in the list, so nothing but the date has to be entered.
    choose_kind("separation");
    type_date(form()->date(), QStringLiteral("01"), QStringLiteral("06"), QStringLiteral("2005"));
    save();
    ASSERT_NE(form(), nullptr);
    EXPECT_EQ(
        form()->error_text(),
        "Событие находится за пределами жизни участника.\n«Завершение отношений» 1 июня 2005 не "
        "попадает в годы жизни «Борис» (12 сентября 1958 – 1 января 2000).\nДата события должна быть не "
        "раньше рождения и не позже смерти участника.");
}

// The two people of a pair event are those alive on its date, and never the same person twice.
TEST_F(EventEditorTest, PairListsFollowTheDateAndLeaveOutTheOtherChoice) {
    const std::string anna = story.add_person("Анна", "1920-04-01");
    const std::string boris = story.add_person("Борис", "1918-09-12", "1944-01-01");
    const std::string vera = story.add_person("Вера", "1948-01-01");
    open();
    press(screen->content(), QStringLiteral("AddEvent"));
    choose_kind("marriage");
    // Collects the ids a list offers, in order. The empty string at the front of each expected
    // list is the "not set" entry.
    const auto offered = [this](const char* role) {
        QStringList ids;
        for (int i = 0; i < picker(role)->item_count(); ++i) ids << picker(role)->get_item_metadata(i);
        return ids;
    };
    // Without a date everyone is offered.
    EXPECT_EQ(offered("person_2"), (QStringList{"", q(boris), q(anna), q(vera)}));
    // The field day holds the year to type; the day and month are always 22 June. The field first
    // is what both lists must offer, not just the first one.
    struct Case {
        const char* day;
        QStringList first;
    };
    const Case cases[] = {
        {"1946", {"", q(anna)}},            // Борис has died, Вера is not born yet
        {"1943", {"", q(boris), q(anna)}},  // both alive, Вера not born
        {"1950", {"", q(anna), q(vera)}},   // Борис dead
    };
    // The same form is used for all the dates, so people also have to come back: Борис is missing
    // for 1946 and offered again for 1943.
    for (const Case& c : cases) {
        type_date(form()->date(), QStringLiteral("22"), QStringLiteral("06"), QString::fromLatin1(c.day));
        EXPECT_EQ(offered("person_1"), c.first) << c.day;
        EXPECT_EQ(offered("person_2"), c.first) << c.day;
    }
    // Anna chosen first is not offered second.
    ASSERT_TRUE(choose(picker("person_1"), q(anna)));
    // The date is still in 1950, when Анна and Вера are the two alive. Taking Анна out leaves
    // Вера.
    EXPECT_EQ(offered("person_2"), (QStringList{"", q(vera)}));
    ASSERT_TRUE(choose(picker("person_2"), q(vera)));
    // Leaving out works in both directions, but a list keeps its own choice: Анна stays in the
    // first list while Вера, now chosen second, drops out of it.
    EXPECT_EQ(offered("person_1"), (QStringList{"", q(anna)}));
}

TEST_F(EventEditorTest, AReconciliationOffersOnlyRelationshipsThatEnded) {
    const std::string anna = story.add_person("Анна", "1960-04-01");
    const std::string boris = story.add_person("Борис", "1958-09-12");
    const std::string vera = story.add_person("Вера", "1961-01-01");
    const std::string met = story.add_pair_event("acquaintance", "1980-04-30", anna, boris, "friendship");
    // This friendship never ends, so it must stay out of the reconciliation list to the end of the
    // test.
    story.add_pair_event("acquaintance", "1981-04-30", vera, boris, "friendship");
    open();
    press(screen->content(), QStringLiteral("AddEvent"));
    choose_kind("reconciliation");
    auto* none = find<QLabel>(form(), QStringLiteral("NoRelationships"));
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->text().startsWith(QStringLiteral("Возобновить можно только завершённые отношения.")));
    QTest::mouseClick(form()->cancel_button(), Qt::LeftButton);
    shell->confirm = true;
    QTest::mouseClick(form()->cancel_button(), Qt::LeftButton);

    // Passing the acquaintance's relationship id makes the separation end that very relationship,
    // and it is then the one entry offered below.
    story.add_pair_event("separation", "1990-01-01", anna, boris, "friendship",
                         story.service->event_by_id(met)->relationship_id());
    press(screen->content(), QStringLiteral("AddEvent"));
    choose_kind("reconciliation");
    ASSERT_NE(form()->link_input(), nullptr);
    ASSERT_EQ(form()->link_input()->count(), 1);
    EXPECT_EQ(form()->link_input()->currentText(), QStringLiteral("Анна ↔ Борис · Дружба"));
}

// A family for the childbirth rules: parents born long before the child, a grandmother who died
// before the child was born, and one child whose birth is already recorded.
class ChildbirthTest : public EventEditorTest {
  protected:
    // Leaves an open childbirth form with nothing chosen. The story then holds six people and one
    // event, the birth of Петя, and tests below compare against these counts.
    void SetUp() override {
        EventEditorTest::SetUp();
        mother = story.add_person("Мария", "1960-04-01");
        father = story.add_person("Иван", "1958-09-12");
        grandmother = story.add_person("Агафья", "1900-01-01", "1950-01-01");
        child = story.add_person("Оля", "1990-05-06");
        twin = story.add_person("Коля", "1990-05-06");
        recorded = story.add_person("Петя", "1992-07-08");
        story.add_childbirth(recorded, mother, father);
        open();
        press(screen->content(), QStringLiteral("AddEvent"));
        choose_kind("childbirth");
    }

    std::string mother, father, grandmother, child, twin, recorded;
};

TEST_F(ChildbirthTest, ChoosingAChildFillsTheDateAndNarrowsTheLists) {
    EXPECT_TRUE(form()->auto_date()->isVisible());
    EXPECT_EQ(form()->auto_date()->text(), QStringLiteral("Выбери ребёнка или добавь нового человека."));
    // The child list begins with the entry for adding a person instead of "not set". Although it
    // is entry 0, it is not chosen: the selected metadata is empty, and the form does not jump to
    // a person form by itself.
    EXPECT_EQ(picker("child")->get_item_text(0), QStringLiteral("＋ Добавить человека"));
    EXPECT_EQ(picker("child")->get_item_metadata(0), PersonPicker::ADD_PERSON_ID);
    EXPECT_EQ(picker("child")->get_selected_metadata(), QString());
    // Someone whose birth is recorded already is not offered as a child.
    EXPECT_EQ(picker("child")->index_of(q(recorded)), -1);

    ASSERT_TRUE(choose(picker("child"), q(child)));
    EXPECT_EQ(form()->date()->get_iso(), QStringLiteral("1990-05-06"));
    EXPECT_EQ(form()->auto_date()->text(), QStringLiteral("Рождение ребёнка: 6 мая 1990"));
    // The child is not a parent; the grandmother, dead by then, is not offered either.
    for (const char* role : {"parent_1", "parent_2"}) {
        EXPECT_EQ(picker(role)->index_of(q(child)), -1) << role;
        EXPECT_EQ(picker(role)->index_of(q(grandmother)), -1) << role;
        EXPECT_GE(picker(role)->index_of(q(mother)), 0) << role;
    }
    // With the date known, only people born on it are offered as the child.
    EXPECT_GE(picker("child")->index_of(q(twin)), 0);
    EXPECT_EQ(picker("child")->index_of(q(mother)), -1);

    ASSERT_TRUE(choose(picker("parent_1"), q(mother)));
    EXPECT_EQ(picker("parent_2")->index_of(q(mother)), -1);

    // Erasing the date brings the child's birth date straight back.
    type_date(form()->date(), QString(), QString(), QString());
    EXPECT_EQ(form()->date()->get_iso(), QStringLiteral("1990-05-06"));

    // The second parent may stay unset: two participants, no second-parent role.
    save();
    ASSERT_EQ(screen->editor(), nullptr) << form()->error_text().toStdString();
    const StoryProject stored = story.reloaded();
    const StoryEvent& event = stored.events.back();
    EXPECT_EQ(event.event_type, "childbirth");
    EXPECT_EQ(event.participants, (std::vector<std::string>{child, mother}));
    EXPECT_EQ(event.role("parent_2"), "");
    // role() gives an empty string for a role that is not set, so the check above cannot tell an
    // empty role from a missing one. Counting the key shows that nothing was stored for it.
    EXPECT_EQ(event.participant_roles.count("parent_2"), 0u);
    EXPECT_EQ(event.event_date, "1990-05-06");
    EXPECT_FALSE(event.parameters.contains("relationship_id"));
}

TEST_F(ChildbirthTest, AnEmptyParentListSaysWhy) {
    // The eldest person cannot have a parent from this story: the list is empty, and says why.
    ASSERT_TRUE(choose(picker("child"), q(grandmother)));
    // Агафья was born in 1900 and the next eldest, Иван, in 1958, so nobody is old enough to be
    // her parent.
    EXPECT_EQ(picker("parent_1")->item_count(), 1);  // "Не указан" only
    EXPECT_TRUE(form()->auto_date()->text().contains(
        QStringLiteral("Никто из людей истории не может быть родителем «Агафья»")))
        << form()->auto_date()->text().toStdString();
}

TEST_F(ChildbirthTest, ADateThatContradictsTheChildMarksItAndIsRefused) {
    ASSERT_TRUE(choose(picker("child"), q(child)));
    ASSERT_TRUE(choose(picker("parent_1"), q(mother)));
    type_date(form()->date(), QStringLiteral("07"), QStringLiteral("05"), QStringLiteral("1990"));
    PersonPicker* children = picker("child");
    // The contradicting child is not dropped from the list. The entry stays selected but is marked
    // and disabled, so the choice can still be seen and cannot be picked again.
    const int index = children->selected();
    EXPECT_EQ(children->get_item_metadata(index), q(child));
    EXPECT_TRUE(children->get_item_text(index).startsWith(QStringLiteral("⚠ Оля")));
    EXPECT_TRUE(children->is_item_disabled(index));
    ASSERT_EQ(form()->birth_conflicts().size(), 1);
    const QString conflict = form()->birth_conflicts()[0];
    EXPECT_TRUE(conflict.startsWith(QStringLiteral("Оля: "))) << conflict.toStdString();
    // The validator is asked directly with the same roles and date as the form, the unset second
    // parent as an empty string. The form must show the validator's own words behind the name, so
    // a changed wording there needs no change here.
    const std::string expected = ProjectValidator::childbirth_role_error(
        story.service->active_project()->to_dict(), "child", child,
        std::map<std::string, std::string>{{"child", child}, {"parent_1", mother}, {"parent_2", ""}},
        "1990-05-07");
    // Without this check an empty answer from the validator would let a bare "Оля: " pass the
    // comparison below.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(conflict, QStringLiteral("Оля: ") + q(expected));
    EXPECT_TRUE(form()->auto_date()->text().endsWith(u'\n' + conflict));
    EXPECT_EQ(form()->error_text(), conflict);
    // The person typing keeps the keyboard: the year field still has focus.
    EXPECT_EQ(form()->focusWidget(), form()->date()->year());

    save();
    EXPECT_NE(screen->editor(), nullptr);
    EXPECT_EQ(form()->error_text(), conflict);
    // The one event is the birth recorded in SetUp, so the refused save has added nothing.
    EXPECT_EQ(story.service->active_project()->events.size(), 1u);
}

TEST_F(ChildbirthTest, AChildAddedFromTheListComesBackChosenWithEveryEarlierChoice) {
    ASSERT_TRUE(choose(picker("parent_1"), q(mother)));
    ASSERT_TRUE(choose(picker("parent_2"), q(father)));
    type_date(form()->date(), QStringLiteral("03"), QStringLiteral("03"), QStringLiteral("1995"));
    // Kept as a pointer because form() gives null while the person form is in front. It also lets
    // the test check that the very same form returns, not a rebuilt one.
    EventEditor* event_form = form();
    QWidget* event_row = event_form->actions_row();
    EXPECT_EQ(shell->pinned_row(), event_row);

    ASSERT_TRUE(choose(picker("child"), PersonPicker::ADD_PERSON_ID));
    // The event form is set aside, its button row back inside it; a person form takes its place.
    ASSERT_EQ(screen->set_aside(), event_form);
    EXPECT_TRUE(event_form->isAncestorOf(event_row));
    // The entry for adding a person is an action, not a choice, so the child must be unset again
    // and not hold ADD_PERSON_ID.
    EXPECT_EQ(event_form->selector(QStringLiteral("child"))->get_selected_metadata(), QString());
    auto* person_form = qobject_cast<PersonEditor*>(screen->editor());
    ASSERT_NE(person_form, nullptr);
    EXPECT_EQ(person_form->objectName(), QStringLiteral("PersonEditor"));
    // The event's date is passed on as the birth date. It is preset, not typed, so the person form
    // still counts as unchanged.
    EXPECT_EQ(person_form->birth()->get_iso(), QStringLiteral("1995-03-03"));
    EXPECT_FALSE(person_form->is_dirty());
    EXPECT_EQ(shell->pinned_row(), person_form->actions_row());

    // Leaving the screen now asks, for the set-aside form holds unsaved choices; closing the
    // person form alone would not.
    EXPECT_FALSE(screen->has_pending_current_edits());
    EXPECT_TRUE(screen->has_pending_edits());
    // confirm is still false, so the shell asks and the screen stays.
    EXPECT_FALSE(shell->leave());
    EXPECT_EQ(shell->questions, QStringList{QStringLiteral("Выйти из редактора без сохранения?")});

    type_text(person_form->name_input(), QStringLiteral("Даша"));
    QTest::mouseClick(person_form->save_button(), Qt::LeftButton);
    ASSERT_EQ(screen->editor(), event_form);
    EXPECT_EQ(screen->set_aside(), nullptr);
    EXPECT_TRUE(event_form->isVisible());
    EXPECT_EQ(shell->pinned_row(), event_row);

    const Person* dasha = nullptr;
    // The id is made when the person is saved, so the new person is looked up by name.
    for (const Person& person : story.service->active_project()->persons)
        if (person.name == "Даша") dasha = &person;
    ASSERT_NE(dasha, nullptr);
    EXPECT_EQ(dasha->birth_date, "1995-03-03");
    // The new person is chosen as the child without another click, and the parents and date set
    // before the detour are untouched.
    EXPECT_EQ(picker("child")->get_selected_metadata(), q(dasha->person_id));
    EXPECT_EQ(picker("parent_1")->get_selected_metadata(), q(mother));
    EXPECT_EQ(picker("parent_2")->get_selected_metadata(), q(father));
    EXPECT_EQ(form()->date()->get_iso(), QStringLiteral("1995-03-03"));
    EXPECT_EQ(form()->type_input()->currentData().toString(), QStringLiteral("childbirth"));

    save();
    ASSERT_EQ(screen->editor(), nullptr) << form()->error_text().toStdString();
    const StoryProject stored = story.reloaded();
    const StoryEvent& event = stored.events.back();
    EXPECT_EQ(event.role("child"), dasha->person_id);
    EXPECT_EQ(event.role("parent_2"), father);
}

TEST_F(ChildbirthTest, CancellingTheChildsFormReturnsToTheEventWithoutAChild) {
    ASSERT_TRUE(choose(picker("parent_1"), q(father)));
    EventEditor* event_form = form();
    ASSERT_TRUE(choose(picker("child"), PersonPicker::ADD_PERSON_ID));
    auto* person_form = qobject_cast<PersonEditor*>(screen->editor());
    ASSERT_NE(person_form, nullptr);
    // No valid event date: the birth date stays empty.
    EXPECT_TRUE(person_form->birth()->is_empty());
    // A second request while a form is set aside is ignored.
    emit event_form->add_child_requested();
    EXPECT_EQ(screen->editor(), person_form);

    QTest::mouseClick(person_form->cancel_button(), Qt::LeftButton);
    ASSERT_EQ(screen->editor(), event_form);
    // Nothing was typed into the person form, so cancelling it closes it without a question, even
    // though the event form behind it holds a chosen parent.
    EXPECT_TRUE(shell->questions.isEmpty());
    EXPECT_EQ(picker("child")->get_selected_metadata(), QString());
    EXPECT_EQ(picker("parent_1")->get_selected_metadata(), q(father));
    EXPECT_EQ(story.service->active_project()->persons.size(), 6u);

    // Its Cancel works once more, and only once.
    shell->confirm = true;
    // Counted just before the click, so that earlier closings do not matter. Exactly one more is
    // expected: if the return from the person form had connected the button a second time, one
    // click would ask for two closings.
    const int closes = shell->count(StageActions::CLOSE_EDITOR);
    QTest::mouseClick(event_form->cancel_button(), Qt::LeftButton);
    EXPECT_EQ(shell->count(StageActions::CLOSE_EDITOR), closes + 1);
    EXPECT_EQ(screen->editor(), nullptr);
}

}  // namespace
}  // namespace zorvik
