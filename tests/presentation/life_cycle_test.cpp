/*
 * Plays the events of a phone's life cycle against the shell: hidden, brought back, or ended while
 * hidden and started again. The tests emit applicationStateChanged by hand and then look at the
 * session file, at the store on disk and at the editor that is open. Ending the app means hiding
 * it and then destroying the window, and a second start() in the same folder stands for the next
 * launch. A restart test therefore has to read whatever it wants to compare before the end,
 * because the old form goes with its window.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <chrono>
#include <thread>

#include "application/projects/project_service.hpp"
#include "editor_test_support.hpp"
#include "infrastructure/persistence/json_project_repository.hpp"
#include "presentation/editors/editor_control_style.hpp"
#include "presentation/editors/event_editor.hpp"
#include "presentation/editors/person_editor.hpp"
#include "presentation/screens/events_screen.hpp"
#include "presentation/screens/screen_roles.hpp"
#include "presentation/shell/life_cycle.hpp"
#include "shell_test_support.hpp"

namespace zorvik {
namespace {

using editor_testing::q;
using editor_testing::type_date;
using editor_testing::type_text;

// The app as a phone treats it: sent to the background at any moment, ended there without a word,
// and started again.
class LifeCycleTest : public ::testing::Test, public shell_testing::ShellHarness {
  protected:
    // The path is set before any start() and stays the same throughout a test, so a second start
    // looks for the file the first one left.
    LifeCycleTest() { state_file = q((folder / "session.json").string()); }

    // A story with two people, the people screen on, and a new person's card half filled in.
    PersonEditor* typing_a_new_person() {
        // This helper returns a value, so it can use only EXPECT_ macros; ASSERT_ needs a void
        // function. A missing form is reported as null, and callers assert on that.
        AppShell& shell = start();
        EXPECT_TRUE(service().create_project("Семья").ok());
        for (const char* name : {"Анна", "Пётр"}) {
            Person person;
            person.name = name;
            person.birth_date = "1950-01-01";
            EXPECT_TRUE(service().save_person(person).ok());
        }
        story_id = q(service().active_project()->project_id);
        shell.navigate(QStringLiteral("people"));
        settle();
        // The empty id asks for a new person, so nothing typed below is in the story until it is
        // saved.
        dynamic_cast<PersonEditingScreen*>(shell.current_screen())->edit_person(QString());
        settle();
        auto* form = qobject_cast<PersonEditor*>(shell.current_screen()->editor());
        if (!form) return nullptr;
        type_text(editor_testing::find<QLineEdit>(form, QStringLiteral("PersonName")),
                  QStringLiteral("Мария Ивановна"));
        type_date(editor_testing::find<DateInput>(form, QStringLiteral("BirthDate")), QStringLiteral("12"),
                  QStringLiteral("03"), QStringLiteral("1961"));
        return form;
    }

    QJsonObject saved_state() const {
        QFile file(state_file);
        // A missing file and unreadable JSON both give an empty object, so a test that compares
        // values fails on them instead of crashing.
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    // The process ends with the app in the background: nothing runs, nothing is removed.
    void end_in_background() {
        // Emitting the signal runs the connected handlers but leaves Qt's own applicationState()
        // as it was. It has to come before the window is destroyed, while there is still a shell
        // to save from.
        emit qApp->applicationStateChanged(Qt::ApplicationHidden);
        window.reset();
        settle();
    }

    QString story_id;
};

// A store of the folder whose writes from a thread other than the UI thread take a while, as a slow
// phone's flash does.
class SlowBehindStore final : public ProjectRepository {
  public:
    // The thread that constructs the store counts as the UI thread, so it must be created there
    // for the delay to hit only background writes.
    explicit SlowBehindStore(const std::filesystem::path& root)
        : store(std::make_shared<JsonProjectRepository>(root)), ui(std::this_thread::get_id()) {}
    Result<StoryProject> save_project(const StoryProject& project) override {
        // Only saves are slowed, and only on other threads. The full second leaves time to look at
        // the disk while a write is still pending.
        if (std::this_thread::get_id() != ui) std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        return store->save_project(project);
    }
    Result<std::vector<ProjectListRow>> list_projects() override { return store->list_projects(); }
    Result<LoadedProject> load_project(const std::string& id) override { return store->load_project(id); }
    Result<StoryProject> migrate_sky_seed(const StoryProject& project) override {
        return store->migrate_sky_seed(project);
    }
    std::filesystem::path stories_folder() const override { return store->stories_folder(); }

    // Open to the test, which reads through it to see what is really on disk.
    std::shared_ptr<JsonProjectRepository> store;
    std::thread::id ui;
};

// A look written behind the window is on disk before the app is in the background, where the system
// may end it at any moment.
TEST_F(LifeCycleTest, GoingToTheBackgroundWritesALookStillOnItsWay) {
    std::shared_ptr<SlowBehindStore> slow;
    // Set before start(), which opens the store. The test keeps a share of the same object, and
    // `slow` is captured by reference, so it has to outlive the calls of this function.
    open_store = [&slow](const std::filesystem::path& root) {
        slow = std::make_shared<SlowBehindStore>(root);
        return std::shared_ptr<ProjectRepository>(slow);
    };
    AppShell& shell = start();
    ASSERT_TRUE(service().create_project("Семья").ok());
    const std::string id = service().active_project()->project_id;
    shell.navigate(QStringLiteral("settings"));
    settle();
    ASSERT_TRUE(service().save_visual_settings(Json{{"theme", "light"}}).ok());
    EXPECT_EQ(service().active_project()->visual().theme, "light");
    // The default "dark" makes a story with no stored theme count as unchanged. The later check
    // defaults to an empty string instead, so a missing theme fails there.
    EXPECT_EQ(slow->store->load_project(id)->project.visual_settings.value("theme", "dark"), "dark")
        << "still on its way";
    emit qApp->applicationStateChanged(Qt::ApplicationHidden);
    // The disk is read right after the signal, with no settle() between, so the pending write has
    // to be finished before the signal's handlers return.
    const auto stored = slow->store->load_project(id);
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored->project.visual_settings.value("theme", ""), "light");
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
}

TEST_F(LifeCycleTest, HidingKeepsTheOpenEditorWithItsValuesAndTheFileOnlyWhileHidden) {
    PersonEditor* form = typing_a_new_person();
    ASSERT_TRUE(form);
    // Losing focus alone must not write the file; only being hidden does.
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(QFile::exists(state_file));
    emit qApp->applicationStateChanged(Qt::ApplicationHidden);
    settle();
    const QJsonObject state = saved_state();
    EXPECT_EQ(state.value("story_id").toString(), story_id);
    EXPECT_EQ(state.value("route").toString(), QStringLiteral("people"));
    EXPECT_EQ(state.value("editor").toObject().value("kind").toString(), QStringLiteral("person"));
    // Only where the user was and what was typed: never the story itself.
    EXPECT_FALSE(QJsonDocument(state).toJson().contains("Анна"));
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    settle();
    EXPECT_FALSE(QFile::exists(state_file));
    // The pointers are compared, so the form has to be the very same object and not one rebuilt
    // from the file.
    ASSERT_EQ(shell->current_screen()->editor(), form);
    EXPECT_EQ(editor_testing::find<QLineEdit>(form, QStringLiteral("PersonName"))->text(),
              QStringLiteral("Мария Ивановна"));
    EXPECT_TRUE(form->is_dirty());
}

TEST_F(LifeCycleTest, AnAppEndedInTheBackgroundStartsAgainWhereItWasAndOffersTheTypedValues) {
    // Runs the whole sequence twice, once taking the typed values back and once declining them.
    // Each round makes its own story and ends by dropping the window, so the next one begins with
    // a new start.
    for (bool accept : {true, false}) {
        PersonEditor* form = typing_a_new_person();
        ASSERT_TRUE(form);
        end_in_background();
        ASSERT_TRUE(QFile::exists(state_file));

        AppShell& again = start();
        settle();
        EXPECT_FALSE(QFile::exists(state_file)) << "a start uses the file once";
        ASSERT_TRUE(service().active_project());
        EXPECT_EQ(q(service().active_project()->project_id), story_id);
        EXPECT_EQ(again.current_route(), QStringLiteral("people"));
        auto* reopened = qobject_cast<PersonEditor*>(again.current_screen()->editor());
        ASSERT_TRUE(reopened);
        ASSERT_TRUE(again.review_dialog()->isVisible());
        QTest::mouseClick(accept ? again.review_confirm_button() : again.review_cancel_button(),
                          Qt::LeftButton);
        settle();
        EXPECT_FALSE(again.review_dialog()->isVisible());
        const QString name = editor_testing::find<QLineEdit>(reopened, QStringLiteral("PersonName"))->text();
        const QString year =
            editor_testing::find<DateInput>(reopened, QStringLiteral("BirthDate"))->year()->text();
        // Declining still leaves the editor open, but with empty fields and nothing marked as
        // changed.
        EXPECT_EQ(name, accept ? QStringLiteral("Мария Ивановна") : QString()) << accept;
        EXPECT_EQ(year, accept ? QStringLiteral("1961") : QString()) << accept;
        EXPECT_EQ(reopened->is_dirty(), accept);

        // Saved as usual from here: the person arrives once.
        if (accept) {
            QTest::mouseClick(editor_testing::find<QPushButton>(again.window(), QStringLiteral("SaveEditor")),
                              Qt::LeftButton);
            settle();
            // Two people came from the helper and one from the restored form. A fourth would mean
            // the restored person had been stored twice.
            EXPECT_EQ(service().active_project()->persons.size(), 3U);
        }
        window.reset();
        settle();
    }
}

TEST_F(LifeCycleTest, AnEventEditorComesBackWithItsKindAndPeople) {
    PersonEditor* person = typing_a_new_person();
    ASSERT_TRUE(person);
    // The second person saved by the helper, picked by position.
    const std::string petr = service().active_project()->persons.at(1).person_id;
    shell->navigate(QStringLiteral("events"), true);
    settle();
    auto* events = qobject_cast<EventsScreen*>(shell->current_screen());
    ASSERT_TRUE(events);
    events->edit_event();
    settle();
    auto* form = qobject_cast<EventEditor*>(events->editor());
    ASSERT_TRUE(form);
    // The kind is chosen first, and the people selectors are read only after settle(), so the list
    // is the one that belongs to a marriage.
    ASSERT_TRUE(editor_testing::choose_entry(form->type_input(), QStringLiteral("marriage")));
    settle();
    ASSERT_FALSE(form->selectors().empty());
    ASSERT_TRUE(editor_testing::choose(form->selectors().back().second, q(petr)));
    type_date(editor_testing::find<DateInput>(form, QStringLiteral("EventDate")), QStringLiteral("05"),
              QStringLiteral("06"), QStringLiteral("1975"));
    const QString snapshot = form->snapshot();
    end_in_background();

    AppShell& again = start();
    settle();
    EXPECT_EQ(again.current_route(), QStringLiteral("events"));
    auto* reopened = qobject_cast<EventEditor*>(again.current_screen()->editor());
    ASSERT_TRUE(reopened);
    QTest::mouseClick(again.review_confirm_button(), Qt::LeftButton);
    settle();
    // Comparing whole snapshots checks everything the form puts into one, with no need to list the
    // fields here.
    EXPECT_EQ(reopened->snapshot(), snapshot);
}

}  // namespace
}  // namespace zorvik
