/*
 * Checks how names are placed over the heads in a frame, and how heads shrink in a crowd. The
 * level assignment and the head crowding are tested directly on hand-made input; the rest builds a
 * generated story, sets up a LifeRenderer on it and reads its labels. There show_time comes first,
 * because it sets the scene that label_layout and candidates then work from. Candidates are the
 * names before crowding is resolved, planned levels are whole rows per sampling tick, and the
 * final layout has smoothed levels and opacities. Several tests take different routes to one
 * second and demand identical labels.
 */
#include <gtest/gtest.h>

#include <set>

#include "render/life_renderer.hpp"
#include "support/family_generator.hpp"
#include "support/render_story_support.hpp"

namespace zorvik {
namespace {

// All labels share one y and height, so in the table below only the horizontal spans and the ids
// tell them apart.
Label label(const char* id, double x, double width) {
    Label l;
    l.person_id = id;
    l.rect = QRectF(x, 100, width, 20);
    l.text_width = width;
    return l;
}

// Compares whole maps, so an id that is missing from the result or added to it fails a case just
// as a wrong level does.
TEST(LabelLayoutTest, LevelsKeepConflictingNamesApart) {
    struct Case {
        const char* name;
        std::vector<Label> labels;
        // The key is held above the ids in its list. In the last case a is narrower than b, 30
        // against 60, and would otherwise stay down, but the lock puts it at 1 over b at 0.
        std::map<std::string, std::vector<std::string>> locks;
        std::map<std::string, int> expected;
    };
    // Spans run from x to x + width. In the case of three, a covers 0-60, b 10-40 and c 20-70, so
    // all of them collide and they stack by width: 30, 50, 60. In the bottom row case b covers
    // 30-90 and touches both a (0-40) and c (80-120), which are 40 apart and can share level 0
    // once b goes up.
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
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests below
        // dereference the geometry without checking it again.
        ASSERT_TRUE(story.geometry);
    }
    // Returns a separate renderer at each call, so that a test can take two of them through
    // different seconds of the same story.
    std::unique_ptr<LifeRenderer> renderer() const {
        auto r = std::make_unique<LifeRenderer>(QSizeF(540, 960));
        r->setup(*story.geometry, Json{{"theme", "dark"}, {"scale_side", "left"}});
        return r;
    }
    render_testing::BuiltStory story;
};

TEST_F(StoryLabels, SameSecondGivesSameLabelsWhateverCameBefore) {
    auto late = renderer();
    late->show_time(80.0);
    // The labels are dropped on purpose: the call makes this renderer lay out names at 80 s before
    // it goes back to 37.25 s, while the other one comes forward from 0.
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
        // Compared without a tolerance: the route to a second may not change even the last bit of
        // a position.
        EXPECT_EQ(a[i].rect, b[i].rect);
        EXPECT_EQ(a[i].level, b[i].level);
    }
    // Strictly ascending ids mean a fixed order and no person labelled twice; the comparison by
    // index above relies on that order.
    for (std::size_t i = 1; i < a.size(); ++i) EXPECT_LT(a[i - 1].person_id, a[i].person_id);
}

