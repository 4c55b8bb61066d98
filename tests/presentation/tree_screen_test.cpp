/*
 * Drives the family tree screen from an empty state to exported PNG and PDF files, over a real
 * repository in a temporary folder. Layout and export finish some time after they are started, so
 * the tests follow a fixed path: open() stores and activates a story, bind_context() starts the
 * layout, show() waits for it through built(), and settle() waits for an export. The canvas is
 * null until the layout is there, so it is fetched after that wait. Actions the screen asks for
 * are collected in requests, with their data at the same index in payloads.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <filesystem>
#include <memory>

#include "application/projects/project_service.hpp"
#include "editor_test_support.hpp"
#include "infrastructure/persistence/json_project_repository.hpp"
#include "presentation/device/fake_device.hpp"
#include "presentation/editors/file_picker.hpp"
#include "presentation/screens/tree_screen.hpp"
#include "presentation/theme/app_theme.hpp"
#include "presentation/tree/family_tree_canvas.hpp"
#include "support/story_generator.hpp"
#include "support/temp_dir.hpp"
#include "support/theme_artifacts.hpp"

namespace zorvik {
namespace {

// The repository is shared by the fixture and the service, so a story saved directly by a test can
// be opened through the service by its id.
class TreeScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AppTheme::apply(*qApp);
        repository = std::make_shared<JsonProjectRepository>(folder / "projects");
        service = std::make_unique<ProjectService>(repository);
        window.resize(420, 860);
        auto* layout = new QVBoxLayout(&window);
        screen = new TreeScreen;
        // The layout hands the screen to window, which deletes it; the fixture keeps a plain
        // pointer.
        layout->addWidget(screen);
        QObject::connect(screen, &StageScreen::action_requested,
                         [this](const QString& action, const QVariantMap& payload) {
                             requests << action;
                             payloads << payload;
                         });
    }

    // Stores a story and makes it the active one.
    void open(StoryProject story) {
        // Saved first, because the service is given nothing but the id and has to find the story
        // in the repository.
        ASSERT_TRUE(repository->save_project(story).ok());
        const auto opened = service->open_project(story.project_id);
        ASSERT_TRUE(opened.ok()) << opened.message();
    }

    // The colon and the slash in the name cannot stay in a file name, which lets the export test
    // check the proposal "Никитины_ 1915_2026 — древо.png" as well.
    static StoryProject family(int people, const std::string& theme = "dark") {
        StoryProject story = generate_story(2026, people);
        story.project_name = "Никитины: 1915/2026";
        story.visual_settings["theme"] = theme;
        return story;
    }

    // May be called again for a window already on screen, as the screenshots do after each resize.
    // The story should be bound before, or there is no layout to wait for.
    void show() {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        built();
        QTest::qWait(40);  // the canvas fits itself on the next frame
    }

    // Waits until the layout, made on a worker thread, is on screen.
    void built() {
        // At most 1000 waits of 10 ms, about ten seconds. qWait() keeps the event loop running,
        // which a plain sleep would block, and a result from another thread needs it to reach the
        // interface.
        for (int i = 0; i < 1000 && screen->building(); ++i) QTest::qWait(10);
        ASSERT_FALSE(screen->building());
    }

    QStringList texts() const {
        QStringList out;
        for (QLabel* label : screen->content()->findChildren<QLabel*>()) out << label->text();
        return out;
    }

    // The caption must match in full, line break included; null when no button has it.
    QPushButton* button(const QString& caption) const {
        for (QPushButton* b : screen->content()->findChildren<QPushButton*>())
            if (b->text() == caption) return b;
        return nullptr;
    }

    // Waits until the export has finished.
    void settle() {
        // The same kind of wait with a limit of about five seconds.
        for (int i = 0; i < 500 && screen->exporting(); ++i) QTest::qWait(10);
        ASSERT_FALSE(screen->exporting());
    }

    // Declared first and so destroyed last, after everything that works on files in it.
    test::TempDir folder;
    std::shared_ptr<JsonProjectRepository> repository;
    std::unique_ptr<ProjectService> service;
    QWidget window;
    TreeScreen* screen = nullptr;
    QStringList requests;
    QList<QVariantMap> payloads;
};

TEST_F(TreeScreenTest, WithoutAStoryOrWithoutKinshipThereIsNoTree) {
    screen->bind_context(service.get());
    EXPECT_TRUE(texts().contains(QStringLiteral("Сначала создай или открой историю.")));
    EXPECT_EQ(screen->canvas(), nullptr);

    // A single person has nobody to be related to, so the story opens but gives no tree.
    StoryProject lonely = generate_story(5, 1);
    open(lonely);
    // The screen was bound before a story was active and has to be told to look again.
    screen->refresh();
    built();
    // Compares the whole list: the message is then the one label in the content.
    EXPECT_EQ(texts(),
              QStringList{QStringLiteral("В этой истории пока нет родственных связей для построения древа")});
    EXPECT_EQ(screen->canvas(), nullptr);
    // Without a canvas the export must not even ask for a file name.
    screen->export_png();
    EXPECT_EQ(screen->picker(), nullptr);
}

TEST_F(TreeScreenTest, ShowsNameButtonsCanvasAndMessageLine) {
    open(family(26));
    screen->bind_context(service.get());
    show();
    ASSERT_NE(screen->canvas(), nullptr);
    EXPECT_EQ(screen->canvas()->objectName(), QStringLiteral("TreeCanvas"));
    EXPECT_FALSE(screen->light());
    EXPECT_GE(screen->canvas()->height(), 200);
    EXPECT_GT(screen->canvas()->height(), 500);  // fills what is left of the screen
    EXPECT_TRUE(texts().contains(QStringLiteral("Никитины: 1915/2026")));
    ASSERT_NE(screen->message_line(), nullptr);
    EXPECT_EQ(screen->message_line()->font().pixelSize(), 13);

    QPushButton* back = button(QStringLiteral("Назад"));
    QPushButton* fit = button(QStringLiteral("Вписать\nв экран"));
    QPushButton* pdf_button = button(QStringLiteral("Экспорт\nPDF"));
    QPushButton* export_button = button(QStringLiteral("Экспорт\nPNG"));
    // One ASSERT for all four, because the checks below use the pointers directly.
    ASSERT_TRUE(back && fit && pdf_button && export_button);
    EXPECT_EQ(back->font().pixelSize(), 14);
    // A pixel of difference is allowed, since a row's width need not divide evenly among its
    // buttons.
    EXPECT_NEAR(back->width(), export_button->width(), 1);
    EXPECT_NEAR(fit->width(), export_button->width(), 1);
    EXPECT_NEAR(pdf_button->width(), export_button->width(), 1);
    EXPECT_LT(back->x(), fit->x());
    EXPECT_LT(fit->x(), pdf_button->x());
    EXPECT_LT(pdf_button->x(), export_button->x());
    for (QPushButton* b : {back, fit, pdf_button, export_button}) EXPECT_GE(b->height(), 48);

    // Fitted: the whole picture shows.
    const auto& size = screen->canvas()->layout().size;
    // Layout width times zoom is the width on screen; the tiny allowance is for rounding.
    EXPECT_LE(size.width * screen->canvas()->zoom(), screen->canvas()->width() + 1e-6);
    const double fitted = screen->canvas()->zoom();
    // Moves away from the fitted view first, otherwise the button could do nothing and still pass.
    screen->canvas()->zoom_at({10, 10}, 3.0);
    QTest::mouseClick(fit, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(screen->canvas()->zoom(), fitted);

    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(requests, QStringList{QStringLiteral("tree_back")});
    EXPECT_TRUE(payloads.front().isEmpty());
}

TEST_F(TreeScreenTest, SafeFileNameAndPathCheck) {
    // Outer spaces are trimmed and each forbidden character turns into one underscore, with no
    // merging: the seven after "семья" give seven underscores, while the spaces inside stay.
    EXPECT_EQ(TreeScreen::suggested_file_name(QStringLiteral("  Мы: 100% <семья>/\\?*\"|  ")),
              QStringLiteral("Мы_ 100_ _семья_______ — древо.png"));
    struct Case {
        const char* path;
        bool ok;
    };
    const Case cases[] = {{"/tmp/tree.png", true},     {"/tmp/tree.PnG", true},
                          {"/tmp/tree", false},        {"/tmp/tree.jpg", false},
                          {"/tmp/png", false},         {"/tmp/tree.png.txt", false},
                          {"content://media/1", true}, {"/tmp/a.b/древо.png", true}};
    for (const auto& c : cases)
        EXPECT_EQ(TreeScreen::accepts_path(QString::fromUtf8(c.path)), c.ok) << c.path;
}

// One window goes through a cancelled picker, a refused name, a PNG, a PDF and a failed write.
// Each step relies on the one before having closed its picker or finished its export.
TEST_F(TreeScreenTest, ExportThroughTheSaveDialog) {
    open(family(26));
    screen->bind_context(service.get());
    show();
    QTest::mouseClick(button(QStringLiteral("Экспорт\nPNG")), Qt::LeftButton);
    // The app's own save picker, phone-wide, in Documents, proposing the story's name.
    auto* picker = qobject_cast<FilePickerDialog*>(screen->picker());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->objectName(), QStringLiteral("TreePngPicker"));
    EXPECT_EQ(picker->windowTitle(), QStringLiteral("Экспорт древа в PNG"));
    ASSERT_NE(picker->name_field(), nullptr);
    EXPECT_EQ(picker->name_field()->text(), QStringLiteral("Никитины_ 1915_2026 — древо.png"));
    EXPECT_EQ(picker->folder(), FilePickerDialog::documents_folder());
    QTest::qWait(20);
    EXPECT_LE(picker->width(), window.width());

    // A second press while the picker is open does nothing; cancelling closes it.
    screen->export_png();
    // Counts the dialogs instead of looking at picker(), which would not reveal a second one.
    EXPECT_EQ(screen->findChildren<QDialog*>().size(), 1);
    picker->reject();
    QTest::qWait(20);
    EXPECT_EQ(screen->picker(), nullptr);

    // A name without the extension writes nothing.
    const auto plain = folder / "tree";
    // save_to() skips the picker, so this reaches the screen's own check of the name. It refuses
    // before an export starts, hence no wait.
    screen->save_to(QString::fromStdString(plain.string()));
    EXPECT_EQ(screen->message_line()->text(),
              QStringLiteral("Выбери имя файла с расширением .pdf или .png."));
    EXPECT_FALSE(std::filesystem::exists(plain));
    EXPECT_FALSE(screen->exporting());

    // Chosen in the picker, which lists only PNG images and PDF posters: a real PNG of the tree's full
    // size, under the name as typed.
    const auto images = folder / "images";
    // Empty files will do, as the listing is expected to choose by name.
    test::write_bytes(images / "old.png", "");
    test::write_bytes(images / "photo.jpg", "");
    test::write_bytes(images / "poster.pdf", "");
    screen->export_png();
    picker = qobject_cast<FilePickerDialog*>(screen->picker());
    ASSERT_NE(picker, nullptr);
    picker->set_folder(QString::fromStdString(images.string()));
    EXPECT_EQ(editor_testing::rows_of(picker->list()), (QStringList{"Папка выше", "old.png", "poster.pdf"}));
    // The extension is already there in capitals, so the file must appear under exactly this name,
    // with no second ".png" added.
    picker->name_field()->setText(QStringLiteral("Древо.PNG"));
    const QString path = QString::fromStdString((images / "Древо.PNG").string());
    picker->accept();
    // Checked straight after accept(), before the test lets the event loop run, so the progress
    // message is still there to be seen.
    EXPECT_TRUE(screen->exporting());
    EXPECT_EQ(screen->message_line()->text(), QStringLiteral("Создание PNG…"));
    screen->export_png();  // ignored while exporting
    EXPECT_EQ(screen->picker(), nullptr);
    settle();
    EXPECT_EQ(screen->message_line()->text(), QStringLiteral("Древо сохранено в PNG."));
    QImageReader reader(path);
    EXPECT_EQ(reader.format(), "png");
    const QImage image = reader.read();
    const auto& size = screen->canvas()->layout().size;
    // The tree at full size below a band with the story's name.
    EXPECT_EQ(image.size(),
              QSize(int(std::ceil(size.width)), int(std::ceil(size.height + FamilyTreeCanvas::TITLE_BAND))));
    ASSERT_NE(screen->canvas(), nullptr);  // the tree stays on screen

    // The PDF button proposes a poster; the same dialog writes whichever kind the name asks for.
    screen->canvas()->zoom_at({30, 30}, 3.0);
    const double zoom = screen->canvas()->zoom();
    const QPointF pan = screen->canvas()->pan();
    screen->export_pdf();
    picker = qobject_cast<FilePickerDialog*>(screen->picker());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->objectName(), QStringLiteral("TreePdfPicker"));
    EXPECT_EQ(picker->name_field()->text(), QStringLiteral("Никитины_ 1915_2026 — древо.pdf"));
    picker->set_folder(QString::fromStdString(images.string()));
    // Typed without an extension: the PDF picker completes it, and the file is read back as
    // "Плакат.pdf". Given straight to save_to(), such a name is refused.
    picker->name_field()->setText(QStringLiteral("Плакат"));
    picker->accept();
    EXPECT_EQ(screen->message_line()->text(), QStringLiteral("Создание PDF…"));
    settle();
    EXPECT_EQ(screen->message_line()->text(), QStringLiteral("Древо сохранено в PDF."));
    const std::string poster = test::read_bytes(images / "Плакат.pdf");
    // A PDF file begins with this signature, so the poster is not an image under another name.
    EXPECT_EQ(poster.substr(0, 5), "%PDF-");
    // The view stays where the user left it.
    EXPECT_DOUBLE_EQ(screen->canvas()->zoom(), zoom);
    EXPECT_EQ(screen->canvas()->pan(), pan);

    // A place that cannot be written.
    screen->save_to(QString::fromStdString((folder / "missing" / "tree.png").string()));
    settle();
    EXPECT_EQ(screen->message_line()->text(), QStringLiteral("Не удалось создать выбранный файл."));
}

TEST_F(TreeScreenTest, BuildsOffTheInterfaceThreadThenTapsOpenPeopleAndButtonsZoom) {
    open(family(60));
    screen->bind_context(service.get());
    // Until the layout is ready the screen says it is building, and there is nothing to export yet.
    EXPECT_TRUE(screen->building());
    EXPECT_TRUE(texts().contains(QStringLiteral("Строю древо…")));
    EXPECT_EQ(screen->canvas(), nullptr);
    screen->export_png();
    EXPECT_EQ(screen->picker(), nullptr);
    show();
    FamilyTreeCanvas* canvas = screen->canvas();
    ASSERT_NE(canvas, nullptr);
    EXPECT_FALSE(texts().contains(QStringLiteral("Строю древо…")));
    // Everyone of the story has a card.
    EXPECT_EQ(canvas->layout().cards.size(), service->active_project()->persons.size());

    auto* zoom_in = screen->findChild<QPushButton*>(QStringLiteral("TreeZoomIn"));
    auto* zoom_out = screen->findChild<QPushButton*>(QStringLiteral("TreeZoomOut"));
    auto* zoom_fit = screen->findChild<QPushButton*>(QStringLiteral("TreeZoomFit"));
    ASSERT_TRUE(zoom_in && zoom_out && zoom_fit);
    EXPECT_TRUE(zoom_in->isVisible());
    EXPECT_EQ(zoom_in->text(), QStringLiteral("+"));
    EXPECT_EQ(zoom_out->text(), QStringLiteral("−"));
    EXPECT_FALSE(zoom_fit->accessibleName().isEmpty());
    // Fingertip-sized, beside the canvas at its lower right edge: never over a card.
    for (QPushButton* b : {zoom_in, zoom_out, zoom_fit}) {
        EXPECT_GE(b->width(), 48);
        EXPECT_GE(b->height(), 48);
        // Both rectangles are mapped to the screen's coordinates, as positions relative to
        // different parents could not be compared.
        const QRect in_canvas(b->mapTo(screen, QPoint(0, 0)), b->size());
        const QRect canvas_rect(canvas->mapTo(screen, QPoint(0, 0)), canvas->size());
        EXPECT_FALSE(canvas_rect.intersects(in_canvas));
        // QRect::right() is the last column inside: a canvas 100 wide at 0 has right() 99, and a
        // button touching it starts at 100.
        EXPECT_GE(in_canvas.left(), canvas_rect.right());
        EXPECT_GT(in_canvas.bottom(), canvas_rect.top() + canvas_rect.height() / 2);
    }
    const double fitted = canvas->zoom();
    const QPointF centre(canvas->width() / 2.0, canvas->height() / 2.0);
    // Turns a canvas point into a layout point by undoing the pan, then the zoom. With the centre
    // at 200, a pan of 50 and a zoom of 0.5 this is 300. If the same layout point is under the
    // centre after the click, the zoom was made about the middle.
    const QPointF under_centre = (centre - canvas->pan()) / canvas->zoom();
    QTest::mouseClick(zoom_in, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(canvas->zoom(), fitted * FamilyTreeCanvas::BUTTON_ZOOM);
    const QPointF still = (centre - canvas->pan()) / canvas->zoom();
    EXPECT_NEAR(still.x(), under_centre.x(), 1e-6);  // zoomed about the middle
    QTest::mouseClick(zoom_out, Qt::LeftButton);
    QTest::mouseClick(zoom_out, Qt::LeftButton);
    // One step in and two out leave one step below the fitted zoom. The allowance covers the
    // rounding of multiplying and dividing.
    EXPECT_NEAR(canvas->zoom(), fitted / FamilyTreeCanvas::BUTTON_ZOOM, 1e-12);
    QTest::mouseClick(zoom_fit, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(canvas->zoom(), fitted);

    // A click on a card opens that person; a drag over the cards does not.
    canvas->set_view(1.0, QPointF(0, 0));
    const auto& first = canvas->layout().cards.front();
    const QPoint on_card(int(first.rect.x + 40), int(first.rect.y + 40));
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, on_card);
    ASSERT_EQ(requests, QStringList{QStringLiteral("edit_person")});
    EXPECT_EQ(payloads.front().value(QStringLiteral("id")).toString(), QString::fromStdString(first.node_id));
    // Press and release start from the same card as the click above, but lie 60 pixels apart,
    // which must count as a drag.
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, on_card);
    // Built by hand so that it reports the left button as held during the move.
    QMouseEvent move(QEvent::MouseMove, on_card + QPoint(60, 0), canvas->mapToGlobal(on_card + QPoint(60, 0)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &move);
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, on_card + QPoint(60, 0));
    // Still the one request from the click.
    EXPECT_EQ(requests.size(), 1);
}

TEST_F(TreeScreenTest, APhoneSavesAWideTreeAtFullSizeInBands) {
    open(family(50));  // 6360 pixels wide: once too wide for a phone at full size
    screen->bind_context(service.get());
    show();
    // Put in place after show(), so the tree is laid out as usual and the export alone runs as on
    // a phone. It is declared before scoped and therefore outlives it.
    FakeDevice phone;
    phone.android = true;
    ScopedDevice scoped(phone);
    const auto wide = folder / "wide.png";
    screen->save_to(QString::fromStdString(wide.string()));
    settle();
    EXPECT_EQ(screen->message_line()->text(), QStringLiteral("Древо сохранено в PNG."));
    const QImage image(QString::fromStdString(wide.string()));
    const auto& size = screen->canvas()->layout().size;
    // The full layout width, not a reduced one, is what the phone has to write.
    EXPECT_EQ(image.width(), int(std::ceil(size.width)));
    EXPECT_EQ(image.height(), int(std::ceil(size.height + FamilyTreeCanvas::TITLE_BAND)));
    // Scaled down for viewing after the size checks, which need the image as it was saved.
    testing_artifacts::save_artifact(image.scaledToWidth(1600, Qt::SmoothTransformation),
                                     QStringLiteral("tree_screen_png_phone_full.png"));
}

// Two themes in two window sizes give four pictures, with names such as
// tree_screen_dark_420x860.png. The same screen is bound again for the second story, so this also
// passes through a change of theme.
TEST_F(TreeScreenTest, Screenshots) {
    for (const std::string theme : {"dark", "light"}) {
        open(family(26, theme));
        screen->bind_context(service.get());
        for (const QSize size : {QSize(420, 860), QSize(1280, 800)}) {
            window.resize(size);
            show();
            // Gives the canvas time to settle after the resize; for the second size the tree is
            // already built and show() has little to wait for.
            QTest::qWait(40);
            // The screen takes its theme from the story's own visual settings.
            EXPECT_EQ(screen->light(), theme == "light");
            testing_artifacts::save_artifact(window.grab(), QStringLiteral("tree_screen_%1_%2x%3.png")
                                                                .arg(QString::fromStdString(theme))
                                                                .arg(size.width())
                                                                .arg(size.height()));
        }
    }
}

}  // namespace
}  // namespace zorvik
