#pragma once

#include <cstdint>
#include <string>

#include "domain/support/json.hpp"
#include "domain/support/result.hpp"

namespace zorvik {

// Proleptic Gregorian dates YYYY-MM-DD, years 1..9999, and day numbers with 0001-01-01 as day 0.
struct CalendarDate {
    static constexpr std::int64_t MAX_ORDINAL = 3652058;  // 9999-12-31

    static bool is_valid(const std::string& value);
    static bool is_valid(const Json& value);
    static bool leap(std::int64_t year);
    static std::int64_t days_before_year(std::int64_t year);
    static int month_length(std::int64_t year, int month);
    // Day number of a valid date.
    static std::int64_t ordinal(const std::string& date);
    // Date of a day number in 0..MAX_ORDINAL.
    static std::string from_ordinal(std::int64_t day);
    // Shifts by whole years; 29 February becomes 28 February in a common year.
    static Result<std::string> add_years(const std::string& date, std::int64_t count);

    // Year, month and day of a valid date.
    static int year_of(const std::string& date);
    static int month_of(const std::string& date);
    static int day_of(const std::string& date);

    // The month's Russian name in the genitive ("января" for 1); "" outside 1..12.
    static const char* month_genitive(int month);
    // A date as a Russian reader writes it: "22 июня 1946", "5 марта 987". Text that is not a valid
    // date comes back as it is.
    static std::string russian(const std::string& date);
};

}  // namespace zorvik
