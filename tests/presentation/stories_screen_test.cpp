/*
 * Runs the stories screen over a real JsonProjectRepository in a temporary folder and checks the
 * widgets it builds. A fixture test puts stories on the shelf, then calls show(), which creates
 * the service, the window and the screen, and binds them in that order. Cards are then found by
 * object name, and what a tap asks for comes back through action_requested as a line of text in
 * requests. Stories added or opened after show() are looked for after another bind_context() or
 * refresh(). The formatting of times is tested apart, without a window.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <filesystem>
#include <memory>

#include "application/projects/project_service.hpp"
#include "domain/models/model_identity.hpp"
#include "infrastructure/persistence/json_project_repository.hpp"
#include "presentation/screens/stories_screen.hpp"
#include "presentation/theme/app_theme.hpp"
#include "shell_test_support.hpp"
#include "support/theme_artifacts.hpp"

namespace zorvik {
namespace {

using shell_testing::StoryShelf;

TEST(StoriesScreenTime, LocalModifiedReadsTheLocalCalendar) {
    // The rows cover a plain shift, a crossing of the year in both directions, a year below 1000
    // and text that is not a valid time. With 180, 21:30 on 31 December becomes 00:30 on 1 January
    // 2025; with -300, 01:00 on 1 January falls back to 20:00 on 31 December 2024.
    const struct {
        const char* utc;
        // Minutes east of UTC, negative to the west: 06:07 with 180 is shown as 09:07.
        int offset;
        const char* shown;
    } cases[] = {
        {"2025-03-05T06:07:00Z", 180, "5 марта 2025, 09:07"},
        {"2024-12-31T20:30:00Z", 180, "31 декабря 2024, 23:30"},
        {"2024-12-31T21:30:00Z", 180, "1 января 2025, 00:30"},
        {"2025-01-01T01:00:00Z", -300, "31 декабря 2024, 20:00"},
        {"0950-07-09T12:00:00Z", 0, "9 июля 950, 12:00"},
        {"2025-02-30T10:00:00Z", 0, "2025-02-30T10:00:00Z"},  // no such day: shown as stored
        {"вчера", 0, "вчера"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StoriesScreen::local_modified(QString::fromUtf8(c.utc), c.offset).toStdString(), c.shown)
            << c.utc;
    }
    // offsetFromUtc() counts seconds, so the division gives the minutes local_modified() takes.
    // Left without an offset, the function is held to the one in force now, not the one of the
    // stored date; where clocks change in summer the two can differ by an hour.
    const int now_offset = QDateTime::currentDateTime().offsetFromUtc() / 60;
    EXPECT_EQ(StoriesScreen::local_modified(QStringLiteral("2025-03-05T06:07:00Z")),
              StoriesScreen::local_modified(QStringLiteral("2025-03-05T06:07:00Z"), now_offset));
}

// The order of the fields matters. The shelf is built from folder, so folder comes first, and
// destruction runs backwards: the window takes the screen with it before the service goes, and the
// temporary folder goes last.
class StoriesScreenTest : public ::testing::Test {
  protected:
    void SetUp() override { AppTheme::apply(*qApp); }

    // Takes the root as a parameter so that a test can also pass a path that cannot be listed. A
    // failed ASSERT in here leaves this helper but not the calling test.
    void show(const std::filesystem::path& root) {
        service = std::make_unique<ProjectService>(std::make_shared<JsonProjectRepository>(root));
        window = std::make_unique<QWidget>();
        window->resize(420, 860);
        auto* layout = new QVBoxLayout(window.get());
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        // The scroll area takes ownership in setWidget() and the window owns the scroll area, so
        // the raw pointer is valid for as long as window is.
        screen = new StoriesScreen;
        scroll->setWidget(screen);
        layout->addWidget(scroll);
        QObject::connect(screen, &StageScreen::action_requested,
                         [this](const QString& action, const QVariantMap& payload) {
                             // Action and id are joined by one space. An action without an id
                             // keeps that space, which is why the create button is expected to
                             // give "create ".
                             requests << action + QLatin1Char(' ') +
                                             payload.value(QStringLiteral("id")).toString();
                         });
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Bound once the window is exposed; the short wait then lets queued events and layout run
        // before a test looks at the cards.
        screen->bind_context(service.get());
        QTest::qWait(20);
    }

    // Looks at direct children alone, so widgets nested in a card are not taken for cards. They
    // come in the order they hold in the child list, and the test of the sorting relies on it.
    QList<QWidget*> cards() const {
        QList<QWidget*> found;
        for (QWidget* child :
             screen->content()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child->objectName().startsWith(QStringLiteral("StoryCard_"))) found << child;
        }
        return found;
    }
    // Null when the story has no card. Looking the card up anew after a refresh avoids holding a
    // pointer to a replaced widget.
    QWidget* card_of(const StoryProject& story) const {
        return screen->findChild<QWidget*>(QStringLiteral("StoryCard_") +
                                           QString::fromStdString(story.project_id));
    }
    // The active story is recognised by the width of its left border. The card has to be a Panel,
    // as the result of the cast is used at once.
    static bool accented(QWidget* card) {
        return qobject_cast<Panel*>(card)->panel_style().border_widths.left() == StoriesScreen::ACCENT_WIDTH;
    }

    test::TempDir folder;
    StoryShelf shelf{folder / "projects"};
    std::unique_ptr<ProjectService> service;
    std::unique_ptr<QWidget> window;
    StoriesScreen* screen = nullptr;
    QStringList requests;
};

TEST_F(StoriesScreenTest, WithNoStoriesOnlyTheButtonAndTheWelcome) {
    show(shelf.root());
    const QList<QWidget*> items =
        screen->content()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // An ASSERT, because both items are indexed below.
    ASSERT_EQ(items.size(), 2);
    auto* create = qobject_cast<QPushButton*>(items[0]);
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create->objectName(), QStringLiteral("CreateProject"));
    EXPECT_EQ(create->text(), QStringLiteral("+  Новая история"));
    EXPECT_TRUE(create->styleSheet().contains(AppTheme::css(ThemeColors::PRIMARY)));
    QStringList texts;
    // Comparing the whole list checks the wording, the order and that the welcome holds no further
    // label.
    for (QLabel* label : items[1]->findChildren<QLabel*>()) texts << label->text();
    EXPECT_EQ(texts,
              (QStringList{"Здесь начнётся твоя история",
                           "Создай историю и дай ей название. Данные будут храниться на этом устройстве."}));
    QTest::mouseClick(create, Qt::LeftButton);
    EXPECT_EQ(requests, QStringList{"create "});
}

TEST_F(StoriesScreenTest, AFailedListingShowsItsMessageOnly) {
    // A plain file stands where the projects folder should be, so the listing fails instead of
    // coming back empty.
    test::write_bytes(folder / "not-a-folder", "x");
    show(folder / "not-a-folder");
    const QList<QWidget*> items =
        screen->content()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->objectName(), QStringLiteral("CreateProject"));
    // Here the second item is itself the label, while the welcome is a widget with labels inside.
    EXPECT_EQ(qobject_cast<QLabel*>(items[1])->text(), QStringLiteral("Не удалось прочитать папку историй."));
}

// Goes through the kinds of card in one window. The steps share requests, so it is cleared
// wherever the next comparison must see one action alone.
TEST_F(StoriesScreenTest, CardsOfReadableDamagedAndUnreadableStories) {
    const std::string broken = shelf.put_unreadable();
    const StoryProject damaged = shelf.put_damaged("Старый альбом");
    const StoryProject first = shelf.put("Дом у реки", "2024-08-17T15:40:00Z");
    const StoryProject second = shelf.put("Семья Орловых", "2025-03-05T06:07:00Z");
    show(shelf.root());

    // Unreadable first, then the newest.
    QStringList order;
    // Cuts off "StoryCard_", which is ten characters long, and leaves the project id.
    for (QWidget* card : cards()) order << card->objectName().mid(10);
    ASSERT_EQ(order.size(), 4);
    EXPECT_EQ(order[0], QString::fromStdString(broken));
    // The story changed in 2025 comes before the one from 2024. With four cards and the other
    // three places fixed, the damaged story is left for index 1.
    EXPECT_EQ(order.mid(2), (QStringList{QString::fromStdString(second.project_id),
                                         QString::fromStdString(first.project_id)}));

    // The unreadable card says so and offers nothing to tap.
    QWidget* unreadable = cards()[0];
    // A card that can be tapped is a TapCard, so a null cast shows that this one cannot.
    EXPECT_EQ(qobject_cast<TapCard*>(unreadable), nullptr);
    QStringList texts;
    // Zero-width spaces in the label texts are invisible but would make the comparison with the
    // plain id fail.
    for (QLabel* label : unreadable->findChildren<QLabel*>()) texts << label->text().remove(QChar(0x200b));
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[0], QStringLiteral("Не удалось открыть историю"));
    EXPECT_EQ(texts[2], QStringLiteral("ID: ") + QString::fromStdString(broken));
    EXPECT_TRUE(unreadable->findChildren<QPushButton*>().isEmpty());

    // A folder that a first save left with nothing readable says so in words and offers only deletion.
    const std::string unfinished = ModelIdentity::uuid();
    // An empty pending file, alone in a folder named by a fresh id, is enough to produce this
    // state.
    test::write_bytes(shelf.root() / unfinished / JsonProjectRepository::PENDING_FILE, "");
    // Binding the same service again makes the screen list the folder anew. Card pointers fetched
    // before this are not used any more.
    screen->bind_context(service.get());
    QTest::qWait(20);
    QWidget* stuck = nullptr;
    for (QWidget* found : cards())
        if (found->objectName().mid(10) == QString::fromStdString(unfinished)) stuck = found;
    ASSERT_NE(stuck, nullptr);
    testing_artifacts::save_artifact(window->grab().toImage(),
                                     QStringLiteral("stories_unfinished_story.png"));
    QStringList stuck_texts;
    for (QLabel* label : stuck->findChildren<QLabel*>()) stuck_texts << label->text();
    EXPECT_TRUE(stuck_texts.contains(QStringLiteral(
        "В папке истории только недописанная запись первого сохранения, прочитать её нельзя. Историю можно "
        "только удалить.")))
        << stuck_texts.join(QLatin1Char('|')).toStdString();
    auto* delete_unfinished = stuck->findChild<QPushButton*>(QStringLiteral("DeleteUnfinished_") +
                                                             QString::fromStdString(unfinished));
    ASSERT_NE(delete_unfinished, nullptr);
    EXPECT_EQ(delete_unfinished->text(), QStringLiteral("Удалить"));
    requests.clear();
    delete_unfinished->click();
    EXPECT_EQ(requests, QStringList{QStringLiteral("delete_project ") + QString::fromStdString(unfinished)});
    requests.clear();

    // A readable card: name, pencil, when it changed; tapping it opens the story.
    QWidget* card = card_of(first);
    ASSERT_NE(qobject_cast<TapCard*>(card), nullptr);
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("StoryName"))->text(), QStringLiteral("Дом у реки"));
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("StoryName"))->font().pixelSize(), 21);
    auto* pencil =
        card->findChild<QPushButton*>(QStringLiteral("Manage_") + QString::fromStdString(first.project_id));
    ASSERT_NE(pencil, nullptr);
    EXPECT_EQ(pencil->size(), QSize(48, 48));
    EXPECT_EQ(pencil->accessibleName(), QStringLiteral("Управление историей"));
    EXPECT_EQ(pencil->toolTip(), QStringLiteral("Управление историей"));
    bool dated = false;
    for (QLabel* label : card->findChildren<QLabel*>()) {
        // The expected text goes through local_modified() as well, so the check holds in whatever
        // time zone the test runs.
        if (label->text() ==
            QStringLiteral("Изменена: ") + StoriesScreen::local_modified("2024-08-17T15:40:00Z"))
            dated = true;
    }
    EXPECT_TRUE(dated);
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(requests, QStringList{QStringLiteral("open ") + QString::fromStdString(first.project_id)});

    // The pencil opens the management dialog, not the story.
    requests.clear();
    QTest::mouseClick(pencil, Qt::LeftButton);
    // The pencil sits inside a card that reacts to taps; an empty list shows that its click did
    // not also open the story.
    EXPECT_TRUE(requests.isEmpty());
    QDialog* dialog = screen->details_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Управление историей"));
    auto* rename = dialog->findChild<QPushButton*>(QStringLiteral("RenameProject"));
    auto* remove = dialog->findChild<QPushButton*>(QStringLiteral("DeleteProject"));
    EXPECT_TRUE(rename->isEnabled());
    EXPECT_TRUE(remove->styleSheet().contains(AppTheme::css(ThemeColors::DIALOG_DELETE_DARK)));
    QTest::mouseClick(rename, Qt::LeftButton);
    // Pressing the button closes the dialog as well as sending the request, so dialog, rename and
    // remove are not to be used after this.
    EXPECT_EQ(screen->details_dialog(), nullptr);
    EXPECT_EQ(requests, QStringList{QStringLiteral("rename ") + QString::fromStdString(first.project_id)});

    // A story read from its copy: the hint, opens when tapped, can be deleted but not renamed.
    requests.clear();
    QWidget* copy = card_of(damaged);
    ASSERT_NE(qobject_cast<TapCard*>(copy), nullptr);
    bool hinted = false;
    for (QLabel* label : copy->findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("Доступна сохранённая копия для восстановления.")) hinted = true;
    }
    EXPECT_TRUE(hinted);
    QTest::mouseClick(
        copy->findChild<QPushButton*>(QStringLiteral("Manage_") + QString::fromStdString(damaged.project_id)),
        Qt::LeftButton);
    ASSERT_NE(screen->details_dialog(), nullptr);
    EXPECT_FALSE(
        screen->details_dialog()->findChild<QPushButton*>(QStringLiteral("RenameProject"))->isEnabled());
    // Fetched again, since the earlier pointer belonged to the dialog of the other story.
    remove = screen->details_dialog()->findChild<QPushButton*>(QStringLiteral("DeleteProject"));
    EXPECT_TRUE(remove->isEnabled());
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(requests,
              QStringList{QStringLiteral("delete_project ") + QString::fromStdString(damaged.project_id)});
    QTest::mouseClick(copy, Qt::LeftButton, {}, QPoint(20, 20));
    // The deletion request is still in the list, so the last entry is the one compared.
    EXPECT_EQ(requests.last(), QStringLiteral("open ") + QString::fromStdString(damaged.project_id));
}

// The active story belongs to the service, and the accent is checked after open_project() followed
// by refresh(). Opening the second story must also take the accent off the first.
TEST_F(StoriesScreenTest, TheAccentFollowsTheActiveStory) {
    const StoryProject first = shelf.put("Дом у реки", "2024-08-17T15:40:00Z");
    const StoryProject second = shelf.put("Семья Орловых", "2025-03-05T06:07:00Z");
    show(shelf.root());
    EXPECT_FALSE(accented(card_of(first)));
    EXPECT_FALSE(accented(card_of(second)));
    ASSERT_TRUE(service->open_project(first.project_id).ok());
    screen->refresh();
    EXPECT_TRUE(accented(card_of(first)));
    EXPECT_FALSE(accented(card_of(second)));
    ASSERT_TRUE(service->open_project(second.project_id).ok());
    screen->refresh();
    EXPECT_FALSE(accented(card_of(first)));
    EXPECT_TRUE(accented(card_of(second)));
    EXPECT_EQ(qobject_cast<Panel*>(card_of(second))->panel_style().border_color, ThemeColors::ACCENT);
}

}  // namespace
}  // namespace zorvik
