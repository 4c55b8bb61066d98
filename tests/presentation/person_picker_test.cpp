/*
 * Tests the button that opens a list of people: the arithmetic that places the list, then the live
 * widget with its rows, search field and scrolling. The placement is checked first as a plain
 * function of rectangles, without a window. The widget tests share a window with 20 people, enough
 * to make the list scroll and show its search field. A spy on item_selected tells a user's choice
 * from a selection made in code.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "editor_test_support.hpp"
#include "presentation/editors/editor_control_style.hpp"
#include "presentation/editors/person_picker.hpp"
#include "support/theme_artifacts.hpp"

namespace zorvik {
namespace {

TEST(PersonPicker, MenuRectStaysInsideTheSafeArea) {
    // A list of 20 people is 20 × 56 + 20 = 1140 tall; the window is a short phone screen.
    const QSizeF viewport(420, 640);
    const QRectF safe(0, 0, 420, 640);
    const double wanted = 20 * 56 + 20;
    const double limit = 0.45 * 640;  // 288
    // Bounds after shrinking: x 16..404, y 16..16 + (640 - 16 - 64) = 576.
    struct Case {
        QRectF anchor;
        QRectF expected;
    };
    // Each anchor is 56 tall. At y 100 the list would end at 156 + 288 = 444, inside 576. At 480
    // it would end at 824, but above there is room from 192. At 250 it would end at 594 below and
    // start at -38 above, so it is moved to 576 - 288 = 288.
    const Case cases[] = {
        // Room below: opens under the button.
        {{16, 100, 300, 56}, {16, 156, 300, limit}},
        // No room below, room above: opens upward.
        {{16, 480, 300, 56}, {16, 480 - limit, 300, limit}},
        // Room neither below nor above: pushed up into the bounds.
        {{16, 250, 300, 56}, {16, 576 - limit, 300, limit}},
    };
    for (const Case& c : cases) {
        const QRectF got = PersonPicker::menu_rect(c.anchor, viewport, safe, 300, wanted);
        EXPECT_EQ(got, c.expected) << c.anchor.y();
        EXPECT_LE(got.height(), 0.45 * safe.height());
    }
    // A list wider than the bounds is cut to them and moved in from the right edge.
    const QRectF wide = PersonPicker::menu_rect({300, 100, 100, 56}, viewport, safe, 900, 200);
    // 900 is cut to 404 - 16 = 388, which fits only from x 16. The height of 200 is under the 288
    // limit and stays.
    EXPECT_EQ(wide, QRectF(16, 156, 388, 200));
    // A safe area smaller than the window (a notch at the top) moves the bounds down.
    const QRectF notched =
        PersonPicker::menu_rect({16, 60, 300, 56}, viewport, QRectF(0, 80, 420, 560), 300, 100);
    // The button ends at 60 + 56 = 116, already below the notch's edge at 80, so the list still
    // opens right under it.
    EXPECT_EQ(notched, QRectF(16, 116, 300, 100));
}

// The picker is laid out in a real window, because the position of its popup depends on where the
// button is. The layout makes it a child of the window, which deletes it.
class PickerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AppTheme::apply(*qApp);
        window.resize(420, 860);
        auto* layout = new QVBoxLayout(&window);
        layout->addSpacing(120);
        picker = new PersonPicker;
        layout->addWidget(picker);
        layout->addStretch(1);
        for (int i = 0; i < 20; ++i) {
            // Gives "Человек 0 · 1990-01-01" up to "Человек 19 · 1990-01-20"; the day is padded to
            // two digits.
            picker->add_item(QStringLiteral("Человек %1 · 1990-01-%2").arg(i).arg(i + 1, 2, 10, QChar(u'0')));
            // Metadata is set by index, so the item must have been added first.
            picker->set_item_metadata(i, QStringLiteral("id%1").arg(i));
        }
        window.show();
        // A failed ASSERT in SetUp keeps the test body from running on a window that never
        // appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QWidget window;
    PersonPicker* picker = nullptr;
};

TEST_F(PickerTest, TapChoosesAndDisabledRowsCannotBeChosen) {
    EXPECT_EQ(picker->selected(), 0);  // the first item added is selected
    EXPECT_GE(picker->height(), 56);
    picker->set_item_disabled(3, true);
    QSignalSpy chosen(picker, &PersonPicker::item_selected);

    QTest::mouseClick(picker, Qt::LeftButton);
    ASSERT_TRUE(picker->popup_open());
    QFrame* popup = picker->get_popup();
    EXPECT_EQ(popup->objectName(), QStringLiteral("PeoplePopup"));
    // The limit is 387, far less than 20 rows of 56 need, so the list has to scroll.
    EXPECT_LE(popup->height(), 0.45 * 860);
    // Opens below the button, inside the window.
    EXPECT_GE(popup->geometry().top(), picker->mapToGlobal(QPoint(0, picker->height())).y());
    auto* disabled = popup->findChild<QPushButton*>(QStringLiteral("PersonRow_3"));
    ASSERT_NE(disabled, nullptr);
    EXPECT_FALSE(disabled->isEnabled());
    EXPECT_EQ(disabled->height(), 56);
    // The tap on a disabled row must also leave the popup open, as the next click goes to another
    // of its rows.
    QTest::mouseClick(disabled, Qt::LeftButton);
    EXPECT_EQ(chosen.count(), 0);

    QTest::mouseClick(popup->findChild<QPushButton*>(QStringLiteral("PersonRow_5")), Qt::LeftButton);
    EXPECT_FALSE(picker->popup_open());
    ASSERT_EQ(chosen.count(), 1);
    // The signal carries the index of the item, not its metadata.
    EXPECT_EQ(chosen[0][0].toInt(), 5);
    EXPECT_EQ(picker->get_selected_metadata(), QStringLiteral("id5"));
    EXPECT_EQ(picker->toolTip(), picker->get_item_text(5));

    // Choosing the selected item again still announces it.
    QTest::mouseClick(picker, Qt::LeftButton);
    QTest::mouseClick(picker->get_popup()->findChild<QPushButton*>(QStringLiteral("PersonRow_5")),
                      Qt::LeftButton);
    EXPECT_EQ(chosen.count(), 2);

    // Selecting from code announces nothing; out of range is ignored; clear empties everything.
    picker->select(7);
    // An index past the end leaves the selection at 7 instead of clearing or clamping it.
    picker->select(99);
    EXPECT_EQ(picker->selected(), 7);
    EXPECT_EQ(chosen.count(), 2);
    picker->clear();
    EXPECT_EQ(picker->item_count(), 0);
    EXPECT_EQ(picker->selected(), -1);
    EXPECT_TRUE(picker->text().isEmpty());
    EXPECT_EQ(picker->get_selected_metadata(), QString());
    QTest::mouseClick(picker, Qt::LeftButton);  // no items: nothing opens
    EXPECT_FALSE(picker->popup_open());
}

TEST_F(PickerTest, TwoLineRowsAndASearchFieldFromADozenPeople) {
    picker->set_item_lines(4, QStringLiteral("Человек 4"), QStringLiteral("род. 1990-01-05"));
    picker->select(4);
    // The button shows the name over its dates instead of one cut line.
    EXPECT_TRUE(picker->text().isEmpty());
    EXPECT_EQ(picker->findChild<QLabel*>(QStringLiteral("PickerTitle"))->text(), QStringLiteral("Человек 4"));
    EXPECT_EQ(picker->findChild<QLabel*>(QStringLiteral("PickerDetail"))->text(),
              QStringLiteral("род. 1990-01-05"));
    EXPECT_GE(picker->height(), PersonPicker::TWO_LINE_HEIGHT);

    QTest::mouseClick(picker, Qt::LeftButton);
    ASSERT_TRUE(picker->popup_open());
    QFrame* popup = picker->get_popup();
    // This pointer is used again after the list is refilled and reopened, so the popup has to keep
    // its search field and hide it, not build a new one.
    auto* search = popup->findChild<QLineEdit*>(QStringLiteral("PeopleSearch"));
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(search->isVisible());  // 20 people
    auto* two_line = popup->findChild<QPushButton*>(QStringLiteral("PersonRow_4"));
    EXPECT_EQ(two_line->height(), PersonPicker::TWO_LINE_HEIGHT);
    EXPECT_EQ(two_line->findChild<QLabel*>(QStringLiteral("RowDetail"))->text(),
              QStringLiteral("род. 1990-01-05"));

    testing_artifacts::save_artifact(popup->grab(), QStringLiteral("person_picker_search.png"));
    search->setText(QStringLiteral("ловек 1"));  // 1 and 10-19
    int shown = 0;
    // Counts the visible push buttons in the whole popup, so one that is not a row would upset the
    // number.
    for (QPushButton* row : popup->findChildren<QPushButton*>())
        if (row->isVisible()) ++shown;
    EXPECT_EQ(shown, 11);
    // Rows keep their item's index while filtered: row 12 still chooses id12, although it is not
    // the twelfth one shown.
    QTest::mouseClick(popup->findChild<QPushButton*>(QStringLiteral("PersonRow_12")), Qt::LeftButton);
    EXPECT_EQ(picker->get_selected_metadata(), QStringLiteral("id12"));

    // A short list has no search field, and opening again starts unfiltered.
    picker->clear();
    for (int i = 0; i < 3; ++i) {
        picker->add_item(QStringLiteral("P%1").arg(i));
        picker->set_item_metadata(i, QStringLiteral("p%1").arg(i));
    }
    QTest::mouseClick(picker, Qt::LeftButton);
    ASSERT_TRUE(picker->popup_open());
    EXPECT_FALSE(search->isVisible());
    EXPECT_TRUE(search->text().isEmpty());
}

TEST_F(PickerTest, ASwipeOverTheListScrollsWithoutChoosing) {
    QSignalSpy chosen(picker, &PersonPicker::item_selected);
    QTest::mouseClick(picker, Qt::LeftButton);
    ASSERT_TRUE(picker->popup_open());
    auto* scroll = picker->get_popup()->findChild<QScrollArea*>(QStringLiteral("PeopleScroll"));
    ASSERT_NE(scroll, nullptr);
    // Gives the event loop time to lay out the rows; before that the scroll bar may have no range.
    QTest::qWait(20);
    // With no range the setValue() below would be clamped and nothing would move, leaving a plain
    // tap.
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
    auto* row = picker->get_popup()->findChild<QPushButton*>(QStringLiteral("PersonRow_2"));
    // Press and release are sent separately so that the list can move in between. A row that
    // looked just at where the release lands would take this for a tap.
    QTest::mousePress(row, Qt::LeftButton);
    // The finger moves the list; the release lands on the same row.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->value() + 40);
    QTest::mouseRelease(row, Qt::LeftButton);
    EXPECT_EQ(chosen.count(), 0);
    EXPECT_TRUE(picker->popup_open());
    EXPECT_EQ(picker->selected(), 0);
    // The next plain tap chooses again.
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_EQ(chosen.count(), 1);
}

TEST_F(PickerTest, OpensUpwardNearTheBottomAndScrollsTheChoiceIntoView) {
    auto* layout = static_cast<QVBoxLayout*>(window.layout());
    // With the 120 already above it, the button starts at 680 or lower in a window of 860, too low
    // for the list to fit beneath it.
    layout->insertSpacing(0, 560);
    // Selected before opening, since it is the opening that must scroll row 18 into view.
    picker->select(18);
    QTest::qWait(20);
    QTest::mouseClick(picker, Qt::LeftButton);
    ASSERT_TRUE(picker->popup_open());
    QFrame* popup = picker->get_popup();
    EXPECT_LE(popup->geometry().bottom(), picker->mapToGlobal(QPoint(0, 0)).y());
    QTest::qWait(20);
    auto* scroll = popup->findChild<QScrollArea*>(QStringLiteral("PeopleScroll"));
    auto* row = popup->findChild<QPushButton*>(QStringLiteral("PersonRow_18"));
    // The row's rectangle in the viewport's coordinates, so that contains() holds only when the
    // whole row can be seen.
    const QRect shown = QRect(row->mapTo(scroll->viewport(), QPoint(0, 0)), row->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << shown.y();
    popup->hide();
}

TEST(EditorControlStyle, MenuBoundsAreTheWindowLessSixteen) {
    QWidget window;
    window.resize(420, 860);
    auto* child = new QWidget(&window);
    // 16 is taken off each side: 420 - 32 = 388 and 860 - 32 = 828. The window is asked for its
    // bounds through a child widget.
    EXPECT_EQ(EditorControlStyle::event_menu_bounds(child), QRect(16, 16, 388, 828));
    auto* box =
        EditorControlStyle::checkbox(QStringLiteral("MainPerson"), QStringLiteral("Основной персонаж"));
    EXPECT_EQ(box->objectName(), QStringLiteral("MainPerson"));
    EXPECT_GE(box->sizeHint().height(), 56);
    EXPECT_EQ(box->font().pixelSize(), 22);
    // Compares addresses: both calls must return the same shared object.
    EXPECT_EQ(&EditorControlStyle::ticked_mark(), &EditorControlStyle::ticked_mark());
    // The box was given no parent, so nothing else would delete it.
    delete box;
}

}  // namespace
}  // namespace zorvik
