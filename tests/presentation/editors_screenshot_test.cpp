/*
 * Runs the people and events screens over one shared story and saves a picture at each stop. A
 * test calls open() to build a screen with its shell and host, brings an editor, list or dialog
 * into the state wanted, then calls shot(), which reads the host open() made. The pictures are not
 * compared with anything here: a test fails through the height check in shot() or through an
 * assertion on the steps that lead up to a picture.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include "editor_test_support.hpp"
#include "presentation/editors/editor_control_style.hpp"
#include "presentation/editors/event_editor.hpp"
#include "presentation/screens/events_screen.hpp"
#include "presentation/screens/people_screen.hpp"
#include "support/theme_artifacts.hpp"

namespace zorvik {
namespace {

using namespace editor_testing;

// Screenshots of the people and events screens and of their editors in a phone-sized window, with
// the editor's button row pinned below the scrolling area as the shell does. Every control a
// finger uses is checked to be a full touch target.
class EditorsScreenshotTest : public ::testing::Test {
  protected:
    // Степан gets the one recorded childbirth, with Оля as his parent. Оля's own birth must stay
    // unrecorded, because the event form leaves people with a recorded birth out of its child list
    // and ChildbirthWithAConflict chooses her there.
    void SetUp() override {
        AppTheme::apply(*qApp);
        mother = story.add_person("Мария Александровна Преображенская", "1960-04-01");
        father = story.add_person("Иван Петрович Воскресенский-Голенищев", "1958-09-12", "2019-11-03");
        story.add_person("Агафья", "1931-01-01", "1990-01-01");
        child = story.add_person("Оля", "1990-05-06");
        story.add_person("Коля 2", "1990-08-06");
        story.add_person("Коля 10", "1990-02-06");
        const std::string grandson = story.add_person("Степан", "2015-07-08");
        story.add_pair_event("acquaintance", "1979-04-30", mother, father, "romantic");
        marriage = story.add_pair_event("marriage", "1985-06-01", mother, father, "marital");
        story.add_childbirth(grandson, child);
    }

    template <class Screen>
    Screen* open() {
        // The old shell goes before the old host, the same order in which the fixture destroys
        // them, since members die in reverse order of declaration.
        shell.reset();
        host.reset();
        auto* screen = new Screen;
        // The shell has to exist before the host here, because the host is given the shell's bar.
        shell = std::make_unique<ShellDouble>(screen, story.service.get());
        host = std::make_unique<Host>(screen, shell->bar);
        shell->bar->hide();
        host->show();
        screen->bind_context(story.service.get());
        return screen;
    }

    // Saves the window with any pop-up or dialog drawn where it stands, and checks touch sizes.
    void shot(const QString& name, QWidget* overlay = nullptr) {
        // Runs the event loop for a moment so that pending layout and painting are done before the
        // grab.
        QTest::qWait(60);
        QImage image = host->window.grab().toImage();
        // A pop-up or dialog is a window of its own and is missing from the grab of the host
        // window, so it is painted on top. Going through global coordinates gives its place: an
        // overlay at (130, 340) over a window at (100, 40) is drawn at (30, 300). One that is not
        // visible is left out of the picture.
        if (overlay && overlay->isVisible()) {
            QPainter painter(&image);
            const QPoint at = host->window.mapFromGlobal(overlay->mapToGlobal(QPoint(0, 0)));
            painter.drawImage(at, overlay->grab().toImage());
        }
        // Saved before the checks, so the picture is there to look at even when a control turns
        // out too low.
        testing_artifacts::save_artifact(image, name);
        // The search covers the whole tree below the window, including hidden widgets, which are
        // skipped. Only height is measured: 54 passes, 53 fails, and the loop goes on to report
        // every control that is too low.
        for (QWidget* control : host->window.findChildren<QWidget*>()) {
            if (!control->isVisible()) continue;
            const bool touch = qobject_cast<QAbstractButton*>(control) || qobject_cast<QLineEdit*>(control) ||
                               qobject_cast<QComboBox*>(control);
            if (touch) {
                EXPECT_GE(control->height(), 54)
                    << name.toStdString() << " " << control->objectName().toStdString() << " "
                    << control->metaObject()->className();
            }
        }
    }

    // Declared first and so destroyed last: the shell was given a pointer to this story's service.
    Story story;
    std::unique_ptr<Host> host;
    std::unique_ptr<ShellDouble> shell;
    std::string mother, father, child, marriage;
};

TEST_F(EditorsScreenshotTest, PeopleListAndPersonEditor) {
    auto* people = open<PeopleScreen>();
    shot(QStringLiteral("people_list.png"));

    people->edit_person(q(father));
    shot(QStringLiteral("person_editor_edit.png"));
    auto* form = qobject_cast<PersonEditor*>(people->editor());
    ASSERT_NE(form, nullptr);
    // The lower part of the form, with the palette and an error.
    type_text(form->name_input(), QStringLiteral("   "));
    // The name now consists of three spaces, so this click asks the form to save a person without
    // a usable name.
    QTest::mouseClick(form->save_button(), Qt::LeftButton);
    QTest::qWait(30);
    shot(QStringLiteral("person_editor_error.png"));
    people->close_editor();

    people->edit_person();
    shot(QStringLiteral("person_editor_new.png"));
}

TEST_F(EditorsScreenshotTest, EventEditorForEachKind) {
    auto* events = open<EventsScreen>();
    // Going through kinds() means a kind added to the editor gets its own picture, named after its
    // value, with no change here.
    for (const EventEditor::KindEntry& entry : EventEditor::kinds()) {
        events->edit_event();
        auto* form = qobject_cast<EventEditor*>(events->editor());
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(choose_entry(form->type_input(), entry.value)) << entry.value.toStdString();
        // These two kinds have a person_1 list. Divorce, for one, has none, and selector() returns
        // null there.
        if (entry.value == QLatin1String("acquaintance") || entry.value == QLatin1String("marriage")) {
            ASSERT_TRUE(choose(form->selector(QStringLiteral("person_1")), q(mother)));
        }
        shot(QStringLiteral("event_editor_%1.png").arg(entry.value));
        events->close_editor();
    }

    // The kind list open, and a person list open.
    events->edit_event();
    auto* form = qobject_cast<EventEditor*>(events->editor());
    QTest::mouseClick(form->type_input(), Qt::LeftButton);
    // The list's view sits inside the pop-up, so its window() is the pop-up itself.
    shot(QStringLiteral("event_editor_kind_list.png"), form->type_input()->view()->window());
    form->type_input()->hidePopup();
    QTest::mouseClick(form->selector(QStringLiteral("person_2")), Qt::LeftButton);
    shot(QStringLiteral("event_editor_person_list.png"),
         form->selector(QStringLiteral("person_2"))->get_popup());
    form->selector(QStringLiteral("person_2"))->get_popup()->hide();
    events->close_editor();

    // Divorce with names too long for the list: shortened entries in the open list.
    events->edit_event();
    // The earlier pointer belonged to the editor just closed, so the new one has to be fetched.
    form = qobject_cast<EventEditor*>(events->editor());
    ASSERT_TRUE(choose_entry(form->type_input(), QStringLiteral("divorce")));
    QTest::mouseClick(form->link_input(), Qt::LeftButton);
    shot(QStringLiteral("event_editor_divorce_list.png"), form->link_input()->view()->window());
    form->link_input()->hidePopup();
}

TEST_F(EditorsScreenshotTest, ChildbirthWithAConflict) {
    auto* events = open<EventsScreen>();
    events->edit_event();
    auto* form = qobject_cast<EventEditor*>(events->editor());
    ASSERT_TRUE(choose_entry(form->type_input(), QStringLiteral("childbirth")));
    ASSERT_TRUE(choose(form->selector(QStringLiteral("child")), q(child)));
    ASSERT_TRUE(choose(form->selector(QStringLiteral("parent_1")), q(mother)));
    ASSERT_TRUE(choose(form->selector(QStringLiteral("parent_2")), q(father)));
    // Typed last on purpose: choosing the child fills in 6 May 1990, and this moves the date one
    // day past it. With 7 May typed first, Оля would not be offered at all, as the list then holds
    // only people born on that day.
    type_date(form->date(), QStringLiteral("07"), QStringLiteral("05"), QStringLiteral("1990"));
    ASSERT_FALSE(form->birth_conflicts().isEmpty());
    shot(QStringLiteral("event_editor_childbirth_conflict.png"));
    QTest::mouseClick(form->selector(QStringLiteral("child")), Qt::LeftButton);
    shot(QStringLiteral("event_editor_childbirth_child_list.png"),
         form->selector(QStringLiteral("child"))->get_popup());
    form->selector(QStringLiteral("child"))->get_popup()->hide();
}

TEST_F(EditorsScreenshotTest, EventsListWithDetails) {
    auto* events = open<EventsScreen>();
    shot(QStringLiteral("events_list.png"));
    for (const ChronologyRow& row : StoryChronology::rows(*story.service->active_project())) {
        if (row.type != "childbirth") continue;
        events->show_event(row);
        // shot() draws the dialog only if it is visible, so it gets time to appear first.
        QTest::qWait(80);
        shot(QStringLiteral("events_details_childbirth.png"), events->details_dialog());
        events->close_top_dialog();
    }
    for (const ChronologyRow& row : StoryChronology::rows(*story.service->active_project())) {
        if (row.type != "birth") continue;
        events->show_event(row);
        QTest::qWait(80);
        shot(QStringLiteral("events_details_birth.png"), events->details_dialog());
        events->close_top_dialog();
        // People have birth rows without any birth event being added in SetUp. One is enough, as
        // every further one would be saved under the same name.
        break;
    }
}

}  // namespace
}  // namespace zorvik
