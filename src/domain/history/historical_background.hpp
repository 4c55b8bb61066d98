#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/support/result.hpp"

namespace zorvik {

// A dated moment or period of the times a family lived through, drawn behind its story.
struct HistoricalEntry {
    std::string start;               // YYYY-MM-DD
    std::optional<std::string> end;  // absent for a single day
    std::string title;
    std::int64_t start_day = 0;  // day numbers of start and end (end = start for a moment)
    std::int64_t end_day = 0;

    bool is_period() const { return end.has_value(); }
};

// One curated list ("russia", "world"), as kept in assets/history/<id>.json.
struct HistoricalSet {
    std::string id;
    std::string title;
    std::vector<HistoricalEntry> entries;  // by start day, one entry a day at most

    // The entries that touch the days first..last, in order.
    std::vector<const HistoricalEntry*> within(std::int64_t first_day, std::int64_t last_day) const;
};

struct HistoricalBackground {
    // Titles are drawn beside the date scale in one line on a phone.
    static constexpr std::size_t MAX_TITLE_CHARACTERS = 36;
    // More bands than this over one day cannot be told apart.
    static constexpr int MAX_PERIODS_AT_ONCE = 3;
    static constexpr const char* SETS[] = {"russia", "world"};

    // Reads and checks a set: dates valid, a period's end after its start, starts strictly rising,
    // titles present, unique and short, and never more than MAX_PERIODS_AT_ONCE periods over a day.
    static Result<HistoricalSet> read(std::string_view json_text);
};

}  // namespace zorvik
