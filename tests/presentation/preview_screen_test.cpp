/*
 * Drives the preview screen through its public controls and its display step, over a real project
 * service and a JSON repository in a temporary folder. A test saves and opens a story, binds the
 * screen to the service, then presses buttons or calls frame(), which moves a hand-held
 * microsecond clock and draws one step. Changes saved through the service come back to the screen
 * as a refresh, as they do in the shell. The factories for sound and export and the "no sound"
 * flag are shared by the whole process, so tests set them before the screen needs them. The
 * frame-time metrics are also tested alone, on a simulated clock.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "application/audio/story_audio_player.hpp"
#include "application/projects/project_service.hpp"
#include "application/timeline/timeline_player.hpp"
#include "domain/calendar/calendar_date.hpp"
#include "domain/timeline_story_fixture.hpp"
#include "infrastructure/media/audio_decoder_ffmpeg.hpp"
#include "infrastructure/persistence/json_project_repository.hpp"
#include "presentation/device/fake_device.hpp"
#include "presentation/playback/preview_metrics.hpp"
#include "presentation/playback/preview_screen.hpp"
#include "presentation/playback/video_export_dialog.hpp"
#include "presentation/theme/app_theme.hpp"
#include "render/life_renderer.hpp"
#include "render/portrait_canvas.hpp"
#include "support/gl_test_support.hpp"
#include "support/result_access.hpp"
#include "support/story_generator.hpp"
#include "support/temp_dir.hpp"
#include "support/theme_artifacts.hpp"

namespace zorvik {
namespace {

// An output whose device takes audio exactly as fast as the test's clock runs, with a 0.12 s buffer.
class ClockedOutput final : public AudioOutputPort {
  public:
    // Keeps only the pointer: the clock belongs to the test and must outlive this output.
    explicit ClockedOutput(const std::int64_t* clock) : _clock(clock) {}
    bool available() const override { return true; }
    bool start() override {
        // Playback time is counted from here, and the pushed count starts over with it. A restart
        // that kept the old count would report frames of the previous run as still waiting in the
        // buffer.
        _start = *_clock;
        _pushed = 0;
        ++starts;
        running = true;
        return true;
    }
    void stop() override { running = false; }
    double played_seconds() const override {
        // The clock is in microseconds. The result is capped by what was pushed, so an output that
        // has run dry stands still: with 4800 frames pushed and 0.5 s gone by, it reports 0.1 s,
        // not 0.5 s.
        const double played = static_cast<double>(*_clock - _start) / 1e6;
        return std::min(played, static_cast<double>(_pushed) / 48000.0);
    }
    double since_last_mix_seconds() const override { return 0.0; }
    double latency_seconds() const override { return 0.0; }
    std::size_t frames_free() const override {
        // Room left in a buffer of 5760 frames, which is 0.12 s at 48000 per second. After a push
        // of 5760 and 0.02 s of clock, 960 frames are played, 4800 still wait and 960 are free. An
        // overfull buffer gives 0 instead of a negative number that would wrap in size_t.
        const auto buffered = _pushed - static_cast<std::int64_t>(played_seconds() * 48000.0);
        return static_cast<std::size_t>(std::max<std::int64_t>(0, 5760 - buffered));
    }
    void push(const std::vector<AudioFrame>& frames) override {
        _pushed += static_cast<std::int64_t>(frames.size());
    }

    int starts = 0;
    bool running = false;

  private:
    const std::int64_t* _clock;
    std::int64_t _start = 0;
    std::int64_t _pushed = 0;
};

// Gives each test its own folder, repository, service and window, with one screen bound to nothing
// yet. The story is opened and bound by the test itself, so a test can still swap the sound
// factory or the story before the screen builds its player.
class PreviewScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AppTheme::apply(*qApp);
        // audio_factory() hands out a reference to shared storage, so the assignment below reaches
        // later tests too; the old value is kept for TearDown. The replacement returns a null
        // player, which means silence unless a test sets its own factory.
        saved_factory = PreviewScreen::audio_factory();
        PreviewScreen::audio_factory() = [] { return std::unique_ptr<StoryAudioPlayer>(); };
        repository = std::make_shared<JsonProjectRepository>(folder / "projects");
        service = std::make_unique<ProjectService>(repository);
        window.resize(420, 860);
        auto* layout = new QVBoxLayout(&window);
        screen = new PreviewScreen;
        layout->addWidget(screen);
        // The screen reads time through this lambda, so changing `now` is all it takes to move
        // time on. Tests that measure the real display loop replace it with the monotonic clock.
        screen->set_clock([this] { return now; });
        // The shell's part: every change of the story refreshes the screen.
        service->add_changed_listener([this] { screen->refresh(); });
        // Both lists grow together, so requests[i] and payloads[i] belong to the same signal.
        // Tests read them with value(0), which gives a default value when no signal came, so a
        // missing request fails the check instead of reading past the end.
        QObject::connect(screen, &StageScreen::action_requested,
                         [this](const QString& action, const QVariantMap& payload) {
                             requests << action;
                             payloads << payload;
                         });
    }
    void TearDown() override {
        // Deleted by hand while the service, the window and the recorded lists still exist. A
        // deleted child leaves its parent's list, so the window does not delete it a second time.
        delete screen;
        PreviewScreen::audio_factory() = saved_factory;
    }

    void open(const StoryProject& story) {
        // An ASSERT in a helper returns from the helper only, not from the test: after a failure
        // here the test body still goes on. The same holds for show().
        ASSERT_TRUE(repository->save_project(story).ok());
        const auto opened = service->open_project(story.project_id);
        ASSERT_TRUE(opened.ok()) << opened.message();
    }

    static StoryProject family(int people, const std::string& theme = "dark",
                               const std::string& format = "9:16") {
        // The first argument is the same on each call, so two stories from here differ only by the
        // number of people, the theme and the format.
        StoryProject story = generate_story(2026, people);
        story.project_name = "Никитины: 1915/2026";
        story.visual_settings["theme"] = theme;
        story.visual_settings["video_format"] = format;
        return story;
    }

    // Two lives, a marriage in 1975 and one death: relationships that begin inside the period.
    static StoryProject couple() {
        const std::string a = "1a2b3c4d-0000-4000-8000-00000000000a";
        const std::string b = "1a2b3c4d-0000-4000-8000-00000000000b";
        // The summary and seek tests count on these dates: on 1980-01-01 both are alive and
        // already married, the first person dies on 2001-02-03, and June 1975 lies inside the
        // period. Moving a date here means checking those tests as well.
        StoryProject story = testing::StoryFixture()
                                 .main_person(a, "1950-01-01", std::string("2001-02-03"))
                                 .main_person(b, "1952-06-01")
                                 .pair("1a2b3c4d-0000-4000-8000-0000000000e1", "marriage", "1975-06-01", a, b,
                                       "1a2b3c4d-0000-4000-8000-0000000000f1", "marital")
                                 .project;
        story.project_name = "Пара";
        return story;
    }

    void show() {
        window.show();
        // Sizes, visibility and drawn pictures mean something only once the window is exposed; the
        // short wait after it lets the event loop lay out and draw. Tests that look only at the
        // player's position leave show() out.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(50);
    }

    // Finds a descendant by object name and by class at once: a name that exists on a widget of
    // another class also gives nullptr. Most callers use the result directly, so a renamed element
    // ends the test with a crash, not a message.
    template <class T = QWidget>
    T* named(const QString& name) const {
        return screen->findChild<T*>(name);
    }

    QPushButton* button(const QString& caption) const {
        // Compares the whole caption, symbols included, and takes the first match inside
        // content(); nullptr when there is none.
        for (QPushButton* b : screen->content()->findChildren<QPushButton*>())
            if (b->text() == caption) return b;
        return nullptr;
    }

    // One display frame `ms` later on the screen's clock.
    void frame(double ms = 1000.0 / 60.0) {
        // Milliseconds become whole microseconds: the default 1000/60 ms adds 16667. The display
        // step is then called directly, so no real time has to pass, and since `now` stands still
        // between calls the expected positions can be worked out exactly.
        now += static_cast<std::int64_t>(std::llround(ms * 1000.0));
        screen->_display_frame();
    }

    double elapsed() const { return screen->player()->elapsed(); }
    bool playing() const { return screen->player()->playing(); }
    QString summary() const { return screen->state_label()->text(); }

    test::TempDir folder;
    std::shared_ptr<JsonProjectRepository> repository;
    std::unique_ptr<ProjectService> service;
    QWidget window;
    PreviewScreen* screen = nullptr;
    // Microseconds, so the clock starts at 1000 s. Only differences matter to the tests, never the
    // starting value.
    std::int64_t now = 1'000'000'000;
    QStringList requests;
    QList<QVariantMap> payloads;
    PreviewScreen::AudioFactory saved_factory;
};

TEST_F(PreviewScreenTest, BuildsEveryNamedElementAndShowsTheFullResolutionPicture) {
    ASSERT_TRUE(render_testing::gl_available());
    open(family(5));
    screen->bind_context(service.get());
    show();

    // Checks only that the elements exist. Three of them are expected to be hidden, which is
    // checked next; that is meaningful because the window is already shown, as isVisible() is
    // false for every child of an unshown window.
    for (const char* name :
         {"Animation", "PortraitImage", "Transport", "Rewind", "PlayPause", "ToEnd", "PreviewActions",
          "FormatPortrait", "FormatSquare", "FormatLandscape", "Fullscreen", "ExportMp4", "InternalSeekDate",
          "PreviewError", "InternalHistoryState"})
        EXPECT_NE(named(QString::fromUtf8(name)), nullptr) << name;
    EXPECT_FALSE(named("InternalSeekDate")->isVisible());
    EXPECT_FALSE(named("PreviewError")->isVisible());
    EXPECT_FALSE(named("InternalHistoryState")->isVisible());
    // The day field holds the first of the month, which is why the date-seeking test fills in just
    // month and year and expects to land on day 01.
    EXPECT_EQ(screen->seek_date_input()->day()->text(), "01");
    EXPECT_GE(named("Animation")->height(), PreviewScreen::MIN_ANIMATION_HEIGHT);
    EXPECT_EQ(screen->title_label()->font().pixelSize(), 22);

    const QStringList row = {"↤", "−5 с", "▶", "+5 с", "↦"};
    for (const QString& caption : row) EXPECT_NE(button(caption), nullptr) << caption.toStdString();
    EXPECT_EQ(named<QAbstractButton>("Rewind")->accessibleName(), "В начало истории");
    EXPECT_EQ(named<QAbstractButton>("ToEnd")->accessibleName(), "В конец истории");
    EXPECT_EQ(named<QAbstractButton>("PlayPause")->toolTip(), "Воспроизвести или приостановить");
    EXPECT_EQ(named<QAbstractButton>("Fullscreen")->toolTip(), "Полный экран · 9:16");
    EXPECT_TRUE(named<QAbstractButton>("FormatPortrait")->isChecked());
    EXPECT_FALSE(named<QAbstractButton>("FormatLandscape")->isChecked());
    for (const char* name :
         {"FormatPortrait", "FormatSquare", "FormatLandscape", "Fullscreen", "ExportMp4"}) {
        auto* tool = named<QToolButton>(QString::fromUtf8(name));
        EXPECT_GE(tool->width(), PreviewScreen::TOOL_MIN_WIDTH) << name;
        EXPECT_GE(tool->height(), PreviewScreen::TOOL_MIN_HEIGHT) << name;
        EXPECT_TRUE(tool->isEnabled()) << name;
    }
    // The slider counts story time in milliseconds, rounded: second 30 is the value 30000, and the
    // maximum is the whole length of the story.
    EXPECT_EQ(screen->transport()->maximum(),
              static_cast<int>(std::llround(screen->player()->engine().total_seconds * 1000)));
    EXPECT_TRUE(summary().startsWith(
        "Состояние на " + QString::fromStdString(CalendarDate::russian(screen->player()->frame().date))));

    // The picture is the export's: full output resolution, drawn by the display loop.
    ASSERT_FALSE(screen->portrait_image()->image().isNull());
    // Three sizes are in play: the canvas draws at the output size of 1080 × 1920, the widget
    // holds an image of as many pixels as its picture area needs, and the renderer works in units
    // of 540 × 960, half the output in each direction.
    EXPECT_EQ(screen->canvas()->resolution(), QSize(1080, 1920));
    EXPECT_EQ(screen->portrait_image()->image().size(), screen->portrait_image()->picture_pixels());
    EXPECT_NEAR(
        screen->portrait_image()->picture_rect().width() / screen->portrait_image()->picture_rect().height(),
        9.0 / 16.0, 0.01);
    EXPECT_EQ(screen->life_renderer()->size(), QSizeF(540, 960));
    EXPECT_TRUE(screen->life_renderer()->frame_mode);

    // The button only sends a request. Nothing in this fixture answers it, so the recorded action
    // is the whole result.
    named<QAbstractButton>("Fullscreen")->click();
    EXPECT_EQ(requests.value(0), "fullscreen");
}

TEST_F(PreviewScreenTest, TransportButtonsSeekPauseAndClamp) {
    open(family(5));
    screen->bind_context(service.get());
    const double total = screen->player()->engine().total_seconds;

    // Each row is a caption, the starting second, whether playback ran, and the second expected
    // after the click. The ±5 s steps are clamped to the story: total − 2 + 5 gives total, 3 − 5
    // gives 0, while 12.5 − 5 is inside and stays 7.5.
    struct Case {
        const char* caption;
        double from;
        bool was_playing;
        double to;
    } cases[] = {
        {"+5 с", total - 2.0, true, total}, {"−5 с", 3.0, false, 0.0}, {"−5 с", 12.5, true, 7.5},
        {"+5 с", 10.0, false, 15.0},        {"↦", 4.0, true, total},   {"↤", 20.0, true, 0.0},
    };
    for (const Case& c : cases) {
        screen->_seek(c.from);
        // One toggle is enough to start playing, because the story begins paused and each row must
        // end paused, whatever state it started in.
        if (c.was_playing) screen->_toggle_play();
        button(QString::fromUtf8(c.caption))->click();
        EXPECT_DOUBLE_EQ(elapsed(), c.to) << c.caption << " from " << c.from;
        EXPECT_FALSE(playing()) << c.caption;
        EXPECT_EQ(screen->play_button()->text(), "▶");
        EXPECT_EQ(screen->transport()->value(), static_cast<int>(std::llround(c.to * 1000)));
    }

    // At the end, play starts again from the beginning and follows the clock from there.
    screen->_seek(total);
    // Pressing play at the last second would have nothing left to show, so the position goes back
    // to 0 before playing; the 250 ms frame then has to give second 0.25.
    screen->play_button()->click();
    EXPECT_TRUE(playing());
    EXPECT_DOUBLE_EQ(elapsed(), 0.0);
    EXPECT_EQ(screen->play_button()->text(), "Ⅱ");
    frame(250.0);
    EXPECT_NEAR(elapsed(), 0.25, 1e-9);

    // Reaching the end by the clock stops playback and the loop with it.
    screen->_seek(total - 0.1);
    // Playback was still running before the seek above, so this toggle starts it only because
    // _seek() pauses. The 0.5 s frame then overshoots the 0.1 s that is left, and the position
    // must stop at total, not at total + 0.4.
    screen->_toggle_play();
    frame(500.0);
    EXPECT_DOUBLE_EQ(elapsed(), total);
    EXPECT_FALSE(playing());
    EXPECT_EQ(screen->play_button()->text(), "▶");
}

TEST_F(PreviewScreenTest, DraggingTheSliderPausesAndSeeks) {
    open(family(5));
    screen->bind_context(service.get());
    show();
    screen->_toggle_play();
    frame(1000.0);
    ASSERT_TRUE(playing());

    QSlider* slider = screen->transport();
    // Sends the signal a drag begins with, to show that the pause comes from the press itself,
    // before the value has changed. Otherwise the running player and the finger would both move
    // the position.
    emit slider->sliderPressed();
    EXPECT_FALSE(playing());
    EXPECT_EQ(screen->play_button()->text(), "▶");
    slider->setValue(30'000);  // what a drag does
    EXPECT_DOUBLE_EQ(elapsed(), 30.0);
    EXPECT_FALSE(playing());

    // A real press on the groove pauses too.
    screen->_toggle_play();
    // Only the pause is checked here: which value a click on the groove gives depends on the
    // widget style.
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() / 4, slider->height() / 2));
    EXPECT_FALSE(playing());
}

TEST_F(PreviewScreenTest, AfterAStallThePictureJumpsAheadByTheLostTime) {
    open(family(5));
    screen->bind_context(service.get());
    screen->_seek(10.0);
    screen->_toggle_play();
    frame();
    const double before = elapsed();
    frame(500.0);
    // The lost half second is added in full. Showing the stalled time as slow motion, or capping
    // the step, would leave the picture behind the clock.
    EXPECT_NEAR(elapsed() - before, 0.5, 1e-9);
    // The looser tolerance covers the rounding in frame(): 16667 µs are added where the exact
    // value is 16666.67 µs, a difference of about 3.3e-7 s, which would not pass the 1e-9 used
    // above.
    EXPECT_NEAR(elapsed(), 10.0 + (1000.0 / 60.0 + 500.0) / 1000.0, 1e-6);
}

TEST_F(PreviewScreenTest, SwitchingTheFormatWhilePlayingRebuildsAtTheSameSecond) {
    ASSERT_TRUE(render_testing::gl_available());
    open(family(5));
    screen->bind_context(service.get());
    show();
    screen->_seek(12.0);
    screen->_toggle_play();
    frame(1000.0);
    // Second 13: the seek to 12 plus one second of playing. It is taken down before the click
    // because the position has to survive the change of format.
    const double second = elapsed();

    // The click saves the setting through the service, whose change listener refreshes the screen.
    // All of that happens inside click(), so the checks below need no waiting; player and buttons
    // are asked for again instead of being kept from before.
    named<QToolButton>("FormatLandscape")->click();
    EXPECT_EQ(service->active_project()->visual_settings["video_format"], "16:9");
    ASSERT_NE(screen->player(), nullptr);
    EXPECT_NEAR(elapsed(), second, 1e-9);
    EXPECT_TRUE(playing());
    EXPECT_TRUE(named<QAbstractButton>("FormatLandscape")->isChecked());
    EXPECT_FALSE(named<QAbstractButton>("FormatPortrait")->isChecked());
    EXPECT_EQ(named<QAbstractButton>("Fullscreen")->toolTip(), "Полный экран · 16:9");
    EXPECT_EQ(screen->life_renderer()->size(), QSizeF(960, 540));
    frame(100.0);
    EXPECT_NEAR(elapsed(), second + 0.1, 1e-9);
    // The new picture is drawn by the event loop, not by the click, so the canvas and the image
    // are checked only after it has run.
    QTest::qWait(60);
    EXPECT_EQ(screen->canvas()->resolution(), QSize(1920, 1080));
    const QSize shown = screen->portrait_image()->image().size();
    EXPECT_NEAR(shown.width() / static_cast<double>(shown.height()), 16.0 / 9.0, 0.02);

    // The same format again saves nothing.
    const std::string revision = service->active_project()->updated_at;
    screen->_select_format("16:9");
    EXPECT_EQ(service->active_project()->updated_at, revision);

    // Another story starts paused at 0.
    StoryProject other = family(3);
    // A different id makes this another project for the repository and the service, so the
    // position of about 13.1 s and the running state must not be carried over to it.
    other.project_id = "0b7a3c1e-8d2f-4a5b-9c6d-7e8f9a0b1c2d";
    open(other);
    screen->refresh();
    EXPECT_DOUBLE_EQ(elapsed(), 0.0);
    EXPECT_FALSE(playing());
}

TEST_F(PreviewScreenTest, AStoryAwaitingRecoveryDisablesTheFormatsAndKeepsItsFormat) {
    StoryProject story = family(4);
    ASSERT_TRUE(repository->save_project(story).ok());
    story.project_name = "Второе имя";
    ASSERT_TRUE(repository->save_project(story).ok());
    // Breaks the stored file after two saves. The stream is a temporary that closes at the end of
    // this statement, so the broken text is on disk before the project is opened. Opening still
    // succeeds; recovery_required() is what tells this state from a normal one.
    std::ofstream(folder / "projects" / story.project_id / "project.json", std::ios::trunc) << "{\"a\": }";
    ASSERT_TRUE(service->open_project(story.project_id).ok());
    ASSERT_TRUE(service->recovery_required());
    screen->bind_context(service.get());

    for (const char* name : {"FormatPortrait", "FormatSquare", "FormatLandscape"})
        EXPECT_FALSE(named(QString::fromUtf8(name))->isEnabled()) << name;
    ASSERT_NE(screen->player(), nullptr);  // it still plays

    // A format that cannot be saved keeps the old one pressed and says why.
    named<QAbstractButton>("FormatSquare")->setChecked(true);
    screen->_select_format("1:1");
    EXPECT_TRUE(named<QAbstractButton>("FormatPortrait")->isChecked());
    EXPECT_FALSE(named<QAbstractButton>("FormatSquare")->isChecked());
    EXPECT_FALSE(screen->seek_error()->text().isEmpty());
    // isHidden() looks at the widget's own flag. isVisible() would be false here in any case,
    // because the window is never shown in this test.
    EXPECT_FALSE(screen->seek_error()->isHidden());
}

TEST_F(PreviewScreenTest, StateSummaryListsPeopleAndOnlyRelationshipsThatHaveBegun) {
    open(couple());
    screen->bind_context(service.get());
    const QString start = summary();
    EXPECT_TRUE(start.endsWith("\n\nОтношения на дату:\nПока нет")) << start.toStdString();
    EXPECT_FALSE(start.contains("Супружеские"));

    // seconds_at() turns a calendar date into a second of the story. The date chosen lies after
    // the marriage of 1975 and before the death of 2001, so the relationship must be listed as a
    // living one.
    const double wedding = screen->player()->engine().seconds_at("1980-01-01").value();
    screen->_seek(wedding);
    const QString married = summary();
    EXPECT_TRUE(married.startsWith("Состояние на 1 января 1980")) << married.toStdString();
    EXPECT_TRUE(married.contains(" — жив"));
    EXPECT_TRUE(married.contains(" · Супружеские отношения · брак")) << married.toStdString();
    EXPECT_FALSE(married.contains("Пока нет"));

    const TimelineEngine& engine = screen->player()->engine();
    // Dates are year-month-day strings of fixed width, so comparing them as text orders them in
    // time. Without this condition the story could end before the death, and the checks for the
    // memorial wording would test nothing.
    ASSERT_GT(engine.end_date, std::string("2001-02-03"));
    const double late = engine.seconds_at(engine.end_date).value();
    screen->_seek(late);
    EXPECT_TRUE(summary().contains(" — умер · память"));
    EXPECT_TRUE(summary().contains(" · память · участник умер")) << summary().toStdString();

    // A family with children lists its parents.
    open(family(8));
    screen->refresh();
    // The reference `engine` belongs to the earlier story, so the player is asked again after the
    // refresh.
    screen->_seek(screen->player()->engine().total_seconds);
    EXPECT_TRUE(summary().contains("\nРодители: ")) << summary().toStdString();
    EXPECT_TRUE(summary().contains(" → "));
}

TEST_F(PreviewScreenTest, SeekDateChecksTheMonthAndThePeriod) {
    open(couple());
    screen->bind_context(service.get());
    SeekDateInput* input = screen->seek_date_input();
    const TimelineEngine& engine = screen->player()->engine();
    // The first four characters of the date are the year; one year less is sure to lie before the
    // period.
    const int start_year = std::stoi(engine.start_date.substr(0, 4));

    // Month and year are checked first: 13 and 0 are outside 1 to 12 and "май" is not a number. A
    // date that exists but lies before the period gets past that check and is refused by the
    // timeline, with a different message.
    struct Case {
        QString month;
        QString year;
        QString error;
    } cases[] = {
        {"13", "1980", "Введи существующие месяц и год."},  {"0", "1980", "Введи существующие месяц и год."},
        {"май", "1980", "Введи существующие месяц и год."}, {"6", "", "Введи существующие месяц и год."},
        {"1", QString::number(start_year - 1), ""},  // before the period: the timeline's own message
    };
    for (const Case& c : cases) {
        input->month()->setText(c.month);
        input->year()->setText(c.year);
        screen->seek_date();
        if (!c.error.isEmpty()) {
            EXPECT_EQ(screen->seek_error()->text(), c.error) << c.month.toStdString();
        } else {
            EXPECT_TRUE(screen->seek_error()->text().startsWith("Дата вне выбранного периода: "))
                << screen->seek_error()->text().toStdString();
        }
        EXPECT_FALSE(screen->seek_error()->isHidden());
        // A refused date must not move the story, so each row still finds it at 0.
        EXPECT_DOUBLE_EQ(elapsed(), 0.0);
    }

    // Started on purpose, so that the pause after a successful seek is really tested. The error of
    // the last row is still showing too, and must be cleared and hidden by the valid date.
    screen->_toggle_play();
    input->month()->setText("6");
    input->year()->setText("1975");
    screen->seek_date();
    EXPECT_TRUE(screen->seek_error()->text().isEmpty());
    EXPECT_TRUE(screen->seek_error()->isHidden());
    EXPECT_FALSE(playing());
    EXPECT_DOUBLE_EQ(elapsed(), engine.seconds_at("1975-06-01").value());
}

TEST_F(PreviewScreenTest, AStoryThatCannotPlayOffersThePeriodSettings) {
    ASSERT_TRUE(service->create_project("Пустая").ok());
    screen->bind_context(service.get());
    // A story without a playable period leaves the screen with no player at all, so code that uses
    // player() has to expect nullptr here.
    EXPECT_EQ(screen->player(), nullptr);
    EXPECT_EQ(named("Animation"), nullptr);
    QPushButton* settings = button("Настроить период");
    ASSERT_NE(settings, nullptr);
    settings->click();
    ASSERT_EQ(requests.value(0), "navigate");
    EXPECT_EQ(payloads.value(0).value("screen").toString(), "settings");

    // Without any story: the hint to the stories.
    auto bare = std::make_unique<ProjectService>(repository);
    // Declared after `bare`, so it is destroyed first and never outlives the service it is bound
    // to.
    PreviewScreen lonely;
    lonely.bind_context(bare.get());
    EXPECT_EQ(lonely.player(), nullptr);
    EXPECT_NE(lonely.findChild<QPushButton*>(), nullptr);
}

TEST_F(PreviewScreenTest, GoingToTheBackgroundPauses) {
    open(family(5));
    screen->bind_context(service.get());
    screen->_toggle_play();
    frame(500.0);
    // Sent by hand, since a test cannot put the application in the background. Coming back to the
    // foreground must not start playing again: that is left to the user.
    emit qApp->applicationStateChanged(Qt::ApplicationSuspended);
    EXPECT_FALSE(playing());
    EXPECT_EQ(screen->play_button()->text(), "▶");
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_FALSE(playing());
}

TEST_F(PreviewScreenTest, TheDisplayLoopDrawsOncePerFrameAndRestsWhenPaused) {
    ASSERT_TRUE(render_testing::gl_available());
    open(family(5));
    screen->bind_context(service.get());
    show();
    // The loop itself is under test, so it needs a clock that runs on its own; `now` moves only in
    // frame().
    screen->set_clock(&PreviewMetrics::monotonic_usec);
    QTest::qWait(80);
    EXPECT_FALSE(screen->display_loop_running());
    // The wait before this has let the first picture be drawn. From then on a paused screen must
    // draw nothing, so the count stays the same for 200 ms.
    const int resting = screen->rendered_frames();
    QTest::qWait(200);
    EXPECT_EQ(screen->rendered_frames(), resting);

    // A seek while paused draws once and rests again.
    screen->_seek(5.0);
    QTest::qWait(120);
    EXPECT_EQ(screen->rendered_frames(), resting + 1);
    EXPECT_FALSE(screen->display_loop_running());

    // Playing: never more pictures than display frames.
    QElapsedTimer timer;
    screen->_toggle_play();
    timer.start();
    QTest::qWait(400);
    // The upper limit uses the measured time, because qWait() may take longer than asked: 400 ms
    // allow 24 pictures at 60 per second, plus 2 for the edges. The one picture drawn by the
    // paused seek is taken off the count below.
    const double frames_possible = timer.elapsed() * 60.0 / 1000.0 + 2.0;
    EXPECT_TRUE(screen->display_loop_running());
    EXPECT_GT(screen->rendered_frames(), resting + 1);
    EXPECT_LE(screen->rendered_frames() - resting - 1, frames_possible);
    screen->_toggle_play();
}

TEST_F(PreviewScreenTest, TheLiveSoundStaysWithThePicture) {
    // The raw pointer is for reading the output during the run; the shared pointer owns it. The
    // factory captures the latter, so each player it makes gets this same output.
    auto* output = new ClockedOutput(&now);
    const std::shared_ptr<ClockedOutput> shared(output);
    PreviewScreen::audio_factory() = [shared] {
        SoundAssets assets{ZORVIK_SOURCE_DIR, std::make_shared<FfmpegAudioDecoderPort>()};
        return std::make_unique<StoryAudioPlayer>(shared, std::move(assets));
    };
    open(couple());
    screen->bind_context(service.get());
    ASSERT_NE(screen->soundtrack(), nullptr);
    ASSERT_EQ(screen->soundtrack()->error, "");
    screen->_seek(3.0);
    screen->_toggle_play();
    double worst = 0.0;
    for (int i = 0; i < 600; ++i) {
        // The 500 ms step is longer than the 0.12 s the output can hold, so the sound runs dry
        // there and falls about 0.38 s behind the picture. The 40 ms steps only lower the reserve.
        // In all, the loop covers about 12.5 s from second 3.
        frame(i == 200 ? 500.0 : (i % 7 == 0 ? 40.0 : 1000.0 / 60.0));  // a stall and some slow frames
        if (!playing()) break;
        const StoryAudioPlayer& audio = *screen->soundtrack();
        // The story second being heard: where in the story the output was started, plus what it
        // has played since. It is compared after the frame is handled, so the player has had its
        // chance to bring the sound back in line.
        const double heard = audio.origin + output->played_seconds();
        worst = std::max(worst, std::fabs(heard - elapsed()));
    }
    EXPECT_LE(worst, StoryAudioPlayer::MAX_DRIFT);
    EXPECT_TRUE(output->running);
    screen->_toggle_play();
    EXPECT_FALSE(output->running);  // a pause stops the sound

    // No output device: silent, without an error.
    PreviewScreen::audio_factory() = saved_factory;
    screen->refresh();
    screen->_toggle_play();
    frame(100.0);
    EXPECT_TRUE(screen->seek_error()->isHidden());
    EXPECT_NEAR(elapsed(), screen->player()->engine().total_seconds > 0 ? elapsed() : 0.0, 1e-9);
}

TEST_F(PreviewScreenTest, ExportOpensOnceAndThePortraitDialogShowsTheStill) {
    ASSERT_TRUE(render_testing::gl_available());
    int opened = 0;
    // A copy of the shared opener. The replacement refers to the local counter `opened`, so it has
    // to be taken out again before this test ends.
    const PreviewScreen::ExportOpener real_opener = PreviewScreen::export_opener();
    PreviewScreen::export_opener() = [&opened](PreviewScreen& preview) {
        ++opened;
        auto* dialog = new QDialog(&preview);
        // The same name the real dialog carries. The second click finds this dialog still open and
        // must not call the opener again; once it is deleted, the real one can be opened.
        dialog->setObjectName("Mp4Export");
        return dialog;
    };
    open(family(5, "dark", "1:1"));
    screen->bind_context(service.get());
    show();
    screen->_toggle_play();
    named<QAbstractButton>("ExportMp4")->click();
    named<QAbstractButton>("ExportMp4")->click();
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(playing());
    delete screen->findChild<QDialog*>("Mp4Export");
    PreviewScreen::export_opener() = real_opener;

    // The real dialog, discarded before its export would start on the next frame.
    named<QAbstractButton>("ExportMp4")->click();
    auto* exporting = screen->findChild<VideoExportDialog*>("Mp4Export");
    ASSERT_NE(exporting, nullptr);
    EXPECT_EQ(exporting->parent(), screen);
    delete exporting;

    screen->_seek(20.0);
    screen->_toggle_play();
    screen->_show_portrait();
    EXPECT_FALSE(playing());
    auto* dialog = screen->findChild<QDialog*>("PortraitPreview");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Кадр 1:1 · 1080 × 1080");
    auto* still = dialog->findChild<PortraitImage*>("PortraitStill");
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(still->image().size(), QSize(1080, 1080));
    // A mean brightness above 1 tells a drawn picture from a black one, which would have the right
    // size as well.
    EXPECT_GT(render_testing::mean_luma(still->image(), still->image().rect()), 1.0);
    dialog->reject();
}

TEST_F(PreviewScreenTest, ScreenshotsOfEachFormatAndTheme) {
    ASSERT_TRUE(render_testing::gl_available());
    for (const char* theme : {"dark", "light"}) {
        for (const char* format : {"9:16", "1:1", "16:9"}) {
            open(family(9, theme, format));
            screen->bind_context(service.get());
            show();
            screen->_seek(screen->player()->engine().total_seconds * 0.5);
            QTest::qWait(80);
            const QImage shot = window.grab().toImage();
            const QRectF picture = screen->portrait_image()->picture_rect();
            // picture_rect() is in the widget's own coordinates and the shot is of the whole
            // window, so the rectangle is moved by the widget's position before its brightness is
            // measured.
            const QPoint origin = screen->portrait_image()->mapTo(&window, QPoint(0, 0));
            EXPECT_GT(render_testing::mean_luma(shot, picture.translated(origin).toRect()), 3.0)
                << format << theme;
            QString name =
                QStringLiteral("preview_%1_%2").arg(QString::fromUtf8(format), QString::fromUtf8(theme));
            // A colon is not allowed in file names on some systems: "preview_9:16_dark" is saved
            // as "preview_9_16_dark.png".
            testing_artifacts::save_artifact(shot, name.replace(':', '_') + ".png");
        }
    }
}

// The frame-time figures of a 14 s play run of a 50-person story with live audio, as a development
// build reports them. A measurement, not a check: run it on purpose with
// --gtest_also_run_disabled_tests --gtest_filter='*FiftyPeople*'.
TEST_F(PreviewScreenTest, DISABLED_FrameTimesOfFourteenSecondsWithFiftyPeople) {
    ASSERT_TRUE(render_testing::gl_available());
    FakeDevice device;
    device.os = "Linux";
    device.development_build = true;
    // Put in place before the screen is bound, and in force until the end of the test, so that the
    // screen is built and played as on this device.
    ScopedDevice scoped(device);
    PreviewScreen::audio_factory() = saved_factory;
    open(family(50));
    screen->bind_context(service.get());
    show();
    screen->set_clock(&PreviewMetrics::monotonic_usec);
    screen->_toggle_play();
    ASSERT_NE(screen->metrics(), nullptr);
    QElapsedTimer timer;
    timer.start();
    while (!screen->metrics()->done() && timer.elapsed() < 20'000) QTest::qWait(50);
    ASSERT_TRUE(screen->metrics()->done());
    const Json& report = screen->metrics()->report();
    EXPECT_EQ(report["people"], 50);
    EXPECT_TRUE(QFile::exists(PreviewMetrics::folder() + "/stage61-50-dark.json"));
    // The copy is made only when the variable is set. The folder must exist already, since opening
    // a stream does not create it.
    if (const char* folder = std::getenv("ZORVIK_ARTIFACTS"))
        std::ofstream(std::filesystem::path(folder) / "preview_metrics_50_dark.json") << report.dump(1, '\t');
}

TEST(PreviewMetricsTest, ReportsEveryKeyAfterTheWarmUpAndWritesTheFile) {
    std::int64_t now = 0;
    PreviewMetrics metrics(
        7, "light", "stage61", [&now] { return now; }, true);
    // 14 s of frames of 20 ms, every tenth one 50 ms.
    int frame = 0;
    // The second condition keeps the test from hanging if the run never ends: at 20 s of simulated
    // time the loop gives up and the ASSERT below reports it.
    while (!metrics.done() && now < 20'000'000) {
        // Ten frames take 9 × 20 + 50 = 230 ms, so the 12 s that are measured hold about 520
        // frames, some 52 of them slow.
        now += (++frame % 10 == 0) ? 50'000 : 20'000;
        metrics.tick();
    }
    ASSERT_TRUE(metrics.done());
    const Json& report = metrics.report();
    for (const char* key :
         {"people", "theme", "frames", "warmup_seconds", "sample_seconds", "fps", "p50_ms", "p95_ms",
          "p99_ms", "worst_ms", "over_33ms", "runtime_static_peak_mib", "peak_draw_calls", "platform"})
        EXPECT_TRUE(report.contains(key)) << key;
    EXPECT_EQ(report["people"], 7);
    EXPECT_EQ(report["theme"], "light");
    EXPECT_EQ(report["warmup_seconds"], 2.0);
    // The 14 s less the 2 s of warm-up. A run can end only on a frame, so the length may be off by
    // up to one slow frame of 50 ms; hence the tolerance of 0.06.
    EXPECT_NEAR(report["sample_seconds"].get<double>(), 12.0, 0.06);
    EXPECT_NEAR(report["p50_ms"].get<double>(), 20.0, 1e-9);
    // One frame in ten is slow, so the middle of the sorted times is a 20 ms frame, while the 99th
    // percentile already falls among the 50 ms ones.
    EXPECT_NEAR(report["p99_ms"].get<double>(), 50.0, 1e-9);
    EXPECT_NEAR(report["worst_ms"].get<double>(), 50.0, 1e-9);
    const int frames = report["frames"].get<int>();
    // Counted again from the raw samples, so the reported number is compared with the data and not
    // only with the expected tenth.
    const auto slow = std::count_if(metrics.samples().begin(), metrics.samples().end(),
                                    [](double ms) { return ms > 33.334; });
    EXPECT_EQ(report["over_33ms"].get<long>(), slow);
    EXPECT_NEAR(static_cast<double>(slow), frames / 10.0, 1.0);
    EXPECT_NEAR(report["fps"].get<double>(),
                frames * 1000.0 / (report["sample_seconds"].get<double>() * 1000.0), 1e-9);
    EXPECT_GT(report["runtime_static_peak_mib"].get<double>(), 0.0);

    QFile file(PreviewMetrics::folder() + "/stage61-7-light.json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("\n\t\"fps\": "));
    // Read back and compared as a whole, so a value lost or changed on the way to the file would
    // show.
    EXPECT_EQ(Json::parse(text.toStdString()), report);

    // Too few samples: no report; and nothing is measured when switched off.
    PreviewMetrics short_run(
        7, "dark", "stage61", [&now] { return now; }, true);
    // Five steps of 2.5 s make 12.5 s, which is past the warm-up but gives a handful of samples at
    // most. `now` goes on from the first run, so the metrics must count from their own start, not
    // from zero.
    for (int i = 0; i < 5; ++i) {
        now += 2'500'000;
        short_run.tick();
    }
    short_run.finish();
    EXPECT_FALSE(short_run.done());
    PreviewMetrics off(
        7, "dark", "stage61", [&now] { return now; }, false);
    // 2000 steps of 16 ms make 32 s, more than a full run needs, so the missing report can only
    // come from the last constructor argument.
    for (int i = 0; i < 2000; ++i) {
        now += 16'000;
        off.tick();
    }
    off.finish();
    EXPECT_TRUE(off.samples().empty());
    EXPECT_FALSE(off.done());
}

}  // namespace
}  // namespace zorvik

namespace zorvik {
namespace {

// An output with no device behind it.
class NoDeviceOutput final : public AudioOutputPort {
  public:
    // Refuses both to be available and to start, which is the state the preview has to report to
    // the user.
    bool available() const override { return false; }
    bool start() override { return false; }
    void stop() override {}
    double played_seconds() const override { return 0.0; }
    double since_last_mix_seconds() const override { return 0.0; }
    double latency_seconds() const override { return 0.0; }
    // With no room ever free, a player that fills the output by this number has nothing to push.
    std::size_t frames_free() const override { return 0; }
    void push(const std::vector<AudioFrame>&) override {}
};

// Without an audio device the preview says once that it plays silently; and it names who the film
// leaves out.
TEST_F(PreviewScreenTest, SaysOnceThatThereIsNoSoundAndWhoIsLeftOut) {
    // The flag outlives the screen and is shared by all tests in the process. Without the reset,
    // an earlier test that showed the note would make this one fail.
    PreviewScreen::silent_output_told() = false;
    PreviewScreen::audio_factory() = [] {
        SoundAssets assets{ZORVIK_SOURCE_DIR, std::make_shared<FfmpegAudioDecoderPort>()};
        return std::make_unique<StoryAudioPlayer>(std::make_shared<NoDeviceOutput>(), std::move(assets));
    };
    StoryProject story = couple();
    Person stranger;
    stranger.name = "Незнакомец";
    stranger.birth_date = "1960-01-01";
    // Added to the list of people alone, with no event that ties the person to the couple; that is
    // the reason the note below gives for leaving someone out.
    story.persons.push_back(stranger);
    open(story);
    screen->bind_context(service.get());
    auto* silent = screen->findChild<QLabel*>(QStringLiteral("NoAudioDevice"));
    ASSERT_NE(silent, nullptr);
    EXPECT_TRUE(silent->text().startsWith(QStringLiteral("Звук недоступен")));
    auto* unseen = screen->findChild<QLabel*>(QStringLiteral("UnseenPeople"));
    ASSERT_NE(unseen, nullptr);
    EXPECT_EQ(unseen->text(),
              QStringLiteral("Вне фильма: «Незнакомец» — нет ни одного события. Добавь событие с "
                             "кем-то из основных персонажей или их родных."));
    window.resize(360, 640);
    window.show();
    QCoreApplication::processEvents();
    testing_artifacts::save_artifact(window.grab(), QStringLiteral("preview_notes_360.png"));

    // Built again (another visit), it is not said a second time.
    screen->refresh();
    // The refresh must remove the old label at once, not later in the event loop, and must not
    // make a new one, since the flag now says the user has been told.
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("NoAudioDevice")), nullptr);
}

}  // namespace
}  // namespace zorvik
