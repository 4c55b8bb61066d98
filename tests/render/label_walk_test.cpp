// Walks the frames of realistic families, story and finale, in every output format, and counts the
// names a reader could not read: overlapping another visible name, over the timer, outside the frame,
// over the date scale, over a shown caption of the historical background, or not over their own head. The
// planner plans every tick whatever the stride; the larger families are looked at on a stride of frames here
// (bench_render walks every frame).
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/family_generator.hpp"
#include "support/label_audit.hpp"
#include "support/render_story_support.hpp"

namespace zorvik {
namespace {

struct WalkCase {
    int people;
    int stride;                     // every stride-th frame of 1/30 s
    const char* history = nullptr;  // the historical background shown, if any
};

class LabelWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(LabelWalk, NoDrawnNameCollidesAtAnyFrameOfStoryAndFinale) {
    {
        const WalkCase c = GetParam();
        const render_testing::BuiltStory story = render_testing::build_story(generate_family(7, c.people));
        ASSERT_TRUE(story.geometry) << c.people;
        for (const char* format : {"9:16", "1:1", "16:9"}) {
            Json visual{{"theme", c.people == 150 ? "light" : "dark"}, {"video_format", format}};
            if (c.history != nullptr) visual["historical_background"] = c.history;
            LifeRenderer renderer(PortraitFrame::logical_size(visual));
            renderer.frame_mode = true;
            renderer.setup(*story.geometry, visual);
            if (c.history != nullptr) {
                EXPECT_FALSE(renderer.history().obstacles().empty()) << c.people;
            }
            label_audit::Counts total;
            long crowded = 0;
            const int frames = static_cast<int>(story.timeline->total_seconds * 30.0);
            for (int frame = 0; frame <= frames; frame += c.stride) {
                renderer.show_time(frame / 30.0);
                const label_audit::Counts counts = label_audit::count(renderer, renderer.label_layout());
                if (counts.faults() > 0 && total.faults() == 0)
                    ADD_FAILURE() << c.people << " " << format << ": first fault at " << frame / 30.0
                                  << " s: overlapping " << counts.overlapping << ", timer "
                                  << counts.over_timer << ", outside " << counts.outside << ", scale "
                                  << counts.over_scale << ", far " << counts.far_from_head << ", caption "
                                  << counts.over_caption;
                total += counts;
                crowded = std::max(crowded, counts.names);
            }
            EXPECT_EQ(total.overlapping, 0) << c.people << " " << format;
            EXPECT_EQ(total.over_timer, 0) << c.people << " " << format;
            EXPECT_EQ(total.outside, 0) << c.people << " " << format;
            EXPECT_EQ(total.over_scale, 0) << c.people << " " << format;
            EXPECT_EQ(total.far_from_head, 0) << c.people << " " << format;
            EXPECT_EQ(total.over_caption, 0) << c.people << " " << format;
            // Not a frame emptied of names to get there.
            EXPECT_GE(crowded, 10) << c.people << " " << format;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Families, LabelWalk,
                         ::testing::Values(WalkCase{150, 1}, WalkCase{400, 4}, WalkCase{1150, 12},
                                           WalkCase{150, 1, "russia"}, WalkCase{400, 4, "russia"}),
                         [](const auto& info) {
                             return std::to_string(info.param.people) +
                                    (info.param.history != nullptr ? std::string("_") + info.param.history
                                                                   : "");
                         });

}  // namespace
}  // namespace zorvik
