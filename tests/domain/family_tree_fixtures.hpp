// Hand-made families whose trees are hard to draw without crossings.
#pragma once

#include <string>

#include "family_story_fixture.hpp"

namespace zorvik::testing {

inline FamilyStory remarriages() {
    // One man with three wives in turn, children by each, and grandchildren of every branch.
    FamilyStory f;
    f.person("m", "1900-01-01")
        .person("w1", "1901-01-01")
        .person("w2", "1905-01-01")
        .person("w3", "1910-01-01");
    int n = 0;
    for (const char* wife : {"w1", "w2", "w3"}) {
        for (int k = 0; k < 3; ++k) {
            const std::string child = "c" + std::to_string(n), spouse = "s" + std::to_string(n);
            const std::string grandchild = "g" + std::to_string(n);
            f.person(child, "193" + std::to_string(n % 10) + "-01-01").birth(child, "m", wife);
            f.person(spouse, "1932-01-01").person(grandchild, "1960-01-01").birth(grandchild, child, spouse);
            ++n;
        }
    }
    return f;
}

inline FamilyStory cousins_and_generations() {
    // Cousins who marry, a man who marries his niece's daughter's generation, a child of one parent.
    FamilyStory f;
    f.person("a", "1850-01-01").person("b", "1852-01-01");
    for (const char* c : {"c1", "c2", "c3"}) f.person(c, "1875-01-01").birth(c, "a", "b");
    f.person("d1", "1876-01-01").person("d2", "1877-01-01").person("d3", "1878-01-01");
    f.person("e1", "1900-01-01").birth("e1", "c1", "d1");
    f.person("e2", "1902-01-01").birth("e2", "c2", "d2");
    f.person("e3", "1904-01-01").birth("e3", "c3", "d3");
    f.person("e4", "1905-01-01").birth("e4", "c3", "d3");
    f.person("f1", "1925-01-01").birth("f1", "e1", "e2");  // cousins
    f.person("f2", "1930-01-01").birth("f2", "e3");
    f.person("h", "1955-01-01").birth("h", "e4", "f2");  // an uncle and his niece's generation
    f.person("k", "1950-01-01").birth("k", "f1");
    return f;
}

}  // namespace zorvik::testing
