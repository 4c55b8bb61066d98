#include <gtest/gtest.h>

#include "domain/finale/finale_names.hpp"

namespace zorvik {
namespace {

// One unit per character, so widths read as character counts.
double characters(const std::string& text) {
    double n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

using Lines = std::vector<std::string>;

TEST(FinaleNames, WholeWordsBrokenAtSpacesOrHyphensAndSurnamesKeptWhenShortened) {
    struct Case {
        const char* name;
        double width;
        int limit;
        Lines expected;
        bool shortened;
    };
    const Case cases[] = {
        {"John Smith", 20, 3, {"John Smith"}, false},
        {"  John   Smith ", 20, 3, {"John Smith"}, false},
        {"John Smith", 6, 3, {"John", "Smith"}, false},
        // A quoted nickname stays whole with its quotes, however it is spaced.
        {"Mary \"Polly\" Douglas", 13, 3, {"Mary \"Polly\"", "Douglas"}, false},
        {"Mary \"Polly Ann\" Douglas", 11, 3, {"Mary", "\"Polly Ann\"", "Douglas"}, false},
        {"Мария «Маша» Иванова", 12, 2, {"Мария «Маша»", "Иванова"}, false},
        // Hyphens break after themselves.
        {"Анна-Мария Петрова-Водкина", 8, 4, {"Анна-", "Мария", "Петрова-", "Водкина"}, false},
        // Shortened: without the nickname, then initials, then the surname alone.
        {"Mary \"Polly\" Douglas", 12, 1, {"Mary Douglas"}, true},
        {"Mary \"Polly\" Douglas", 10, 1, {"M. Douglas"}, true},
        {"John Ronald Reuel Tolkien", 16, 1, {"J. R. R. Tolkien"}, true},
        {"John Ronald Reuel Tolkien", 12, 1, {"J. Tolkien"}, true},
        {"John Ronald Reuel Tolkien", 8, 2, {"J. R. R.", "Tolkien"}, true},
        {"John Ronald Reuel Tolkien", 7, 1, {"Tolkien"}, true},
        {"Анна-Мария Петрова", 13, 1, {"А.-М. Петрова"}, true},
        // A surname that does not fit is never cut: nothing fits at this width.
        {"Γεώργιος Παπαδόπουλος", 10, 3, {}, false},
        {"Παπαδόπουλος", 11, 3, {}, false},
        {"", 10, 3, {}, false},
    };
    for (const Case& c : cases) {
        bool shortened = !c.shortened;
        EXPECT_EQ(FinaleNames::compose(c.name, characters, c.width, c.limit, &shortened), c.expected)
            << c.name << " at " << c.width;
        if (!c.expected.empty()) {
            EXPECT_EQ(shortened, c.shortened) << c.name;
        }
        for (const std::string& line : FinaleNames::compose(c.name, characters, c.width, c.limit))
            EXPECT_LE(characters(line), c.width) << c.name;
    }
}

}  // namespace
}  // namespace zorvik
