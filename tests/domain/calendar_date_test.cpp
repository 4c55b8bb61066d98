/*
 * Checks date arithmetic on ISO strings against short tables of edge cases, then against
 * std::chrono for every day the calendar can hold. Day numbers tie the tests together: 0 is
 * 0001-01-01 and MAX_ORDINAL is 9999-12-31, and the sweep converts each number to a string and
 * back. Failures of add_years are compared by code and by the exact Russian message.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "domain/calendar/calendar_date.hpp"

namespace zorvik {
namespace {

TEST(CalendarDate, Validity) {
    for (const char* good : {"2024-02-29", "9999-12-31", "0001-01-01", "2000-02-29", "1999-12-31"})
        EXPECT_TRUE(CalendarDate::is_valid(std::string(good))) << good;
    // 1900 divides by 100 but not by 400, so it has no 29 February. The last entry uses full-width
    // digits, which take three bytes each in UTF-8, so digits must be matched as plain ASCII.
    for (const char* bad :
         {"0000-01-01", "2023-02-29", "2024-13-01", "2024-04-31", "2024-1-05", " 2024-01-05", "2024-01-05 ",
          "1900-02-29", "2024-00-10", "2024-01-00", "2024/01/05", "２０２４-01-05"})
        EXPECT_FALSE(CalendarDate::is_valid(std::string(bad))) << bad;
    EXPECT_FALSE(CalendarDate::is_valid(Json(20240105)));
    EXPECT_FALSE(CalendarDate::is_valid(Json(nullptr)));
    EXPECT_TRUE(CalendarDate::is_valid(Json("2024-02-29")));
}

TEST(CalendarDate, RussianForm) {
    // Leading zeros of day and year are dropped, so 0987-03-05 gives "5 марта 987". Text that is
    // no valid date, the empty string included, comes back unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"1946-06-22", "22 июня 1946"},    {"0987-03-05", "5 марта 987"}, {"2023-01-31", "31 января 2023"},
        {"9999-12-31", "31 декабря 9999"}, {"2023-02-29", "2023-02-29"},  {"", ""},
    };
    for (const auto& [iso, russian] : cases) EXPECT_EQ(CalendarDate::russian(iso), russian) << iso;
}

TEST(CalendarDate, LeapYearsAndYearStarts) {
    EXPECT_TRUE(CalendarDate::leap(2000));
    EXPECT_TRUE(CalendarDate::leap(2024));
    EXPECT_FALSE(CalendarDate::leap(1900));
    EXPECT_FALSE(CalendarDate::leap(2100));
    EXPECT_EQ(CalendarDate::days_before_year(1), 0);
    // 1969 full years give 1969 * 365 + 492 - 19 + 4 = 719162 days. Year 10000 holds no valid
    // date, but its start is the total number of days, one more than MAX_ORDINAL.
    EXPECT_EQ(CalendarDate::days_before_year(1970), 719162);
    EXPECT_EQ(CalendarDate::days_before_year(10000), 3652059);
}

TEST(CalendarDate, OrdinalsAndBack) {
    EXPECT_EQ(CalendarDate::ordinal("0001-01-01"), 0);
    EXPECT_EQ(CalendarDate::ordinal("1970-01-01"), 719162);
    EXPECT_EQ(CalendarDate::ordinal("2000-02-29"), 730178);
    EXPECT_EQ(CalendarDate::ordinal("2000-03-01"), 730179);
    EXPECT_EQ(CalendarDate::ordinal("9999-12-31"), CalendarDate::MAX_ORDINAL);
    EXPECT_EQ(CalendarDate::from_ordinal(0), "0001-01-01");
    EXPECT_EQ(CalendarDate::from_ordinal(CalendarDate::MAX_ORDINAL), "9999-12-31");
}

TEST(CalendarDate, AgreesWithChronoForEveryDay) {
    // std::chrono's civil calendar is proleptic Gregorian too; 1970-01-01 is our day 719162.
    using namespace std::chrono;
    // Starts empty because an empty string sorts before any date, so day 0 passes the order check
    // too.
    std::string previous;
    for (std::int64_t day = 0; day <= CalendarDate::MAX_ORDINAL; ++day) {
        const year_month_day civil{sys_days{days{day - 719162}}};
        const std::string date = CalendarDate::from_ordinal(day);
        // ASSERT stops at the first wrong day; EXPECT could report millions of them.
        ASSERT_EQ(CalendarDate::year_of(date), static_cast<int>(civil.year())) << day;
        ASSERT_EQ(CalendarDate::month_of(date), static_cast<int>(static_cast<unsigned>(civil.month())))
            << day;
        ASSERT_EQ(CalendarDate::day_of(date), static_cast<int>(static_cast<unsigned>(civil.day()))) << day;
        ASSERT_TRUE(CalendarDate::is_valid(date)) << date;
        ASSERT_EQ(CalendarDate::ordinal(date), day) << date;
        ASSERT_LT(previous, date);  // string order is time order
        previous = date;
    }
}

TEST(CalendarDate, AddYears) {
    struct Case {
        const char* date;
        int count;
        const char* expected;  // a date, or a failure code
        bool ok;
    };
    const Case cases[] = {
        {"2000-02-29", 1, "2001-02-28", true},          {"2000-02-29", 4, "2004-02-29", true},
        {"2000-02-29", 100, "2100-02-28", true},        {"2000-02-29", -1, "1999-02-28", true},
        {"2023-03-01", 1, "2024-03-01", true},          {"9997-12-31", 2, "9999-12-31", true},
        {"0005-06-07", -4, "0001-06-07", true},         {"9998-05-01", 2, "calendar_overflow", false},
        {"0001-01-01", -1, "calendar_overflow", false}, {"2024-02-30", 1, "invalid_date", false},
    };
    for (const auto& c : cases) {
        const auto result = CalendarDate::add_years(c.date, c.count);
        // Must be an ASSERT, since the branches below read a value or a code that only the
        // matching outcome provides.
        ASSERT_EQ(result.ok(), c.ok) << c.date << " + " << c.count;
        if (c.ok)
            EXPECT_EQ(*result, c.expected);
        else
            EXPECT_EQ(result.code(), c.expected);
    }
    EXPECT_EQ(CalendarDate::add_years("2000-01-01", 10000).message(),
              "Автоматическое окончание выходит за 9999 год. Выбери конечный год вручную.");
    EXPECT_EQ(CalendarDate::add_years("x", 1).message(), "Некорректная дата.");
    // The table's count is an int, so the 64-bit extreme is tried apart. It has no positive
    // counterpart in 64 bits, so negating it would overflow.
    EXPECT_EQ(CalendarDate::add_years("2000-01-01", INT64_MIN).code(), "calendar_overflow");
}

}  // namespace
}  // namespace zorvik
