#pragma once

#include <string>
#include <string_view>

namespace zorvik {

// One calendar position as a genealogy file writes it: the month and the day may be unknown (0).
struct DatePart {
    int year = 0;
    int month = 0;
    int day = 0;
};

// A date of a genealogy file with its qualifier, before it is turned into a story date.
struct GenealogyDate {
    enum class Modifier { none, about, before, after, between, from_to, from, to };

    Modifier modifier = Modifier::none;
    DatePart first;
    DatePart second;         // the end of a range or period
    bool julian = false;     // both parts are Julian dates
    bool estimated = false;  // EST/CAL or a quality mark: the date is a guess even without a qualifier
    std::string refusal;     // not empty: the date cannot be used, and why (Russian)
    std::string text;        // as written, for messages

    bool usable() const { return refusal.empty() && first.year > 0; }
};

// A story date made from a genealogy date.
struct ResolvedDate {
    std::string iso;           // YYYY-MM-DD in the Gregorian calendar; empty when refused
    bool completed = false;    // a missing month or day, or a qualifier, made the day a choice of ours
    bool approximate = false;  // the file says the date is not exact
    bool converted = false;    // converted from the Julian calendar
    std::string refusal;
    // Day numbers (from 0001-01-01) of the chosen day and of the first and last day the date can mean:
    // a year alone spans the year, a month its days, BET…AND its whole range; an exact day, BEF, AFT
    // and TO span only the chosen day.
    long long day = 0;
    long long earliest = 0;
    long long latest = 0;

    bool ok() const { return !iso.empty(); }
};

// Reads a GEDCOM date value (5.5.1 or 7.0 syntax). Never fails: a date it cannot use carries a refusal.
GenealogyDate parse_gedcom_date(std::string_view text);

// Reads a partial ISO value "YYYY", "YYYY-MM" or "YYYY-MM-DD" in which 0 marks an unknown part.
bool parse_partial_iso(std::string_view text, DatePart& part);

// Turns a date into one story day, predictably:
// - a missing day becomes the 15th, a missing month and day become 1 July (the middle of what is known);
// - ABT/EST/CAL keep that day and are only marked approximate;
// - BEF gives the last day before the earliest day the date can mean, AFT the first day after its latest;
// - BET…AND and FROM…TO give the middle day between the earliest start and the latest end;
//   FROM alone gives its start, TO alone its end;
// - Julian dates are converted to the Gregorian calendar after they are completed.
ResolvedDate resolve_date(const GenealogyDate& date);

// Gregorian calendar date to its day number counted from 0001-01-01 (day 0).
long long gregorian_ordinal(int year, int month, int day);

// Julian calendar date to a Gregorian day number counted from 0001-01-01 (day 0).
long long julian_to_gregorian_ordinal(int year, int month, int day);

}  // namespace zorvik
