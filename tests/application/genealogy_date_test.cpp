/*
 * Checks how GEDCOM date texts become a single ISO day, or a refusal with its reason. Each text
 * goes through parse_gedcom_date() and then resolve_date(), and tables list the expected day and
 * flags or a piece of the refusal. A last test covers ISO values whose month or day is unknown.
 */
#include <gtest/gtest.h>

#include "application/genealogy/genealogy_date.hpp"
#include "domain/calendar/calendar_date.hpp"

namespace zorvik {
namespace {

// One text with the expected day and the three flags that tell how far that day departs from what
// was written.
struct DateCase {
    const char* text;
    const char* iso;  // empty: refused
    bool completed;
    bool approximate;
    bool converted;
};

TEST(GenealogyDate, EveryFormGivesOnePredictableDay) {
    // A year alone becomes 1 July and a month alone the 15th; BEF gives the day before the period
    // and AFT the day after it. A range gives its middle: 1850 to 1852 runs for 1096 days, and 547
    // days after 1 January 1850 is 2 July 1851. A double year such as 1699/00 means the later one,
    // 1700.
    const DateCase cases[] = {
        {"12 MAR 1850", "1850-03-12", false, false, false},
        {"1850", "1850-07-01", true, false, false},
        {"MAR 1850", "1850-03-15", true, false, false},
        {"abt 1850", "1850-07-01", true, true, false},
        {"Abt. 1850", "1850-07-01", true, true, false},
        {"EST 12 MAR 1850", "1850-03-12", false, true, false},
        {"CAL MAR 1850", "1850-03-15", true, true, false},
        {"BEF 1850", "1849-12-31", true, true, false},
        {"BEF 1 MAR 1852", "1852-02-29", true, true, false},
        {"AFT MAR 1850", "1850-04-01", true, true, false},
        {"BET 1850 AND 1852", "1851-07-02", true, true, false},
        {"BET 3 JAN 1850 AND 3 JAN 1850", "1850-01-03", false, true, false},
        {"FROM 1900 TO 1910", "1905-07-02", true, false, false},
        {"FROM 12 MAY 1900", "1900-05-12", false, false, false},
        {"TO 1910", "1910-12-31", true, false, false},
        {"1700/01", "1701-07-01", true, false, false},
        {"12 FEB 1699/00", "1700-02-12", false, false, false},
        {"INT 1850 (after the war)", "1850-07-01", true, false, false},
        {"@#DJULIAN@ 5 OCT 1582", "1582-10-15", false, false, true},
        {"JULIAN 1 JAN 1700", "1700-01-11", false, false, true},
        {"@#DJULIAN@ 29 FEB 1700", "1700-03-11", false, false, true},
        {"@#DGREGORIAN@ 2 JAN 1900", "1900-01-02", false, false, false},
        {"BET @#DJULIAN@ 1700 AND @#DJULIAN@ 1700", "1700-07-12", true, true, true},
    };
    for (const DateCase& c : cases) {
        const ResolvedDate day = resolve_date(parse_gedcom_date(c.text));
        EXPECT_EQ(day.iso, c.iso) << c.text << " " << day.refusal;
        EXPECT_TRUE(CalendarDate::is_valid(day.iso)) << c.text;
        EXPECT_EQ(day.completed, c.completed) << c.text;
        EXPECT_EQ(day.approximate, c.approximate) << c.text;
        // Set when a Julian day was changed to a Gregorian one: 5 October 1582 moves by 10 days to
        // the 15th. From March 1700 the gap is 11 days, so the middle of that Julian year, 1 July,
        // becomes 12 July.
        EXPECT_EQ(day.converted, c.converted) << c.text;
    }
}

TEST(GenealogyDate, UnusableDatesCarryTheirReason) {
    // Each text is paired with a fragment of its refusal, so the rest of the wording may change.
    // 29 February 1900 is refused because that year is no Gregorian leap year, while the Julian 29
    // February 1700 above is a real day.
    const std::pair<const char*, const char*> cases[] = {
        {"@#DHEBREW@ 1 TSH 5600", "календарь"},
        {"HEBREW 5600", "календарь"},
        {"@#DFRENCH R@ 1 VEND 11", "календарь"},
        {"(in the spring of the war)", "словами"},
        {"30 FEB 1850", "такого дня"},
        {"29 FEB 1900", "такого дня"},
        {"100 BC", "до нашей эры"},
        {"100 B.C.", "до нашей эры"},
        {"1850-03-12", "не удалось прочитать"},
        {"12.03.1850", "не удалось прочитать"},
        {"BET 1860 AND 1850", "раньше его начала"},
        {"BET 1850", "нет конца"},
        {"12 FOO 1850", "не удалось прочитать"},
        {"", "не указана"},
        {"0", "1–9999"},
        {"BET @#DJULIAN@ 1700 AND 1710", "разных календарях"},
    };
    for (const auto& [text, reason] : cases) {
        const ResolvedDate day = resolve_date(parse_gedcom_date(text));
        EXPECT_FALSE(day.ok()) << text << " gave " << day.iso;
        EXPECT_NE(day.refusal.find(reason), std::string::npos) << text << ": " << day.refusal;
    }
}

TEST(GenealogyDate, PartialIsoValuesUseZeroForUnknownParts) {
    DatePart part;
    ASSERT_TRUE(parse_partial_iso("1850-03-00", part));
    EXPECT_EQ(part.year, 1850);
    EXPECT_EQ(part.month, 3);
    EXPECT_EQ(part.day, 0);
    // Reuses the part filled just before, so the month left at 3 has to be reset to 0.
    ASSERT_TRUE(parse_partial_iso("1850", part));
    EXPECT_EQ(part.month, 0);
    // Zero stands for unknown only in the month and day; year 0000 is refused, as are an empty
    // month and a year of five digits.
    for (const char* bad : {"", "1850-13-01", "1850-02-30", "0000-01-01", "1850-x", "1850--01", "18500"})
        EXPECT_FALSE(parse_partial_iso(bad, part)) << bad;
}

}  // namespace
}  // namespace zorvik
