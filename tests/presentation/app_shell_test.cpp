#include <gtest/gtest.h>

#include <QSet>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>

#include <filesystem>
#include <memory>

#include "application/projects/project_service.hpp"
#include "application/timeline/timeline_player.hpp"
#include "domain/timeline/timeline_engine.hpp"
#include "infrastructure/store_fixture.hpp"
#include "presentation/device/fake_device.hpp"
#include "presentation/screens/stage_screen.hpp"
#include "presentation/screens/stories_screen.hpp"
#include "presentation/shell/app_shell.hpp"
#include "presentation/theme/app_theme.hpp"
#include "shell_test_support.hpp"
#include "support/result_access.hpp"

namespace zorvik {
namespace {

using shell_testing::ShellHarness;
using shell_testing::type_text;

// An editor form as screens mount them: a `cancelled` signal, `is_dirty`, and a button row.
class FakeForm : public QWidget {
    Q_OBJECT
  public:
    // The button row is a widget of its own so that the shell can take it out of the form and pin
    // it elsewhere.
    FakeForm() {
        auto* list = new QVBoxLayout(this);
        field = new QLineEdit;
        list->addWidget(field);
        row = new QWidget;
        auto* buttons = new QHBoxLayout(row);
        auto* save = new QPushButton(QStringLiteral("Сохранить"));
        save->setObjectName(QStringLiteral("SaveEditor"));
        buttons->addWidget(save);
        list->addWidget(row);
    }
    // Q_INVOKABLE makes the method callable by name, so a caller needs no knowledge of this class.
    // Text in the field counts as an unsaved edit and an empty field as a clean form.
    Q_INVOKABLE bool is_dirty() const { return !field->text().isEmpty(); }
    QLineEdit* field = nullptr;
    QWidget* row = nullptr;
  signals:
    void cancelled();
};

// A screen that opens an editor on request, as the people and events screens do.
class EditingScreen : public StageScreen {
    Q_OBJECT
  public:
    QString edited_person;
    // Text passed here makes the form dirty from the start, and no text leaves it clean. The form
    // is mounted first and then handed to the shell as a plain QObject, so that its button row can
    // be pinned.
    void open_editor(const QString& text = {}) {
        auto* form = new FakeForm;
        form->field->setText(text);
        mount_editor(form);
        request(StageActions::PIN_EDITOR_ACTIONS,
                {{QStringLiteral("form"), QVariant::fromValue<QObject*>(form)}});
    }
    // Undoes open_editor in reverse order: the pinned buttons are given up before the base class
    // closes the editor they belong to.
    void close_editor() override {
        request(StageActions::CLEAR_EDITOR_ACTIONS);
        StageScreen::close_editor();
    }
    // Only notes the id, which lets a test see that the shell passed the request on to this
    // screen.
    void edit_person(const QString& id) override { edited_person = id; }
    // Gives null unless the mounted editor is a FakeForm.
    FakeForm* form() const { return qobject_cast<FakeForm*>(editor()); }

  protected:
    void _render() override { paragraph(QStringLiteral("Экран с редактором")); }
};

// A preview with a player over the active story.
class PlayerScreen : public StageScreen {
    Q_OBJECT
  public:
    // Static, because the shell replaces the screen when the route changes and the value has to
    // outlive that. Tests set it to -1 first, so -1 afterwards means that no seek was requested.
    static inline double last_seek = -1;
    const TimelinePlayer* player() const override { return _player.get(); }
    // The request is recorded even when there is no player. A seek also pauses, so a preview that
    // is returned to stands still at its time.
    void _seek(double seconds) override {
        last_seek = seconds;
        if (_player) {
            _player->seek(seconds);
            _player->pause();
        }
    }
    // The player for tests that need to move it; player() above hands out a const one.
    TimelinePlayer* live_player() { return _player.get(); }

  protected:
    void _render() override {
        // The old player goes first. Without an active project, or when the timeline cannot be
        // built, the screen is left with no player instead of one for a previous story.
        _player.reset();
        if (!require_project()) return;
        Result<TimelineEngine> built = TimelineEngine::build(*service()->active_project());
        if (const auto* engine = built.get_if()) _player = std::make_unique<TimelinePlayer>(*engine);
    }

  private:
    std::unique_ptr<TimelinePlayer> _player;
};

// An information page: it only asks to be closed.
class FakeInformationPage : public QWidget {
    Q_OBJECT
  signals:
    void back_requested();
};

// Makes a factory that creates a new T on each call; whoever calls the factory receives the
// object.
template <class T>
ScreenFactory make() {
    return [] { return new T; };
}

// The standard routes with three screens replaced. Stories, tree and the other routes keep their
// real screens.
ScreenRoutes editing_routes() {
    ScreenRoutes routes = ScreenRoutes::standard();
    routes.screens[QStringLiteral("people")] = make<EditingScreen>();
    routes.screens[QStringLiteral("events")] = make<EditingScreen>();
    routes.screens[QStringLiteral("preview")] = make<PlayerScreen>();
    return routes;
}

QPushButton* dialog_button(QDialog* dialog, const QString& name) {
    return dialog->findChild<QPushButton*>(name);
}

// Looks the card up by its object name and gives null when the story is not on the screen; the
// deletion test uses that as proof that the card is gone.
QWidget* story_card(AppShell& shell, const std::string& id) {
    return shell.current_screen()->findChild<QWidget*>(QStringLiteral("StoryCard_") +
                                                       QString::fromStdString(id));
}

class AppShellTest : public ::testing::Test, public ShellHarness {};

TEST_F(AppShellTest, StartsOnTheStoriesWithTheNamedLayout) {
    AppShell& shell = start();
    EXPECT_EQ(shell.current_route(), QStringLiteral("stories"));
    for (const char* path :
         {"Margin", "Margin/Layout", "Margin/Layout/Brand", "Margin/Layout/Brand/Settings",
          "Margin/Layout/Brand/Help", "Margin/Layout/Context", "Margin/Layout/Restore",
          "Margin/Layout/Scroll", "Margin/Layout/Scroll/ScreenHost", "Margin/Layout/EditorActions",
          "Margin/Layout/Status", "Margin/Layout/Navigation"}) {
        // The slash-separated names are looked up by other tests too, so renaming a widget in the
        // layout breaks more than this check.
        EXPECT_NE(shell.part(QString::fromLatin1(path)), nullptr) << path;
    }
    EXPECT_EQ(shell.project_dialog()->objectName(), QStringLiteral("ProjectDialog"));
    EXPECT_EQ(shell.review_dialog()->objectName(), QStringLiteral("ReviewDialog"));
    auto* scroll = qobject_cast<QScrollArea*>(shell.part(QStringLiteral("Margin/Layout/Scroll")));
    EXPECT_EQ(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The attribute belongs to the whole application and not to the shell; a later test checks
    // that it is put back.
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_SynthesizeTouchForUnhandledMouseEvents));
    EXPECT_EQ(shell.stories_root(), QString::fromStdString(shelf.root().string()));