// Looks for a clean step in the whole-number plan, then checks that the smoothed level climbs it
// by a tenth per tick.
TEST_F(StoryLabels, ALevelChangeTakesTenEqualSteps) {
    auto r = renderer();
    const int last = static_cast<int>(story.timeline->main_seconds / LabelLayout::LABEL_SAMPLE_SECONDS);
    r->labels().planned_levels(last);
    // Find a name whose plan goes from 0 to 1 and stays there for a second.
    for (int t = 1; t + 10 < last; ++t) {
        // Plain auto makes a copy, so this map stays as it is whatever the later planned_levels
        // calls do.
        const auto previous = r->labels().planned_levels(t - 1);
        for (const auto& [id, level] : r->labels().planned_levels(t)) {
            const auto before = previous.find(id);
            if (level != 1 || before == previous.end() || before->second != 0) continue;
            bool steady = true;
            // Requires level 0 on the nine ticks before t and level 1 from t to t + 9. Any other
            // change within those 19 ticks would mix into the smoothed values and spoil the even
            // steps.
            for (int k = -9; k < 10 && steady; ++k) {
                const auto& plan = r->labels().planned_levels(t + k);
                const auto it = plan.find(id);
                steady = it != plan.end() && it->second == (k < 0 ? 0 : 1);
            }
            if (!steady || t < 9) continue;
            // The expected values equal the mean of the last ten plans: nine zeros and a one give
            // 0.1 at t, five ones give 0.5 at t + 4, and ten give 1.0 at t + 9.
            for (int k = 0; k < 10; ++k)
                EXPECT_NEAR(r->labels().smoothed_levels(t + k).at(id), (k + 1) / 10.0, 1e-12)
                    << id << " " << t + k;
            return;
        }
    }
    // Reached when no tick had such a change; the test is then reported as skipped, not as passed.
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
        // The left edge the name would have if centred over its head; it may slide sideways from
        // there by at most LABEL_MAX_SHIFT.
        const double centred = point.x() - l.text_width / 2.0;
        EXPECT_LE(std::abs(l.rect.x() - centred), LabelLayout::LABEL_MAX_SHIFT + 1e-9);
        // Candidates have not been raised to a level yet, so each one stands at the same fixed
        // height above its own head.
        EXPECT_DOUBLE_EQ(l.rect.bottom(), point.y() - LabelLayout::LABEL_OFFSET);
    }
}

}  // namespace
}  // namespace zorvik

