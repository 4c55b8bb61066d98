/*
 * Checks how a story's visual settings become a frame format, a pixel size and a rectangle on the
 * screen. The settings are raw JSON, so the cases include wrong types as well as unknown formats.
 */
#include <gtest/gtest.h>

#include "presentation/life/portrait_frame.hpp"

namespace zorvik {
namespace {

TEST(PortraitFrameTest, FormatsAndTheirSizes) {
    struct Case {
        Json visual;
        const char* format;
        QSize resolution;
    };
    // The last five rows hold no usable format, and each falls back to 9:16.
    const Case cases[] = {
        {Json{{"video_format", "9:16"}}, "9:16", {1080, 1920}},
        {Json{{"video_format", "1:1"}}, "1:1", {1080, 1080}},
        {Json{{"video_format", "16:9"}}, "16:9", {1920, 1080}},
        {Json::object(), "9:16", {1080, 1920}},
        {Json{{"video_format", "4:3"}}, "9:16", {1080, 1920}},
        {Json{{"video_format", 169}}, "9:16", {1080, 1920}},
        {Json{{"video_format", nullptr}}, "9:16", {1080, 1920}},
        {Json::array(), "9:16", {1080, 1920}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PortraitFrame::format_of(c.visual), c.format) << c.visual.dump();
        EXPECT_EQ(PortraitFrame::resolution(c.visual), c.resolution) << c.visual.dump();
        // The logical size is half the pixels: 1080 x 1920 gives 540 x 960.
        EXPECT_EQ(PortraitFrame::logical_size(c.visual), QSizeF(c.resolution) / 2.0) << c.visual.dump();
    }
}

TEST(PortraitFrameTest, FitRectIsTheLargestCentredRectangleOfTheAspect) {
    // Height limits here: 600 * 9 / 16 = 337.5 wide, and (400 - 337.5) / 2 = 31.25 on the left.
    EXPECT_EQ(PortraitFrame::fit_rect(QRectF(0, 0, 400, 600), Json::object()), QRectF(31.25, 0, 337.5, 600));
    EXPECT_EQ(PortraitFrame::fit_rect(QRectF(10, 20, 400, 600), Json{{"video_format", "16:9"}}),
              QRectF(10, 20 + (600 - 225) / 2.0, 400, 225));
    // An empty or inverted space gives an empty rectangle at its centre, never a negative one.
    EXPECT_EQ(PortraitFrame::fit_rect(QRectF(0, 0, -50, 100), Json::object()).size(), QSizeF(0, 0));
}

}  // namespace
}  // namespace zorvik
