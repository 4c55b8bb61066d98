/*
 * Tests the screen base class through CountingScreen, which counts its renders and lets a test
 * plug in its own content. The fixture places it in a scroll area inside a phone-sized window and
 * records the actions it requests. A test that needs content sets the body before bind_context(),
 * because binding causes the first render, and then drives the screen by calls, clicks or keys.
 * Widgets are discarded through deferred deletion, so tests send those events by hand before
 * checking that a guarded pointer has become null.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

#include "application/projects/project_service.hpp"
#include "infrastructure/persistence/json_project_repository.hpp"
#include "presentation/screens/stage_screen.hpp"
#include "presentation/theme/app_theme.hpp"
#include "support/temp_dir.hpp"
#include "support/theme_artifacts.hpp"

namespace zorvik {
namespace {

// An editor form as screens mount them: a `cancelled` signal and `is_dirty`.
class FakeEditor : public QWidget {
    Q_OBJECT
  public:
    // Set directly by the test; the screen learns of it through is_dirty().
    bool dirty = false;
    // The screen cannot know this test's class, so it reaches is_dirty and cancelled through Qt's
    // meta-object. Their names are therefore part of the contract between a form and its screen.
    Q_INVOKABLE bool is_dirty() const { return dirty; }
  signals:
    void cancelled();
};

// A screen whose content says how often it was rendered.
class CountingScreen : public StageScreen {
  public:
    int renders = 0;
    // Runs on each render, after the counting paragraph; may be empty. The tests' lambdas hold
    // local variables by reference, so no render may follow once the test function has returned.
    std::function<void(CountingScreen&)> body;

  protected:
    // The count goes up before the paragraph is made, so the first render reads "Показ 1" and the
    // text matches the value of renders.
    void _render() override {
        ++renders;
        paragraph(QStringLiteral("Показ %1").arg(renders));
        if (body) body(*this);
    }
};

// Searches at every depth, so labels inside cards count too, and so would old ones still waiting
// for deletion under this parent. An exact comparison therefore also shows that a rebuild took the
// previous content out.
QStringList texts_of(QWidget* content) {
    QStringList texts;
    for (QLabel* label : content->findChildren<QLabel*>()) texts << label->text();
    return texts;
}

class StageScreenTest : public ::testing::Test {
  protected:
    // Leaves the screen built but neither shown nor bound, so that each test can choose its body
    // first. The theme is applied before any widget is created.
    void SetUp() override {
        AppTheme::apply(*qApp);
        service =
            std::make_unique<ProjectService>(std::make_shared<JsonProjectRepository>(folder / "projects"));
        // The screen sits in a scrolling host inside a phone-sized window, as the shell shows it.
        window.resize(420, 860);
        auto* layout = new QVBoxLayout(&window);
        scroll = new QScrollArea;
        // Lets the screen follow the width of the viewport; the check that a button fills the
        // content's width is made in this setting.
        scroll->setWidgetResizable(true);
        screen = new CountingScreen;
        screen->set_screen_title(QStringLiteral("Люди"));
        scroll->setWidget(screen);
        layout->addWidget(scroll);
        // Both lists grow together, so requests[i] and payloads[i] belong to the same signal.
        QObject::connect(screen, &StageScreen::action_requested,
                         [this](const QString& action, const QVariantMap& payload) {
                             requests << action;
                             payloads << payload;
                         });
    }

    // Waits until the window is really on screen, since the tests go on to click, measure and grab
    // it.
    void show() {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Members are destroyed in reverse order, so the window and the screen inside it go before the
    // service, and the service before its folder.
    test::TempDir folder;
    std::unique_ptr<ProjectService> service;
    QWidget window;
    // Owned by the window through Qt's parent links, as is the screen below; neither is deleted by
    // hand.
    QScrollArea* scroll = nullptr;
    CountingScreen* screen = nullptr;
    QStringList requests;
    QList<QVariantMap> payloads;
};

TEST_F(StageScreenTest, RefreshRebuildsTheContentUnlessAnEditorIsOpen) {
    show();
    screen->bind_context(service.get());
    EXPECT_EQ(screen->service(), service.get());
    EXPECT_EQ(screen->renders, 1);
    EXPECT_EQ(screen->title_label()->objectName(), QStringLiteral("Title"));
    EXPECT_EQ(screen->content()->objectName(), QStringLiteral("Content"));
    EXPECT_EQ(screen->title_label()->font().pixelSize(), 26);
    screen->refresh();
    EXPECT_EQ(texts_of(screen->content()), QStringList{QStringLiteral("Показ 2")});

    auto* form = new FakeEditor;
    // From here the form takes the place of the title and the rendered paragraphs, and the screen
    // asks it about unsaved edits.
    screen->mount_editor(form);
    EXPECT_TRUE(screen->has_open_editor());
    EXPECT_EQ(screen->editor(), form);
    EXPECT_TRUE(screen->title_label()->isHidden());
    EXPECT_TRUE(texts_of(screen->content()).isEmpty());  // the form alone
    EXPECT_FALSE(screen->has_pending_edits());
    form->dirty = true;
    EXPECT_TRUE(screen->has_pending_edits());
    EXPECT_TRUE(screen->has_pending_current_edits());

    screen->refresh();  // e.g. the service announced a change
    // Still 2: a refresh with an open editor must not rebuild the content, or the typed text would
    // be lost with the form.
    EXPECT_EQ(screen->renders, 2);
    EXPECT_EQ(screen->content_list()->indexOf(form), 0);

    // Cancelling comes out as a CLOSE_EDITOR request. The test then acts as the receiver and calls
    // close_editor() itself.
    emit form->cancelled();
    EXPECT_EQ(requests, QStringList{StageActions::CLOSE_EDITOR});
    // Taken while the form is alive; a QPointer turns null when its object is destroyed, which the
    // last check relies on.
    QPointer<FakeEditor> gone(form);
    screen->close_editor();
    EXPECT_FALSE(screen->has_open_editor());
    EXPECT_FALSE(screen->has_pending_edits());
    EXPECT_FALSE(screen->title_label()->isHidden());
    // Closing the editor renders the content again, which takes the count from 2 to 3.
    EXPECT_EQ(screen->renders, 3);
    EXPECT_EQ(texts_of(screen->content()), QStringList{QStringLiteral("Показ 3")});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
}

TEST_F(StageScreenTest, RequireProjectShowsTheWayToTheStories) {
    bool rendered_rest = false;
    screen->body = [&](CountingScreen& s) {
        // Without an open story this returns false after putting up the hint and the button, so a
        // body has to stop here.
        if (!s.require_project()) return;
        rendered_rest = true;
    };
    show();
    screen->bind_context(service.get());
    EXPECT_FALSE(rendered_rest);
    EXPECT_TRUE(texts_of(screen->content()).contains(QStringLiteral("Сначала создай или открой историю.")));
    QPushButton* back = nullptr;
    for (QPushButton* button : screen->content()->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("К моим историям")) back = button;
    }
    ASSERT_NE(back, nullptr);
    QTest::mouseClick(back, Qt::LeftButton);
    ASSERT_EQ(requests, QStringList{StageActions::NAVIGATE});
    EXPECT_EQ(payloads[0].value(QStringLiteral("screen")).toString(), QStringLiteral("stories"));

    // Creating a story also makes it the open one, so the next refresh gets past
    // require_project().
    ASSERT_TRUE(service->create_project("Семья Орловых").ok());
    screen->refresh();
    EXPECT_TRUE(rendered_rest);
    EXPECT_FALSE(texts_of(screen->content()).contains(QStringLiteral("Сначала создай или открой историю.")));
}

TEST_F(StageScreenTest, ActionButtonsAndCards) {
    int pressed = 0;
    QPushButton* plain = nullptr;
    QPushButton* first = nullptr;
    QPushButton* last = nullptr;
    screen->body = [&](CountingScreen& s) {
        // The pointers are set anew on each render and hold only until the next one, which
        // replaces the content.
        plain = s.action_button(QStringLiteral("Добавить человека"), [&] { ++pressed; });
        first = s.action_button(QStringLiteral("↤"), [] {});
        last = s.action_button(QStringLiteral("↦"), [] {});
        QVBoxLayout* inside = s.card();
        s.paragraph(QStringLiteral("Тихий текст"), inside, true);
    };
    show();
    screen->bind_context(service.get());
    // Lets the layout give the new buttons their sizes before one is clicked and measured.
    QApplication::processEvents();
    QTest::mouseClick(plain, Qt::LeftButton);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(plain->accessibleName(), QStringLiteral("Добавить человека"));
    // An arrow alone says nothing to a screen reader, so the two arrow captions get names in
    // words, while an ordinary caption serves as its own name.
    EXPECT_EQ(first->accessibleName(), QStringLiteral("В начало истории"));
    EXPECT_EQ(last->accessibleName(), QStringLiteral("В конец истории"));
    EXPECT_GE(plain->height(), AppTheme::touch_height());
    EXPECT_EQ(plain->width(), screen->content()->width());

    auto* panel = screen->content()->findChild<Panel*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->panel_style().color, ThemeColors::PANEL);
    EXPECT_EQ(panel->panel_style().corner_radius, 12);
    auto* muted = panel->findChild<QLabel*>();
    ASSERT_NE(muted, nullptr);
    // Mouse events pass through the text to whatever lies beneath it, so a label does not swallow
    // a tap meant for its card.
    EXPECT_TRUE(muted->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(muted->wordWrap());
    EXPECT_EQ(muted->palette().color(QPalette::WindowText), ThemeColors::MUTED);
}

TEST_F(StageScreenTest, ActiveCardTapsButSwipesDoNot) {
    int taps = 0;
    TapCard* card = nullptr;
    QPushButton* inner_button = nullptr;
    screen->body = [&](CountingScreen& s) {
        QVBoxLayout* inside = s.active_card([&] { ++taps; });
        // The returned layout sits directly on the card, so its parent widget is the card; the
        // cast gives null for another type, which is checked below.
        card = qobject_cast<TapCard*>(inside->parentWidget());
        inner_button = new QPushButton(QStringLiteral("✎"));
        inside->addWidget(inner_button);
        // With at least 64 units for the checked card, and cards like it, 31 of them need about
        // 1984 units against a window 860 high.
        for (int i = 0; i < 30; ++i) s.active_card([] {});  // enough to scroll
    };
    show();
    screen->bind_context(service.get());
    // Under load the scroll range settles a few event rounds later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return scroll->verticalScrollBar()->maximum() > 40; }, 5000));
    ASSERT_NE(card, nullptr);
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 40);
    EXPECT_GE(card->minimumHeight(), 64);
    EXPECT_EQ(card->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(card->focusPolicy(), Qt::StrongFocus);

    const QPoint start(30, 20);
    // The limit of 12 is exclusive: 11 units is a tap and 12 is not. The diagonal of 8 and 8 is
    // about 11.3 units in a straight line and still counts, though its two parts add up to 16.
    const struct {
        const char* name;
        QPoint release;
        bool scroll_between;
        int expected_taps;
    } cases[] = {{"release on the spot", start, false, 1},
                 {"11 units away", start + QPoint(11, 0), false, 1},
                 {"12 units away", start + QPoint(12, 0), false, 0},
                 {"diagonal under 12", start + QPoint(8, 8), false, 1},
                 {"scrolled in between, released on the spot", start, true, 0}};
    for (const auto& c : cases) {
        taps = 0;
        // Back to the top for each case, so that the later move to 40 really shifts the card.
        scroll->verticalScrollBar()->setValue(0);
        QTest::mousePress(card, Qt::LeftButton, {}, start);
        if (c.scroll_between) scroll->verticalScrollBar()->setValue(40);
        // The release point is in the card's own coordinates, so in the scrolled case it equals
        // the press point; the scrolling alone has to cancel the tap.
        QTest::mouseRelease(card, Qt::LeftButton, {}, c.release);
        EXPECT_EQ(taps, c.expected_taps) << c.name;
        // The press is forgotten after every release, tap or not, so it cannot pair with a later
        // one.
        EXPECT_FALSE(card->press_recorded()) << c.name;
    }

    // A release without a press of its own (the press began elsewhere) is no tap.
    taps = 0;
    QTest::mouseRelease(card, Qt::LeftButton, {}, start);
    EXPECT_EQ(taps, 0);
    // A button inside the card takes its own press.
    QTest::mouseClick(inner_button, Qt::LeftButton);
    EXPECT_EQ(taps, 0);
    // The keyboard's accept key while the card has focus.
    QApplication::setActiveWindow(&window);
    // Keyboard focus takes effect in the active window, which is why the window is activated
    // first.
    card->setFocus();
    QTest::keyClick(card, Qt::Key_Return);
    EXPECT_EQ(taps, 1);
}

TEST_F(StageScreenTest, DetailsDialogIsOneAtATimeAndFitsTheWindow) {
    show();
    screen->bind_context(service.get());
    QVBoxLayout* list = screen->details(QStringLiteral("Анна Орлова"));
    // Guarded, because the screen discards the dialog later in this test and the pointer must then
    // read null.
    QPointer<QDialog> first = screen->details_dialog();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->objectName(), QStringLiteral("Details"));
    EXPECT_TRUE(first->isModal());
    screen->paragraph(QStringLiteral("Родилась 14 марта 1950 года."), list);
    QPushButton* remove = screen->action_button(
        QStringLiteral("Удалить событие с очень длинным названием"), [] {}, list);
    QPushButton* edit = screen->action_button(
        QStringLiteral("Изменить"), [] {}, list);
    // The two calls differ only in their captions, so it is the caption that picks the delete or
    // the edit colour.
    EXPECT_TRUE(remove->styleSheet().contains(AppTheme::css(ThemeColors::DIALOG_DELETE_DARK)));
    EXPECT_TRUE(edit->styleSheet().contains(AppTheme::css(ThemeColors::DIALOG_EDIT)));
    EXPECT_EQ(remove->toolTip(), QStringLiteral("Удалить событие с очень длинным названием"));
    // The dialog may appear only some time after details() returns, so its visibility is waited
    // for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->isVisible(); }, 2000));
    QTest::qWait(50);  // the settling fittings

    auto* heading = first->findChild<QLabel*>(QStringLiteral("DialogHeading"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), QStringLiteral("Анна Орлова"));
    const QList<QAbstractButton*> buttons = first->findChild<QDialogButtonBox*>()->buttons();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("Закрыть"));

    const QRectF bounds = AppTheme::dialog_bounds(first);
    // A dialog is a window of its own and its position is global, so it is mapped into the main
    // window before being compared with the bounds.
    const QRect placed(window.mapFromGlobal(first->pos()), first->size());
    EXPECT_TRUE(bounds.contains(QRectF(placed)))
        << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
    EXPECT_LT(placed.height(), 500);  // short content: no taller than it needs
    // Whole-number rectangles round the centre: from x 60 with width 300 QRect gives 209 and
    // QRectF gives 210, hence the tolerance of 1.
    EXPECT_NEAR(placed.center().x(), bounds.center().x(), 1);

    // Much content: the dialog stays inside the bounds and its list scrolls.
    for (int i = 0; i < 40; ++i) screen->paragraph(QStringLiteral("Строка %1").arg(i), list);
    QApplication::processEvents();
    // Adding rows does not count on a new fit, so one is asked for, with events processed before
    // it for the new labels and after it for the resulting layout.
    screen->fit_details();
    QApplication::processEvents();
    const QRect tall(window.mapFromGlobal(first->pos()), first->size());
    EXPECT_TRUE(bounds.contains(QRectF(tall)));
    // Allows for rounding: bounds 812.6 high are cut to 812, and 811 would still pass.
    EXPECT_GE(tall.height(), static_cast<int>(bounds.height()) - 1);
    auto* area = first->findChild<QScrollArea*>(QStringLiteral("DialogScroll"));
    ASSERT_NE(area, nullptr);
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0);

    {
        // Grabbing the window leaves out the dialog, which is a separate window, so it is painted
        // in at its mapped position.
        QImage shot = window.grab().toImage();
        QPainter painter(&shot);
        painter.drawImage(tall.topLeft(), first->grab().toImage());
        painter.end();
        testing_artifacts::save_artifact(shot, QStringLiteral("stage_details.png"));
    }

    // A second one replaces the first.
    screen->details(QStringLiteral("Другое"), true);
    EXPECT_NE(screen->details_dialog(), first.data());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    // Returns whether there was a dialog to close: true for the replacement, then false with none
    // left.
    EXPECT_TRUE(screen->close_top_dialog());
    EXPECT_FALSE(screen->close_top_dialog());
    EXPECT_EQ(screen->details_dialog(), nullptr);

    // Closing by its button discards it too.
    screen->details(QStringLiteral("Третье"));
    QPointer<QDialog> third = screen->details_dialog();
    ASSERT_TRUE(QTest::qWaitFor([&] { return third->isVisible(); }, 2000));
    QTest::mouseClick(third->findChild<QDialogButtonBox*>()->buttons()[0], Qt::LeftButton);
    // The screen lets go of the dialog at once, although the object itself lives until the
    // deferred deletion is sent.
    EXPECT_EQ(screen->details_dialog(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(third.isNull());
}

// What the building blocks look like together on a phone-sized screen.
TEST_F(StageScreenTest, SampleScreenScreenshot) {
    screen->set_screen_title(QStringLiteral("Истории"));
    screen->body = [&](CountingScreen& s) {
        s.paragraph(QStringLiteral("Так выглядят части экрана: абзацы, кнопки и карточки."));
        QVBoxLayout* plain = s.card();
        s.paragraph(QStringLiteral("Не удалось открыть историю"), plain);
        s.paragraph(QStringLiteral("Файл повреждён."), plain, true);
        QVBoxLayout* tap = s.active_card([] {});
        auto* panel = qobject_cast<Panel*>(tap->parentWidget());
        // Works on a copy of the card's current style, so everything but the border keeps its
        // value.
        PanelStyle accent = panel->panel_style();
        // The order is left, top, right, bottom, so only the left edge gets a border, 3 units
        // wide.
        accent.border_widths = QMargins(3, 0, 0, 0);
        accent.border_color = ThemeColors::ACCENT;
        panel->set_panel_style(accent);
        s.paragraph(QStringLiteral("Семья Орловых"), tap);
        s.paragraph(QStringLiteral("Изменена: 5 марта 2025, 09:07"), tap, true);
        s.action_button(QStringLiteral("Добавить человека"), [] {});
    };
    window.layout()->setContentsMargins(16, 16, 16, 12);
    show();
    screen->bind_context(service.get());
    QTest::qWait(20);
    const QImage shot = window.grab().toImage();
    testing_artifacts::save_artifact(shot, QStringLiteral("stage_screen.png"));
    // The accent runs down the active card's left edge.
    const QList<TapCard*> cards = screen->content()->findChildren<TapCard*>();
    // The plain card above is not a TapCard, so exactly one is found.
    ASSERT_EQ(cards.size(), 1);
    // One unit in from the left lies within the 3-unit border, and half the height keeps clear of
    // the rounded corners.
    const QPoint edge = cards[0]->mapTo(&window, QPoint(1, cards[0]->height() / 2));
    EXPECT_EQ(shot.pixelColor(edge).name(), ThemeColors::ACCENT.name());
}

}  // namespace
}  // namespace zorvik

#include "stage_screen_test.moc"