namespace zorvik {
namespace {

// A deep family crowds the frame with more names than there are levels.
class CrowdLabels : public ::testing::Test {
  protected:
    // Builds the large story once for the whole suite. It cannot be asserted on for a single test
    // here, so each test checks the geometry itself.
    static void SetUpTestSuite() {
        story = new render_testing::BuiltStory(render_testing::build_story(generate_family(3, 220)));
    }
    static void TearDownTestSuite() {
        delete story;
        story = nullptr;
    }
    static std::unique_ptr<LifeRenderer> renderer(const char* format = "9:16") {
        const Json visual{{"theme", "dark"}, {"video_format", format}};
        auto r = std::make_unique<LifeRenderer>(PortraitFrame::logical_size(visual));
        r->frame_mode = true;
        r->setup(*story->geometry, visual);
        return r;
    }
    static render_testing::BuiltStory* story;
};
render_testing::BuiltStory* CrowdLabels::story = nullptr;

TEST_F(CrowdLabels, NamesStayInTheFrameBelowTheTimerAndFadeWhenNoLevelIsLeft) {
    ASSERT_TRUE(story->geometry);
    for (const char* format : {"9:16", "16:9"}) {
        auto r = renderer(format);
        const double w = r->size().width();
        const double sx = r->scale_x();
        const bool scale_left = sx < w / 2.0;
        const int levels = r->labels().max_levels();
        bool faded = false;
        bool hidden = false;
        std::size_t most = 0;
        std::vector<double> seconds;
        for (double share : {0.25, 0.5, 0.75, 0.9}) seconds.push_back(story->timeline->main_seconds * share);
        // Adds 60 consecutive frames at 30 per second, two seconds on from the 0.9 share, so that
        // names are also seen in the middle of a move or a fade.
        for (int frame = 1; frame <= 60; ++frame) seconds.push_back(seconds.back() + 1.0 / 30.0);
        for (double second : seconds) {
            r->show_time(second);
            const std::vector<Label> labels = r->label_layout();
            most = std::max(most, labels.size());
            // Fewer labels than candidates means that at least one name was left out at this
            // second.
            hidden = hidden || labels.size() < r->labels().candidates(r->scene).size();
            for (const Label& l : labels) {
                EXPECT_GE(l.rect.top(), LabelLayout::LABEL_TOP - 1e-9) << format << " " << second;
                EXPECT_LE(l.level, levels - 1 + 1e-9);
                // The date scale bounds the names on its own side and the frame edge on the other:
                // from sx to w with the scale on the left, from 0 to sx with it on the right.
                EXPECT_GE(l.rect.left(), scale_left ? sx : 0.0) << format << " " << l.text.toStdString();
                EXPECT_LE(l.rect.right(), scale_left ? w : sx) << format << " " << l.text.toStdString();
                EXPECT_LE(l.text_width, LabelLayout::LABEL_MAX_EMS * l.font_size);
                EXPECT_GT(l.opacity, 0.0);
                const Head* head = nullptr;
                for (const Head& h : r->scene.heads)
                    if (h.person_id == l.person_id) head = &h;
                ASSERT_NE(head, nullptr);
                EXPECT_LE(l.opacity, head->opacity + 1e-12);
                // A label dimmer than its head is fading on its own account, not merely along with
                // the head.
                faded = faded || l.opacity < head->opacity - 1e-9;
            }
            // Names that have settled on a level (the same plan over the smoothing second) never share it
            // with a name they come too close to.
            const int tick = static_cast<int>(std::floor(second / LabelLayout::LABEL_SAMPLE_SECONDS));
            std::vector<std::map<std::string, int>> plans;
            // Takes the smoothing window ending at the current tick plus the next tick, since the
            // second may lie between the two. With ten samples, tick 100 gives plans 91 to 101;
            // near the start the window is cut at tick 0.
            for (int k = std::max(0, tick - LabelLayout::LABEL_SMOOTH_SAMPLES + 1); k <= tick + 1; ++k)
                plans.push_back(r->labels().planned_levels(k));
            auto settled = [&](const Label& l) {
                for (const auto& plan : plans) {
                    const auto it = plan.find(l.person_id);
                    // The plan holds whole numbers, so a name still moving, say at level 1.3,
                    // matches none of them and counts as unsettled, as does a name absent from any
                    // of the plans.
                    if (it == plan.end() || it->second != l.level) return false;
                }
                return true;
            };
            for (std::size_t i = 0; i < labels.size(); ++i)
                for (std::size_t j = i + 1; j < labels.size(); ++j) {
                    const Label& a = labels[i];
                    const Label& b = labels[j];
                    if (a.level != b.level || !settled(a) || !settled(b)) continue;
                    EXPECT_FALSE(LabelLayout::x_conflict(a, b))
                        << format << " " << second << " " << a.text.toStdString() << " / "
                        << b.text.toStdString() << " at level " << a.level;
                }
        }
        // Names stand within reach of their heads (four rows at this size), so a crowd shows fewer of
        // them than it has heads; but never so few that the frame looks unnamed.
        EXPECT_GE(most, 10u) << format;
        if (std::string(format) != "16:9") continue;  // the portrait frame has room for this family
        EXPECT_TRUE(hidden) << format << ": a crowd leaves some names without a level";
        EXPECT_TRUE(faded) << format << ": names without a level fade rather than vanish";
    }
}

TEST_F(CrowdLabels, MainCharactersKeepTheirNamesAndSeeksDoNotMatter) {
    ASSERT_TRUE(story->geometry);
    const double second = story->timeline->main_seconds * 0.8 + 0.037;
    auto direct = renderer();
    direct->show_time(second);
    const std::vector<Label> a = direct->label_layout();
    // Another renderer that went far ahead first, then back: it replans from a checkpoint.
    auto wandering = renderer();
    wandering->show_time(story->timeline->main_seconds * 0.98);
    wandering->label_layout();
    wandering->show_time(second);
    const std::vector<Label> b = wandering->label_layout();
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].person_id, b[i].person_id);
        EXPECT_EQ(a[i].rect, b[i].rect);
        EXPECT_EQ(a[i].opacity, b[i].opacity);
    }
    std::set<std::string> main_characters;
    for (const Person& person : story->project.persons)
        if (person.is_main) main_characters.insert(person.person_id);
    // In the crowded landscape frame every main character on screen keeps a name.
    auto crowded = renderer("16:9");
    int mains = 0;
    for (double share : {0.1, 0.2, 0.3, 0.45, 0.6}) {
        crowded->show_time(story->timeline->main_seconds * share);
        std::set<std::string> named;
        for (const Label& l : crowded->label_layout()) named.insert(l.person_id);
        // Candidates stand for the names wanted on screen at this second; a main character among
        // them must also appear in the final layout.
        for (const Label& l : crowded->labels().candidates(crowded->scene)) {
            if (main_characters.count(l.person_id) == 0) continue;
            ++mains;
            EXPECT_EQ(named.count(l.person_id), 1u) << share << " " << l.text.toStdString();
        }
    }
    // Without this the loop could pass without having met a single main character.
    EXPECT_GT(mains, 0);
    // The limit is 4 MiB, measured after a layout at about 80% of the story.
    EXPECT_LT(direct->labels().cache_bytes(), 4u << 20);
}

