/*
 * Reads the date text of genealogy files and turns it into calendar days. parse_gedcom_date()
 * splits the text into upper-case tokens, picks the modifier from the first one and lets one
 * PartReader read one or two partial dates, keeping its position and calendar between them.
 * Failure is carried as a refusal text inside the result. resolve_date() then converts a parsed
 * date to day numbers counted from 0001-01-01 as 0, choosing one day and the range around it.
 * Julian dates are validated by Julian month lengths and converted to Gregorian there.
 */
#include "application/genealogy/genealogy_date.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

#include "domain/calendar/calendar_date.hpp"

namespace zorvik {

namespace {

// Compared with whole upper-cased tokens, so "Mar" matches but "March" does not. The position plus
// one is the month number.
constexpr std::array<const char*, 12> MONTHS = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

const char* const REFUSED_CALENDAR =
    "календарь этой даты не поддерживается (только григорианский и юлианский)";
// Also serves as the lone token by which tokens_of() reports an unclosed calendar escape. It
// contains spaces, so no ordinary word of a date can equal it.
const char* const UNREADABLE = "дату не удалось прочитать";

std::vector<std::string> tokens_of(std::string_view text) {
    std::vector<std::string> tokens;
    std::string current;
    // Ends the current word. Empty words are dropped, so runs of spaces and commas produce no
    // tokens.
    auto flush = [&] {
        if (!current.empty()) tokens.push_back(current);
        current.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '@' && i + 2 < text.size() && text[i + 1] == '#') {
            // A calendar escape such as "@#DFRENCH R@" is one token, spaces included.
            flush();
            const std::size_t end = text.find('@', i + 2);
            // Replaces whatever was already collected, so the caller sees exactly one token and
            // refuses the whole value.
            if (end == std::string_view::npos) return {UNREADABLE};
            for (std::size_t k = i; k <= end; ++k)
                current += static_cast<char>(std::toupper(static_cast<unsigned char>(text[k])));
            flush();
            // Leaves i on the closing '@', and the loop's own increment moves past it.
            i = end;
        } else if (c == '(') {
            // A phrase closes the value (INT 1850 (about the time of the war)).
            flush();
            // The bracket stays as a token so the parser can tell a value followed by a phrase
            // from one that is nothing but a phrase. The phrase itself is dropped.
            tokens.push_back("(");
            return tokens;
        } else if (c == ' ' || c == '\t' || c == ',') {
            flush();
        } else if (c == '.' && !current.empty() &&
                   !std::isdigit(static_cast<unsigned char>(current.back()))) {
            // "Abt." and "B.C.": a dot after letters belongs to an abbreviation. A dot between digits
            // ("12.03.1850") and a hyphen ("1850-03-12") stay in the token, so such a date is refused
            // rather than misread.
            if (i + 1 < text.size() && text[i + 1] != ' ')
                current += c;  // inside "B.C."
            else if (current == "B.C")
                current += c;
        } else {
            current += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    flush();
    return tokens;
}

bool all_digits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Returns 1 to 12, or 0 for a word that is not a month, which read() treats as unreadable.
int month_of(const std::string& s) {
    for (int m = 0; m < 12; ++m)
        if (s == MONTHS[m]) return m + 1;
    return 0;
}

int julian_month_length(int year, int month) {
    static constexpr std::array<int, 12> lengths = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Every fourth year is a leap year here, centuries included: 29 February 1700 exists in this
    // calendar but not in the Gregorian one.
    if (month == 2 && year % 4 == 0) return 29;
    return lengths[month - 1];
}

int month_length(int year, int month, bool julian) {
    return julian ? julian_month_length(year, month) : CalendarDate::month_length(year, month);
}

// Reads one date (with its calendar) from tokens[pos...]; stops before a keyword it does not know.
struct PartReader {
    const std::vector<std::string>& tokens;
    // Shared by both ends of a range: the second read() continues from where the first one
    // stopped, once the caller has stepped over AND or TO.
    std::size_t pos = 0;
    std::string refusal;
    bool julian = false;
    bool calendar_seen = false;

    bool at_end() const { return pos >= tokens.size(); }

    // Returns false with refusal set. The part may already be half filled by then, so it must not
    // be used after a failure.
    bool read(DatePart& part) {
        // A part without a calendar marker counts as Gregorian, so in a Julian range both ends
        // need the marker.
        bool part_julian = false;
        if (!at_end()) {
            const std::string& t = tokens[pos];
            if (t == "@#DJULIAN@" || t == "JULIAN") {
                part_julian = true;
                ++pos;
            } else if (t == "@#DGREGORIAN@" || t == "GREGORIAN") {
                ++pos;
            } else if (t.rfind("@#", 0) == 0 || t == "HEBREW" || t == "FRENCH_R" || t.rfind('_', 0) == 0) {
                refusal = REFUSED_CALENDAR;
                return false;
            }
        }
        // Both ends are later converted with the single julian flag of the GenealogyDate, so a
        // range in two calendars could not be represented.
        if (calendar_seen && part_julian != julian) {
            refusal = "начало и конец промежутка записаны в разных календарях";
            return false;
        }
        calendar_seen = true;
        julian = part_julian;
        std::vector<std::string> items;
        // Takes at most day, month and year. A fourth word is left in place, and finish() in
        // parse_gedcom_date() refuses the value because of it.
        while (!at_end() && items.size() < 3) {
            const std::string& t = tokens[pos];
            if (t == "AND" || t == "TO" || t == "(" || t == "BC" || t == "B.C." || t == "BCE") break;
            items.push_back(t);
            ++pos;
        }
        // An era marker after the year: only years of the common era can be told.
        if (!at_end() && (tokens[pos] == "BC" || tokens[pos] == "B.C." || tokens[pos] == "BCE")) {
            refusal = "даты до нашей эры не поддерживаются";
            return false;
        }
        if (items.empty()) {
            refusal = UNREADABLE;
            return false;
        }
        // The year, possibly dual ("1700/01": the later, new-style year is taken).
        std::string year_text = items.back();
        int year = 0;
        const std::size_t slash = year_text.find('/');
        std::string dual;
        if (slash != std::string::npos) {
            dual = year_text.substr(slash + 1);
            year_text = year_text.substr(0, slash);
        }
        // Limiting the year to four digits, and the part after the slash to no more than the
        // year's own length, keeps std::stoi and the modulus within int.
        if (!all_digits(year_text) || year_text.size() > 4 ||
            (!dual.empty() && (!all_digits(dual) || dual.size() > year_text.size()))) {
            refusal = UNREADABLE;
            return false;
        }
        year = std::stoi(year_text);
        if (!dual.empty()) {
            int modulus = 1;
            for (std::size_t i = 0; i < dual.size(); ++i) modulus *= 10;
            // Replaces the last digits of the year with the dual ones. "1700/01" gives 1700 + 1 =
            // 1701. "1699/00" first gives 1600, which is not later than 1699, so a century is
            // added and the result is 1700.
            int later = year - year % modulus + std::stoi(dual);
            if (later <= year) later += modulus;
            year = later;
        }
        // Checked after the dual year is applied, since that step can carry 9999 over to 10000.
        if (year < 1 || year > 9999) {
            refusal = "год за пределами 1–9999";
            return false;
        }
        // Zero for month or day means "not given", and days_of() relies on this.
        part = DatePart{year, 0, 0};
        if (items.size() >= 2) {
            // Items are counted from the end, because the year comes last whether or not a day is
            // present.
            part.month = month_of(items[items.size() - 2]);
            if (part.month == 0) {
                refusal = UNREADABLE;
                return false;
            }
        }
        if (items.size() == 3) {
            if (!all_digits(items[0]) || items[0].size() > 2) {
                refusal = UNREADABLE;
                return false;
            }
            part.day = std::stoi(items[0]);
            // Uses the calendar of this part, so the month must already be known and julian
            // already set.
            if (part.day < 1 || part.day > month_length(part.year, part.month, julian)) {
                refusal = "такого дня в календаре нет";
                return false;
            }
        }
        return true;
    }
};

// Builds a fresh date holding just the text and the reason, so nothing of a half-read part reaches
// the caller.
GenealogyDate refused(std::string_view text, std::string reason) {
    GenealogyDate date;
    date.text = std::string(text);
    date.refusal = std::move(reason);
    return date;
}

// Day numbers of the earliest and the latest day a part can mean, and the day chosen for it.
struct PartDays {
    long long earliest = 0;
    long long latest = 0;
    long long chosen = 0;
};

// Both branches count from the same zero, 0001-01-01 Gregorian, so their results can be compared
// directly. The month must be 1 to 12.
long long day_number(int year, int month, int day, bool julian) {
    if (julian) return julian_to_gregorian_ordinal(year, month, day);
    long long days = CalendarDate::days_before_year(year) + day - 1;
    for (int m = 1; m < month; ++m) days += CalendarDate::month_length(year, m);
    return days;
}

// A missing month stands for the whole year with 1 July chosen, a missing day for the whole month
// with the 15th chosen. "MAR 1850" runs from 1 to 31 March and resolves to 15 March.
PartDays days_of(const DatePart& part, bool julian) {
    PartDays days;
    if (part.month == 0) {
        days.earliest = day_number(part.year, 1, 1, julian);
        days.latest = day_number(part.year, 12, 31, julian);
        days.chosen = day_number(part.year, 7, 1, julian);
    } else if (part.day == 0) {
        days.earliest = day_number(part.year, part.month, 1, julian);
        days.latest = day_number(part.year, part.month, month_length(part.year, part.month, julian), julian);
        days.chosen = day_number(part.year, part.month, 15, julian);
    } else {
        days.earliest = days.latest = days.chosen = day_number(part.year, part.month, part.day, julian);
    }
    return days;
}

}  // namespace

long long julian_to_gregorian_ordinal(int year, int month, int day) {
    // Julian day number of a Julian calendar date, then the Gregorian count from 0001-01-01.
    const long long a = (14 - month) / 12;
    // The year is counted from March, so January and February belong to the year before and the
    // leap day falls at its very end. That lets (153 * m + 2) / 5 give the days of the preceding
    // months: October is m = 7, giving 214.
    const long long y = static_cast<long long>(year) + 4800 - a;
    const long long m = month + 12 * a - 3;
    const long long jdn = day + (153 * m + 2) / 5 + 365 * y + y / 4 - 32083;
    // 1721426 is the Julian day number of 0001-01-01 Gregorian. Julian 25 October 1917 has day
    // number 2421540, giving 700114, which is 7 November. The first two days of Julian year 1 come
    // out negative.
    return jdn - 1721426;
}

bool parse_partial_iso(std::string_view text, DatePart& part) {
    int values[3] = {0, 0, 0};
    int index = 0;
    std::size_t digits = 0;
    for (char c : text) {
        if (c == '-') {
            // A hyphen needs digits before it and a third one is refused, so index stays within
            // values.
            if (digits == 0 || ++index > 2) return false;
            digits = 0;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            if (++digits > 4) return false;
            values[index] = values[index] * 10 + (c - '0');
        } else {
            return false;
        }
    }
    if (digits == 0 || values[0] < 1 || values[1] > 12) return false;
    // A month of 00 discards the day as well: "1850-00-12" is read as the year 1850 alone, and
    // "1850-03-00" as March 1850.
    part = DatePart{values[0], values[1], values[1] == 0 ? 0 : values[2]};
    if (part.day > 0 && part.day > CalendarDate::month_length(part.year, part.month)) return false;
    return true;
}

GenealogyDate parse_gedcom_date(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    if (text.empty()) return refused(text, "дата не указана");
    const std::vector<std::string> tokens = tokens_of(text);
    // Separators alone ("," or ", ,") leave no word to read.
    if (tokens.empty()) return refused(text, UNREADABLE);
    if (tokens.size() == 1 && tokens[0] == UNREADABLE) return refused(text, UNREADABLE);
    if (!tokens.empty() && tokens[0] == "(") return refused(text, "дата записана только словами");

    GenealogyDate date;
    date.text = std::string(text);
    PartReader reader{tokens, 0, {}, false, false};
    // Shared ending of the branches below. A reading counts only when the tokens are used up or a
    // bracketed phrase follows. Its argument, the read() call, has run before the body, so the
    // reader's state and the date are already filled.
    auto finish = [&](bool good) {
        if (!good) return refused(text, reader.refusal);
        if (!reader.at_end() && tokens[reader.pos] != "(") return refused(text, UNREADABLE);
        date.julian = reader.julian;
        return date;
    };
    const std::string& head = tokens[0];
    if (head == "ABT" || head == "EST" || head == "CAL" || head == "INT") {
        reader.pos = 1;
        // INT marks a date interpreted from a phrase and is taken at face value, while the other
        // three make the date approximate.
        date.modifier = head == "INT" ? GenealogyDate::Modifier::none : GenealogyDate::Modifier::about;
        date.estimated = head != "INT";
        return finish(reader.read(date.first));
    }
    if (head == "BEF" || head == "AFT") {
        reader.pos = 1;
        date.modifier = head == "BEF" ? GenealogyDate::Modifier::before : GenealogyDate::Modifier::after;
        return finish(reader.read(date.first));
    }
    if (head == "BET" || head == "FROM") {
        reader.pos = 1;
        if (!reader.read(date.first)) return finish(false);
        const char* joint = head == "BET" ? "AND" : "TO";
        // FROM may stand without TO and is then open-ended, but BET without AND is refused.
        if (reader.at_end() || tokens[reader.pos] != joint) {
            if (head == "BET") return refused(text, "у промежутка нет конца (BET … AND …)");
            date.modifier = GenealogyDate::Modifier::from;
            return finish(true);
        }
        ++reader.pos;
        if (!reader.read(date.second)) return finish(false);
        date.modifier = head == "BET" ? GenealogyDate::Modifier::between : GenealogyDate::Modifier::from_to;
        return finish(true);
    }
    if (head == "TO") {
        reader.pos = 1;
        date.modifier = GenealogyDate::Modifier::to;
        return finish(reader.read(date.first));
    }
    return finish(reader.read(date.first));
}

// Does not check the day: 31 April yields the number of 1 May.
long long gregorian_ordinal(int year, int month, int day) {
    return day_number(year, month, day, false);
}

ResolvedDate resolve_date(const GenealogyDate& date) {
    ResolvedDate resolved;
    if (!date.refusal.empty()) {
        resolved.refusal = date.refusal;
        return resolved;
    }
    if (date.first.year <= 0) {
        resolved.refusal = "дата не указана";
        return resolved;
    }
    const PartDays first = days_of(date.first, date.julian);
    long long day = first.chosen;
    long long earliest = first.earliest;
    long long latest = first.latest;
    // Set when the day was filled in rather than read; some of the cases below override it.
    resolved.completed = date.first.day == 0;
    resolved.approximate = date.estimated;
    using M = GenealogyDate::Modifier;
    switch (date.modifier) {
        case M::none:
        case M::from:
            break;
        case M::about:
            resolved.approximate = true;
            break;
        case M::to:
            // The end of a period means its last possible day: "TO 1850" gives 31 December 1850.
            day = earliest = latest = first.latest;
            resolved.completed = date.first.day == 0;
            break;
        case M::before:
            // The nearest day outside the part is taken: "BEF 1850" gives 31 December 1849, and
            // "AFT 1850" below gives 1 January 1851.
            day = earliest = latest = first.earliest - 1;
            resolved.completed = resolved.approximate = true;
            break;
        case M::after:
            day = earliest = latest = first.latest + 1;
            resolved.completed = resolved.approximate = true;
            break;
        case M::between:
        case M::from_to: {
            const PartDays second = days_of(date.second, date.julian);
            // Only a second end lying wholly before the first is refused. Overlapping ends pass,
            // as in "BET 1850 AND MAR 1850".
            if (second.latest < first.earliest) {
                resolved.refusal = "конец промежутка раньше его начала";
                return resolved;
            }
            // The middle of the full span: "BET 1850 AND 1852" covers 1095 days from 1 January
            // 1850 to 31 December 1852, and half of that, 547, lands on 2 July 1851.
            day = first.earliest + (second.latest - first.earliest) / 2;
            latest = second.latest;
            resolved.completed = first.earliest != second.latest;
            resolved.approximate = resolved.approximate || date.modifier == M::between;
            break;
        }
    }
    // Needed even though years were checked on reading: "BEF 1" steps to day -1, and
    // from_ordinal() must not receive it.
    if (day < 0 || day > CalendarDate::MAX_ORDINAL) {
        resolved.refusal = "год за пределами 1–9999";
        return resolved;
    }
    resolved.converted = date.julian;
    resolved.iso = CalendarDate::from_ordinal(day);
    resolved.day = day;
    // The chosen day is in range here, but the bounds may not be: Julian year 1 starts at -2,
    // which becomes 0.
    resolved.earliest = std::max(0LL, earliest);
    resolved.latest = std::min<long long>(CalendarDate::MAX_ORDINAL, latest);
    return resolved;
}

}  // namespace zorvik