    // The bar: five routes in order, sharing the width, the current one tinted.
    const QStringList routes{"stories", "people", "events", "tree", "preview"};
    const QStringList captions{"Истории", "Люди", "События", "Древо", "Просмотр"};
    for (int i = 0; i < routes.size(); ++i) {
        NavigationButton* button = shell.navigation_button(routes[i]);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->objectName(), QStringLiteral("Nav_") + routes[i]);
        EXPECT_EQ(button->accessibleName(), captions[i]);
        EXPECT_EQ(button->toolTip(), captions[i]);
        EXPECT_GE(button->height(), 76);
        EXPECT_EQ(button->caption_stack()->objectName(), QStringLiteral("Caption"));
        // One pixel of tolerance covers window widths that do not divide evenly by five.
        EXPECT_NEAR(button->width(), shell.navigation_button("stories")->width(), 1);
        // The stories come first in the list and are the current route, so index 0 alone has the
        // current tint.
        EXPECT_EQ(button->tint(), i == 0 ? AppShell::NAV_CURRENT : AppShell::NAV_OTHER);
        EXPECT_GE(button->caption_label()->font().pixelSize(), AppTheme::NAV_MIN_FONT);
        EXPECT_LE(button->caption_label()->font().pixelSize(), AppTheme::NAV_FONT);
    }
    // "Просмотр" does not fit a fifth of a phone at the full size; the whole bar shrinks with it, so
    // the captions keep one size. On a 360-wide phone every caption still shows in full.
    const auto caption_sizes = [&] {
        // A set keeps one entry per distinct size, so a count of 1 means that all five captions
        // have the same size.
        QSet<int> sizes;
        for (const QString& route : routes)
            sizes.insert(shell.navigation_button(route)->caption_label()->font().pixelSize());
        return sizes;
    };
    EXPECT_EQ(caption_sizes().size(), 1);
    // Fails if the starting window is made wide enough for the longest caption at full size.
    EXPECT_LT(shell.navigation_button("preview")->caption_label()->font().pixelSize(), AppTheme::NAV_FONT);
    const QSize before = shell.size();
    shell.resize(360, 640);
    // The new widths and font sizes are applied by events, so they must be processed before the
    // captions are measured.
    QCoreApplication::processEvents();
    EXPECT_EQ(caption_sizes().size(), 1);
    // The full text in each label shows that narrowing shrank the font and did not shorten a
    // caption.
    for (int i = 0; i < routes.size(); ++i)
        EXPECT_EQ(shell.navigation_button(routes[i])->caption_label()->text(), captions[i]);
    shell.resize(before);
    QCoreApplication::processEvents();

    auto* settings = find<QPushButton>(QStringLiteral("Settings"));
    auto* help = find<QPushButton>(QStringLiteral("Help"));
    EXPECT_EQ(settings->accessibleName(), QStringLiteral("Настройки"));
    EXPECT_EQ(help->accessibleName(), QStringLiteral("Справка"));
    EXPECT_EQ(help->toolTip(), QStringLiteral("Справка"));
    EXPECT_GE(settings->width(), AppTheme::touch_height());
    // The button shows no text, so the accessible name checked above is what describes it to a
    // screen reader. Text appears in it when it becomes the back button.
    EXPECT_TRUE(settings->text().isEmpty());
    EXPECT_FALSE(shell.status_line()->isVisible());
    EXPECT_FALSE(shell.restore_button()->isVisible());
}

TEST_F(AppShellTest, DefaultStoriesFolderIsInTheAppData) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    EXPECT_EQ(AppShell::default_stories_root(), data + QStringLiteral("/projects"));
}

TEST_F(AppShellTest, CreatingAStoryNeedsATitleAndLandsOnPeople) {
    AppShell& shell = start();
    QTest::mouseClick(shell.current_screen()->findChild<QPushButton*>(QStringLiteral("CreateProject")),
                      Qt::LeftButton);
    settle();
    QDialog* dialog = shell.project_dialog();
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Новая история"));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("DialogHeading"))->text(),
              QStringLiteral("Новая история"));
    QLineEdit* name = shell.project_name_field();
    EXPECT_EQ(name->placeholderText(), QStringLiteral("Например, «История нашей семьи»"));
    EXPECT_TRUE(name->hasFocus());

    // Blank: the error stays in the open dialog, and typing clears it.
    type_text(name, QStringLiteral("   "));
    QTest::mouseClick(dialog_button(dialog, QStringLiteral("SaveProject")), Qt::LeftButton);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(shell.project_error_line()->text(), QStringLiteral("Введи название истории."));
    // The name takes the focus back from «Сохранить», so what is typed next is not lost.
    ASSERT_EQ(dialog->focusWidget(), name);
    // The key goes to whatever has the focus and not to the name field directly; that is what
    // proves that the next typed letter lands in the name.
    QTest::keyClicks(dialog->focusWidget(), QStringLiteral("S"));
    EXPECT_EQ(name->text(), QStringLiteral("S"));
    EXPECT_TRUE(shell.project_error_line()->text().isEmpty());

    // Enter submits, once.
    name->clear();
    type_text(name, QStringLiteral("Семья Орловых"));
    // The Return key reaches a line edit inside a dialog, where both the field and a default
    // button could react. The list below has one story, so it was created once.
    QTest::keyClick(name, Qt::Key_Return);
    settle();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(shell.current_route(), QStringLiteral("people"));
    // Creating a story also makes it the active one, which the people screen needs.
    ASSERT_NE(service().active_project(), nullptr);
    EXPECT_EQ(service().active_project()->project_name, "Семья Орловых");
    const auto listed = service().list_projects();
    EXPECT_EQ(ptr_of<std::vector<ProjectListRow>>(listed)->size(), 1u);
    // The people screen names the active story.
    EXPECT_TRUE(shell.part(QStringLiteral("Margin/Layout/Context"))->isVisible());
    EXPECT_EQ(qobject_cast<QLabel*>(shell.part(QStringLiteral("Margin/Layout/Context")))->text(),
              QStringLiteral("Семья Орловых"));
}

TEST_F(AppShellTest, RenamingThroughTheManagementDialog) {
    // A second story that must come through the renaming untouched.
    const StoryProject kept = shelf.put("Дом у реки", "2025-01-02T10:00:00Z");
    const StoryProject story = shelf.put("Семья Орловых", "2025-03-05T06:07:00Z");
    AppShell& shell = start();

    auto* manage = shell.current_screen()->findChild<QPushButton*>(QStringLiteral("Manage_") +
                                                                   QString::fromStdString(story.project_id));
    ASSERT_NE(manage, nullptr);
    QTest::mouseClick(manage, Qt::LeftButton);
    settle();
    EXPECT_EQ(service().active_project(), nullptr);  // the pencil does not open the story
    QDialog* details = shell.current_screen()->details_dialog();
    ASSERT_NE(details, nullptr);
    // The management dialog belongs to the stories screen and the name dialog to the shell. The
    // first one has to be gone when the second is open, as checked below.
    QTest::mouseClick(details->findChild<QPushButton*>(QStringLiteral("RenameProject")), Qt::LeftButton);
    settle();

    QDialog* dialog = shell.project_dialog();
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(shell.current_screen()->details_dialog(), nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Название истории"));
    EXPECT_EQ(shell.project_name_field()->text(), QStringLiteral("Семья Орловых"));
    // The old name is fully selected, so typing would replace it.
    EXPECT_EQ(shell.project_name_field()->selectedText(), QStringLiteral("Семья Орловых"));
    shell.project_name_field()->clear();
    type_text(shell.project_name_field(), QStringLiteral("Орловы и Лебедевы"));
    QTest::mouseClick(dialog_button(dialog, QStringLiteral("SaveProject")), Qt::LeftButton);
    settle();
    EXPECT_FALSE(dialog->isVisible());
    // Renaming leaves the user on the list; it does not open the story.
    EXPECT_EQ(shell.current_route(), QStringLiteral("stories"));
    // The card is looked up only now, after the change, so that the label read below is the one on
    // display.
    QWidget* card = story_card(shell, story.project_id);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("StoryName"))->text(),
              QStringLiteral("Орловы и Лебедевы"));
    EXPECT_NE(story_card(shell, kept.project_id), nullptr);
}

