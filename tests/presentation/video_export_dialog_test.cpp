/*
 * Drives the MP4 export dialog through its states with a scripted encoder, blank 4 × 4 frames and
 * silent sound, so no real encoding takes place. The fixture lends a generated story to each
 * dialog, and a test steers the export by setting flags on the shared module and then runs the Qt
 * event loop until the expected state appears. Inside the module, status reads carry an export
 * from phase to phase. Flags that hold an export back must be set before the event loop runs
 * again, or the export may pass the state a test wants to see.
 */
#include "presentation/playback/video_export_dialog.hpp"
#include "video_export_support.hpp"

#include <gtest/gtest.h>

#include <QUrl>

#include <QFileInfo>

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <cstring>
#include <iostream>
#include <sstream>

#include "presentation/playback/video_export_host.hpp"
#include "presentation/theme/app_theme.hpp"
#include "render/export_frames.hpp"
#include "support/theme_artifacts.hpp"

namespace zorvik {
namespace {

// A module that does what it is told: it accepts frames while `hold` is false and finishes at once.
class ScriptedModule final : public VideoEncoderPort {
  public:
    // Clears the phase, counters and error of the previous run, so one module can serve several
    // exports in a row. The flags and hold_at are left alone and carry over until a test changes
    // them.
    std::string beginVideo(int, int, int frame_count) override {
        phase = "starting";
        frames = 0;
        total = frame_count;
        error.clear();
        return refusal;
    }
    std::string videoStatus() override {
        // The status is built before the phase moves on, so a read returns the phase it is about
        // to leave: after beginVideo the first read says "starting" and the second "ready".
        const Json status{{"phase", phase},
                          {"frames", frames},
                          {"total", total},
                          {"error", error},
                          {"uri", phase == "done" ? uri : ""}};
        if (phase == "starting") phase = "ready";
        if (phase == "finalizing") phase = "done";
        if (phase == "cancelling" && !slow_cancel) phase = "cancelled";
        return status.dump();
    }
    void submitFrame(std::span<const std::uint8_t>, int index, std::span<const std::uint8_t>) override {
        // Only the next expected index counts, and only in "ready"; other frames are dropped
        // without an error. With hold_at at 450, indices 0 to 449 are taken and the count then
        // stays at 450.
        if (phase == "ready" && index == frames && !hold && frames < hold_at) ++frames;
    }
    void finishVideo() override {
        phase = fail ? "error" : "finalizing";
        error = fail ? "Сбой кодировщика." : "";
    }
    void cancelVideo() override {
        // A run that has already ended keeps its outcome, so a late cancel cannot replace "done"
        // or "error".
        if (phase != "done" && phase != "error") phase = "cancelling";
    }
    void openVideo(const std::string& u, bool share) override {
        // Nothing is returned here, so a failure to open shows only in the error field of a later
        // status read, while the phase stays as it was.
        opened.emplace_back(u, share);
        if (open_error) error = "Не удалось открыть видео.";
    }

    std::string phase = "done";
    int frames = 0, total = 0;
    std::string error, refusal;
    std::string uri = "file:///home/anna/Videos/Zorvik/%D0%A1%D0%B5%D0%BC%D1%8C%D1%8F%202026-12-30.mp4";
    bool hold = false, fail = false, open_error = false;
    int hold_at = 1 << 30;     // frames accepted at most
    bool slow_cancel = false;  // stays "cancelling" (a phase the app does not know) until cleared
    std::vector<std::pair<std::string, bool>> opened;
};

class TinyFrames final : public VideoFrameFactory {
  public:
    std::pair<int, int> resolution(const Json&) override { return {4, 4}; }
    std::unique_ptr<VideoFrameSource> create(const LifeTrajectoryEngine&, const Json&, bool) override {
        struct Frame final : VideoFrameSource {
            // 4 × 4 pixels of 4 bytes make 64. picture() returns a view into this vector, which is
            // valid only while the frame source lives.
            std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(64, 0);
            void draw(double) override {}
            VideoPicture picture() override { return {4, 4, std::span<const std::uint8_t>(pixels)}; }
        };
        return std::make_unique<Frame>();
    }
};

class SilentSound final : public VideoSoundFactory {
  public:
    Built build(const StoryProject&, const TimelineEngine&) override {
        struct Source final : VideoSoundSource {
            std::string render(std::int64_t, std::int64_t count, std::vector<float>& out) override {
                out.assign(static_cast<std::size_t>(count) * 2, 0.0F);
                return "";
            }
        };
        return {"", std::make_unique<Source>()};
    }
};

struct DialogFixture : ::testing::Test {
    testing::ExportStory story{30, "9:16"};
    std::shared_ptr<ScriptedModule> module = std::make_shared<ScriptedModule>();
    // Declared after the story and so destroyed before it, while the service and geometry that
    // open() lends as raw pointers still exist.
    QWidget window;
    // Raised by the callback given to each dialog; starting an export calls it even when the
    // export is then refused.
    int pauses = 0;

