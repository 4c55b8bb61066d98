/*
 * Checks the order of events and the state a relationship has on a given day. The helper builds
 * two-person events for both tests: the first compares them directly through EventOrder::before,
 * the second hands a shuffled list to Relationship::from_events and asks for the state on chosen
 * dates. The second test leans on the order fixed by the first, because among events of one day
 * the last in that order decides the state.
 */
#include <gtest/gtest.h>

#include "domain/models/event_order.hpp"
#include "domain/models/relationship.hpp"

namespace zorvik {
namespace {

StoryEvent pair_event(const std::string& id, const std::string& type, const std::string& date,
                      const std::string& relationship, const char* category = "romantic") {
    StoryEvent event;
    event.event_id = id;
    event.event_type = type;
    event.event_date = date;
    event.participants = {"p-a", "p-b"};
    event.participant_roles = {{"person_1", "p-a"}, {"person_2", "p-b"}};
    event.parameters = {{"relationship_id", relationship}};
    // A null category leaves the key out altogether, which is why r2 below reports "unspecified".
    if (category) event.parameters["relationship_category"] = category;
    return event;
}

TEST(EventOrder, DateThenKindThenId) {
    const auto a = pair_event("b", "marriage", "2000-01-01", "r");
    const auto b = pair_event("a", "separation", "2000-01-01", "r");
    const auto c = pair_event("z", "acquaintance", "1999-12-31", "r");
    const auto d = pair_event("c", "marriage", "2000-01-01", "r");
    StoryEvent birth = pair_event("0", "childbirth", "2000-01-01", "r");
    EXPECT_TRUE(EventOrder::before(c, a));  // earlier date wins over kind
    EXPECT_TRUE(EventOrder::before(a, b));  // marriage before separation
    EXPECT_TRUE(EventOrder::before(a, d));  // same kind: by id
    EXPECT_FALSE(EventOrder::before(d, a));
    EXPECT_TRUE(EventOrder::before(birth, a));  // childbirth takes position 0
    EXPECT_TRUE(EventOrder::before(a.to_dict(), b.to_dict()));
    // An event is not before itself, as a strict ordering for sorting demands.
    EXPECT_FALSE(EventOrder::before(a.to_dict(), a.to_dict()));
}

TEST(Relationship, HistoryStatesAndSameDayOrder) {
    // Listed out of order on purpose: the history sorts them.
    const std::vector<StoryEvent> events = {
        pair_event("e3", "reconciliation", "1990-01-01", "r1"),
        pair_event("e2", "separation", "1980-01-01", "r1"),
        pair_event("e1", "acquaintance", "1970-01-01", "r1"),
        pair_event("m2", "marriage", "2001-05-05", "r2", nullptr),
        pair_event("m1", "acquaintance", "2001-05-05", "r2", nullptr),
        pair_event("x", "childbirth", "1975-01-01", "r1"),
    };
    const auto r1 = Relationship::from_events("r1", events);
    ASSERT_EQ(r1.state_history().size(), 3u);  // the childbirth never enters
    EXPECT_EQ(r1.category(), "romantic");
    EXPECT_EQ(r1.participant_ids(), (std::vector<std::string>{"p-a", "p-b"}));
    EXPECT_EQ(r1.state_at("1969-12-31"), "absent");
    EXPECT_EQ(r1.state_at("1970-01-01"), "active");
    EXPECT_EQ(r1.state_at("1980-01-01"), "ended");
    // Between events the latest earlier one holds: mid-1985 lies after the separation of 1980 and
    // before the reconciliation of 1990.
    EXPECT_EQ(r1.state_at("1985-06-01"), "ended");
    EXPECT_EQ(r1.state_at("1990-01-01"), "active");

    const auto r2 = Relationship::from_events("r2", events);
    EXPECT_EQ(r2.category(), "unspecified");
    EXPECT_EQ(r2.state_at("2001-05-04"), "absent");
    // Both r2 events fall on this day. The acquaintance sorts before the marriage although it is
    // listed after it, so the marriage is applied last and gives the state.
    EXPECT_EQ(r2.state_at("2001-05-05"), "married");
    EXPECT_EQ(r2.state_history().front().event_id, "m1");
}

}  // namespace
}  // namespace zorvik