TEST_F(AppShellTest, DeletingAStoryThroughTheRedReview) {
    // This story stays on the shelf and shows at the end that the deletion touched nothing else.
    const StoryProject other = shelf.put("Дом у реки", "2025-01-02T10:00:00Z");
    const StoryProject story = shelf.put("Семья Орловых", "2025-03-05T06:07:00Z");
    AppShell& shell = start();
    const QString id = QString::fromStdString(story.project_id);

    // Opened first, so deleting it leaves no active story.
    ASSERT_TRUE(service().open_project(story.project_id).ok());
    shell.navigate(QStringLiteral("stories"));
    // Sends the request straight to the shell, as a screen would. The second round below takes the
    // longer way through the card.
    shell.handle_action(StageActions::DELETE_PROJECT, {{QStringLiteral("id"), id}});
    settle();
    QDialog* review = shell.review_dialog();
    ASSERT_TRUE(review->isVisible());
    EXPECT_EQ(review->windowTitle(), QStringLiteral("Удаление истории"));
    EXPECT_EQ(review->findChild<QLabel*>(QStringLiteral("DialogHeading"))->text(),
              QStringLiteral("Удаление истории"));
    EXPECT_EQ(shell.review_text()->text(),
              QStringLiteral("Удалить «Семья Орловых» вместе с людьми, событиями и сохранёнными копиями? "
                             "Восстановить её через приложение будет нельзя. Другие истории останутся."));
    // The colour of the button is the visible sign of a deletion, so it is looked for in the style
    // sheet.
    EXPECT_TRUE(
        shell.review_confirm_button()->styleSheet().contains(AppTheme::css(ThemeColors::DIALOG_DELETE_DARK)));

    // Cancelling changes nothing.
    QTest::mouseClick(dialog_button(review, QStringLiteral("CancelReview")), Qt::LeftButton);
    settle();
    EXPECT_FALSE(review->isVisible());
    // The folder on disk is checked, because a list on the screen could be out of date.
    EXPECT_TRUE(std::filesystem::exists(shelf.root() / story.project_id));

    // Through the card's management dialog; a change in between makes the plan stale.
    QTest::mouseClick(shell.current_screen()->findChild<QPushButton*>(QStringLiteral("Manage_") + id),
                      Qt::LeftButton);
    settle();
    QTest::mouseClick(
        shell.current_screen()->details_dialog()->findChild<QPushButton*>(QStringLiteral("DeleteProject")),
        Qt::LeftButton);
    settle();
    ASSERT_TRUE(review->isVisible());
    // The new title equals the old one, yet the save still counts as a change. The plan shown in
    // the review was made before it and is refused when confirmed.
    ASSERT_TRUE(service().rename_project("Семья Орловых", story.project_id).ok());
    QTest::mouseClick(shell.review_confirm_button(), Qt::LeftButton);
    // A refused confirmation keeps the review open and puts the reason in its text. The review has
    // to be cancelled and the deletion asked for again to get a fresh plan.
    EXPECT_TRUE(review->isVisible());
    EXPECT_EQ(shell.review_text()->text(), QStringLiteral("История изменилась. Подтверди удаление заново."));
    EXPECT_TRUE(std::filesystem::exists(shelf.root() / story.project_id));
    QTest::mouseClick(dialog_button(review, QStringLiteral("CancelReview")), Qt::LeftButton);

    // A new request makes a new plan against the story as it is now, so this confirmation goes
    // through.
    shell.handle_action(StageActions::DELETE_PROJECT, {{QStringLiteral("id"), id}});
    QTest::mouseClick(shell.review_confirm_button(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(review->isVisible());
    EXPECT_FALSE(std::filesystem::exists(shelf.root() / story.project_id));
    // The deleted story was the active one, so the service must let go of it too.
    EXPECT_EQ(service().active_project(), nullptr);
    EXPECT_EQ(story_card(shell, story.project_id), nullptr);
    EXPECT_NE(story_card(shell, other.project_id), nullptr);

    // A plan that cannot be made opens nothing and says why in the status line.
    shell.handle_action(StageActions::DELETE_PROJECT, {{QStringLiteral("id"), id}});
    EXPECT_FALSE(review->isVisible());
    EXPECT_TRUE(shell.status_line()->isVisible());
    // The id belongs to the story deleted above. Only the presence of a message is checked, not
    // its wording.
    EXPECT_FALSE(shell.status_line()->text().isEmpty());
}

TEST_F(AppShellTest, ASwipeOverTheListScrollsItAndOpensNothing) {
    // Enough cards to make the list taller than the window; a list that fits would have nothing to
    // scroll.
    for (int i = 0; i < 14; ++i) shelf.put("История " + std::to_string(i));
    AppShell& shell = start();
    auto* scroll = qobject_cast<QScrollArea*>(shell.part(QStringLiteral("Margin/Layout/Scroll")));
    // The topmost card.
    TapCard* card = nullptr;
    // findChildren gives no promise about positions on the screen, so the smallest y is searched
    // for.
    for (TapCard* each : shell.current_screen()->findChildren<TapCard*>()) {
        if (!card || each->y() < card->y()) card = each;
    }
    ASSERT_NE(card, nullptr);
    // The card is found again by this name for the final tap, so the test does not depend on the
    // old pointer or its old position.
    const QString name = card->objectName();
    // Through the window, as the platform delivers a real drag.
    QWindow* handle = window->windowHandle();
    // The point is in window coordinates, 40 pixels in and at half the card's height. From here on
    // the name start means this point and hides the harness's function.
    const QPoint start = card->mapTo(window.get(), QPoint(40, card->height() / 2));
    QScroller* scroller = QScroller::scroller(scroll->viewport());
    const auto swipe = [&](QPoint end) {
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        // Twelve moves of 10 pixels, 10 ms apart, carry the finger 120 pixels up. The move to the
        // end point comes after them, so a swipe can finish away from its furthest point.
        for (int step = 1; step <= 12; ++step) QTest::mouseMove(handle, start - QPoint(0, step * 10), 10);
        QTest::mouseMove(handle, end, 10);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, end, 10);
        settle(100);
    };
    const auto rest_at_top = [&] {
        // Stopped before the bar is reset, because a fling still running would move the list
        // again.
        scroller->stop();
        scroll->verticalScrollBar()->setValue(0);
        settle(100);
    };
    // Released where the finger went: the list follows it.
    swipe(start - QPoint(0, 120));
    EXPECT_EQ(shell.current_route(), QStringLiteral("stories"));
    // No story was opened, so the press that began on a card did not count as a tap.
    EXPECT_EQ(service().active_project(), nullptr);
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
    rest_at_top();

    // Back close to where it began, yet a swipe: still no tap. (Where the list ends up then depends on
    // the fling the scroller reads from the event times, so only the tap is checked.)
    swipe(start + QPoint(0, 4));
    // The release is 4 pixels from the press, which would pass for a tap if only those two points
    // were compared. The 120 pixels travelled in between are what make it a swipe.
    EXPECT_EQ(shell.current_route(), QStringLiteral("stories"));
    EXPECT_EQ(service().active_project(), nullptr);

    // A plain tap still opens.
    rest_at_top();
    const QPoint tap = shell.current_screen()->findChild<QWidget*>(name)->mapTo(window.get(), QPoint(40, 20));
    QTest::mouseClick(handle, Qt::LeftButton, {}, tap);
    settle();
    EXPECT_EQ(shell.current_route(), QStringLiteral("people"));
}

TEST_F(AppShellTest, ADamagedStoryOpensReadOnlyAndTheRestoreButtonRestoresIt) {
    // The main file of this story cannot be used, but a saved copy exists.
    const StoryProject story = shelf.put_damaged("Семья Орловых");
    AppShell& shell = start(editing_routes());
    QWidget* card = story_card(shell, story.project_id);
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(20, 20));
    settle();
    EXPECT_EQ(shell.current_route(), QStringLiteral("people"));
    // The story is open from its copy, and this flag stays set until the story is restored.
    EXPECT_TRUE(service().recovery_required());
    EXPECT_TRUE(shell.status_line()->isVisible());
    EXPECT_EQ(
        shell.status_line()->text(),
        QStringLiteral("Основной файл недоступен. Открыта сохранённая копия только для чтения; требуется "
                       "восстановление."));
    ASSERT_TRUE(shell.restore_button()->isVisible());

    QTest::mouseClick(shell.restore_button(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(service().recovery_required());
    EXPECT_FALSE(shell.restore_button()->isVisible());
    // The message replaces the warning and tells the user that the copy may lack the latest
    // changes.
    EXPECT_EQ(shell.status_line()->text(),
              QStringLiteral("История восстановлена из сохранённой копии. Копия на одно сохранение старше: "
                             "проверь, на месте ли последние изменения."));
    EXPECT_TRUE(shell.status_line()->isVisible());
    // Read where it came; an editor opened there, and the next screen, are free of it.
    ASSERT_EQ(shell.current_route(), QStringLiteral("people"));
    auto* people = qobject_cast<EditingScreen*>(shell.current_screen());
    ASSERT_NE(people, nullptr);
    // Opening an editor counts as moving on, so the message about the restored copy disappears.
    people->open_editor();
    settle();
    EXPECT_FALSE(shell.status_line()->isVisible());
    shell.navigate(QStringLiteral("events"), true);
    settle();
    EXPECT_FALSE(shell.status_line()->isVisible());
    shell.navigate(QStringLiteral("people"));
    settle();
    // Returning to the screen where the message was shown does not bring it back.
    EXPECT_FALSE(shell.status_line()->isVisible());
    // Reads the main file from disk: restoring has to write it again, not just clear the flag.
    const std::string main =
        test::read_bytes(shelf.root() / story.project_id / JsonProjectRepository::MAIN_FILE);
    EXPECT_NE(main.find("Семья Орловых"), std::string::npos);
}

TEST_F(AppShellTest, OpeningAStoryThatCannotBeReadSaysSoInTheStatusLine) {
    AppShell& shell = start();
    // The id has the wrong form, so it is refused before any story could be found by it.
    shell.handle_action(StageActions::OPEN, {{QStringLiteral("id"), QStringLiteral("not-a-story")}});
    EXPECT_EQ(shell.current_route(), QStringLiteral("stories"));
    EXPECT_TRUE(shell.status_line()->isVisible());
    EXPECT_EQ(shell.status_line()->text(), QStringLiteral("Некорректный идентификатор истории."));
    // It stays until the next refresh, which shows the service's notice (none).
    shell.refresh();
    EXPECT_FALSE(shell.status_line()->isVisible());
}

TEST_F(AppShellTest, BackRequestsFollowTheirOrder) {
    AppShell& shell = start(editing_routes());
    // The shell asks to quit through a signal and does not end the application, so the requests
    // can be counted.
    QSignalSpy quits(&shell, &AppShell::quit_requested);

    // Two requests 50 ms apart: the second is ignored.
    shell.navigate(QStringLiteral("events"));
    // Moves the clock well past the interval, so an earlier request cannot swallow the next one.
    now_ms += 500;
    shell.back_request();
    EXPECT_EQ(shell.current_route(), QStringLiteral("stories"));
    now_ms += 50;
    shell.back_request();
    EXPECT_EQ(quits.count(), 0);
    // The interval runs from the last accepted request. If the ignored one had started it anew,
    // this request would come just 50 ms later and be ignored too.
    now_ms += 50;  // 100 ms after the first counts again
    shell.back_request();
    EXPECT_EQ(quits.count(), 1);

    // Every bar route leads back to the stories.
    for (const char* route : {"people", "events", "tree", "preview"}) {
        shell.navigate(QString::fromLatin1(route));
        back();
        EXPECT_EQ(shell.current_route(), QStringLiteral("stories")) << route;
    }

    // Open dialogs close before anything else, one per request.
    shell.handle_action(StageActions::CREATE, {});
    settle();
    ASSERT_TRUE(shell.project_dialog()->isVisible());
    back();
    EXPECT_FALSE(shell.project_dialog()->isVisible());
    EXPECT_EQ(shell.current_route(), QStringLiteral("stories"));
    // The dialog was open on the stories, where a back request otherwise quits; the unchanged
    // count shows that the request was used up by the dialog.
    EXPECT_EQ(quits.count(), 1);

    auto* stories = qobject_cast<StoriesScreen*>(shell.current_screen());
    ASSERT_NE(stories, nullptr);
    // No story was put on the shelf in this test. The dialog is needed here just as something to
    // close.
    stories->manage_story(QStringLiteral("6d1f7c2a-3b4e-4f50-9a61-7b8c9d0e1f23"));
    settle();
    ASSERT_NE(stories->details_dialog(), nullptr);
    back();
    EXPECT_EQ(stories->details_dialog(), nullptr);
    EXPECT_EQ(quits.count(), 1);

    // Escape, Alt+Left and the mouse's back button are back requests on desktop.
    shell.navigate(QStringLiteral("people"));
    // Each simulated key or button goes through the same interval check as back_request, so the
    // clock has to move before it.
    now_ms += 500;
    QTest::keyClick(shell.current_screen(), Qt::Key_Escape);
    EXPECT_EQ(shell.current_route(), QStringLiteral("stories"));
    shell.navigate(QStringLiteral("people"));
    now_ms += 500;
    QTest::keyClick(shell.current_screen(), Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(shell.current_route(), QStringLiteral("stories"));
    shell.navigate(QStringLiteral("people"));
    now_ms += 500;
    QTest::mouseClick(shell.current_screen(), Qt::BackButton);
    EXPECT_EQ(shell.current_route(), QStringLiteral("stories"));
    // A dialog the shell does not know keeps its own Escape.
    shell.navigate(QStringLiteral("people"));
    // The dialog is opened by a screen and not through the shell. Escape must close it and then
    // stop, without also leaving the people screen.
    auto* picker = new QDialog(shell.current_screen());
    picker->setModal(true);
    picker->show();
    now_ms += 500;
    QTest::keyClick(picker, Qt::Key_Escape);
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(shell.current_route(), QStringLiteral("people"));
    // A plain Left is not.
    shell.navigate(QStringLiteral("people"));
    // Left without Alt is an ordinary cursor key, so it must not leave the screen even though the
    // interval has passed.
    now_ms += 500;
    QTest::keyClick(shell.current_screen(), Qt::Key_Left);
    EXPECT_EQ(shell.current_route(), QStringLiteral("people"));
}

TEST_F(AppShellTest, UnsavedEditsAreAskedAboutBeforeTheyAreLost) {
    AppShell& shell = start(editing_routes());
    // Created through the service and not the dialog, so the route does not change until the test
    // asks for it.
    ASSERT_TRUE(service().create_project("Семья").ok());
    shell.navigate(QStringLiteral("people"));
    auto* screen = qobject_cast<EditingScreen*>(shell.current_screen());
    ASSERT_NE(screen, nullptr);
    screen->open_editor(QStringLiteral("Анна"));
    settle();
    // The editor's button row is pinned below the scrolling area.
    QWidget* actions = shell.part(QStringLiteral("Margin/Layout/EditorActions"));
    EXPECT_TRUE(actions->isVisible());
    // Pinning changes the parent of the row: it was built inside the form and now belongs to the
    // shell's action area.
    EXPECT_EQ(screen->form()->row->parentWidget(), actions);

    // Back with unsaved edits asks; a second back closes only the question.
    back();
    QDialog* review = shell.review_dialog();
    ASSERT_TRUE(review->isVisible());
    EXPECT_EQ(review->windowTitle(), QStringLiteral("Несохранённые изменения"));
    EXPECT_EQ(shell.review_text()->text(), QStringLiteral("Закрыть редактор без сохранения?"));
    EXPECT_TRUE(
        shell.review_confirm_button()->styleSheet().contains(AppTheme::css(ThemeColors::DIALOG_EDIT)));
    // The question is the topmost thing now, so this request answers it with "no" and the editor
    // below stays open with its text.
    back();
    EXPECT_FALSE(review->isVisible());
    ASSERT_TRUE(screen->has_open_editor());
    EXPECT_EQ(screen->form()->field->text(), QStringLiteral("Анна"));

    // A navigation button asks too; confirming leaves without saving.
    QTest::mouseClick(shell.navigation_button(QStringLiteral("events")), Qt::LeftButton);
    settle();
    ASSERT_TRUE(review->isVisible());
    // The wording differs from the question above because the whole screen would be left here and
    // not only the editor.
    EXPECT_EQ(shell.review_text()->text(), QStringLiteral("Выйти из редактора без сохранения?"));
    EXPECT_EQ(shell.current_route(), QStringLiteral("people"));
    // Confirming carries out the navigation that was held back, so the shell has to remember where
    // the user wanted to go.
    QTest::mouseClick(shell.review_confirm_button(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(review->isVisible());
    EXPECT_EQ(shell.current_route(), QStringLiteral("events"));
    EXPECT_FALSE(actions->isVisible());

    // Closing a clean editor needs no question; a dirty one is closed by confirming.
    screen = qobject_cast<EditingScreen*>(shell.current_screen());
    screen->open_editor();
    // Emitted as the form's own cancel button would do it. The field is empty, so the editor
    // closes at once.
    emit screen->form()->cancelled();
    EXPECT_FALSE(screen->has_open_editor());
    EXPECT_FALSE(review->isVisible());
    screen->open_editor(QStringLiteral("Борис"));
    back();
    QTest::mouseClick(shell.review_confirm_button(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(screen->has_open_editor());
    EXPECT_FALSE(actions->isVisible());

    // "edit_person" from the events screen opens the person on the people screen.
    shell.handle_action(StageActions::EDIT_PERSON, {{QStringLiteral("id"), QStringLiteral("p1")}});
    EXPECT_EQ(shell.current_route(), QStringLiteral("people"));
    // The route changes first and the id is then given to the new people screen, which has noted
    // it.
    EXPECT_EQ(qobject_cast<EditingScreen*>(shell.current_screen())->edited_person, QStringLiteral("p1"));
}

TEST_F(AppShellTest, ReturnRoutesAndTheRememberedPreviewTime) {
    // Both families have the same people and names, so nothing but the project id tells the two
    // stories apart.
    test::Family family;
    const StoryProject first = shelf.put(family.story);
    test::Family other_family;
    const StoryProject second = shelf.put(other_family.story);
    AppShell& shell = start(editing_routes());
    ASSERT_TRUE(service().open_project(first.project_id).ok());

    // Preview at 12.5 s, then settings (in back mode), then back: the preview at 12.5 s, paused.
    shell.navigate(QStringLiteral("preview"));
    auto* preview = static_cast<PlayerScreen*>(shell.current_screen());
    ASSERT_NE(preview->live_player(), nullptr);
    preview->live_player()->seek(12.5);
    // The player runs when the preview is left, so the paused state checked after the return
    // cannot be a leftover.
    preview->live_player()->play();
    QTest::mouseClick(find<QPushButton>(QStringLiteral("Settings")), Qt::LeftButton);
    EXPECT_EQ(shell.current_route(), QStringLiteral("settings"));
    // The time is saved on leaving the preview, before the way back is known.
    EXPECT_DOUBLE_EQ(shell.remembered_preview_time(), 12.5);
    auto* settings = find<QPushButton>(QStringLiteral("Settings"));
    // While settings are open the same button turns into the way back, with its text showing, and
    // needs the greater width.
    EXPECT_EQ(settings->text(), QStringLiteral("Назад"));
    EXPECT_EQ(settings->accessibleName(), QStringLiteral("Назад"));
    EXPECT_GE(settings->minimumWidth(), 104);
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("Help"))->isVisible());
    // Help from settings keeps the return route.
    shell.navigate(QStringLiteral("help"));
    // Going from settings to help must not make settings or help the place to return to, or the
    // user would go round in a circle.
    EXPECT_EQ(shell.settings_return_route(), QStringLiteral("preview"));
    // Reset so that the 12.5 below can only come from the shell's request on the way back.
    PlayerScreen::last_seek = -1;
    // Pressed on the help page, the button leads straight to the preview and does not stop at
    // settings.
    QTest::mouseClick(settings, Qt::LeftButton);
    EXPECT_EQ(shell.current_route(), QStringLiteral("preview"));
    EXPECT_DOUBLE_EQ(PlayerScreen::last_seek, 12.5);
    // The preview was built anew for the return, so the earlier pointer is no longer the screen on
    // display.
    preview = static_cast<PlayerScreen*>(shell.current_screen());
    EXPECT_DOUBLE_EQ(preview->player()->elapsed(), 12.5);
    EXPECT_FALSE(preview->player()->playing());
    EXPECT_TRUE(settings->text().isEmpty());
    EXPECT_EQ(settings->accessibleName(), QStringLiteral("Настройки"));

    // Another story opened meanwhile: a fresh preview.
    preview->live_player()->seek(20);
    shell.navigate(QStringLiteral("settings"));
    // Opened through the service while settings are on the screen. The remembered 20 seconds
    // belong to the first story and must not be applied to this one.
    ASSERT_TRUE(service().open_project(second.project_id).ok());
    PlayerScreen::last_seek = -1;
    back();
    EXPECT_EQ(shell.current_route(), QStringLiteral("preview"));
    EXPECT_DOUBLE_EQ(PlayerScreen::last_seek, -1);
    // The player starts at zero because its timeline was built from the second story.
    EXPECT_DOUBLE_EQ(shell.current_screen()->player()->elapsed(), 0.0);

    // Events, then settings, then the tree, then the tree's back: the events screen.
    shell.navigate(QStringLiteral("events"));
    shell.navigate(QStringLiteral("settings"));
    shell.navigate(QStringLiteral("tree"));
    // Settings are skipped as a return route for the tree; the last ordinary screen, events, is
    // kept instead.
    EXPECT_EQ(shell.tree_return_route(), QStringLiteral("events"));
    shell.handle_action(StageActions::TREE_BACK, {});
    // The tree's own back action uses the return route, while the other bar routes lead back to
    // the stories.
    EXPECT_EQ(shell.current_route(), QStringLiteral("events"));
    // Back on the tree goes the same way.
    shell.navigate(QStringLiteral("tree"));
    back();
    EXPECT_EQ(shell.current_route(), QStringLiteral("events"));

    // An unknown route does nothing.
    shell.navigate(QStringLiteral("nowhere"));
    // The route stays where it was, so a mistyped name cannot leave the shell without a screen.
    EXPECT_EQ(shell.current_route(), QStringLiteral("events"));
}

TEST_F(AppShellTest, ConfirmationTextsOfPeopleAndEvents) {
    test::Family family;
    // The story starts with Anna, so deleting her adds the line about the start switching to
    // automatic.
    family.story.timeline_settings["start_mode"] = "person";
    family.story.timeline_settings["start_person_id"] = family.anna.person_id;
    // These two go after the four events of Family and get positions 4 and 5. The reconciliation
    // makes sense only after the separation, which the cascading case relies on.
    family.story.events.push_back(
        test::make_pair_event("separation", "1990-02-01", family.anna, family.boris, family.couple));
    family.story.events.push_back(
        test::make_pair_event("reconciliation", "1995-04-01", family.anna, family.boris, family.couple));
    const StoryProject stored = shelf.put(family.story);
    AppShell& shell = start(editing_routes());
    ASSERT_TRUE(service().open_project(stored.project_id).ok());
    shell.navigate(QStringLiteral("people"));
    // Works for people only, as it reads person_id; the event cases convert event_id themselves.
    const auto id = [](const auto& record) { return QString::fromStdString(record.person_id); };
    // Taken from the stored story: position 4 is the separation and position 2 Vera's birth.
    const StoryEvent& parting = stored.events[4];
    const StoryEvent& vera_birth = stored.events[2];

    // One confirmation: the action and id to send, and the title, text and button expected in
    // return. The name is shown when a check fails.
    struct Case {
        const char* name;
        QString action;
        QString id;
        QString title;
        QString text;
        bool red;
        QString confirm;
    };
    // Anna takes part in all six events, yet the text counts five deletions: Vera's birth stays
    // because Boris remains as her parent, while Gleb's goes because Anna is his only one.
    // Deleting the separation takes the reconciliation with it, which gives two records. Deleting
    // a childbirth event removes the link to the parents and not the child, so its button is
    // worded differently.
    const Case cases[] = {
        {"only parent", StageActions::DELETE_PERSON, id(family.anna), "Удаление человека",
         "Удалить «Анна»?\n"
         "Будут удалены связанные события: 5.\n"
         "• 1 июня 1970 · Знакомство\n"
         "• 15 августа 1975 · Заключение брака\n"
         "• 9 сентября 1985 · Рождение ребёнка\n"
         "• 1 февраля 1990 · Завершение отношений\n"
         "• 1 апреля 1995 · Возобновление отношений\n"
         "Остальные люди останутся. При удалении последнего родителя у ребёнка останется обычное рождение из "
         "карточки.\n"
         "Сохранятся с одним оставшимся родителем: 1.\n"
         "• 20 мая 1980 · Рождение ребёнка\n"
         "ID и дата этих событий не изменятся.\n"
         "Начало истории переключится на автоматическое.",
         true, "Удалить человека"},
        {"child", StageActions::DELETE_PERSON, id(family.gleb), "Удаление человека",
         "Удалить «Глеб»?\n"
         "Будут удалены связанные события: 1.\n"
         "• 9 сентября 1985 · Рождение ребёнка\n"
         "Остальные люди останутся. При удалении последнего родителя у ребёнка останется обычное рождение из "
         "карточки.",
         true, "Удалить человека"},
        {"cascading event", StageActions::DELETE_EVENT, QString::fromStdString(parting.event_id),
         "Удаление события",
         "Удалить событие?\n"
         "Записей к удалению: 2.\n"
         "• 1 февраля 1990 · Завершение отношений\n"
         "• 1 апреля 1995 · Возобновление отношений\n"
         "Следующие изменения этой связи тоже удалятся, чтобы не нарушить последовательность. Другие "
         "категории "
         "отношений сохранятся.",
         true, "Удалить событие"},
        {"childbirth", StageActions::DELETE_EVENT, QString::fromStdString(vera_birth.event_id),
         "Удаление события",
         "Удалить событие?\n"
         "Записей к удалению: 1.\n"
         "• 20 мая 1980 · Рождение ребёнка\n"
         "Будет убрана только связь родителей. Ребёнок и его рождение останутся в истории.",
         true, "Убрать связь"},
        {"death date", StageActions::CLEAR_DEATH, id(family.boris), "Убрать дату смерти",
         "Убрать дату смерти у «Борис»? Человек останется в истории. Событие смерти и его звезда памяти "
         "исчезнут.",
         true, "Убрать дату"},
    };
    for (const Case& c : cases) {
        shell.handle_action(c.action, {{QStringLiteral("id"), c.id}});
        ASSERT_TRUE(shell.review_dialog()->isVisible()) << c.name;
        EXPECT_EQ(shell.review_dialog()->windowTitle(), c.title) << c.name;
        EXPECT_EQ(shell.review_text()->text(), c.text) << c.name;
        // The kind is read from a property of the button, so this check does not depend on
        // colours.
        EXPECT_EQ(shell.review_confirm_button()->property("review_kind").toString(),
                  c.red ? QStringLiteral("delete") : QStringLiteral("edit"))
            << c.name;
        // Named buttons, and the focus on the way back, so Enter removes nothing.
        EXPECT_EQ(shell.review_confirm_button()->text(), c.confirm) << c.name;
        EXPECT_EQ(shell.review_cancel_button()->text(), c.action == StageActions::CLEAR_DEATH
                                                            ? QStringLiteral("Оставить")
                                                            : QStringLiteral("Не удалять"))
            << c.name;
        EXPECT_EQ(shell.review_dialog()->focusWidget(), shell.review_cancel_button()) << c.name;
        // The key is sent to the dialog itself and must end up at the focused cancel button.
        QTest::keyClick(shell.review_dialog(), Qt::Key_Return);
        EXPECT_FALSE(shell.review_dialog()->isVisible()) << c.name;  // Enter took the way back
        // Anna is looked up after each case, including the one that offered to delete her.
        EXPECT_TRUE(service().person_by_id(family.anna.person_id)) << c.name;
        // Makes sure that a review left open by a failed check does not spoil the next case.
        shell.review_dialog()->reject();
    }

    // Clearing a death date runs against the revision the review was opened with.
    shell.handle_action(StageActions::CLEAR_DEATH, {{QStringLiteral("id"), id(family.boris)}});
    // Nothing has changed since the review opened, so its revision is still current and the change
    // is accepted.
    QTest::mouseClick(shell.review_confirm_button(), Qt::LeftButton);
    EXPECT_FALSE(shell.review_dialog()->isVisible());
    EXPECT_FALSE(service().person_by_id(family.boris.person_id)->death_date.has_value());

    // Saving a card without its death date: refused when the story changed after the form was sent.
    Person edited = *service().person_by_id(family.vera.person_id);
    // Changes a copy, not the stored person. The new name is the marker that tells later whether
    // the card was saved.
    edited.name = "Вера Орлова";
    // Read before the rename below, which makes it out of date on purpose.
    const QString revision = QString::fromStdString(service().revision());
    const QVariantMap payload{{QStringLiteral("person"), QVariant::fromValue(edited)},
                              {QStringLiteral("revision"), revision}};
    auto* people = qobject_cast<EditingScreen*>(shell.current_screen());
    // An editor is open, as it would be when its form sends this request, so that its closing can
    // be checked at the end.
    people->open_editor();
    // Any saved change to the story gives it a new revision, even one that has nothing to do with
    // Vera.
    ASSERT_TRUE(service().rename_project("Семья Орловых").ok());
    shell.handle_action(StageActions::CONFIRM_CLEAR_DEATH_EDIT, payload);
    EXPECT_EQ(shell.review_dialog()->windowTitle(), QStringLiteral("Убрать дату смерти"));
    EXPECT_EQ(
        shell.review_text()->text(),
        QStringLiteral("Сохранить карточку «Вера Орлова» без даты смерти? Событие смерти и звезда памяти "
                       "исчезнут."));
    EXPECT_EQ(shell.review_confirm_button()->property("review_kind").toString(), QStringLiteral("delete"));
    EXPECT_EQ(shell.review_confirm_button()->text(), QStringLiteral("Сохранить без даты"));
    QTest::mouseClick(shell.review_confirm_button(), Qt::LeftButton);
    EXPECT_TRUE(shell.review_dialog()->isVisible());
    EXPECT_EQ(shell.review_text()->text(), QStringLiteral("История изменилась. Проверь карточку заново."));
    // The refused save left the stored card as it was.
    EXPECT_EQ(service().person_by_id(family.vera.person_id)->name, "Вера");
    shell.review_dialog()->reject();

    // With the current revision it saves and closes the editor.
    shell.handle_action(StageActions::CONFIRM_CLEAR_DEATH_EDIT,
                        {{QStringLiteral("person"), QVariant::fromValue(edited)},
                         {QStringLiteral("revision"), QString::fromStdString(service().revision())}});
    // The payload carries the revision read just now, after the rename, so the same card is
    // accepted this time.
    QTest::mouseClick(shell.review_confirm_button(), Qt::LeftButton);
    EXPECT_FALSE(shell.review_dialog()->isVisible());
    EXPECT_EQ(service().person_by_id(family.vera.person_id)->name, "Вера Орлова");
    // The editor closes after a successful save, because its contents are now stored.
    EXPECT_FALSE(people->has_open_editor());

    // A stale deletion shows the service's message in the open review.
    shell.handle_action(StageActions::DELETE_PERSON, {{QStringLiteral("id"), id(family.gleb)}});
    // The plan for Gleb was made before this rename, so confirming it must fail without deleting
    // him.
    ASSERT_TRUE(service().rename_project("Семья Орловых и Лебедевых").ok());
    QTest::mouseClick(shell.review_confirm_button(), Qt::LeftButton);
    EXPECT_TRUE(shell.review_dialog()->isVisible());
    EXPECT_EQ(shell.review_text()->text(),
              QStringLiteral("История изменилась. Проверь состав удаления ещё раз."));
    EXPECT_NE(service().person_by_id(family.gleb.person_id), nullptr);
    shell.review_dialog()->reject();

    // Nothing opens for a person who is gone.
    shell.handle_action(StageActions::CLEAR_DEATH, {{QStringLiteral("id"), QStringLiteral("gone")}});
    // The id matches no person, so there is nothing to ask about and no review appears.
    EXPECT_FALSE(shell.review_dialog()->isVisible());
}

TEST_F(AppShellTest, DialogsOnANarrowWindow) {
    AppShell& shell = start(ScreenRoutes::standard(), 360, 800);
    shell.handle_action(StageActions::CREATE, {});
    settle();
    // 360 less a margin of 16 on each side is 328.
    EXPECT_EQ(shell.project_dialog()->width(), 328);
    EXPECT_GE(shell.project_error_line()->minimumWidth(), 248);
    shell.project_dialog()->reject();
    // The callback would run on confirming and reports success; this test never confirms.
    shell.show_review(QStringLiteral("Подтверждение"), QStringLiteral("Текст"), [] { return Status(); });
    settle();
    EXPECT_EQ(shell.review_dialog()->width(), 328);
    // The text needs a minimum width so that its lines wrap inside the narrow dialog and not after
    // every few words.
    EXPECT_EQ(shell.review_text()->minimumWidth(), 232);
    const QRectF bounds = AppTheme::dialog_bounds(shell.review_dialog());
    // A dialog is a window of its own and its position is global, so it is converted to the
    // coordinates of the app window before it is compared.
    const QRect placed(window->mapFromGlobal(shell.review_dialog()->pos()), shell.review_dialog()->size());
    EXPECT_TRUE(bounds.contains(QRectF(placed)));
    // The app dims behind its open dialogs.
    EXPECT_TRUE(find<QWidget>(QStringLiteral("Scrim"))->isVisible());
    shell.review_dialog()->reject();
    settle();
    EXPECT_FALSE(find<QWidget>(QStringLiteral("Scrim"))->isVisible());
}

// Phone-only rules, with the phone's facts faked.
TEST_F(AppShellTest, PhoneSafeAreaAndKeyboard) {
    FakeDevice phone;
    phone.android = true;
    phone.pixels = QSize(1080, 2400);
    // The area starts at 90 and ends at 90 + 2250 = 2340 of 2400 pixels, which leaves 60 at the
    // bottom.
    phone.safe_area = QRect(0, 90, 1080, 2250);  // a status bar at the top, gestures at the bottom
    // The cutout ends at pixel 80, above the 90 that the safe area already leaves free, so it adds
    // nothing to the top margin.
    phone.cutouts = {QRect(480, 0, 120, 80)};
    // The shell reads this device while it is installed, and the test changes phone later to move
    // the keyboard. The guard is declared after phone, so it is taken away before phone is
    // destroyed.
    ScopedDevice installed(phone);
    AppShell& shell = start(editing_routes(), 360, 800);
    ASSERT_TRUE(service().create_project("Семья").ok());
    shell.navigate(QStringLiteral("people"));
    // The 90 pixels at the top become 30 units and the 60 at the bottom become 20. They are added
    // to the normal margins of 16 and 12, giving 46 and 32, while the sides stay at 16.
    auto* margin = shell.part(QStringLiteral("Margin"));
    // 1080 x 2400 pixels shown as 360 x 800: a third of a unit per pixel.
    EXPECT_EQ(margin->layout()->contentsMargins(), QMargins(16, 16 + 30, 16, 12 + 20));
    EXPECT_TRUE(shell.part(QStringLiteral("Margin/Layout/Context"))->isVisible());

    // The keyboard comes up: bars hide and the bottom margin makes room for it.
    phone.keyboard = 900;
    // The fake sends no notice of its own, so each change of the keyboard height is followed by
    // this call.
    shell.check_keyboard();
    // 900 pixels are 300 units. The keyboard covers the gesture area, so its height replaces the
    // 20 units and is not added to them.
    EXPECT_EQ(margin->layout()->contentsMargins().bottom(), 12 + 300);
    for (const char* path : {"Margin/Layout/Brand", "Margin/Layout/Navigation", "Margin/Layout/Context",
                             "Margin/Layout/Status"}) {
        EXPECT_FALSE(shell.part(QString::fromLatin1(path))->isVisible()) << path;
    }
    phone.keyboard = 0;
    shell.check_keyboard();
    // The margin returns to its earlier value, and the bars that were hidden come back below.
    EXPECT_EQ(margin->layout()->contentsMargins().bottom(), 12 + 20);
    EXPECT_TRUE(shell.part(QStringLiteral("Margin/Layout/Brand"))->isVisible());
    EXPECT_TRUE(shell.part(QStringLiteral("Margin/Layout/Navigation"))->isVisible());
    EXPECT_TRUE(shell.part(QStringLiteral("Margin/Layout/Context"))->isVisible());

    // The story dialog moves above the keyboard when it comes up.
    shell.handle_action(StageActions::CREATE, {});
    settle();
    phone.keyboard = 1200;  // 400 units of the 800
    shell.check_keyboard();
    settle();
    const QRect dialog(window->mapFromGlobal(shell.project_dialog()->pos()), shell.project_dialog()->size());
    // The keyboard begins 400 units down the window. The dialog has to end 16 units above that, at
    // 384 or higher.
    EXPECT_LE(dialog.bottom(), 800 - 400 - 16);
    // Moving up has a limit as well: the dialog may not go under the status bar, so its top stays
    // at 46 or below.
    EXPECT_GE(dialog.top(), 16 + 30);
    phone.keyboard = 0;
    shell.check_keyboard();
    shell.project_dialog()->reject();

    // A review hides the keyboard first; the system back key closes it.
    const int hides = phone.keyboard_hides;
    shell.show_review(QStringLiteral("Подтверждение"), QStringLiteral("Текст"), [] { return Status(); });
    // Compared with the count taken just before, as the earlier steps may have hidden the keyboard
    // too.
    EXPECT_EQ(phone.keyboard_hides, hides + 1);
    now_ms += 500;
    // The key is sent directly to the open dialog, since that window would receive it on a phone.
    QKeyEvent system_back(QEvent::KeyPress, Qt::Key_Back, Qt::NoModifier);
    QApplication::sendEvent(shell.review_dialog(), &system_back);
    EXPECT_FALSE(shell.review_dialog()->isVisible());
    // Escape is no back request on the phone.
    EXPECT_EQ(shell.current_route(), QStringLiteral("people"));
    now_ms += 500;
    QTest::keyClick(shell.current_screen(), Qt::Key_Escape);
    // On the desktop the same key leads back to the stories; here the screen has to stay.
    EXPECT_EQ(shell.current_route(), QStringLiteral("people"));
}

TEST_F(AppShellTest, MouseToTouchIsPutBackWhenTheShellEnds) {
    // Set to a known value first, because an earlier shell in the same process could have left it
    // either way.
    QCoreApplication::setAttribute(Qt::AA_SynthesizeTouchForUnhandledMouseEvents, false);
    start();
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_SynthesizeTouchForUnhandledMouseEvents));
    // The shell is a child of the window and is destroyed with it, which is when the old value has
    // to return.
    window.reset();
    EXPECT_FALSE(QCoreApplication::testAttribute(Qt::AA_SynthesizeTouchForUnhandledMouseEvents));
}

TEST_F(AppShellTest, InformationPagesAndRemindersUseTheirHooks) {
    int initialized = 0;
    int synced = 0;
    QString told_folder;
    ScreenRoutes routes = ScreenRoutes::standard();
    // The hook makes a page for the names it knows and gives null for the rest.
    routes.information_page = [](const QString& page) -> QWidget* {
        return page == QStringLiteral("about") ? new FakeInformationPage : nullptr;
    };
    // The options are put together by hand because this test needs its own hooks. The window and
    // the shell go into the harness's members, so its helpers work as usual.
    AppShell::Options options;
    options.stories_root = QString::fromStdString(shelf.root().string());
    options.open_store = [](const std::filesystem::path& root) {
        return std::make_shared<JsonProjectRepository>(root);
    };
    options.routes = routes;
    options.reminders_initialize = [&](const QString& folder) {
        ++initialized;
        told_folder = folder;
    };
    options.reminders_sync = [&] { ++synced; };
    window = std::make_unique<QWidget>();
    window->resize(WIDTH, HEIGHT);
    // The options are moved into the shell and must not be used after this. The window is the
    // parent and so owns the shell.
    shell = new AppShell(std::move(options), window.get());
    window->show();
    // The reminders are set up once while the shell starts, before any story is touched, and are
    // told which folder holds the stories.
    EXPECT_EQ(initialized, 1);
    EXPECT_EQ(told_folder, QString::fromStdString(shelf.root().string()));
    ASSERT_TRUE(service().create_project("Семья").ok());
    // Creating the story is one saved change and leads to one sync; starting up alone has not
    // added another.
    EXPECT_EQ(synced, 1);

    shell->handle_action(StageActions::INFORMATION, {{QStringLiteral("page"), QStringLiteral("unknown")}});
    // With null from the hook no page is opened, and the layout stays as it is.
    EXPECT_EQ(shell->information_page(), nullptr);
    shell->handle_action(StageActions::INFORMATION, {{QStringLiteral("page"), QStringLiteral("about")}});
    ASSERT_NE(shell->information_page(), nullptr);
    // The page takes the place of the whole layout, with its bars, until it is closed.
    EXPECT_FALSE(shell->part(QStringLiteral("Margin/Layout"))->isVisible());
    // The page comes before the route in the order of back requests, so one request closes it and
    // shows the layout again.
    shell->back_request();
    EXPECT_EQ(shell->information_page(), nullptr);
    EXPECT_TRUE(shell->part(QStringLiteral("Margin/Layout"))->isVisible());

    // The page's own back closes it too.
    shell->handle_action(StageActions::INFORMATION, {{QStringLiteral("page"), QStringLiteral("about")}});
    auto* page = qobject_cast<FakeInformationPage*>(shell->information_page());
    ASSERT_NE(page, nullptr);
    // The signal is the page's only link to the shell; the page does not close itself.
    emit page->back_requested();
    EXPECT_EQ(shell->information_page(), nullptr);
}

}  // namespace
}  // namespace zorvik

#include "app_shell_test.moc"