    void SetUp() override {
        AppTheme::apply(*qApp);
        window.resize(480, 900);
        window.show();
    }

    VideoExportDialog* open(std::shared_ptr<VideoEncoderPort> backend) {
        VideoExport::Parts parts{std::move(backend), std::make_shared<QtVideoExportHost>(),
                                 std::make_shared<TinyFrames>(), std::make_shared<SilentSound>()};
        auto* dialog = new VideoExportDialog(
            &window, VideoExportPreview{story.service.get(), story.geometry.get(), [this] { ++pauses; }},
            parts);
        settle();
        return dialog;
    }
    static void settle(int ms = 30) { QTest::qWait(ms); }
    // Runs the event loop in 500 steps of 10 ms at most, about five seconds, and asks once more at
    // the end. A timeout returns false instead of failing the test, so callers must check the
    // result.
    static bool wait_for(const std::function<bool()>& done) {
        for (int i = 0; i < 500 && !done(); ++i) QTest::qWait(10);
        return done();
    }
};

TEST_F(DialogFixture, WithoutAModuleTheRefusalShowsAndTheUserCanRetryOrClose) {
    QPointer<VideoExportDialog> dialog = open(nullptr);
    EXPECT_EQ(dialog->objectName(), "Mp4Export");
    EXPECT_EQ(dialog->windowTitle(), "Экспорт MP4");
    EXPECT_EQ(
        dialog->information()->text(),
        "Семья Орловых\n9:16 · 1080 × 1920 · 30 с · 30 FPS\nФинал включён. Во время создания видео оставь "
        "приложение открытым.");
    dialog->_start();
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(dialog->status()->text(), "Экспорт MP4 доступен в Android-сборке с модулем видео.");
    EXPECT_FALSE(dialog->information()->isHidden());
    EXPECT_FALSE(dialog->create()->isHidden());
    EXPECT_EQ(dialog->cancel_button()->text(), "Закрыть");
    EXPECT_TRUE(dialog->bar()->isHidden());
    QTest::mouseClick(dialog->cancel_button(), Qt::LeftButton);
    settle();
    // Deferred deletes can stay queued while events are processed from inside a test, so they are
    // delivered by hand before the QPointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull()) << "closing discards the dialog";
}

TEST_F(DialogFixture, ProgressShowsPhaseAndFramesAndStopsAt99UntilDone) {
    auto* dialog = open(module);
    // Keeps the job active and its count at 0 while the states below are fed in by hand.
    module->hold = true;
    dialog->_start();
    EXPECT_TRUE(dialog->information()->isHidden());
    EXPECT_FALSE(dialog->bar()->isHidden());
    EXPECT_TRUE(dialog->create()->isHidden());
    EXPECT_EQ(dialog->cancel_button()->text(), "Отменить экспорт");

    // Phase, frames, total, then the expected percent and text. 450 of 1800 is 25 %, 1799 of 1800
    // is 99.94 % and shows as 99, and 1800 of 1800 is held at 99 because the file is not finished
    // yet. The last row pairs an unknown phase with a total of 0: it takes the general caption,
    // and the zero must do no harm.
    const std::vector<std::tuple<const char*, int, int, int, QString>> cases = {
        {"starting", 0, 1800, 0, "Подготовка кодировщика…\n0 / 1800 кадров"},
        {"ready", 450, 1800, 25, "Создание видео\n450 / 1800 кадров"},
        {"encoding", 1799, 1800, 99, "Создание видео\n1799 / 1800 кадров"},
        {"finalizing", 1800, 1800, 99, "Завершение MP4…\n1800 / 1800 кадров"},
        {"saving", 1800, 1800, 99, "Сохранение в медиатеку…\n1800 / 1800 кадров"},
        {"something new", 3, 0, 99, "Создание видео\n3 / 0 кадров"},
    };
    for (const auto& [phase, frames, total, percent, text] : cases) {
        dialog->job().on_progress(Json{{"phase", phase}, {"frames", frames}, {"total", total}});
        EXPECT_EQ(dialog->bar()->value(), percent) << phase;
        EXPECT_EQ(dialog->status()->text(), text) << phase;
    }

    std::ostringstream log;
    // Catches what the export prints. The old buffer goes back before the ASSERT below, because a
    // failed ASSERT leaves the test at once and std::cout would keep pointing at a destroyed
    // stream.
    auto* previous = std::cout.rdbuf(log.rdbuf());
    module->hold = false;
    const bool ended = wait_for([&] { return !dialog->job().active(); });
    std::cout.rdbuf(previous);
    ASSERT_TRUE(ended);
    EXPECT_EQ(log.str(),
              "ZORVIK_VIDEO {\"phase\":\"done\",\"frames\":900,\"total\":900,\"error\":\"\",\"uri\":\"" +
                  module->uri + "\"}\n");
    EXPECT_EQ(dialog->bar()->value(), 100);
    EXPECT_TRUE(dialog->status()->text().startsWith("Видео готово\n/home/anna/Videos/Zorvik/\n"))
        << dialog->status()->text().toStdString();
    // The file's name follows the folder.
    EXPECT_EQ(dialog->status()->text().section(u'\n', 2),
              QFileInfo(QUrl(QString::fromStdString(module->uri)).toLocalFile()).fileName());
    EXPECT_EQ(dialog->uri().toStdString(), module->uri);
    EXPECT_FALSE(dialog->open_button()->isHidden());
    EXPECT_FALSE(dialog->share_button()->isHidden());
    EXPECT_EQ(dialog->create()->text(), "Создать ещё раз");
    EXPECT_EQ(dialog->cancel_button()->text(), "Закрыть");

    QTest::mouseClick(dialog->open_button(), Qt::LeftButton);
    QTest::mouseClick(dialog->share_button(), Qt::LeftButton);
    EXPECT_EQ(module->opened,
              (std::vector<std::pair<std::string, bool>>{{module->uri, false}, {module->uri, true}}));
    // A failure of opening reaches the user through the module's status.
    module->open_error = true;
    QTest::mouseClick(dialog->open_button(), Qt::LeftButton);
    ASSERT_TRUE(wait_for([&] { return dialog->status()->text() == "Не удалось открыть видео."; }));
    delete dialog;
}

TEST_F(DialogFixture, CancellingAndTheBackRequestDuringAnExport) {
    QPointer<VideoExportDialog> dialog = open(module);
    module->hold = true;
    dialog->_start();
    settle();
    // The back request (the shell reaches it by name) cancels and keeps the dialog.
    ASSERT_TRUE(QMetaObject::invokeMethod(dialog, "request_close"));
    EXPECT_EQ(dialog->status()->text(), "Отмена экспорта…");
    EXPECT_FALSE(dialog->cancel_button()->isEnabled());
    // Neither the window system nor Escape closes it meanwhile.
    dialog->close();
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isHidden());
    // The module reports "cancelling" once and "cancelled" on the read after that, so the job ends
    // only after the event loop has run.
    ASSERT_TRUE(wait_for([&] { return !dialog->job().active(); }));
    EXPECT_EQ(dialog->status()->text(), "Экспорт отменён.");
    EXPECT_TRUE(dialog->cancel_button()->isEnabled());
    EXPECT_EQ(dialog->cancel_button()->text(), "Закрыть");
    EXPECT_EQ(dialog->create()->text(), "Создать ещё раз");
    EXPECT_FALSE(dialog->create()->isHidden());
    EXPECT_TRUE(dialog->open_button()->isHidden());

