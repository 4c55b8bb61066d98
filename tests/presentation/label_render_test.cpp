/*
 * Checks how name labels are spread over levels and placed over their heads. The table test feeds
 * hand-made rectangles straight to distribute_levels, with no renderer. The other tests share the
 * story built in SetUp but make their own renderers from it, so no drawing state passes between
 * them. They read the result with show_time followed by label_layout, or through labels(), where
 * planned levels are looked up by sample number, not by seconds.
 */
#include <gtest/gtest.h>

#include "presentation/life/life_renderer.hpp"
#include "render_story_support.hpp"

namespace zorvik {
namespace {

// Every label gets the same top and height, so only the horizontal extents can make two of them
// conflict.
Label label(const char* id, double x, double width) {
    Label l;
    l.person_id = id;
    l.rect = QRectF(x, 100, width, 20);
    l.text_width = width;
    return l;
}

TEST(LabelLayoutTest, LevelsKeepConflictingNamesApart) {
    struct Case {
        const char* name;
        std::vector<Label> labels;
        std::map<std::string, std::vector<std::string>> locks;
        std::map<std::string, int> expected;
    };
    // A label from 0 to 40 clears one that starts at 45 but not one that starts at 44. Where three
    // names meet, a spans 0..60, b 10..40 and c 20..70, so all overlap and the levels follow the
    // widths 30, 50 and 60. The lock overrides that rule: a is narrower than b, yet goes above it.
    const Case cases[] = {
        {"far apart", {label("a", 0, 40), label("b", 200, 40)}, {}, {{"a", 0}, {"b", 0}}},
        // 4 apart is closer than the clearance of 5.
        {"too close", {label("a", 0, 40), label("b", 44, 50)}, {}, {{"a", 0}, {"b", 1}}},
        {"just clear", {label("a", 0, 40), label("b", 45, 50)}, {}, {{"a", 0}, {"b", 0}}},
        {"narrowest of three stays down",
         {label("a", 0, 60), label("b", 10, 30), label("c", 20, 50)},
         {},
         {{"b", 0}, {"c", 1}, {"a", 2}}},
        {"equal widths: lower id", {label("b", 0, 40), label("a", 10, 40)}, {}, {{"a", 0}, {"b", 1}}},
        {"two in the bottom row beat one",
         {label("a", 0, 40), label("b", 30, 60), label("c", 80, 40)},
         {},
         {{"a", 0}, {"c", 0}, {"b", 1}}},
        {"a lock keeps the order",
         {label("a", 0, 30), label("b", 10, 60)},
         {{"a", {"b"}}},
         {{"b", 0}, {"a", 1}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LabelLayout::distribute_levels(c.labels, c.locks), c.expected) << c.name;
}

class StoryLabels : public ::testing::Test {
  protected:
    void SetUp() override {
        story = render_testing::build_story(1, 14);
        ASSERT_TRUE(story.geometry);
    }
    std::unique_ptr<LifeRenderer> renderer() const {
        auto r = std::make_unique<LifeRenderer>(QSizeF(540, 960));
        r->setup(*story.geometry, Json{{"theme", "dark"}, {"scale_side", "left"}});
        return r;
    }
    render_testing::BuiltStory story;
};

TEST_F(StoryLabels, SameSecondGivesSameLabelsWhateverCameBefore) {
    // One renderer comes back from a later second, the other arrives from an earlier one, and both
    // lay out labels there first, so a layout that depended on its past would differ.
    auto late = renderer();
    late->show_time(80.0);
    late->label_layout();
    late->show_time(37.25);
    auto early = renderer();
    early->show_time(0.0);
    early->label_layout();
    early->show_time(37.25);
    const auto a = late->label_layout();
    const auto b = early->label_layout();
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].person_id, b[i].person_id);
        EXPECT_EQ(a[i].rect, b[i].rect);
        EXPECT_EQ(a[i].level, b[i].level);
    }
    for (std::size_t i = 1; i < a.size(); ++i) EXPECT_LT(a[i - 1].person_id, a[i].person_id);
}

TEST_F(StoryLabels, ALevelChangeTakesTenEqualSteps) {
    auto r = renderer();
    const int last = static_cast<int>(story.timeline->main_seconds / LabelLayout::LABEL_SAMPLE_SECONDS);
    r->labels().planned_levels(last);
    // Find a name whose plan goes from 0 to 1 and stays there for a second.
    for (int t = 1; t + 10 < last; ++t) {
        const auto previous = r->labels().planned_levels(t - 1);
        for (const auto& [id, level] : r->labels().planned_levels(t)) {
            const auto before = previous.find(id);
            if (level != 1 || before == previous.end() || before->second != 0) continue;
            bool steady = true;
            // The pattern needs nine samples at 0 before t and ten at 1 from t on. Then k + 1 of
            // the ten samples ending at t + k are 1, so the smoothed level is 0.1 at t and 1.0 at
            // t + 9.
            for (int k = -9; k < 10 && steady; ++k) {
                const auto& plan = r->labels().planned_levels(t + k);
                const auto it = plan.find(id);
                steady = it != plan.end() && it->second == (k < 0 ? 0 : 1);
            }
            if (!steady || t < 9) continue;
            for (int k = 0; k < 10; ++k)
                EXPECT_NEAR(r->labels().smoothed_levels(t + k).at(id), (k + 1) / 10.0, 1e-12)
                    << id << " " << t + k;
            return;
        }
    }
    GTEST_SKIP() << "no name of this story changes level that way";
}

TEST_F(StoryLabels, LabelsStayNearTheirHeadsInsideTheLineArea) {
    auto r = renderer();
    r->show_time(story.timeline->main_seconds * 0.5);
    const auto candidates = r->labels().candidates(r->scene);
    ASSERT_FALSE(candidates.empty());
    for (const Label& l : candidates) {
        const Head* head = nullptr;
        for (const Head& h : r->scene.heads)
            if (h.person_id == l.person_id) head = &h;
        ASSERT_NE(head, nullptr);
        const QPointF point = r->point_on_screen(head->position);
        // The label may slide sideways from its centred place up to the limit, while its bottom
        // edge keeps a fixed distance above the head.
        const double centred = point.x() - l.text_width / 2.0;
        EXPECT_LE(std::abs(l.rect.x() - centred), LabelLayout::LABEL_MAX_SHIFT + 1e-9);
        EXPECT_DOUBLE_EQ(l.rect.bottom(), point.y() - LabelLayout::LABEL_OFFSET);
    }
}

}  // namespace
}  // namespace zorvik
