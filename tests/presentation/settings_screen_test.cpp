/*
 * Drives the settings list, its editor forms, the help list and the information pages through Qt
 * mouse and key events. The checks read back three things: texts on screen, values saved by the
 * project service or the preferences, and actions recorded by a shell double. A typical test fills
 * a temporary story, puts a screen into a host window, taps a card to open its form, edits a field
 * and then reloads the story to see what was stored. Saving on leaving a field depends on keyboard
 * focus, so the window must be shown and active before any typing. Forms are looked up again after
 * a reset, because a reset builds a new one.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSlider>
#include <QTest>

#include "editor_test_support.hpp"
#include "presentation/device/data_folders.hpp"
#include "presentation/device/fake_device.hpp"
#include "presentation/editors/editor_control_style.hpp"
#include "presentation/editors/notification_settings_editor.hpp"
#include "presentation/editors/settings_slider.hpp"
#include "presentation/editors/timeline_settings_editor.hpp"
#include "presentation/editors/visual_settings_editor.hpp"
#include "presentation/screens/information_page.hpp"
#include "presentation/screens/settings_screen.hpp"
#include "settings_test_support.hpp"

namespace zorvik {
namespace {

using editor_testing::find;
using editor_testing::q;
using editor_testing::ShellDouble;
using editor_testing::Story;
using editor_testing::type_text;
using settings_testing::screenshot;
using settings_testing::SettingsFiles;

// The shell as far as settings need it: the screen in a scrolling host above the pinned button bar.
struct SettingsHost {
    // The window is the parent of the scroll area and the button bar and deletes them at its end.
    // The scroll pointer is just a way to reach one of them.
    QWidget window;
    QScrollArea* scroll = nullptr;
    ShellDouble shell;

    // Declare the screen before the host in a test. Locals are destroyed in reverse order, so the
    // host's destructor can still take a living screen out of the scroll area, which would
    // otherwise delete a widget that sits on the stack.
    SettingsHost(SettingsScreen* screen, ProjectService* service) : shell(screen, service) {
        AppTheme::apply(*qApp);
        window.resize(420, 860);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(16, 16, 16, 12);
        scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(screen);
        layout->addWidget(scroll, 1);
        layout->addWidget(shell.bar);
        // A pinned row moves into the bar of a window on screen, so it has to be shown there.
        QObject::connect(screen, &StageScreen::action_requested, shell.bar, [this](const QString& action) {
            // The row is looked up when the action arrives, not when the connection is made,
            // because it changes with the open form and is null when nothing is pinned.
            if (action == StageActions::PIN_EDITOR_ACTIONS && shell.pinned_row()) shell.pinned_row()->show();
        });
        window.show();
        // Focus changes reach the fields only in an active window. Without these two calls,
        // leaving a field by a click would not trigger its save.
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        // This has to be an EXPECT: the ASSERT macros contain a return statement that is not
        // allowed in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        screen->bind_context(service);
    }
    // The screen belongs to the test, not to the window.
    ~SettingsHost() { scroll->takeWidget(); }
};

// Clicks 40 pixels from the left edge at half height, so a card 72 pixels tall is hit at (40, 36).
// The ASSERT leaves just this helper when the card is not found, and the calling test runs on,
// which is why tests check the opened form themselves.
void tap(QWidget* root, const QString& name) {
    auto* card = root->findChild<QWidget*>(name);
    ASSERT_NE(card, nullptr) << name.toStdString();
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(40, card->height() / 2));
}

QString summary(QWidget* root, const QString& card) {
    auto* panel = root->findChild<QWidget*>(card);
    auto* label = panel ? panel->findChild<QLabel*>(QStringLiteral("CardSummary")) : nullptr;
    return label ? label->text() : QStringLiteral("<none>");
}

// Opens the choice's list and taps an entry, as a person does.
bool pick(QComboBox* combo, int index) {
    // True means that the entry is current and the list has closed again. It says nothing about
    // saving: a form may refuse the choice and this still returns true. An entry that was current
    // before the call also gives true.
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    if (!view->isVisible()) return false;
    const QRect rect = view->visualRect(combo->model()->index(index, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    return combo->currentIndex() == index && !view->isVisible();
}

// A dictionary whatever order its keys were stored in.
nlohmann::json same_keys(const Json& value) {
    // nlohmann::json keeps object keys sorted, so {"b":1,"a":2} and {"a":2,"b":1} become equal
    // after the round trip through text. The order inside arrays still counts.
    return nlohmann::json::parse(value.dump());
}

// Gives null both when no editor is open and when the open one is of another type, so callers
// assert on the result. Call it again after a reset; the earlier pointer belongs to the form that
// was replaced.
template <class Form>
Form* open_form(SettingsScreen& screen) {
    return qobject_cast<Form*>(screen.editor());
}

TEST(SettingsScreenList, WithoutAStoryShowsTheHintAndTheFourAppCards) {
    SettingsFiles files;
    test::TempDir folder;
    ProjectService service(std::make_shared<JsonProjectRepository>(folder / "projects"));
    SettingsScreen screen;
    SettingsHost host(&screen, &service);
    // The labels are collected in the order in which they are found among the children, so the
    // comparison below checks their sequence as well as their wording.
    QStringList shown;
    for (QLabel* label : screen.content()->findChildren<QLabel*>()) {
        if (label->objectName() == "GroupStory" || label->objectName() == "GroupApplication" ||
            label->objectName() == "NoStoryHint")
            shown << label->text();
    }
    EXPECT_EQ(shown, (QStringList{"ТЕКУЩАЯ ИСТОРИЯ", "Выбери историю, чтобы настроить её время и оформление.",
                                  "ПРИЛОЖЕНИЕ"}));
    // Without a story the time card is not created at all, rather than being shown disabled as in
    // the recovery case.
    EXPECT_EQ(screen.content()->findChild<QWidget*>("EditTimeline"), nullptr);
    for (const char* card : {"EditAudio", "EditNotifications", "StoryData", "About"})
        EXPECT_NE(screen.content()->findChild<QWidget*>(card), nullptr) << card;
    EXPECT_EQ(summary(screen.content(), "About"), "Разработчик, версия и официальные документы");
    screenshot(host.window, "settings_no_story.png");

    tap(screen.content(), "About");
    // The list does not open the page itself. It asks the shell with an action, and the payload's
    // "page" entry says which one is wanted.
    ASSERT_EQ(host.shell.count(StageActions::INFORMATION), 1);
    EXPECT_EQ(host.shell.payloads.last().value("page").toString(), "about");
}

// The screen is bound once, before the story has any people. The second round of summaries
// therefore shows that the cards follow changes in the service without being bound again.
TEST(SettingsScreenList, StoryCardsSummariseThePeriodAndTheLook) {
    SettingsFiles files;
    Story story;
    SettingsScreen screen;
    SettingsHost host(&screen, story.service.get());
    EXPECT_EQ(summary(screen.content(), "EditTimeline"),
              "Добавь хотя бы одного человека для просмотра истории. · 60 с · шкала слева");
    EXPECT_EQ(summary(screen.content(), "EditVisuals"), "Тёмная тема · свечение 1.0");

    // With one person born on 1950-03-01 and no events, the automatic period runs two years from
    // the birth, to 1 March 1952.
    story.add_person("Анна", "1950-03-01");
    ASSERT_TRUE(story.service->save_visual_settings({{"theme", "light"}, {"glow_intensity", 1.5}}).ok());
    EXPECT_EQ(summary(screen.content(), "EditTimeline").toStdString(),
              "1 марта 1950 — 1 марта 1952 · 60 с · шкала слева");
    EXPECT_EQ(summary(screen.content(), "EditVisuals"), "Светлая тема · свечение 1.5");
    EXPECT_EQ(screen.content()->findChild<QWidget*>("EditTimeline")->toolTip(), "Настройка времени");
    screenshot(host.window, "settings_list.png");
}

TEST(SettingsScreenList, StoryCardsAreInertWhileTheStoryNeedsRecovery) {
    SettingsFiles files;
    Story story;
    story.add_person("Анна", "1950-03-01");
    story.add_person("Борис", "1948-05-02");
    // The id is copied, because it is used both for the path of the damaged file and for opening
    // the project again afterwards.
    const std::string id = story.service->active_project()->project_id;
    // A lone brace is not valid JSON, so the project cannot be read. Opening it still reports
    // success, and the problem shows through recovery_required() instead.
    test::write_bytes(story.folder / "projects" / id / "project.json", "{");
    ASSERT_TRUE(story.service->open_project(id).ok());
    ASSERT_TRUE(story.service->recovery_required());
    SettingsScreen screen;
    SettingsHost host(&screen, story.service.get());
    QWidget* card = screen.content()->findChild<QWidget*>("EditTimeline");
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->isEnabled());
    EXPECT_EQ(card->toolTip(), "Сначала восстанови сохранённую копию");
    screenshot(host.window, "settings_recovery.png");
    // The two inert cards are tapped first, while no form is open. After the sound form opens,
    // has_open_editor() is true and could no longer show that these taps did nothing.
    tap(screen.content(), "EditTimeline");
    tap(screen.content(), "EditVisuals");
    EXPECT_FALSE(screen.has_open_editor());
    // Sound levels are kept in the app's preferences and not in the story, so this card keeps
    // working while the story waits for recovery.
    tap(screen.content(), "EditAudio");
    EXPECT_TRUE(screen.has_open_editor());
}

TEST(SettingsScreenForms, ReminderFormSavesOnEachTickAndOnLeavingATimeField) {
    SettingsFiles files;
    Story story;
    SettingsScreen screen;
    SettingsHost host(&screen, story.service.get());
    tap(screen.content(), "EditNotifications");
    auto* form = open_form<NotificationEditor>(screen);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(find<QPushButton>(form, "SaveEditor"), nullptr);
    // The reset button is looked for in the pinned row and not in the form, because the form hands
    // its button row over to the bar below the scroll area.
    auto* reset = find<QPushButton>(host.shell.pinned_row(), "ResetDefaults");
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->text(), "По умолчанию");
    EXPECT_TRUE(reset->isVisible());
    EXPECT_EQ(host.shell.count(StageActions::PIN_EDITOR_ACTIONS), 1);
    screenshot(host.window, "settings_reminders.png");

    QTest::mouseClick(form->checks["birthdays"], Qt::LeftButton);
    EXPECT_EQ(NotificationPreferences::values().birthdays, true);

    type_text(form->hours, "7");
    EXPECT_EQ(NotificationPreferences::values().hour, 10);  // not on each key
    QTest::mouseClick(form->minutes, Qt::LeftButton);       // leaving the field saves
    EXPECT_EQ(NotificationPreferences::values().hour, 7);
    EXPECT_FALSE(form->is_dirty());

    // Select all and then type, so the digits replace the old text. The stored minute stays 0
    // until Return, which saves just as leaving the field does.
    QTest::keyClick(form->minutes, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(form->minutes, "45");
    EXPECT_EQ(NotificationPreferences::values().minute, 0);
    QTest::keyClick(form->minutes, Qt::Key_Return);
    EXPECT_EQ(NotificationPreferences::values().minute, 45);

    // 24 is one past the highest hour, so Return gives the range message and the stored hour stays
    // 7.
    type_text(form->hours, "24");
    QTest::keyClick(form->hours, Qt::Key_Return);
    EXPECT_EQ(form->error_text(), "Часы: от 00 до 23, минуты: от 00 до 59.");
    type_text(form->hours, "08");
    // When the focus moves here, the minutes field still holds 45, so 08:45 is a complete time and
    // gets stored. Emptying the field afterwards is refused with the missing-time message and
    // leaves hour 8 in place.
    type_text(form->minutes, "");
    QTest::keyClick(form->minutes, Qt::Key_Backspace);
    QTest::keyClick(form->minutes, Qt::Key_Return);
    EXPECT_EQ(form->error_text(), "Укажи время в формате ЧЧ:ММ.");
    EXPECT_EQ(NotificationPreferences::values().hour, 8);  // saved when the hour field was left
    // Leaving with a refused time asks whether to drop it.
    EXPECT_FALSE(host.shell.leave());

    QTest::mouseClick(reset, Qt::LeftButton);
    // The whole file is compared byte for byte, so the section name, the order of the keys and the
    // final line break are all part of what is checked.
    EXPECT_EQ(test::read_bytes(files.reminders),
              "[notifications]\n\nbirthdays=false\nweddings=false\ndeaths=false\nhour=10\nminute=0\n");
    auto* fresh = open_form<NotificationEditor>(screen);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, form);
    // The file stores plain numbers while the fields pad to two digits: minute=0 is shown as "00".
    EXPECT_EQ(fresh->hours->text(), "10");
    EXPECT_EQ(fresh->minutes->text(), "00");
}

TEST(SettingsScreenForms, LookSliderSavesOnceWhenADragEndsAndResetKeepsSideAndFormat) {
    SettingsFiles files;
    Story story;
    story.add_person("Анна", "1950-03-01");
    // These values differ from the defaults on purpose. After the reset, line_width must fall from
    // 3.0 to 2.0, while the format 1:1 and the right-hand scale must survive.
    ASSERT_TRUE(story.service->save_visual_settings({{"video_format", "1:1"}, {"line_width", 3.0}}).ok());
    ASSERT_TRUE(story.service
                    ->save_timeline_settings(story.service->active_project()->timeline_settings, "right",
                                             story.service->active_project()->final_scene_settings)
                    .ok());
    SettingsScreen screen;
    SettingsHost host(&screen, story.service.get());
    int saves = 0;
    // The listener counts saves through a reference to a local variable. The story is declared
    // earlier and outlives that variable, so the listener has to be removed before the test ends.
    const int listener = story.service->add_changed_listener([&] { ++saves; });
    tap(screen.content(), "EditVisuals");
    auto* form = open_form<VisualEditor>(screen);
    ASSERT_NE(form, nullptr);
    screenshot(host.window, "settings_look.png");
    // The historical background is saved as soon as it is picked, and its sample shows it.
    EXPECT_TRUE(pick(form->history_choice(), 1));
    EXPECT_EQ(story.reloaded().visual_settings["historical_background"], "russia");
    EXPECT_EQ(saves, 1);
    screenshot(host.window, "settings_look_history.png");
    saves = 0;

    SettingsSlider* glow = form->slider("glow_intensity");
    // Marks the handle as held. While it is down the value changes on screen but nothing is saved,
    // and letting go saves once with the last value. The slider counts in tenths here, so step 14
    // is stored as 1.4.
    glow->setSliderDown(true);
    for (int step : {11, 12, 13, 14}) glow->setValue(step);
    EXPECT_EQ(saves, 0);
    glow->setSliderDown(false);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(story.reloaded().visual_settings["glow_intensity"], 1.4);

    // A real drag of the handle across the track, then a keyboard step.
    SettingsSlider* point = form->slider("point_size");
    // Just the height is taken from this point. The press lands in the middle of the track and the
    // pointer moves right in steps of 20: on a slider 300 wide, from x = 150 to 270, with the
    // release at 280.
    const QPoint start = point->rect().center();
    QTest::mousePress(point, Qt::LeftButton, {}, QPoint(point->width() / 2, start.y()));
    for (int x = point->width() / 2; x < point->width() - 20; x += 20)
        QTest::mouseMove(point, QPoint(x, start.y()));
    QTest::mouseRelease(point, Qt::LeftButton, {}, QPoint(point->width() - 20, start.y()));
    // The counter stood at 1 after the glow slider, so the whole drag may add one save at most,
    // however many moves it was made of.
    EXPECT_LE(saves, 2);
    point->setFocus();
    QTest::keyClick(point, Qt::Key_Left);
    const int after_key = saves;
    // Compared with the slider's own value and not with a fixed number, because the value a drag
    // ends on depends on the width of the track.
    EXPECT_EQ(story.reloaded().visual_settings["point_size"], point->real_value());

    QTest::mouseClick(find<QPushButton>(host.shell.pinned_row(), "ResetDefaults"), Qt::LeftButton);
    // Several settings go back to their defaults, yet the reset is written as one save.
    EXPECT_EQ(saves, after_key + 1);
    const Json visual = story.reloaded().visual_settings;
    EXPECT_EQ(visual["theme"], "dark");
    EXPECT_EQ(visual["scale_side"], "right");
    EXPECT_EQ(visual["video_format"], "1:1");
    EXPECT_EQ(visual["glow_intensity"].get<double>(), 1.0);
    EXPECT_EQ(visual["line_width"].get<double>(), 2.0);
    EXPECT_EQ(visual["point_size"].get<double>(), 4.0);
    EXPECT_EQ(visual["label_font_size"], 12);
    // The default for the background is the absence of the key, so the reset removes it instead of
    // storing an empty choice.
    EXPECT_FALSE(visual.contains("historical_background"));
    auto* fresh = open_form<VisualEditor>(screen);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->slider("glow_intensity")->real_value(), 1.0);
    EXPECT_EQ(fresh->slider("line_width")->real_value(), 2.0);
    EXPECT_EQ(fresh->caption("point_size")->text(), "Размер точки · 4.0");
    story.service->remove_changed_listener(listener);
}

TEST(SettingsScreenForms, TimeFormSavesAsYouGoAndAYearOutOfRangeAsksBeforeClosing) {
    SettingsFiles files;
    Story story;
    story.add_person("Анна", "1950-03-01");
    SettingsScreen screen;
    SettingsHost host(&screen, story.service.get());
    tap(screen.content(), "EditTimeline");
    auto* form = open_form<TimelineEditor>(screen);
    ASSERT_NE(form, nullptr);
    screenshot(host.window, "settings_time.png");

    EXPECT_TRUE(pick(form->side(), 1));
    EXPECT_EQ(story.reloaded().visual_settings["scale_side"], "right");
    // Another setting leaves the automatic start automatic.
    EXPECT_EQ(story.reloaded().timeline_settings["start_mode"], "auto");
    EXPECT_EQ(story.reloaded().timeline_settings["start_year"], Json(nullptr));

    // 30 seconds while the finale lasts 30: refused with the finale's message for that total.
    type_text(form->finale()->duration(), "30");
    QTest::keyClick(form->finale()->duration(), Qt::Key_Return);
    // Entry 0 is 30 seconds. The finale must be shorter than the total, so with 30 s it may last
    // from 1 to 29 s, and the 30 s finale saved under the 60 s total no longer fits.
    EXPECT_TRUE(pick(form->duration(), 0));
    EXPECT_EQ(form->error_text(), "Продолжительность финала должна быть целой, положительной и меньше 30 с.");
    EXPECT_EQ(form->finale()->hint()->text(), "Финал входит в общие 30 с. Допустимо от 1 до 29 с.");
    EXPECT_EQ(story.reloaded().timeline_settings["duration_seconds"], 60);
    // The refused total stays selected in the form. Once the finale is cut to 10 s the two values
    // fit together, and this single edit saves both: total 30, finale 10.
    type_text(form->finale()->duration(), "10");
    QTest::keyClick(form->finale()->duration(), Qt::Key_Return);
    EXPECT_EQ(story.reloaded().timeline_settings["duration_seconds"], 30);
    EXPECT_EQ(story.reloaded().final_scene_settings["duration_seconds"], 10);

    // Choosing a year of one's own starts from the automatic end, saved at once without an error.
    EXPECT_TRUE(pick(form->end_mode(), 1));
    // The field is filled with the year in which the automatic period ends: birth in 1950 plus two
    // years gives 1952.
    EXPECT_EQ(form->end_year()->text(), "1952");
    EXPECT_TRUE(form->error_text().isEmpty());
    EXPECT_EQ(story.reloaded().timeline_settings["end_mode"], "year");
    EXPECT_EQ(story.reloaded().timeline_settings["end_year"], 1952);

    // The service's own refusal reaches the error line, right under the field it is about.
    type_text(form->end_year(), "1900");
    QTest::keyClick(form->end_year(), Qt::Key_Return);
    EXPECT_EQ(form->error_text(), "Конечная дата должна быть позже начальной. Измени период в настройках.");
    EXPECT_EQ(form->rows()->indexOf(form->error_label()), form->rows()->indexOf(form->end_year()) + 1);
    // With the automatic start off, both ends of the period are years in the form, and the message
    // now speaks of years instead of dates. It must stay under the end field.
    form->automatic_start()->setChecked(false);
    EXPECT_EQ(form->error_text(), "Конечный год должен быть позже начального.");
    EXPECT_EQ(form->rows()->indexOf(form->error_label()), form->rows()->indexOf(form->end_year()) + 1);
    host.window.resize(360, 640);
    // Lets the layout settle at the narrow size before the picture is taken. The size is then set
    // back, so that later clicks meet the usual layout.
    QCoreApplication::processEvents();
    screenshot(host.window, "settings_time_error_360.png");
    host.window.resize(420, 860);
    QCoreApplication::processEvents();
    // A tap moves the focus only in the active window, and a question asked earlier may hold it.
    QApplication::setActiveWindow(&host.window);

    // 0 is just below the lowest year, 1. The click on the other field takes the focus away and so
    // triggers the attempt to save.
    type_text(form->start_year(), "0");
    QTest::mouseClick(form->end_year(), Qt::LeftButton);
    EXPECT_EQ(form->error_text(), "Введи целый календарный год от 1 до 9999.");
    emit form->cancelled();  // the back key: the shell closes the editor, asking when edits remain
    EXPECT_EQ(host.shell.questions, QStringList{"Закрыть редактор без сохранения?"});
    EXPECT_TRUE(screen.has_open_editor());

    // Both years have to change: the end field still holds 1900, which is before 1940. The pair
    // fits only once 1990 is typed, and closing the form then stores it.
    type_text(form->start_year(), "1940");
    type_text(form->end_year(), "1990");
    emit form->cancelled();  // now leaving saves, and closes without a question
    // Still the one question from the earlier attempt, so this close went through without asking.
    EXPECT_EQ(host.shell.questions.size(), 1);
    EXPECT_FALSE(screen.has_open_editor());
    EXPECT_EQ(story.reloaded().timeline_settings["end_year"], 1990);
    EXPECT_EQ(host.shell.count(StageActions::CLEAR_EDITOR_ACTIONS), 1);

    // Reset: asked first (closing the question keeps everything), then the settings of a new story.
    tap(screen.content(), "EditTimeline");
    QTest::mouseClick(find<QPushButton>(host.shell.pinned_row(), "ResetDefaults"), Qt::LeftButton);
    // The reset of the time form asks first, unlike the resets of the reminder, look and sound
    // forms, which act on the first click.
    ASSERT_NE(screen.details_dialog(), nullptr);
    host.window.resize(360, 640);
    QCoreApplication::processEvents();
    screenshot(*screen.details_dialog(), "settings_time_reset_360.png");
    EXPECT_TRUE(screen.close_top_dialog());
    EXPECT_EQ(story.reloaded().timeline_settings["end_year"], 1990);
    QTest::mouseClick(find<QPushButton>(host.shell.pinned_row(), "ResetDefaults"), Qt::LeftButton);
    QTest::mouseClick(find<QPushButton>(screen.details_dialog(), "ConfirmReset"), Qt::LeftButton);
    const StoryProject stored = story.reloaded();
    EXPECT_EQ(same_keys(stored.timeline_settings), same_keys(StoryProject::default_timeline_settings()));
    EXPECT_EQ(same_keys(stored.final_scene_settings),
              same_keys(StoryProject::default_final_scene_settings()));
    // The side is stored among the visual settings but is chosen in the time form, so this reset
    // returns it to the left, while the reset of the look form keeps it.
    EXPECT_EQ(stored.visual_settings["scale_side"], "left");
    EXPECT_EQ(open_form<TimelineEditor>(screen)->start_year()->text(), "1950");
}

TEST(SettingsScreenForms, TimeFormSaysHowManyPeopleFallOutsideThePeriod) {
    // The Russian noun follows the last digit, with the teens as an exception: 2 and 22 take
    // "человека", but 12 takes "человек" like 5.
    for (const auto& [count, text] :
         std::vector<std::pair<int, QString>>{{1, "1 человек вне периода истории"},
                                              {2, "2 человека вне периода истории"},
                                              {5, "5 человек вне периода истории"},
                                              {12, "12 человек вне периода истории"},
                                              {22, "22 человека вне периода истории"}})
        EXPECT_EQ(TimelineEditor::outside_caption(count), text) << count;

    SettingsFiles files;
    Story story;
    story.add_person("Прадед", "1880-01-01", "1920-05-05");
    story.add_person("Анна", "1950-03-01");
    SettingsScreen screen;
    SettingsHost host(&screen, story.service.get());
    tap(screen.content(), "EditTimeline");
    auto* form = open_form<TimelineEditor>(screen);
    ASSERT_NE(form, nullptr);
    // isVisibleTo(form) asks whether the line would show if the form did, so the result does not
    // depend on the window around it.
    EXPECT_FALSE(form->outside_line()->isVisibleTo(form));  // everyone is inside at first
    form->automatic_start()->setChecked(false);
    // The period now starts in 1940, after the first person's death in 1920, so that one life lies
    // wholly outside it.
    type_text(form->start_year(), "1940");
    QTest::keyClick(form->start_year(), Qt::Key_Return);
    EXPECT_EQ(story.reloaded().timeline_settings["start_year"], 1940);
    EXPECT_TRUE(form->outside_line()->isVisibleTo(form));
    EXPECT_TRUE(form->outside_line()->text().startsWith("1 человек вне периода истории"))
        << form->outside_line()->text().toStdString();
    // The life from 1880 to 1920 now overlaps the period that starts in 1900. Overlapping is
    // enough to count as inside, even though the birth comes earlier.
    type_text(form->start_year(), "1900");
    QTest::keyClick(form->start_year(), Qt::Key_Return);
    EXPECT_FALSE(form->outside_line()->isVisibleTo(form));
}

TEST(SettingsScreenForms, SoundAndStoryDataForms) {
    SettingsFiles files;
    Story story;
    SettingsScreen screen;
    SettingsHost host(&screen, story.service.get());
    tap(screen.content(), "EditAudio");
    QWidget* form = screen.editor();
    ASSERT_NE(form, nullptr);
    auto* ticks = find<QSlider>(form, "Volume_ticks");
    ASSERT_NE(ticks, nullptr);
    // A change made without holding the handle is stored at once. The slider runs in percent and
    // the preference is a fraction, so 80 becomes 0.8.
    ticks->setValue(80);
    EXPECT_DOUBLE_EQ(AudioPreferences::values().ticks, 0.8);
    EXPECT_FALSE(screen.has_pending_edits());
    screenshot(host.window, "settings_sound.png");
    QTest::mouseClick(find<QPushButton>(host.shell.pinned_row(), "ResetDefaults"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(AudioPreferences::values().ticks, 0.35);
    EXPECT_EQ(find<QSlider>(screen.editor(), "Volume_ticks")->value(), 35);

    screen.close_editor();
    tap(screen.content(), "StoryData");
    ASSERT_NE(screen.editor(), nullptr);
    EXPECT_EQ(find<QPushButton>(screen.editor(), "ResetDefaults"), nullptr);
    // This form has nothing to reset, so the shell is told to empty the bar. Otherwise the row of
    // the sound form could stay below it.
    EXPECT_EQ(host.shell.actions.last(), StageActions::CLEAR_EDITOR_ACTIONS);
    EXPECT_EQ(host.shell.pinned_row(), nullptr);
    screenshot(host.window, "settings_story_data.png");
}

TEST(HelpScreenList, OffersTheInstructionsAndTheAboutPage) {
    test::TempDir folder;
    ProjectService service(std::make_shared<JsonProjectRepository>(folder / "projects"));
    HelpScreen screen;
    // The host accepts this screen because it derives from SettingsScreen. It has a list of its
    // own, without the sound card.
    SettingsHost host(&screen, &service);
    EXPECT_EQ(summary(screen.content(), "About"), "Zorvik · " + InformationPage::version_text());
    EXPECT_EQ(summary(screen.content(), "Instructions"), "Как создать историю и сохранить видео");
    EXPECT_EQ(screen.content()->findChild<QWidget*>("EditAudio"), nullptr);
    screenshot(host.window, "help_list.png");
    tap(screen.content(), "Instructions");
    ASSERT_EQ(host.shell.count(StageActions::INFORMATION), 1);
    EXPECT_EQ(host.shell.payloads.last().value("page").toString(), "instructions");
}

TEST(InformationPages, AboutAndInstructions) {
    AppTheme::apply(*qApp);
    FakeDevice device;
    device.android = false;
    // Installed before the page is built, so that links clicked below end up in device.opened_urls
    // instead of opening a browser. The device is declared first and therefore outlives the
    // installation.
    ScopedDevice installed(device);

    QWidget window;
    window.resize(420, 860);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(16, 16, 16, 12);
    auto* about = new InformationPage("about");
    layout->addWidget(about);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(find<QLabel>(about, "PageTitle")->text(), "О приложении");
    EXPECT_EQ(find<QLabel>(about, "AppName")->text(), "Zorvik");
    EXPECT_EQ(find<QLabel>(about, "AppVersion")->text(), "Версия " + InformationPage::version_text());
    EXPECT_FALSE(find<QLabel>(about, "AppLogo")->pixmap().isNull());
    auto* privacy = find<QPushButton>(about, "PrivacyLink");
    ASSERT_NE(privacy, nullptr);
    EXPECT_EQ(privacy->text(), "Политика обработки\nперсональных данных");
    // The visible caption has a line break to fit the button. The accessible name holds the same
    // words on one line, so a change of wording has to be made in both.
    EXPECT_EQ(privacy->accessibleName(), "Политика обработки персональных данных");
    EXPECT_EQ(privacy->toolTip(), InformationPage::privacy_url());
    QTest::mouseClick(privacy, Qt::LeftButton);
    QTest::mouseClick(find<QPushButton>(about, "WebsiteLink"), Qt::LeftButton);
    EXPECT_EQ(device.opened_urls,
              (QStringList{InformationPage::privacy_url(), InformationPage::website_url()}));
    EXPECT_NE(about->findChild<QWidget*>("Section_description"), nullptr);
    // U+200B is a zero-width space, which permits a line break without being seen. One inside a
    // path would make the searches below fail, so they are removed first.
    const QString data = find<QLabel>(about, "Text_data")->text().remove(QChar(0x200B));
    EXPECT_TRUE(data.contains(QDir::toNativeSeparators(stories_folder()))) << data.toStdString();
    EXPECT_TRUE(data.contains(QDir::toNativeSeparators(videos_folder()))) << data.toStdString();
    screenshot(window, "information_about.png");

    int backs = 0;
    QObject::connect(about, &InformationPage::back_requested, [&] { ++backs; });
    QTest::mouseClick(find<QPushButton>(about, "Back"), Qt::LeftButton);
    EXPECT_EQ(backs, 1);
    // Deleting the page also takes it out of the layout, which leaves the whole window to the next
    // one.
    delete about;

    auto* instructions = new InformationPage("instructions");
    layout->addWidget(instructions);
    EXPECT_EQ(find<QLabel>(instructions, "PageTitle")->text(), "Инструкция");
    QStringList headings;
    for (const char* key : {"start", "history", "people", "events", "preview", "export"}) {
        auto* section = instructions->findChild<QWidget*>(QStringLiteral("Section_") + key);
        ASSERT_NE(section, nullptr) << key;
        EXPECT_FALSE(find<QLabel>(section, QStringLiteral("Text_") + key)->text().isEmpty());
        headings << find<QLabel>(section, QStringLiteral("Heading_") + key)->text();
    }
    // The historical background is told where the preview is.
    EXPECT_TRUE(find<QLabel>(instructions, "Text_preview")->text().contains("«Исторический фон»"));
    // The first heading, from the "start" section, is skipped. The other five must carry the
    // numbers 1 to 5 in the order of the keys above.
    EXPECT_EQ(headings.mid(1), (QStringList{"1. Создай историю", "2. Добавь людей", "3. Добавь события",
                                            "4. Посмотри свою историю", "5. Сохрани память"}));
    // The app says «ты» throughout: no «вы» and no plural imperatives in the instructions.
    static const QRegularExpression formal(
        QStringLiteral("(^|[^\\w])(вы|вас|вам|ваш\\w*|\\w+(ите|айте))([^\\w]|$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    // The Unicode option makes \w match Cyrillic letters. Without it "выбери" would be reported,
    // since the letter after "вы" would count as the end of a word. With it "выберите" is found by
    // its ending and "выбери" passes.
    for (QLabel* label : instructions->findChildren<QLabel*>())
        EXPECT_FALSE(formal.match(label->text()).hasMatch()) << label->text().toStdString();
    // A page added to a window that is already open is shown and laid out by the event loop, so
    // the events have to run before the picture.
    QApplication::processEvents();
    screenshot(window, "information_instructions.png");
    window.resize(360, 640);
    QApplication::processEvents();
    screenshot(window, "information_instructions_360.png");
}

}  // namespace
}  // namespace zorvik
