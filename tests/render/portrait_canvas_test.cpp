#include <gtest/gtest.h>

#include <QImage>

#include "render/life_renderer.hpp"
#include "render/portrait_canvas.hpp"
#include "render/story_geometry.hpp"
#include "support/family_generator.hpp"
#include "support/gl_test_support.hpp"
#include "support/render_story_support.hpp"

namespace zorvik {
namespace {

Json look(const char* theme, const char* format, double glow = 1.0, double line = 2.0) {
    return {{"theme", theme},         {"scale_side", "left"}, {"video_format", format},
            {"glow_intensity", glow}, {"line_width", line},   {"point_size", 4.0 + line}};
}

// A canvas that takes a new look draws what a new canvas of that look draws, at its resolution and
// around the same line mesh, in the middle of the story and in its finale (whose names are laid out
// for the frame's size): a theme change, a format change, other sizes, and back.
TEST(PortraitCanvasTest, ARestyledCanvasDrawsAsANewOne) {
    ASSERT_TRUE(render_testing::gl_available());
    const render_testing::BuiltStory story = render_testing::build_story(generate_recorded_family(4, 40));
    ASSERT_NE(story.geometry, nullptr);
    const LifeTrajectoryEngine& geometry = *story.geometry;
    const double middle = story.timeline->main_seconds * 0.6;
    const double finale = story.timeline->total_seconds - 0.5;
    // As the preview offers the mesh laid with the engines.
    const SharedLineMesh offer(geometry, LifeRenderer::line_mesh(geometry));

    PortraitCanvas kept(geometry, look("dark", "9:16"));
    ASSERT_TRUE(kept.valid());
    kept.renderer().show_time(middle);
    ASSERT_FALSE(kept.draw(QSize()).isNull());
    const auto mesh = kept.renderer().line_layer().mesh();
    ASSERT_EQ(mesh, offer.mesh());

    Json history = look("light", "1:1", 0.4, 3.5);
    history["historical_background"] = "russia";
    history["label_font_size"] = 14;
    for (const Json& visual : {look("light", "9:16"), look("light", "1:1"), look("light", "1:1", 0.4, 3.5),
                               history, look("dark", "16:9"), look("dark", "9:16")}) {
        kept.restyle(geometry, visual);
        ASSERT_TRUE(kept.valid()) << visual.dump();
        PortraitCanvas fresh(geometry, visual);
        for (const double second : {middle, finale}) {
            kept.renderer().show_time(second);
            fresh.renderer().show_time(second);
            const QImage restyled = kept.draw(QSize());
            const QImage expected = fresh.draw(QSize());
            EXPECT_EQ(kept.resolution(), fresh.resolution()) << visual.dump();
            ASSERT_EQ(restyled.size(), expected.size()) << visual.dump();
            EXPECT_TRUE(restyled == expected) << visual.dump() << " at " << second;
        }
        EXPECT_EQ(kept.renderer().line_layer().mesh(), mesh) << visual.dump();
    }
}

}  // namespace
}  // namespace zorvik