    // Again, and this time the module fails.
    module->hold = false;
    module->fail = true;
    QTest::mouseClick(dialog->create(), Qt::LeftButton);
    ASSERT_TRUE(wait_for([&] { return !dialog->job().active(); }));
    EXPECT_EQ(dialog->status()->text(), "Сбой кодировщика.");
    EXPECT_TRUE(dialog->open_button()->isHidden());

    // A second export elsewhere is refused while this one runs.
    module->fail = false;
    module->hold = true;
    dialog->_start();
    auto* other = open(module);
    other->_start();
    // The module's own refusal is empty, so this message comes from the application side; hold
    // keeps the first export running while the second dialog opens.
    EXPECT_EQ(other->status()->text(), "Экспорт уже выполняется.");
    delete other;

    // After the end the back request closes the dialog.
    dialog->request_close();
    ASSERT_TRUE(wait_for([&] { return !dialog->job().active(); }));
    ASSERT_TRUE(QMetaObject::invokeMethod(dialog, "request_close"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
}

TEST(VideoExportEstimate, RemainingTimeFromThePaceSoFar) {
    // Frames done, frames in total, elapsed milliseconds and the caption. 900 frames in 20 s are
    // 45 a second, so the other 900 take 20 s. 300 in 30 s are 10 a second, so 1500 more take 150
    // s, which is 2.5 minutes and shows as 3.
    const std::vector<std::tuple<double, double, qint64, QString>> cases = {
        {10, 1800, 5000, ""},                          // too few frames to tell
        {300, 1800, 1000, ""},                         // too early to tell
        {900, 1800, 20000, "Осталось меньше минуты"},  // 20 s more
        {300, 1800, 30000, "Осталось около 3 мин"},    // 150 s more: rounded up
        {1800, 1800, 60000, ""},                       // every frame is in
    };
    for (const auto& [frames, total, elapsed, text] : cases)
        EXPECT_EQ(VideoExportDialog::remaining_caption(frames, total, elapsed), text)
            << frames << " " << elapsed;
}

TEST_F(DialogFixture, ButtonsTakeTwoColumnsWhenThereIsRoomAndOneOtherwise) {
    auto* dialog = open(module);
    ASSERT_TRUE(wait_for([&] { return true; }));
    EXPECT_EQ(dialog->columns(), 2);
    // The window's 480 pixels less 32 that stay free.
    EXPECT_EQ(dialog->width(), 448);

    dialog->_start();
    settle();
    EXPECT_EQ(dialog->columns(), 1) << "one visible button takes one column";
    ASSERT_TRUE(wait_for([&] { return !dialog->job().active(); }));
    settle();
    EXPECT_EQ(dialog->columns(), 2);

    window.resize(360, 800);
    settle(60);
    EXPECT_EQ(dialog->columns(), 1);
    EXPECT_LE(dialog->width(), 360 - 32);
    for (QPushButton* b :
         {dialog->create(), dialog->cancel_button(), dialog->open_button(), dialog->share_button()})
        EXPECT_FALSE(b->isHidden());
    // Stacked: every button sits below the one before it.
    // After success the video's buttons come first, then "Создать ещё раз" and "Закрыть".
    EXPECT_LT(dialog->open_button()->geometry().bottom(), dialog->share_button()->geometry().top());
    EXPECT_LT(dialog->share_button()->geometry().bottom(), dialog->create()->geometry().top());
    EXPECT_LT(dialog->create()->geometry().bottom(), dialog->cancel_button()->geometry().top());
    delete dialog;
}

// The dialog in its states, as a person sees them.
TEST_F(DialogFixture, Screenshot) {
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, ThemeColors::WINDOW);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    std::vector<QImage> shots;
    // The module has to hold a passing state through these 60 ms, or the picture would show a
    // later one.
    auto shoot = [&](VideoExportDialog* dialog) {
        settle(60);
        shots.push_back(dialog->grab().toImage());
    };
    auto* dialog = open(nullptr);
    shoot(dialog);  // ready
    dialog->_start();
    shoot(dialog);  // refused
    delete dialog;

    dialog = open(module);
    // Stops the export halfway through its 900 frames (30 s at 30 a second), so the wait below can
    // meet the exact count.
    module->hold_at = 450;
    dialog->_start();
    ASSERT_TRUE(wait_for([&] { return module->frames == 450; }));
    shoot(dialog);  // exporting
    module->slow_cancel = true;
    dialog->request_close();
    shoot(dialog);  // cancelling
    module->slow_cancel = false;
    ASSERT_TRUE(wait_for([&] { return !dialog->job().active(); }));
    shoot(dialog);  // cancelled
    // The limit outlasts a run; left at 450, it would keep the next export from ever finishing.
    module->hold_at = 1 << 30;
    dialog->_start();
    ASSERT_TRUE(wait_for([&] { return !dialog->job().active(); }));
    shoot(dialog);  // done
    delete dialog;

    // Each shot adds its width and a gap of 16, with one more 16 for the left edge: six shots 448
    // wide would need 6 × 464 + 16 = 2800. The tallest shot sets the height, with 16 above and
    // below.
    int width = 0, height = 0;
    for (const QImage& shot : shots) {
        width += shot.width() + 16;
        height = std::max(height, shot.height());
    }
    QImage sheet(width + 16, height + 32, QImage::Format_RGB32);
    sheet.fill(ThemeColors::WINDOW);
    QPainter painter(&sheet);
    int x = 16;
    for (const QImage& shot : shots) {
        painter.drawImage(x, 16, shot);
        x += shot.width() + 16;
    }
    painter.end();
    const QString saved = testing_artifacts::save_artifact(sheet, QStringLiteral("video_export_dialog.png"));
    // A saved path is demanded only when the variable is set; the shots are taken and counted
    // either way.
    if (std::getenv("ZORVIK_ARTIFACTS")) {
        EXPECT_FALSE(saved.isEmpty());
    }
    EXPECT_EQ(shots.size(), 6u);
}

}  // namespace
}  // namespace zorvik
