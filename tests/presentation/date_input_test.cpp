/*
 * Drives DateInput through its day, month and year fields and checks the ISO text, the raw texts,
 * the focus and the changed signal. Some cases set the fields directly, while the focus cases send
 * real key presses and therefore need an active window.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "domain/calendar/calendar_date.hpp"
#include "editor_test_support.hpp"
#include "presentation/editors/date_input.hpp"

namespace zorvik {
namespace {

using editor_testing::type_date;

TEST(DateInput, IsoTextFromTheThreeFields) {
    struct Case {
        const char *day, *month, *year, *iso;
    };
    // Day and month are padded to two digits and the year to four, so 5, 3, 987 gives 0987-03-05.
    // One empty or non-digit field empties the whole result. A lenient integer parser would take
    // "-1" and " 5", so these rows demand digits alone.
    const Case cases[] = {
        {"5", "3", "987", "0987-03-05"},
        {"31", "2", "2023", "2023-02-31"},
        {"29", "02", "2024", "2024-02-29"},
        {"", "3", "1990", ""},
        {"5", "", "1990", ""},
        {"5", "3", "", ""},
        {"5", "März", "1990", ""},
        {"-1", "3", "1990", ""},
        {" 5", "3", "1990", ""},
    };
    for (const Case& c : cases) {
        DateInput input;
        input.day()->setText(QString::fromUtf8(c.day));
        input.month()->setText(QString::fromUtf8(c.month));
        input.year()->setText(QString::fromUtf8(c.year));
        EXPECT_EQ(input.get_iso(), QString::fromUtf8(c.iso)) << c.day << "." << c.month << "." << c.year;
    }
    // 31 February passes through the form untouched and is the calendar's to refuse.
    EXPECT_FALSE(CalendarDate::is_valid(std::string("2023-02-31")));
}

TEST(DateInput, SetIsoTakesOnlyValidDatesAndAnnouncesNothing) {
    DateInput input;
    QSignalSpy changed(&input, &DateInput::changed);
    input.set_iso(QStringLiteral("1987-03-05"));
    EXPECT_EQ(input.raw(), (QStringList{"05", "03", "1987"}));
    // The valid date set first is the baseline: a refused value, even an empty one, must leave it
    // standing and not clear the fields.
    for (const char* bad : {"2023-02-29", "1987-3-5", "", "abcd-ef-gh", "0000-01-01"}) {
        input.set_iso(QString::fromUtf8(bad));
        EXPECT_EQ(input.raw(), (QStringList{"05", "03", "1987"})) << bad;
    }
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(input.day()->placeholderText(), QStringLiteral("ДД"));
    EXPECT_EQ(input.year()->placeholderText(), QStringLiteral("ГГГГ"));
    EXPECT_EQ(input.year()->maxLength(), 4);
    EXPECT_GE(input.day()->minimumHeight(), 54);
}

TEST(DateInput, MovesOnOnlyAfterAPlausibleTwoDigitDayOrMonth) {
    QWidget window;
    auto* input = new DateInput(&window);
    window.resize(420, 100);
    window.show();
    ASSERT_TRUE(editor_testing::activate(window));

    struct Case {
        bool in_month;
        const char* typed;
        bool advances;
    };
    // Focus moves on only when two digits form a day from 01 to 31 or a month from 01 to 12. A
    // single digit stays, since another may follow.
    const Case cases[] = {{false, "3", false},  {false, "03", true}, {false, "00", false},
                          {false, "32", false}, {false, "31", true}, {true, "13", false},
                          {true, "12", true},   {true, "1", false},  {true, "00", false}};
    for (const Case& c : cases) {
        QLineEdit* field = c.in_month ? input->month() : input->day();
        QLineEdit* next = c.in_month ? input->year() : input->month();
        // The fields are prepared before the spy exists, so only typed keys are counted. The old
        // "19" must end up selected after a move, so that further typing replaces it.
        next->setText(QStringLiteral("19"));
        field->clear();
        field->setFocus();
        QSignalSpy changed(input, &DateInput::changed);
        QTest::keyClicks(field, QString::fromUtf8(c.typed));
        EXPECT_EQ(next->hasFocus(), c.advances) << c.typed;
        EXPECT_EQ(field->hasFocus(), !c.advances) << c.typed;
        if (c.advances) {
            EXPECT_EQ(next->selectedText(), QStringLiteral("19")) << c.typed;
        }
        // One signal for each key: "03" gives 2, even though the second key also moves the focus.
        EXPECT_EQ(changed.count(), static_cast<int>(qstrlen(c.typed)));
    }

    // Enter walks day → month → year and then lets go of the keyboard.
    input->day()->setFocus();
    QTest::keyClick(input->day(), Qt::Key_Return);
    EXPECT_TRUE(input->month()->hasFocus());
    QTest::keyClick(input->month(), Qt::Key_Return);
    EXPECT_TRUE(input->year()->hasFocus());
    QTest::keyClick(input->year(), Qt::Key_Return);
    EXPECT_FALSE(input->year()->hasFocus());

    // Typing replaces what the loop left behind, and a day missing from the calendar is still
    // reported as entered.
    type_date(input, QStringLiteral("29"), QStringLiteral("02"), QStringLiteral("2023"));
    EXPECT_EQ(input->get_iso(), QStringLiteral("2023-02-29"));
}

}  // namespace
}  // namespace zorvik