TEST(LabelNames, ALongNameEndsWithAnEllipsisAtTheWidestLabel) {
    StoryProject project = generate_story(2, 6);
    const std::string long_name = "Александра-Виктория Константиновна Преображенская-Воронцова";
    project.persons.front().name = long_name;
    // The project is passed without std::move because its first person's id is read again below.
    const render_testing::BuiltStory story = render_testing::build_story(project);
    ASSERT_TRUE(story.geometry);
    LifeRenderer r(QSizeF(540, 960));
    r.setup(*story.geometry, Json{{"theme", "dark"}});
    bool seen = false;
    // Steps a second at a time until the renamed person first has a label, then stops.
    for (double second = 0.0; second < story.timeline->main_seconds && !seen; second += 1.0) {
        r.show_time(second);
        for (const Label& l : r.labels().candidates(r.scene)) {
            if (l.person_id != project.persons.front().person_id) continue;
            seen = true;
            const double widest = LabelLayout::LABEL_MAX_EMS * l.font_size;
            EXPECT_TRUE(l.text.endsWith(QStringLiteral("…"))) << l.text.toStdString();
            // Chopping one character removes the ellipsis; what is left must be an unaltered
            // beginning of the full name.
            EXPECT_TRUE(QString::fromStdString(long_name).startsWith(l.text.chopped(1)));
            EXPECT_LE(l.text_width, widest);
            EXPECT_GT(l.text_width, widest - 20.0);  // shortened no more than needed
            EXPECT_EQ(l.rect.width(), l.text_width);
        }
    }
    EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace zorvik

namespace zorvik {
namespace {

TEST(HeadCrowding, CrowdedHeadsShrinkAndLoneOnesKeepTheirSize) {
    // A lone head and a close pair keep the full size; a row of heads 2 px apart shrinks, the middle
    // ones most, never below the smallest share.
    std::vector<QPointF> centres{{20, 100}, {200, 100}, {206, 100}};
    // The row takes indices 3 to 42 and x from 300 to 378, after the three heads above; the
    // results are read by the same indices.
    for (int k = 0; k < 40; ++k) centres.emplace_back(300 + 2.0 * k, 100);
    const std::vector<double> crowd = LifeRenderer::head_crowding(centres);
    EXPECT_EQ(LifeRenderer::head_scale(crowd[0]), 1.0);
    EXPECT_EQ(LifeRenderer::head_scale(crowd[1]), 1.0);
    EXPECT_EQ(LifeRenderer::head_scale(crowd[2]), 1.0);
    const double edge = LifeRenderer::head_scale(crowd[3]);
    // Index 23 is the head at x 340, next to the row's centre at 339, with neighbours on both
    // sides; index 3 is the left end and has them on one side.
    const double middle = LifeRenderer::head_scale(crowd[3 + 20]);
    EXPECT_LT(edge, 1.0);
    EXPECT_LT(middle, edge);
    EXPECT_GE(middle, LifeRenderer::HEAD_CROWD_SMALLEST);
    // The crowd measure is symmetric: two mirrored heads of the row crowd alike.
    EXPECT_NEAR(crowd[3 + 5], crowd[3 + 34], 1e-12);
}

}  // namespace
}  // namespace zorvik
