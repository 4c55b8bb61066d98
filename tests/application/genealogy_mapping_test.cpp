/*
 * Builds small family trees in code, maps them to stories and checks which people, dates and links
 * survive, and that whatever is dropped or estimated is listed with a reason. TreeBuilder collects
 * people and families by key; its map() links the tree, runs map_tree_to_story() and validates the
 * project before a test looks at it. The selection tests need no mapping for most checks and ask
 * TreeSelection directly, so they link the tree themselves. Expected dates follow the date rules
 * for incomplete texts, such as 1 July for a bare year.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

#include "application/genealogy/story_mapping.hpp"
#include "application/genealogy/tree_dates.hpp"
#include "application/genealogy/tree_selection.hpp"
#include "domain/models/model_identity.hpp"
#include "domain/validation/project_validator.hpp"

namespace zorvik {
namespace {

// A fixed time handed to the mapping, so that two runs can give identical stories.
const std::string NOW = "2026-01-02T03:04:05Z";

// A small tree written in code: people by key with GEDCOM date texts, families by key.
struct TreeBuilder {
    FamilyTree tree;
    // Line colours passed on to the mapping; empty unless a test fills it.
    std::vector<std::string> palette;

    // The ids in the story depend on this digest, so trees built without setting another one share
    // the same source.
    TreeBuilder() { tree.source_digest = "digest-1"; }

    // Use the returned reference before adding the next person, because growing the list may move
    // its elements. The same holds for family().
    TreePerson& person(const std::string& key, const std::string& given, const std::string& surname,
                       const std::string& birth, const std::string& death = "", char sex = 'U') {
        TreePerson p;
        p.key = p.label = key;
        p.given = given;
        p.surname = surname;
        p.sex = sex;
        if (!birth.empty()) p.birth = TreeFact{parse_gedcom_date(birth), 1};
        // Both assignments belong to the condition: without a death text neither the date nor the
        // flag is set.
        if (!death.empty()) p.death = TreeFact{parse_gedcom_date(death), 2}, p.died = true;
        tree.persons.push_back(p);
        return tree.persons.back();
    }
    TreeFamily& family(const std::string& key, const std::string& husband, const std::string& wife,
                       std::vector<std::string> children, const std::string& marriage = "") {
        TreeFamily f;
        f.key = f.label = key;
        f.husband = husband;
        f.wife = wife;
        for (std::string& child : children) f.children.emplace_back(std::move(child));
        if (!marriage.empty()) f.marriage = TreeFact{parse_gedcom_date(marriage), 3};
        tree.families.push_back(f);
        return tree.families.back();
    }
    // Fills the facts that person() and family() take no text for, such as a burial or a divorce.
    // Used on a death it sets the date alone and leaves `died` as it was.
    static void fact(std::optional<TreeFact>& slot, const std::string& text) {
        slot = TreeFact{parse_gedcom_date(text), 4};
    }
    MappedStory map(TreeChoice choice) {
        // Linked on each call, since people may have been added since the last one. Some tests map
        // the same builder twice, so linking again must do no harm.
        tree.link();
        const Result<MappedStory> result = map_tree_to_story(tree, choice, NOW, palette);
        EXPECT_TRUE(result.ok()) << result.message();
        // An empty story lets the calling test go on to its own checks without reading a value
        // that is not there.
        if (!result.ok()) return MappedStory{};
        MappedStory mapped = result.value();
        // Puts each story mapped through this helper through the project validator, whatever the
        // test itself looks at.
        EXPECT_TRUE(ProjectValidator::validate_for_edit(mapped.project.to_dict()).ok());
        return mapped;
    }
    // Ten generations up and down from one family, which covers these small trees. It differs from
    // the `everyone` flag, which needs no root at all.
    static TreeChoice everyone(const std::string& family) {
        TreeChoice choice;
        choice.root_family = family;
        choice.descendant_generations = 10;
        choice.ancestor_generations = 10;
        return choice;
    }
};

// Returns a pointer into the story, so the story has to outlive it; null means that the person was
// not placed. Names must be unique in a tree that uses this.
const Person* named(const StoryProject& story, const std::string& name) {
    for (const Person& p : story.persons)
        if (p.name == name) return &p;
    return nullptr;
}

// Lists events as "type@date" in story order and leaves out childbirths, which can also hold both
// people. Both pointers must be non-null.
std::vector<std::string> types_between(const StoryProject& story, const Person* a, const Person* b) {
    std::vector<std::string> types;
    for (const StoryEvent& e : story.events)
        if (!e.is_childbirth() && std::count(e.participants.begin(), e.participants.end(), a->person_id) &&
            std::count(e.participants.begin(), e.participants.end(), b->person_id))
            types.push_back(e.event_type + "@" + e.event_date);
    return types;
}

// Both texts need only occur within one and the same entry, so a test can name a person and a few
// words of the reason.
bool listed_with(const std::vector<SkippedRecord>& list, const std::string& record,
                 const std::string& reason) {
    return std::any_of(list.begin(), list.end(), [&](const SkippedRecord& s) {
        return s.record.find(record) != std::string::npos && s.reason.find(reason) != std::string::npos;
    });
}

// Searches what was dropped from people who are in the story, such as a death date or a link.
// People who are missing altogether are in `left_out`.
bool skipped_with(const ImportSummary& summary, const std::string& record, const std::string& reason) {
    return listed_with(summary.skipped, record, reason);
}

TEST(GenealogyMapping, PeopleTakeTheirDatesWithStandInsAndReasons) {
    TreeBuilder b;
    b.person("@I1@", "Иван", "Петров", "1850", "BEF 1920", 'M');
    // A christening but no birth: not used as long as estimates are off, and the source of her
    // birth date once they are on.
    b.person("@I2@", "Мария", "Петрова", "", "", 'F').baptism = TreeFact{parse_gedcom_date("3 APR 1852"), 5};
    b.person("@I3@", "Без", "Даты", "");
    b.person("@I4@", "Еврейский", "Календарь", "@#DHEBREW@ 1 TSH 5600");
    TreePerson& buried = b.person("@I5@", "Пётр", "Петров", "12 MAY 1875");
    TreeBuilder::fact(buried.burial, "1940");
    b.person("@I6@", "Ранняя", "Смерть", "1900", "1890");
    b.family("@F1@", "@I1@", "@I2@", {"@I3@", "@I4@", "@I5@", "@I6@"}, "1874");
    TreeChoice strict = TreeBuilder::everyone("@F1@");
    // Without estimates, a missing or unreadable birth date keeps a person out.
    strict.estimate_births = false;
    const MappedStory mapped = b.map(strict);
    const StoryProject& story = mapped.project;

    // Three of the six have a readable birth date of their own; the mother and two of the children
    // do not.
    ASSERT_EQ(story.persons.size(), 3u);
    EXPECT_EQ(named(story, "Иван Петров")->birth_date, "1850-07-01");
    // "BEF 1920" resolves to the last day before that year.
    EXPECT_EQ(named(story, "Иван Петров")->death_date, "1919-12-31");
    EXPECT_EQ(named(story, "Пётр Петров")->death_date, "1940-07-01");
    // A death in 1890 contradicts a birth in 1900. Only the death is dropped and the person stays.
    EXPECT_EQ(named(story, "Ранняя Смерть")->death_date, std::nullopt);
    EXPECT_TRUE(named(story, "Иван Петров")->is_main);
    EXPECT_FALSE(named(story, "Пётр Петров")->is_main);
    EXPECT_EQ(story.project_name, "Семья Петров");
    EXPECT_TRUE(listed_with(mapped.summary.left_out, "Без Даты", "нет даты рождения (оценка дат выключена)"));
    EXPECT_TRUE(listed_with(mapped.summary.left_out, "Еврейский Календарь", "календарь"));
    EXPECT_TRUE(listed_with(mapped.summary.left_out, "Мария Петрова", "нет даты рождения"));
    EXPECT_TRUE(skipped_with(mapped.summary, "Ранняя Смерть", "смерти раньше рождения"));
    EXPECT_EQ(mapped.summary.stand_in_dates, 1);
    EXPECT_EQ(mapped.summary.people, 3);
    EXPECT_EQ(mapped.summary.events, static_cast<int>(story.events.size()));

    // With estimates (the default) the mother comes in on her christening day and the undated
    // children on their brother's birth day; every one of them is listed.
    const MappedStory estimated = b.map(TreeBuilder::everyone("@F1@"));
    EXPECT_EQ(estimated.project.persons.size(), 6u);
    EXPECT_EQ(named(estimated.project, "Мария Петрова")->birth_date, "1852-04-03");
    EXPECT_TRUE(named(estimated.project, "Мария Петрова")->is_main);
    // Two siblings have dates, 1875 and 1900, and the earlier one is used.
    EXPECT_EQ(named(estimated.project, "Без Даты")->birth_date, "1875-05-12");
    // The mother and the two undated children.
    ASSERT_EQ(estimated.summary.estimated.size(), 3u);
    EXPECT_TRUE(estimated.summary.left_out.empty());
}

TEST(GenealogyMapping, ChildbirthsKeepOnlyParentsTheRulesAllow) {
    TreeBuilder b;
    b.person("@A@", "Отец", "", "1800", "1 JAN 1831", 'M');
    b.person("@B@", "Мать", "", "1805", "", 'F');
    b.person("@C@", "Первый", "", "1830");            // both parents
    b.person("@D@", "Посмертный", "", "1 JUN 1831");  // father died before: mother only
    b.person("@E@", "Старший", "", "1790");           // older than both parents: no childbirth
    b.person("@G@", "Отчим", "", "1801", "", 'M');
    b.family("@F1@", "@A@", "@B@", {"@C@", "@D@", "@E@"}, "1829");
    b.family("@F2@", "@G@", "@B@", {"@C@"}, "1833");  // a second set of parents for @C@
    const MappedStory mapped = b.map(TreeBuilder::everyone("@F1@"));
    const StoryProject& story = mapped.project;

    // Collects parents under the child's name in role order, so the comparisons below also check
    // that the father comes first.
    std::map<std::string, std::vector<std::string>> parents;
    for (const StoryEvent& e : story.events) {
        if (!e.is_childbirth()) continue;
        const Person* child = story.find_person(e.role("child"));
        for (const char* role : {"parent_1", "parent_2"})
            if (!e.role(role).empty()) parents[child->name].push_back(story.find_person(e.role(role))->name);
        // A childbirth carries the same day as the child's birth date, never a date of its own.
        EXPECT_EQ(e.event_date, child->birth_date);
    }
    EXPECT_EQ(parents["Первый"], (std::vector<std::string>{"Отец", "Мать"}));
    // He was born on 1 June 1831, five months after his father's death on 1 January, so only the
    // mother is linked.
    EXPECT_EQ(parents["Посмертный"], (std::vector<std::string>{"Мать"}));
    // Uses count() because indexing the map would create the entry it is looking for.
    EXPECT_EQ(parents.count("Старший"), 0u);
    EXPECT_TRUE(skipped_with(mapped.summary, "Посмертный", "умер до рождения"));
    EXPECT_TRUE(skipped_with(mapped.summary, "Старший", "родился не раньше ребёнка"));
    // The first family keeps the child, and the second pair is reported instead of being added.
    EXPECT_TRUE(skipped_with(mapped.summary, "Первый", "ещё одна пара родителей"));
}

TEST(GenealogyMapping, CouplesBecomeMarriagesWithAcquaintanceAndSeparation) {
    TreeBuilder b;
    b.person("@H@", "Муж", "", "1800", "1870", 'M');
    b.person("@W@", "Жена", "", "1802", "", 'F');
    b.person("@X@", "Второй", "", "1790", "1820", 'M');
    b.person("@Y@", "Третий", "", "1795", "", 'M');
    b.person("@Z@", "Четвёртый", "", "1796", "", 'M');
    TreeFamily& first = b.family("@F1@", "@H@", "@W@", {}, "12 JUN 1825");
    TreeBuilder::fact(first.engagement, "MAR 1825");
    // The year 1840 alone becomes 1 July 1840, which is the separation date expected below.
    TreeBuilder::fact(first.divorce, "1840");
    TreeFamily& late = b.family("@F2@", "@X@", "@W@", {}, "1830");  // after his death
    (void)late;
    TreeFamily& bad_divorce = b.family("@F3@", "@Y@", "@W@", {}, "1850");
    // A divorce before the marriage costs only the divorce; the marriage of 1850 stays.
    TreeBuilder::fact(bad_divorce.divorce, "1849");
    b.family("@F4@", "@Z@", "@W@", {});  // no marriage date at all
    TreeChoice choice;
    // Rooted at the wife, so that the men of all four families come in as her partners.
    choice.root_person = "@W@";
    choice.descendant_generations = 1;
    const MappedStory mapped = b.map(choice);
    const StoryProject& story = mapped.project;

    const Person* h = named(story, "Муж");
    const Person* w = named(story, "Жена");
    // The engagement in March 1825 lies before the wedding on 12 June and becomes the
    // acquaintance, dated the 15th as a month without a day.
    EXPECT_EQ(types_between(story, h, w),
              (std::vector<std::string>{"acquaintance@1825-03-15", "marriage@1825-06-12",
                                        "separation@1840-07-01"}));
    // The acquaintance counts as marital as well, because a marriage follows it.
    for (const StoryEvent& e : story.events) EXPECT_EQ(e.relationship_category(), "marital");
    // He died in 1820, ten years before the wedding date, so the couple gets no event at all.
    EXPECT_TRUE(types_between(story, named(story, "Второй"), w).empty());
    EXPECT_EQ(types_between(story, named(story, "Третий"), w),
              (std::vector<std::string>{"marriage@1850-07-01"}));
    EXPECT_TRUE(skipped_with(mapped.summary, "Второй и Жена", "вне жизни"));
    EXPECT_TRUE(skipped_with(mapped.summary, "Третий и Жена", "не позже начала отношений"));
    EXPECT_TRUE(skipped_with(mapped.summary, "Четвёртый и Жена", "нет даты брака"));
}

TEST(GenealogyMapping, AnEngagementAloneIsARomanticAcquaintance) {
    TreeBuilder b;
    b.person("@H@", "Он", "", "1800", "", 'M');
    b.person("@W@", "Она", "", "1802", "", 'F');
    TreeFamily& f = b.family("@F1@", "@H@", "@W@", {});
    TreeBuilder::fact(f.engagement, "1822");
    const StoryProject story = b.map(TreeBuilder::everyone("@F1@")).project;
    ASSERT_EQ(story.events.size(), 1u);
    EXPECT_EQ(story.events[0].event_type, "acquaintance");
    // No marriage follows, so the category is romantic and not marital.
    EXPECT_EQ(story.events[0].relationship_category(), "romantic");
}

TEST(GenealogyMapping, ACycleInTheFileCannotReachTheStory) {
    TreeBuilder b;
    b.person("@A@", "Альфа", "", "1800");
    b.person("@B@", "Бета", "", "1830");
    b.family("@F1@", "@A@", "", {"@B@"});
    // Makes each of the two the parent of the other.
    b.family("@F2@", "@B@", "", {"@A@"});
    b.family("@F3@", "@A@", "", {"@A@"});  // a person as their own child
    const MappedStory mapped = b.map(TreeBuilder::everyone("@F1@"));
    // A parent must be born before the child. No chain of such links can lead back to its start,
    // so of the three only the one from 1800 to 1830 remains.
    ASSERT_EQ(mapped.project.events.size(), 1u);
    EXPECT_EQ(mapped.project.find_person(mapped.project.events[0].role("child"))->name, "Бета");
    EXPECT_TRUE(skipped_with(mapped.summary, "Альфа", "не раньше ребёнка"));
}

TEST(GenealogyMapping, TheSameFileAndChoiceGiveTheSameStory) {
    // Builds the same people and families each time; the digest is the only thing that differs.
    auto build = [](const std::string& digest) {
        TreeBuilder b;
        b.tree.source_digest = digest;
        b.person("@H@", "Он", "Иванов", "1800", "", 'M');
        b.person("@W@", "Она", "", "1802", "", 'F');
        b.person("@C@", "Сын", "Иванов", "1830", "", 'M');
        b.family("@F1@", "@H@", "@W@", {"@C@"}, "1825");
        return b.map(TreeBuilder::everyone("@F1@")).project;
    };
    const StoryProject one = build("file-a");
    const StoryProject two = build("file-a");
    // Compares everything, ids and timestamps included, so nothing random or read from the clock
    // may enter the story.
    EXPECT_EQ(one.to_dict(), two.to_dict());
    EXPECT_TRUE(ModelIdentity::is_uuid(one.project_id));
    // The seed follows from the project id, so an equal id also gives an equal sky.
    EXPECT_EQ(one.sky_seed, ModelIdentity::sky_seed_from_id(one.project_id));
    const StoryProject other = build("file-b");
    EXPECT_NE(other.project_id, one.project_id);
    // The people are the same in both trees, yet another digest gives them other ids.
    EXPECT_NE(other.persons[0].person_id, one.persons[0].person_id);
    EXPECT_EQ(one.persons[0].created_at, NOW);
}

TEST(GenealogyMapping, NothingPlaceableIsRefused) {
    TreeBuilder b;
    // No date and no relatives, so there is nothing to base an estimate on either.
    b.person("@A@", "Никто", "", "");
    b.tree.link();
    TreeChoice choice;
    choice.root_person = "@A@";
    // Called directly because map() on the builder expects success.
    const Result<MappedStory> result = map_tree_to_story(b.tree, choice, NOW);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.code(), "empty_import");
    // A choice larger than a story file can hold is refused before anything is built.
    for (std::size_t i = 0; i < MAX_STORY_PEOPLE; ++i)
        b.person("@P" + std::to_string(i) + "@", "П", "", "1900");
    // People were added after the first call, so the tree has to be linked again.
    b.tree.link();
    TreeChoice everyone;
    everyone.everyone = true;
    const Result<MappedStory> huge = map_tree_to_story(b.tree, everyone, NOW);
    EXPECT_EQ(huge.code(), "too_large");
    // The person without dates counts too: 20000 added people and that one make 20001, one more
    // than the limit.
    EXPECT_NE(huge.message().find("20001 человек"), std::string::npos) << huge.message();
}

TEST(GenealogyMapping, ContradictoryTreesStillGiveValidStories) {
    // Random trees full of contradictions: children older than parents, deaths before births, cycles,
    // a person in several families, divorces before marriages, repeated couples, dates of every form.
    const char* const forms[] = {"%d",           "ABT %d",          "BEF %d", "AFT %d",
                                 "MAR %d",       "BET %d AND 1950", "",       "@#DJULIAN@ 3 MAR %d",
                                 "EST 1 JAN %d", "HEBREW %d"};
    // A fixed seed makes the same trees come up on each run of one build, so a failure can be
    // repeated. It must not be zero, since shifts and xors would leave it at zero for good.
    std::uint64_t x = 88172645463325252ull;
    // Gives a number from 0 to n - 1.
    auto next = [&](std::uint64_t n) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x % n;
    };
    auto date = [&] {
        char text[64];
        // Years run from 1800 to 1919. The empty form has no place for the year, and snprintf
        // ignores the surplus argument.
        std::snprintf(text, sizeof text, forms[next(10)], static_cast<int>(1800 + next(120)));
        return std::string(text);
    };
    for (int round = 0; round < 25; ++round) {
        TreeBuilder b;
        const int people = 40;
        for (int i = 0; i < people; ++i)
            b.person("@I" + std::to_string(i) + "@", "P" + std::to_string(i), "", date(),
                     next(3) ? date() : "");
        // With 30 families over 40 people, many appear in several, and one person can be drawn as
        // both husband and wife or as their own child.
        for (int f = 0; f < 30; ++f) {
            std::vector<std::string> children;
            for (std::uint64_t c = next(4); c > 0; --c)
                children.push_back("@I" + std::to_string(next(people)) + "@");
            TreeFamily& family =
                b.family("@F" + std::to_string(f) + "@", "@I" + std::to_string(next(people)) + "@",
                         "@I" + std::to_string(next(people)) + "@", children, date());
            if (next(2)) TreeBuilder::fact(family.engagement, date());
            // Drawn without regard to the marriage date, so a divorce often falls before it.
            if (next(3) == 0) TreeBuilder::fact(family.divorce, date());
        }
        TreeChoice everyone;
        everyone.everyone = true;
        const MappedStory mapped = b.map(everyone);  // map() checks validate_for_edit
        // Contradictions may cost links and dates, but must not empty the story.
        EXPECT_FALSE(mapped.project.persons.empty()) << round;
    }
}

TEST(GenealogyMapping, MissingBirthsAreEstimatedByTheStatedRuleAndListed) {
    // Each case: the undated person "@X@" with one kind of evidence; the first rule that applies wins.
    struct Case {
        // Names the case in the message when a check fails.
        std::string what;
        std::function<void(TreeBuilder&)> build;
        std::string birth;
        // The wording by which the summary explains the estimate, so the test shows which rule was
        // used and not only the resulting date.
        std::string rule;
    };
    // Returns the person so that a case can add a fact at once, before others join the tree.
    auto undated = [](TreeBuilder& b) -> TreePerson& { return b.person("@X@", "Без", "Даты", "", "", 'M'); };
    // In the first case the christening in 1850 wins over a child of 1880, which would give 1855.
    // In the second the eldest child of 1880 gives 1855, although another child of 1885 is listed
    // first and a marriage of 1870 would give 1845. Month and day are carried over from the
    // evidence, as with 2 February.
    const std::vector<Case> cases = {
        {"christening and children",
         [&](TreeBuilder& b) {
             TreeBuilder::fact(undated(b).baptism, "3 MAR 1850");
             b.person("@C@", "Ребёнок", "", "1880");
             b.family("@F@", "@X@", "", {"@C@"});
         },
         "1850-03-03", "по дате крещения"},
        {"the earliest child",
         [&](TreeBuilder& b) {
             undated(b);
             b.person("@C1@", "Младший", "", "12 MAY 1885");
             b.person("@C2@", "Старший", "", "2 FEB 1880");
             b.family("@F@", "@X@", "", {"@C1@", "@C2@"}, "1870");
         },
         "1855-02-02", "за 25 лет до рождения старшего ребёнка"},
        {"a marriage",
         [&](TreeBuilder& b) {
             undated(b);
             b.person("@W@", "Жена", "", "");
             b.family("@F@", "@X@", "@W@", {}, "10 OCT 1875");
         },
         "1850-10-10", "за 25 лет до брака"},
        {"a sibling",
         [&](TreeBuilder& b) {
             undated(b);
             b.person("@S@", "Сестра", "", "5 JUN 1860");
             b.family("@F@", "", "", {"@S@", "@X@"});
         },
         "1860-06-05", "как у старшего брата или сестры"},
        {"the parents' marriage",
         [&](TreeBuilder& b) {
             undated(b);
             b.person("@P@", "Отец", "", "");
             b.family("@F@", "@P@", "", {"@X@"}, "1 MAY 1840");
         },
         "1841-05-01", "через год после брака родителей"},
        {"a death", [&](TreeBuilder& b) { TreeBuilder::fact(undated(b).death, "20 DEC 1900"); }, "1840-12-20",
         "за 60 лет до смерти"},
        {"a parent's birth",
         [&](TreeBuilder& b) {
             undated(b);
             b.person("@P@", "Отец", "", "4 APR 1800");
             b.family("@F@", "@P@", "", {"@X@"});
         },
         "1825-04-04", "через 25 лет после рождения родителя"},
        {"a partner's birth",
         [&](TreeBuilder& b) {
             undated(b);
             b.person("@W@", "Жена", "", "8 AUG 1830");
             b.family("@F@", "@X@", "@W@", {});
         },
         "1830-08-08", "как у мужа или жены"},
        // The estimate keeps 15 years from the first child even when the marriage says otherwise.
        {"a marriage after the first child",
         [&](TreeBuilder& b) {
             undated(b);
             b.person("@C@", "Ребёнок", "", "1 JAN 1860");
             b.family("@F@", "@X@", "", {"@C@"});
             b.person("@W@", "Жена", "", "");
             b.family("@G@", "@X@", "@W@", {}, "1 JAN 1870");
         },
         "1835-01-01", "за 25 лет до рождения старшего ребёнка"},
    };
    for (const Case& c : cases) {
        // A fresh tree per case, so evidence from one cannot feed the next.
        TreeBuilder b;
        c.build(b);
        TreeChoice everyone;
        everyone.everyone = true;
        const MappedStory mapped = b.map(everyone);
        const Person* x = named(mapped.project, "Без Даты");
        ASSERT_NE(x, nullptr) << c.what;
        EXPECT_EQ(x->birth_date, c.birth) << c.what;
        // Looked up by name because undated relatives, such as the wife in the marriage case, can
        // have entries of their own.
        const auto listed = std::find_if(mapped.summary.estimated.begin(), mapped.summary.estimated.end(),
                                         [](const EstimatedBirth& e) { return e.record == "Без Даты"; });
        ASSERT_NE(listed, mapped.summary.estimated.end()) << c.what;
        EXPECT_EQ(listed->rule, c.rule) << c.what;
        EXPECT_EQ(listed->date, c.birth);
    }
    // A relative's estimate serves one step further, no more: a line of undated people around one dated
    // death stops after the second.
    TreeBuilder b;
    // The death in 1900 puts the first person's birth at 1 July 1840, and the second follows 25
    // years later. The third would have to rest on an estimate made from an estimate, and is left
    // out.
    TreeBuilder::fact(b.person("@A@", "Первый", "", "").death, "1900");
    b.person("@B@", "Второй", "", "");
    b.person("@C@", "Третий", "", "");
    b.family("@F1@", "@A@", "", {"@B@"});
    b.family("@F2@", "@B@", "", {"@C@"});
    TreeChoice everyone;
    everyone.everyone = true;
    const MappedStory chain = b.map(everyone);
    EXPECT_EQ(chain.project.persons.size(), 2u);
    EXPECT_TRUE(listed_with(chain.summary.left_out, "Третий", "у родных нет дат"));
}

TEST(GenealogyMapping, AYearOrMonthOnlyDateMovesInsideItsRangeToKeepAParentChildLink) {
    // The father's death and the child's birth as written, whether he ends up linked, and how many
    // links needed a date moved.
    struct Case {
        std::string father_death, child_birth;
        bool linked;
        int moved;
    };
    // In the first case the death resolves to 1 July and the birth to 15 October, but the year
    // leaves room until December, so the link can be kept. In the second the birth has to move
    // back to 1 March or earlier. In the fourth both fall on 1 July and nothing moves. In the
    // last, October cannot come before an exact death on 1 March, so the link is lost.
    for (const Case& c : {Case{"1850", "OCT 1850", true, 1}, Case{"1 MAR 1850", "1850", true, 1},
                          Case{"MAR 1850", "20 MAR 1850", true, 1}, Case{"1850", "1850", true, 0},
                          Case{"1 MAR 1850", "OCT 1850", false, 0}}) {
        TreeBuilder b;
        b.person("@F@", "Отец", "", "1820", c.father_death, 'M');
        b.person("@M@", "Мать", "", "1825", "", 'F');
        b.person("@C@", "Сын", "", c.child_birth);
        b.family("@FAM@", "@F@", "@M@", {"@C@"});
        const MappedStory mapped = b.map(TreeBuilder::everyone("@FAM@"));
        std::size_t parents = 0;
        for (const StoryEvent& e : mapped.project.events)
            if (e.is_childbirth()) parents = e.participants.size() - 1;
        // The participants without the child are the parents. The mother stays in either case, so
        // losing the father leaves one.
        EXPECT_EQ(parents, c.linked ? 2u : 1u) << c.father_death << " / " << c.child_birth;
        EXPECT_EQ(mapped.summary.range_placed_links, c.moved) << c.father_death << " / " << c.child_birth;
        const Person* father = named(mapped.project, "Отец");
        const Person* son = named(mapped.project, "Сын");
        if (c.linked) {
            // Whichever date was moved, the father must not have died before the birth; the same
            // day is allowed.
            EXPECT_GE(*father->death_date, son->birth_date);
        }
    }
}

TEST(GenealogyMapping, ImpossibleDatesAreLeftOutAndListedUnlessAsked) {
    TreeBuilder b;
    b.person("@F@", "Отец", "", "1800", "1850", 'M');
    b.person("@M@", "Мать", "", "1790", "", 'F');
    b.person("@OLD@", "Долгожитель", "", "1810", "1940");  // 130 years
    b.person("@ANC@", "Древний", "", "20", "1852");        // the year 20 among people of the 1800s
    b.person("@YOUNG@", "Ранний", "", "1805");             // born when his father was 5
    b.person("@LATE@", "Поздний", "", "1852");             // born when his mother was 62
    b.person("@OK@", "Обычный", "", "1830");
    b.family("@FAM@", "@F@", "@M@", {"@OLD@", "@YOUNG@", "@LATE@", "@OK@", "@ANC@"});
    const MappedStory strict = b.map(TreeBuilder::everyone("@FAM@"));
    // The year 20 is too far from the rest of the family, so the whole person goes and not just a
    // date.
    EXPECT_EQ(named(strict.project, "Древний"), nullptr);
    EXPECT_TRUE(listed_with(strict.summary.left_out, "Древний", "дальше чем на 150 лет"));
    // From 1810 to 1940 is 130 years. Only the death is dropped, since the birth fits the family.
    EXPECT_EQ(named(strict.project, "Долгожитель")->death_date, std::nullopt);
    EXPECT_TRUE(skipped_with(strict.summary, "Долгожитель", "больше 122 лет"));
    EXPECT_TRUE(skipped_with(strict.summary, "Ранний", "младше 10 лет"));
    EXPECT_TRUE(skipped_with(strict.summary, "Поздний", "старше 60 лет"));
    // Number of parents per child. A child without a childbirth event has no entry, and indexing
    // then gives the 0 expected for one of them.
    std::map<std::string, std::size_t> parents;
    for (const StoryEvent& e : strict.project.events)
        if (e.is_childbirth())
            parents[strict.project.find_person(e.role("child"))->name] = e.participants.size() - 1;
    EXPECT_EQ(parents["Ранний"], 1u);   // the mother only
    EXPECT_EQ(parents["Поздний"], 0u);  // the father had died; the mother's link is impossible
    // His parents were about 30 and 40 at his birth, so both are kept.
    EXPECT_EQ(parents["Обычный"], 2u);
    // The story's period starts with the real family, not in the year 20.
    for (const Person& p : strict.project.persons) EXPECT_GE(p.birth_date, "1790");

    // The same tree once more with these checks off: the distant person and the death at 130 both
    // return.
    TreeChoice everything = TreeBuilder::everyone("@FAM@");
    everything.leave_out_impossible = false;
    const MappedStory kept = b.map(everything);
    EXPECT_NE(named(kept.project, "Древний"), nullptr);
    EXPECT_EQ(named(kept.project, "Долгожитель")->death_date, "1940-07-01");
}

TEST(GenealogyMapping, BranchesOfTheFamilyGetTheirOwnLineColours) {
    TreeBuilder b = [] {
        TreeBuilder t;
        t.person("@R1@", "Дед", "", "1800", "", 'M');
        t.person("@R2@", "Бабушка", "", "1801", "", 'F');
        t.person("@K1@", "Старший", "", "1826", "", 'M');
        t.person("@K2@", "Младшая", "", "1828", "", 'F');
        t.person("@S1@", "Невестка", "", "1827", "", 'F');
        t.person("@G1@", "Внук", "", "1851", "", 'M');
        // Names the younger child first, so the expected colours show that branches are ordered by
        // birth and not by their place in the family.
        t.family("@FR@", "@R1@", "@R2@", {"@K2@", "@K1@"}, "1825");
        t.family("@FK@", "@K1@", "@S1@", {"@G1@"}, "1850");
        return t;
    }();
    b.palette = {"#111111ff", "#222222ff", "#333333ff"};
    const StoryProject story = b.map(TreeBuilder::everyone("@FR@")).project;
    auto color = [&](const char* name) { return named(story, name)->line_color; };
    // The founding couple shares the first colour, and each child then starts a branch with the
    // next one. A partner who marries in and the grandchildren take the branch's colour.
    EXPECT_EQ(color("Дед"), "#111111ff");
    EXPECT_EQ(color("Бабушка"), "#111111ff");
    EXPECT_EQ(color("Старший"), "#222222ff");  // the eldest child's branch
    EXPECT_EQ(color("Невестка"), "#222222ff");
    EXPECT_EQ(color("Внук"), "#222222ff");
    EXPECT_EQ(color("Младшая"), "#333333ff");
}

// Three generations below a founding couple, each child marrying in a partner from outside.
TreeBuilder generations_tree() {
    // One ancestor, his son with a wife, their two children, a wife and a son for the elder child,
    // and one person with no family: eight people in all.
    TreeBuilder b;
    b.person("@R1@", "Дед", "", "1800", "", 'M');
    b.person("@R2@", "Бабушка", "", "1801", "", 'F');
    b.person("@P0@", "Прадед", "", "1770", "", 'M');
    b.family("@F0@", "@P0@", "", {"@R1@"});
    // Names children who are added further down; keys are matched only when the tree is linked at
    // the end.
    b.family("@FR@", "@R1@", "@R2@", {"@K1@", "@K2@"}, "1825");
    b.person("@K1@", "Сын", "", "1826", "", 'M');
    b.person("@K2@", "Дочь", "", "1828", "", 'F');
    b.person("@S1@", "Невестка", "", "1827", "", 'F');
    b.family("@FK@", "@K1@", "@S1@", {"@G1@"}, "1850");
    b.person("@G1@", "Внук", "", "1851", "", 'M');
    b.person("@Lone@", "Одиночка", "", "1900");
    b.tree.link();
    return b;
}

TEST(GenealogySelection, GenerationsPartnersAndAncestorsDecideWhoIsIn) {
    TreeBuilder b = generations_tree();
    const TreeSelection selection(b.tree);
    // Generations below and above the root couple, whether partners come along, and the number of
    // people expected. The couple alone is 2. One generation down adds two children and a wife for
    // 5, or 4 without partners. The grandson makes 6 and the great-grandfather 7. Asking for 99
    // generations adds nobody, because the last person has no tie to the family.
    struct Case {
        int down, up;
        bool partners;
        std::size_t count;
    };
    for (const Case c : {Case{0, 0, true, 2}, Case{1, 0, true, 5}, Case{1, 0, false, 4}, Case{2, 0, true, 6},
                         Case{2, 1, true, 7}, Case{99, 99, true, 7}}) {
        TreeChoice choice;
        choice.root_family = "@FR@";
        choice.descendant_generations = c.down;
        choice.ancestor_generations = c.up;
        choice.with_partners = c.partners;
        EXPECT_EQ(selection.count(choice), c.count) << c.down << " " << c.up << " " << c.partners;
    }
    TreeChoice alone;
    alone.root_person = "@Lone@";
    // With no family ties, the choice holds the root person alone.
    EXPECT_EQ(selection.people(alone), std::vector<std::string>{"@Lone@"});
}

TEST(GenealogySelection, TheDefaultIsTheCoupleWithMostDescendantsWithinTheLimit) {
    TreeBuilder b = generations_tree();
    const TreeSelection selection(b.tree);
    // @F0@ has one more generation below it than @FR@.
    EXPECT_EQ(selection.descendant_score("@F0@"), 4u);
    // Below this couple are two children and a grandson; partners who marry in are not counted.
    // One family higher, their father counts as well, which makes 4.
    EXPECT_EQ(selection.descendant_score("@FR@"), 3u);
    const TreeChoice wide = selection.default_choice();
    EXPECT_EQ(wide.root_family, "@F0@");
    // Everyone except the person without relatives.
    EXPECT_EQ(selection.count(wide), 7u);
    const TreeChoice narrow = selection.default_choice(3);
    // From the top family, one generation down gives the ancestor, his son and the son's wife,
    // exactly 3. Another generation would bring in three more and pass the limit.
    EXPECT_EQ(narrow.descendant_generations, 1);
    EXPECT_LE(selection.count(narrow), 3u);
    const StoryProject story = b.map(wide).project;
    // The chosen root family has a husband and no wife, so there is a single main person.
    EXPECT_EQ(
        std::count_if(story.persons.begin(), story.persons.end(), [](const Person& p) { return p.is_main; }),
        1);
}

TEST(GenealogySelection, TheDefaultCountsOnlyPeopleWhoCanBeShown) {
    // @FA@ has five descendants none of whom can be shown; @FB@ two who can.
    TreeBuilder b;
    b.person("@A1@", "А1", "", "", "", 'M');
    b.person("@A2@", "А2", "", "", "", 'F');
    std::vector<std::string> undated;
    for (int i = 0; i < 5; ++i) {
        undated.push_back("@U" + std::to_string(i) + "@");
        // Parents and children alike have no dates and the family has no marriage date, so not
        // even an estimate can place them.
        b.person(undated.back(), "Без даты", "", "");
    }
    b.family("@FA@", "@A1@", "@A2@", undated);
    b.person("@B1@", "Б1", "", "1900", "", 'M');
    b.person("@B2@", "Б2", "", "1902", "", 'F');
    b.person("@B3@", "Б3", "", "1925");
    b.person("@B4@", "Б4", "", "1927");
    b.family("@FB@", "@B1@", "@B2@", {"@B3@", "@B4@"});
    b.tree.link();
    EXPECT_EQ(TreeSelection(b.tree).default_choice().root_family, "@FA@");  // counting everyone
    const TreeDates dates(b.tree);
    // The second argument limits counting to people who can be placed, so the larger family scores
    // 0 and the smaller one becomes the default.
    const TreeSelection selection(b.tree, dates.placeable(true));
    EXPECT_EQ(selection.descendant_score("@FA@"), 0u);
    const TreeChoice choice = selection.default_choice();
    EXPECT_EQ(choice.root_family, "@FB@");
    // The couple and both children, all with birth dates.
    EXPECT_EQ(selection.shown(choice), 4u);
}

}  // namespace
}  // namespace zorvik
