/*
 * Drives a FamilyTreeCanvas with hand-built wheel, mouse, gesture and touch events and checks the
 * pan, zoom and tapped cards that result. The rest render layouts to images and compare chosen
 * pixels with the palette. A picture point p appears on the widget at p * zoom + pan, and most of
 * the expected numbers follow from that. Pan and zoom carry over from one event to the next within
 * a test, so the order of the events is part of each expected value. Some images are also handed
 * to save_artifact for a person to look at.
 */
#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollPrepareEvent>
#include <QScroller>
#include <QVBoxLayout>

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QTest>
#include <QTouchEvent>
#include <QWheelEvent>

#include "domain/family_tree_fixtures.hpp"
#include "family_tree_test_support.hpp"
#include "presentation/tree/family_tree_canvas.hpp"
#include "presentation/tree/family_tree_png.hpp"
#include "support/family_generator.hpp"
#include "support/story_generator.hpp"

namespace zorvik {
namespace {

using testing::small_tree;

// Position is local to the target. The pixel delta is left empty, so the canvas has only the angle
// delta to work from, where 120 is one notch of an ordinary wheel. sendEvent delivers before it
// returns, so a caller can check the canvas on its next line.
void send_wheel(QWidget* target, QPointF at, QPoint angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
}

// `button` is the one that changed and `buttons` the set held afterwards: a press passes the same
// button twice, a move passes NoButton plus the held one, and a release passes the button and then
// NoButton. Mixing them up describes a different gesture.
void send_mouse(QWidget* target, QEvent::Type type, QPointF at, Qt::MouseButton button,
                Qt::MouseButtons buttons, Qt::MouseEventSource source = Qt::MouseEventNotSynthesized) {
    QMouseEvent event(type, at, at, target->mapToGlobal(at), button, buttons, Qt::NoModifier, source);
    QApplication::sendEvent(target, &event);
}

// Each test gets a fresh canvas at zoom 1 and pan (0, 0) with the dark theme. The 800 x 600 size
// is part of the numbers expected from fit().
class CanvasTest : public ::testing::Test {
  protected:
    void SetUp() override {
        canvas.resize(800, 600);
        canvas.setup(small_tree(), false);
    }
    FamilyTreeCanvas canvas;
};

TEST(FamilyTreeLabels, FontSizeSearchWrappingAndEllipsis) {
    // 20 is the size a label starts from, and a name that fits keeps it. Longer names may shrink
    // as far as 14, and only then lose text.
    const QFont font = FamilyTreeCanvas::font_at(20);
    const auto short_name = FamilyTreeCanvas::label_for(QStringLiteral("Иван Соколов"), font);
    EXPECT_EQ(short_name.font, 20);
    EXPECT_EQ(short_name.lines, QStringList{QStringLiteral("Иван Соколов")});

    const QString two_words = QStringLiteral("Константин Константинович Ковалёв");
    const auto wrapped = FamilyTreeCanvas::label_for(two_words, font);
    // The exact size depends on the metrics of the installed font, so only the lower bound is
    // checked.
    EXPECT_GE(wrapped.font, 14);
    EXPECT_EQ(wrapped.lines.size(), 2);
    EXPECT_EQ(wrapped.lines.join(' '), two_words);  // broken at spaces, nothing lost

    const QString long_name = QStringLiteral(
        "Евдокия Константиновна Васильева-Кузнецова-Голубева, урождённая Никитина, в первом браке Ильина");
    const auto cut = FamilyTreeCanvas::label_for(long_name, font);
    // This name does not fit even at the smallest size, so it ends with three lines at 14 and an
    // ellipsis in place of the rest.
    EXPECT_EQ(cut.font, 14);
    ASSERT_EQ(cut.lines.size(), 3);
    EXPECT_TRUE(cut.lines[2].endsWith(QStringLiteral("…")));
    // Widths must be measured with the font the label settled on. At 20 the same lines would
    // measure wider than the 210 limit they were fitted to.
    const QFontMetricsF small(FamilyTreeCanvas::font_at(14));
    for (const auto& line : cut.lines) EXPECT_LE(small.horizontalAdvance(line), 210.0) << line.toStdString();

    // A word wider than a line is cut inside the word; an empty name has no lines.
    const auto word = FamilyTreeCanvas::wrap(QString(60, QChar(u'Ж')), FamilyTreeCanvas::font_at(20));
    // How many letters fit on a line depends on the font, so the count is only bounded. Joining
    // with an empty string shows that the cut neither drops a letter nor adds a hyphen.
    EXPECT_GE(word.size(), 2);
    EXPECT_EQ(word.join(QString()), QString(60, QChar(u'Ж')));
    EXPECT_TRUE(FamilyTreeCanvas::label_for(QString(), font).lines.isEmpty());
}

TEST_F(CanvasTest, ZoomStaysInRangeAndKeepsThePointUnderThePointer) {
    const QPointF at(300, 200);
    // Inverts the view transform to find what lies under the pointer. At the start that is (300,
    // 200) itself; after one notch to 1.15 the pan has to become (-45, -30), since (300 + 45) /
    // 1.15 is 300 again.
    const QPointF picture_point = (at - canvas.pan()) / canvas.zoom();
    send_wheel(&canvas, at, QPoint(0, 120), Qt::ControlModifier);
    EXPECT_NEAR(canvas.zoom(), 1.15, 1e-12);
    const QPointF after = (at - canvas.pan()) / canvas.zoom();
    EXPECT_NEAR(after.x(), picture_point.x(), 1e-9);
    EXPECT_NEAR(after.y(), picture_point.y(), 1e-9);

    // Ten steps of 1.15 already pass 4 (1.15^10 is about 4.05), so the remaining notches push
    // against the limit. The comparison is exact: the zoom must land on the limit itself, not near
    // it.
    for (int i = 0; i < 200; ++i) send_wheel(&canvas, at, QPoint(0, 120), Qt::ControlModifier);
    EXPECT_EQ(canvas.zoom(), 4.0);
    for (int i = 0; i < 400; ++i) send_wheel(&canvas, at, QPoint(0, -120), Qt::ControlModifier);
    EXPECT_EQ(canvas.zoom(), 0.01);

    // A native zoom gesture carries a change in scale rather than a total, so repeated events add
    // up. These start from the lower limit of 0.01 and must stop at the same upper limit as the
    // wheel.
    for (int i = 0; i < 100; ++i) {
        QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, at, at,
                                  canvas.mapToGlobal(at), 0.5, QPointF(), 0);
        QApplication::sendEvent(&canvas, &pinch);
    }
    EXPECT_EQ(canvas.zoom(), 4.0);
    // A factor of 0 would give zoom 0, and converting a widget point back to the picture divides
    // by the zoom. The lower limit has to catch it.
    canvas.zoom_at(at, 0.0);  // a pinch collapsed to one point
    EXPECT_EQ(canvas.zoom(), 0.01);
}

TEST_F(CanvasTest, WheelScrollsAndMouseDrags) {
    // One notch of 120 moves the picture 48 pixels, so the -240 that follows moves it by -96, from
    // 48 to -48. With Shift the same notch goes to x and leaves y alone.
    send_wheel(&canvas, {10, 10}, QPoint(0, 120));
    EXPECT_EQ(canvas.pan(), QPointF(0, 48));
    send_wheel(&canvas, {10, 10}, QPoint(0, -240));
    EXPECT_EQ(canvas.pan(), QPointF(0, -48));
    send_wheel(&canvas, {10, 10}, QPoint(0, 120), Qt::ShiftModifier);
    EXPECT_EQ(canvas.pan(), QPointF(48, -48));
    EXPECT_EQ(canvas.zoom(), 1.0);

    // The two moves add (30, -10) and (20, 20) to the pan, (50, 10) in all, which takes (48, -48)
    // to (98, -38). Each move counts from the previous position, not from the press.
    send_mouse(&canvas, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
    send_mouse(&canvas, QEvent::MouseMove, {130, 90}, Qt::NoButton, Qt::LeftButton);
    send_mouse(&canvas, QEvent::MouseMove, {150, 110}, Qt::NoButton, Qt::LeftButton);
    send_mouse(&canvas, QEvent::MouseButtonRelease, {150, 110}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(canvas.pan(), QPointF(98, -38));
    // With the button up, a move is only hovering and must not continue the finished drag.
    send_mouse(&canvas, QEvent::MouseMove, {400, 400}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(canvas.pan(), QPointF(98, -38));

    // A drag the platform made up from a touch is not handled a second time.
    send_mouse(&canvas, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton,
               Qt::MouseEventSynthesizedBySystem);
    send_mouse(&canvas, QEvent::MouseMove, {200, 200}, Qt::NoButton, Qt::LeftButton,
               Qt::MouseEventSynthesizedBySystem);
    EXPECT_EQ(canvas.pan(), QPointF(98, -38));

    // The middle button drags as well: (98, -38) plus (-8, 2) is (90, -36).
    send_mouse(&canvas, QEvent::MouseButtonPress, {0, 0}, Qt::MiddleButton, Qt::MiddleButton);
    send_mouse(&canvas, QEvent::MouseMove, {-8, 2}, Qt::NoButton, Qt::MiddleButton);
    EXPECT_EQ(canvas.pan(), QPointF(90, -36));
}

TEST_F(CanvasTest, OneFingerPansTwoFingersPinchAboutTheirMidpoint) {
    canvas.show();
    // The window has to be on screen before touch events are sent to it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    QPointingDevice* screen = QTest::createTouchDevice();
    // The temporary returned by touchEvent sends its points when it is destroyed at the end of the
    // statement, so each statement is one touch event. Fingers that are down but not moving are
    // listed as stationary to stay part of it.
    QTest::touchEvent(&canvas, screen).press(0, {100, 100}, &canvas);
    QTest::touchEvent(&canvas, screen).move(0, {110, 105}, &canvas);
    EXPECT_EQ(canvas.pan(), QPointF(10, 5));

    // The first finger rests at (110, 105), so the pair starts 100 apart. Putting the second one
    // down must not move the picture by itself.
    QTest::touchEvent(&canvas, screen).stationary(0).press(1, {210, 105}, &canvas);
    // The second finger moves away: distance 100 -> 200, so the zoom doubles about the old midpoint
    // (160, 105), then the picture follows the midpoint's move of 50 to the right.
    QTest::touchEvent(&canvas, screen).stationary(0).move(1, {310, 105}, &canvas);
    EXPECT_DOUBLE_EQ(canvas.zoom(), 2.0);
    // Worked out: (160, 105) - (150, 100) * 2 + (50, 0) = (-90, -95). The order matters, because
    // the zoom is taken about the old midpoint and the shift to the new one is added afterwards,
    // unscaled.
    const QPointF expected = QPointF(160, 105) - (QPointF(160, 105) - QPointF(10, 5)) * 2.0 + QPointF(50, 0);
    EXPECT_EQ(canvas.pan(), expected);

    // When one finger lifts, panning goes on from where the other one is, (310, 105). Its move to
    // (300, 100) therefore adds (-10, -5); measured from the old midpoint (210, 105) the picture
    // would jump by 90 to the right.
    QTest::touchEvent(&canvas, screen).release(0, {110, 105}, &canvas).stationary(1);
    QTest::touchEvent(&canvas, screen).move(1, {300, 100}, &canvas);
    EXPECT_EQ(canvas.pan(), expected + QPointF(-10, -5));
    EXPECT_DOUBLE_EQ(canvas.zoom(), 2.0);
    QTest::touchEvent(&canvas, screen).release(1, {300, 100}, &canvas);
}

TEST_F(CanvasTest, FitCentresTheWholePictureWithRoom) {
    const auto& size = canvas.layout().size;  // 680 x 500 in 800 x 600
    canvas.fit();
    // The tighter side decides: 800 / 680 is about 1.176 and 600 / 500 is 1.2, so the zoom is 0.96
    // * 1.176, about 1.129. The picture is then 768 wide, which leaves 16 on the left and right.
    // Fitting may enlarge a small tree beyond 1.
    const double zoom = 0.96 * std::min(800 / size.width, 600 / size.height);
    EXPECT_DOUBLE_EQ(canvas.zoom(), zoom);
    EXPECT_DOUBLE_EQ(canvas.pan().x(), (800 - size.width * zoom) / 2);
    EXPECT_DOUBLE_EQ(canvas.pan().y(), (600 - size.height * zoom) / 2);

    FamilyTreeCanvas empty;
    empty.resize(300, 300);
    empty.fit();  // nothing to fit yet
    EXPECT_EQ(empty.zoom(), 1.0);
    EXPECT_EQ(empty.pan(), QPointF(0, 0));
}

TEST(FamilyTreeDrawing, ThemesCardsAndLinks) {
    const auto layout = small_tree();
    // The image has the layout's own size, so one picture unit is one pixel and the layout's
    // coordinates can be used directly to pick pixels below.
    const QSize size(static_cast<int>(layout.size.width), static_cast<int>(layout.size.height));
    const QImage dark = FamilyTreePng::render(layout, false, size);
    const QImage light = FamilyTreePng::render(layout, true, size);
    ASSERT_EQ(dark.size(), size);
    testing::save_artifact(dark, QStringLiteral("family_tree_small_dark.png"));
    testing::save_artifact(light, QStringLiteral("family_tree_small_light.png"));

    const auto dark_colours = FamilyTreePalette::of(false);
    EXPECT_EQ(dark.pixelColor(20, 20), dark_colours.background);
    const TreeRect a = *layout.card("a");
    EXPECT_EQ(dark.pixelColor(int(a.x) + 30, int(a.y) + 60), dark_colours.card_fill);
    // The person's colour runs across the card's top.
    EXPECT_EQ(dark.pixelColor(int(a.x) + 20, int(a.y) + 4), FamilyTreeCanvas::color_from_hex("#70ddceff"));
    // The link from the joint down to the child, mid-way.
    const auto& down = layout.paths[2];
    const QColor link = dark.pixelColor(int(down[0].x), int((down[0].y + down[1].y) / 2));
    // The tolerance leaves room for a line whose edge is blended with the background; the exact
    // comparisons above are for flat areas.
    EXPECT_LT(std::abs(link.blue() - dark_colours.link.blue()), 40);

    // Light theme: paper over the whole picture, so its corners are not all the flat colour.
    const auto light_colours = FamilyTreePalette::of(true);
    EXPECT_EQ(light.pixelColor(int(a.x) + 30, int(a.y) + 60), light_colours.card_fill);
    // Counts the samples in the top left corner that differ from the flat background: every third
    // pixel of 60 x 60, so 400 in all.
    int off_flat = 0;
    for (int y = 0; y < 60; y += 3)
        for (int x = 0; x < 60; x += 3)
            off_flat += light.pixelColor(x, y) != light_colours.background ? 1 : 0;
    // The texture may be absent from the assets folder, and the test then expects the plain colour
    // instead of failing.
    const bool paper = QFile::exists(QStringLiteral(ZORVIK_ASSETS_DIR "/backgrounds/light_paper.webp"));
    if (paper)
        EXPECT_GT(off_flat, 0);
    else
        EXPECT_EQ(off_flat, 0);  // without the texture the plain paper colour stands in
}

TEST_F(CanvasTest, ATapOpensTheCardADragNever) {
    canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    QStringList tapped;
    // The signal carries the card's id. Collecting the ids in a list also shows a card that was
    // opened twice, which a single flag would hide.
    QObject::connect(&canvas, &FamilyTreeCanvas::card_tapped, [&](const QString& id) { tapped << id; });
    const TreeRect a = *canvas.layout().card("a");
    const QPoint on_a(int(a.x + 50), int(a.y + 50));  // zoom 1, pan 0: picture and screen agree

    // A hand is rarely still between press and release, so a wobble of (5, 3) must still count as
    // a tap.
    send_mouse(&canvas, QEvent::MouseButtonPress, on_a, Qt::LeftButton, Qt::LeftButton);
    send_mouse(&canvas, QEvent::MouseMove, on_a + QPoint(5, 3), Qt::NoButton, Qt::LeftButton);
    send_mouse(&canvas, QEvent::MouseButtonRelease, on_a + QPoint(5, 3), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(tapped, QStringList{QStringLiteral("a")});

    // A drag that starts and ends on cards pans and opens nothing, even back where it began.
    tapped.clear();
    // The release is exactly where the press was, so comparing those two points would call this a
    // tap. The canvas has to remember that the pointer went far in between.
    send_mouse(&canvas, QEvent::MouseButtonPress, on_a, Qt::LeftButton, Qt::LeftButton);
    send_mouse(&canvas, QEvent::MouseMove, on_a + QPoint(40, 0), Qt::NoButton, Qt::LeftButton);
    send_mouse(&canvas, QEvent::MouseMove, on_a, Qt::NoButton, Qt::LeftButton);
    send_mouse(&canvas, QEvent::MouseButtonRelease, on_a, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(tapped.isEmpty());
    // Between cards nothing opens.
    send_mouse(&canvas, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    send_mouse(&canvas, QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(tapped.isEmpty());

    // A finger: a tap opens; a swipe or a pinch does not.
    QPointingDevice* screen = QTest::createTouchDevice();
    const TreeRect c = *canvas.layout().card("c");
    // Earlier gestures may have shifted the picture, so the current pan is added to find the card
    // on the widget. The zoom is still 1 and needs no factor.
    const QPoint on_c(int(c.x + 60 + canvas.pan().x()), int(c.y + 40 + canvas.pan().y()));
    QTest::touchEvent(&canvas, screen).press(0, on_c, &canvas);
    QTest::touchEvent(&canvas, screen).release(0, on_c, &canvas);
    EXPECT_EQ(tapped, QStringList{QStringLiteral("c")});
    tapped.clear();
    QTest::touchEvent(&canvas, screen).press(0, on_c, &canvas);
    QTest::touchEvent(&canvas, screen).move(0, on_c + QPoint(0, 30), &canvas);
    QTest::touchEvent(&canvas, screen).release(0, on_c + QPoint(0, 30), &canvas);
    // The swipe moved the picture, so the card's place is worked out again; the old point could
    // lie off the card and the next check would pass for the wrong reason.
    const QPoint on_c_now(int(c.x + 60 + canvas.pan().x()), int(c.y + 40 + canvas.pan().y()));
    QTest::touchEvent(&canvas, screen).press(0, on_c_now, &canvas);
    // Neither finger moves here, so distance alone would allow a tap. A second finger touching
    // down must rule it out for the whole gesture, including the release of the first finger on
    // the card.
    QTest::touchEvent(&canvas, screen).stationary(0).press(1, on_c_now + QPoint(50, 0), &canvas);
    QTest::touchEvent(&canvas, screen).stationary(0).release(1, on_c_now + QPoint(50, 0), &canvas);
    QTest::touchEvent(&canvas, screen).release(0, on_c_now, &canvas);
    EXPECT_TRUE(tapped.isEmpty());
}

TEST(FamilyTreeDrawing, DotsWhereLinesBranchAndGapsWhereTheyPass) {
    const auto layout = testing::tree_layout_of(testing::two_clans().story());
    // The loops below check nothing when their lists are empty, so this family must have at least
    // one joint and one bridge.
    ASSERT_FALSE(layout.joints.empty());
    ASSERT_FALSE(layout.bridges.empty());
    const QSize size(int(std::ceil(layout.size.width)), int(std::ceil(layout.size.height)));
    const QImage image = FamilyTreePng::render(layout, false, size);
    testing::save_artifact(image, QStringLiteral("family_tree_two_clans_dark.png"));
    const auto colours = FamilyTreePalette::of(false);
    // Near the link colour means less than 40 away in both red and blue, so slightly blended
    // pixels still count.
    const auto close_to_link = [&](QColor c) {
        return std::abs(c.red() - colours.link.red()) < 40 && std::abs(c.blue() - colours.link.blue()) < 40;
    };
    // A dot is wider than a line: the link colour 3 pixels to the side of a joint, off its lines.
    for (const auto& joint : layout.joints) {
        int around = 0;
        // The four points lie diagonally from the centre, clear of horizontal and vertical lines
        // through the joint, so only a dot can colour them. Three of four are enough, because
        // cutting the joint's position to whole pixels can push one off the dot.
        for (const QPoint d : {QPoint(2, 2), QPoint(-2, 2), QPoint(2, -2), QPoint(-2, -2)})
            around += close_to_link(image.pixelColor(int(joint.x) + d.x(), int(joint.y) + d.y())) ? 1 : 0;
        EXPECT_GE(around, 3) << joint.x << "," << joint.y;
    }
    // Where a line passes another family's run, the line leaves a gap just above and below the run.
    for (const auto& bridge : layout.bridges) {
        for (const int dy : {-4, 4})
            EXPECT_EQ(image.pixelColor(int(bridge.at.x), int(bridge.at.y) + dy), colours.background)
                << bridge.at.x << "," << bridge.at.y;
    }
}

TEST(FamilyTreeDrawing, GeneratedFamilyScreenshots) {
    const auto layout = testing::tree_layout_of(generate_story(2026, 26));
    ASSERT_FALSE(layout.empty());
    for (const bool light : {false, true}) {
        FamilyTreeCanvas canvas;
        canvas.resize(1280, 720);
        canvas.setup(layout, light);
        canvas.fit();
        // A new QImage holds undefined pixels, so paint has to cover the whole area.
        QImage shot(canvas.size(), QImage::Format_RGB32);
        QPainter painter(&shot);
        canvas.paint(painter, shot.size());
        // Painting has to be finished before the image is passed on.
        painter.end();
        testing::save_artifact(shot, light ? QStringLiteral("family_tree_canvas_light.png")
                                           : QStringLiteral("family_tree_canvas_dark.png"));
        // Asks for the size without the phone limits and without room for a title, matching the
        // render call below, which passes no title.
        const auto sized = FamilyTreePng::image_size(layout.size, false, false);
        ASSERT_TRUE(sized.ok());
        testing::save_artifact(FamilyTreePng::render(layout, light, sized->size),
                               light ? QStringLiteral("family_tree_full_light.png")
                                     : QStringLiteral("family_tree_full_dark.png"));
    }
    // A larger family, to see how the links hold up when many families share rows.
    for (const auto& [name, story] :
         {std::pair{"family_tree_60_dark.png", generate_story(7060, 60)},
          std::pair{"family_tree_deep_50_dark.png", generate_family(9150, 50)},
          std::pair{"family_tree_deep_150_dark.png", generate_family(9250, 150)},
          std::pair{"family_tree_remarriages_dark.png", testing::remarriages().story()},
          std::pair{"family_tree_two_clans_dark.png", testing::two_clans().story()}}) {
        const auto larger = testing::tree_layout_of(story);
        const auto sized = FamilyTreePng::image_size(larger.size, false, false);
        ASSERT_TRUE(sized.ok());
        const auto fit = *sized;
        // The size and the scale come from the same result and belong together: a tree too large
        // for a PNG gets a smaller image, and the drawing must shrink by the same factor.
        testing::save_artifact(FamilyTreePng::render(larger, false, fit.size, {}, fit.scale),
                               QString::fromUtf8(name));
    }
}

}  // namespace
}  // namespace zorvik

namespace zorvik {
namespace {

// In a scrolling page (the app's screens flick with the mouse and the finger), a flick that starts
// over the tree is the tree's: the page is told not to scroll, so the canvas keeps its drags and taps.
TEST(FamilyTreeCanvasInAPage, APageFlickNeverStartsOverTheTree) {
    QScrollArea page;
    // The content needs at least 300 + 400 pixels of height and the page has 500, so there is
    // something to scroll.
    page.resize(400, 500);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* above = new QWidget;
    above->setFixedHeight(300);
    column->addWidget(above);
    auto* canvas = new FamilyTreeCanvas;
    canvas->setFixedHeight(400);
    canvas->setup(testing::small_tree(), false);
    column->addWidget(canvas);
    // The page takes ownership of the content, and the layout has made the other widgets its
    // children, so they all go when the page is destroyed.
    page.setWidget(content);
    page.setWidgetResizable(true);
    QScroller::grabGesture(page.viewport(), QScroller::LeftMouseButtonGesture);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // Puts the question a scroller asks before it starts, whether this spot may scroll, without
    // having to time a real flick. An accepted event means yes.
    auto prepared = [&](QPoint at) {
        QScrollPrepareEvent prepare(at);
        // Events start out accepted. Clearing the flag first means that a yes must come from a
        // handler.
        prepare.ignore();
        QApplication::sendEvent(page.viewport(), &prepare);
        return prepare.isAccepted();
    };
    EXPECT_TRUE(prepared(QPoint(100, 100)));  // over the text above: the page scrolls
    const QPoint over_tree = canvas->mapTo(page.viewport(), QPoint(100, 50));
    // A point scrolled out of view would say nothing about a press on the tree, so it must be in
    // the visible part first.
    ASSERT_TRUE(page.viewport()->rect().contains(over_tree));
    EXPECT_FALSE(prepared(over_tree));
}

}  // namespace
}  // namespace zorvik
