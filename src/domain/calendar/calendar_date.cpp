/*
 * Does calendar arithmetic directly on ten-character date text. The field readers and ordinal()
 * pick digits from fixed positions without checking, so their input must already have passed
 * is_valid; add_years and russian make that check themselves. ordinal and from_ordinal undo each
 * other, and both rest on days_before_year and month_length.
 */
#include "domain/calendar/calendar_date.hpp"

#include <cstdio>

namespace zorvik {

namespace {

constexpr int MONTH_LENGTHS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

int digits(const std::string& text, std::size_t from, std::size_t count) {
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

std::string format_date(std::int64_t year, int month, int day) {
    char buffer[48];
    // The zero padding matters: year 987 has to come out as 0987, because is_valid accepts exactly
    // ten characters.
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", static_cast<int>(year), month, day);
    return buffer;
}

}  // namespace

bool CalendarDate::is_valid(const std::string& value) {
    if (value.size() != 10) return false;
    for (std::size_t i = 0; i < 10; ++i) {
        const char c = value[i];
        if (i == 4 || i == 7) {
            if (c != '-') return false;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    const int year = digits(value, 0, 4);
    const int month = digits(value, 5, 2);
    const int day = digits(value, 8, 2);
    // The month has to be in range before month_length is called, since that indexes the table
    // with month - 1.
    if (year < 1 || month < 1 || month > 12) return false;
    return day >= 1 && day <= month_length(year, month);
}

bool CalendarDate::is_valid(const Json& value) {
    return value.is_string() && is_valid(value.get_ref<const std::string&>());
}

bool CalendarDate::leap(std::int64_t year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

std::int64_t CalendarDate::days_before_year(std::int64_t year) {
    // Counts the whole years before this one. For 2001, p is 2000: 730000 + 500 - 20 + 5 = 730485
    // days.
    const std::int64_t p = year - 1;
    return 365 * p + p / 4 - p / 100 + p / 400;
}

int CalendarDate::month_length(std::int64_t year, int month) {
    if (month == 2 && leap(year)) return 29;
    return MONTH_LENGTHS[month - 1];
}

std::int64_t CalendarDate::ordinal(const std::string& date) {
    const int year = year_of(date);
    const int month = month_of(date);
    // For 2000-03-01 this starts at 730119, and the loop adds 31 and 29 to give 730179.
    std::int64_t result = days_before_year(year) + (day_of(date) - 1);
    for (int m = 1; m < month; ++m) result += month_length(year, m);
    return result;
}

std::string CalendarDate::from_ordinal(std::int64_t day) {
    // Binary search for the year: 1 January of low is on or before the day and that of high is
    // after it. The search ends when they are neighbours, so high starts one past the last year,
    // 9999.
    std::int64_t low = 1;
    std::int64_t high = 10000;
    while (low + 1 < high) {
        const std::int64_t middle = (low + high) / 2;
        if (days_before_year(middle) <= day)
            low = middle;
        else
            high = middle;
    }
    const std::int64_t year = low;
    std::int64_t remaining = day - days_before_year(year);
    int month = 1;
    // In a common year, 59 remaining days lose 31 and then 28, which leaves 0 in month 3: 1 March.
    while (month < 12 && remaining >= month_length(year, month)) {
        remaining -= month_length(year, month);
        ++month;
    }
    return format_date(year, month, static_cast<int>(remaining + 1));
}

Result<std::string> CalendarDate::add_years(const std::string& date, std::int64_t count) {
    if (!is_valid(date)) return Result<std::string>::failure("invalid_date", "Некорректная дата.");
    const std::int64_t year = year_of(date) + count;
    if (count < -10000 || count > 10000 || year < 1 || year > 9999)
        return Result<std::string>::failure(
            "calendar_overflow",
            "Автоматическое окончание выходит за 9999 год. Выбери конечный год вручную.");
    const int month = month_of(date);
    int day = day_of(date);
    // 2024-02-29 plus 1 year gives 2025-02-28, but plus 4 gives 2028-02-29. Other days need no
    // change, as just February varies in length.
    if (month == 2 && day == 29 && !leap(year)) day = 28;
    return format_date(year, month, day);
}

int CalendarDate::year_of(const std::string& date) {
    return digits(date, 0, 4);
}
int CalendarDate::month_of(const std::string& date) {
    return digits(date, 5, 2);
}
int CalendarDate::day_of(const std::string& date) {
    return digits(date, 8, 2);
}

const char* CalendarDate::month_genitive(int month) {
    static const char* const months[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                         "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
    return month >= 1 && month <= 12 ? months[month - 1] : "";
}

std::string CalendarDate::russian(const std::string& date) {
    if (!is_valid(date)) return date;
    // Going through numbers drops the leading zeros of the stored text.
    return std::to_string(day_of(date)) + " " + month_genitive(month_of(date)) + " " +
           std::to_string(year_of(date));
}

}  // namespace zorvik
