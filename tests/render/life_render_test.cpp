/*
 * Checks a LifeRenderer in two ways: the layout tests set one up on a generated story and compare
 * its numbers without drawing, while the GL tests render offscreen and compare pixels. Each test
 * builds its story first, hands the geometry and the visual settings to setup or to a viewport,
 * and then asks for a second of the story. The tests for culling, thinning and releasing the line
 * mesh run two viewports over the same seconds, alike but for one choice about the mesh, so a
 * difference between the pictures comes from that choice. GL tests assert that GL is available, so
 * a machine without it fails here and does not skip.
 */
#include <gtest/gtest.h>

#include <thread>

#include "render/life_renderer.hpp"
#include "support/family_generator.hpp"
#include "support/gl_test_support.hpp"
#include "support/render_story_support.hpp"

namespace zorvik {
namespace {

// The expected numbers follow from the logical size: the line width is the frame width less
// margins of 60 and 18 units (540 - 78 = 462, 960 - 78 = 882), the head line stands at 0.58 of the
// height (0.58 * 960 = 556.8), and pixels() is 1.8 times the height (1.8 * 540 = 972).
TEST(LifeRendererLayoutTest, FormatsGiveTheirLayoutValues) {
    const auto story = render_testing::build_story(11, 6);
    ASSERT_TRUE(story.geometry);
    struct Case {
        const char* format;
        double w, h, width, head_y, pixels;
    };
    for (const Case& c : {Case{"9:16", 540, 960, 462, 556.8, 1728}, Case{"1:1", 540, 540, 462, 313.2, 972},
                          Case{"16:9", 960, 540, 882, 313.2, 972}}) {
        const Json visual{{"theme", "dark"}, {"scale_side", "left"}, {"video_format", c.format}};
        // The format reaches the renderer through its size, so the same settings have to go to
        // logical_size and to setup.
        LifeRenderer renderer(PortraitFrame::logical_size(visual));
        renderer.setup(*story.geometry, visual);
        EXPECT_EQ(renderer.size(), QSizeF(c.w, c.h)) << c.format;
        EXPECT_DOUBLE_EQ(renderer.width(), c.width) << c.format;
        EXPECT_DOUBLE_EQ(renderer.head_y(), c.head_y) << c.format;
        EXPECT_DOUBLE_EQ(renderer.pixels(), c.pixels) << c.format;
        // The margin is expected on the side the built timeline names: 60 units when the scale
        // stands on the left, 18 when it does not.
        EXPECT_DOUBLE_EQ(renderer.left(), story.timeline->scale_side == "left" ? 60.0 : 18.0) << c.format;
        // The memory area is a fixed share of the frame in every format; for 540 x 960 it starts
        // at (48.6, 153.6) and measures 442.8 x 729.6.
        EXPECT_EQ(renderer.memory_rect(), QRectF(0.09 * c.w, 0.16 * c.h, 0.82 * c.w, 0.76 * c.h));
        // The current moment lies on the head line.
        EXPECT_DOUBLE_EQ(renderer.point_on_screen({0.5, renderer.scene.camera_progress}).y(), c.head_y);
    }
}

TEST(LifeRendererLayoutTest, ScaleOnTheRightMovesTheLineArea) {
    StoryProject project = generate_story(11, 6);
    // Set before the story is built, so that the timeline and the settings given to setup name the
    // same side.
    project.visual_settings["scale_side"] = "right";
    const auto story = render_testing::build_story(project);
    ASSERT_TRUE(story.geometry);
    LifeRenderer renderer(QSizeF(540, 960));
    renderer.setup(*story.geometry, project.visual_settings);
    // The margins swap sides and the width stays: the lines run from 18 to 480, which is 462 units
    // again, and the scale stands at 492, 12 units beyond their edge.
    EXPECT_DOUBLE_EQ(renderer.left(), 18.0);
    EXPECT_DOUBLE_EQ(renderer.left() + renderer.width(), 540.0 - 60.0);
    EXPECT_DOUBLE_EQ(renderer.scale_x(), 540.0 - 48.0);
}

TEST(LifeRendererLayoutTest, LineMeshIsBuiltOnceFromTheSamplesItsStripsNeed) {
    const auto story = render_testing::build_story(3, 8);
    ASSERT_TRUE(story.geometry);
    LifeRenderer renderer(QSizeF(540, 960));
    renderer.setup(*story.geometry, Json::object());
    std::size_t samples = 0;
    for (const Track& track : story.geometry->tracks) {
        const std::size_t n = story.geometry->path_samples(track).size();
        // A path of fewer than two samples has no stretch to draw a strip along, so it is left out
        // of the count.
        if (n >= 2) samples += n;
    }
    EXPECT_GT(samples, 0U);
    // Every sample of every path has its cross-section in the full mesh; the renderer's leaves out
    // the ones its straight strips pass anyway.
    EXPECT_GE(LifeRenderer::line_mesh(*story.geometry, false)->vertices.size(), samples * 2);
    const std::size_t vertices = renderer.line_layer().vertex_count();
    EXPECT_EQ(vertices, LifeRenderer::line_mesh(*story.geometry)->vertices.size());
    // A full mesh has at least two vertices per sample, so fewer than that shows that
    // cross-sections were really dropped.
    EXPECT_LT(vertices, samples * 2);
    // Neither moving through time nor turning the frame to landscape may change the mesh; it
    // depends on the geometry alone.
    for (double second : {0.0, 10.0, 30.0}) renderer.show_time(second);
    renderer.set_size(QSizeF(960, 540));
    EXPECT_EQ(renderer.line_layer().vertex_count(), vertices);
}

// A mesh offered for a geometry serves every renderer set up on it while the offer lasts, on any
// thread; afterwards a renderer lays its own again, the same.
TEST(LifeRendererLayoutTest, RenderersOfAGeometryShareTheOfferedLineMesh) {
    const auto story = render_testing::build_story(3, 8);
    ASSERT_TRUE(story.geometry);
    const std::shared_ptr<const LineMesh> mesh = LifeRenderer::line_mesh(*story.geometry);
    ASSERT_FALSE(mesh->indices.empty());
    {
        // The offer lasts as long as this object, so the block bounds it; both renderers must be
        // set up before the closing brace.
        const SharedLineMesh offer(*story.geometry, mesh);
        LifeRenderer here(QSizeF(540, 960));
        here.setup(*story.geometry, Json::object());
        EXPECT_EQ(here.line_layer().mesh(), mesh);
        std::shared_ptr<const LineMesh> there;
        // The thread is joined in the same statement, so the pointer it writes is complete before
        // it is compared.
        std::thread([&] {
            LifeRenderer renderer(QSizeF(960, 540));
            renderer.setup(*story.geometry, Json::object());
            there = renderer.line_layer().mesh();
        }).join();
        EXPECT_EQ(there, mesh);
    }
    // The end of the block withdraws the offer even though this test still holds the mesh itself.
    EXPECT_EQ(SharedLineMesh::find(*story.geometry), nullptr);
    LifeRenderer own(QSizeF(540, 960));
    own.setup(*story.geometry, Json::object());
    // The comparison of addresses is meaningful because the test keeps the first mesh alive, so a
    // new one cannot land in its place. The contents must still agree, index for index and band
    // for band.
    ASSERT_NE(own.line_layer().mesh(), mesh);
    EXPECT_EQ(own.line_layer().mesh()->indices, mesh->indices);
    EXPECT_EQ(own.line_layer().mesh()->band_starts, mesh->band_starts);
}

// The paper is taller than the frame and starts with its bottom edge on the frame's, so its top
// begins at 960 less its height. By the end of the story the top has come down by half the excess:
// a paper 1160 high would go from -200 to -100.
TEST(LifeRendererLayoutTest, PaperSlidesDownByHalfItsExcessOverTheStory) {
    const auto story = render_testing::build_story(5, 5);
    ASSERT_TRUE(story.geometry);
    LifeRenderer renderer(QSizeF(540, 960));
    renderer.setup(*story.geometry, Json{{"theme", "light"}, {"scale_side", "left"}});
    const QRectF start = renderer.paper_rect();
    ASSERT_FALSE(start.isEmpty());
    EXPECT_NEAR(start.bottom(), 960.0, 1e-9);
    EXPECT_NEAR(start.left() + start.width() / 2.0, 270.0, 1e-9);
    // Both seconds expect the same place, so the paper has arrived when the story ends and the
    // finale does not move it.
    for (double second : {story.timeline->main_seconds, story.timeline->total_seconds}) {
        renderer.show_time(second);
        EXPECT_NEAR(renderer.paper_rect().top(), -(start.height() - 960.0) * 0.5, 1e-9);
    }
}

}  // namespace
}  // namespace zorvik

namespace zorvik {
namespace {

Json visual_of(const char* theme, const char* format) {
    return Json{{"theme", theme}, {"scale_side", "left"}, {"video_format", format}};
}

// The colon of the format is replaced because some file systems refuse it in a name: dark, 9:16
// and 12.5 give render_dark_9x16_12.5s.
QString artifact_name(const char* theme, const char* format, double second) {
    return QStringLiteral("render_%1_%2_%3s")
        .arg(theme, QString::fromLatin1(format).replace(':', 'x'))
        .arg(second);
}

TEST(LifeRendererGlTest, DrawsTheStoryOnItsBackgroundInBothThemes) {
    ASSERT_TRUE(render_testing::gl_available());
    const auto story = render_testing::build_story(21, 12);
    ASSERT_TRUE(story.geometry);
    const double middle = story.timeline->main_seconds * 0.5;
    for (const char* theme : {"dark", "light"}) {
        auto viewport = frames::create_viewport(*story.geometry, visual_of(theme, "9:16"));
        ASSERT_TRUE(viewport->valid());
        ASSERT_TRUE(viewport->render(middle));
        const QImage image = viewport->image();
        render_testing::save_frame(image, artifact_name(theme, "9:16", middle));
        // The portrait frame is 540 x 960 units, so a unit is two pixels; the pixel positions
        // below rest on that.
        ASSERT_EQ(image.size(), QSize(1080, 1920));
        // A corner away from lines and scale shows the background.
        const double corner = render_testing::mean_luma(image, QRect(1000, 1860, 60, 40));
        // Luma runs to 255, so the two bounds lie far apart and a background of the wrong theme
        // cannot pass.
        if (std::string(theme) == "dark")
            EXPECT_LT(corner, 40.0);
        else
            EXPECT_GT(corner, 215.0);
        // The band of the head line holds the lines' colours.
        int coloured = 0;
        // Reads one row of pixels 20 units below the head line: 556.8 * 2 + 40 gives row 1153.
        for (int x = 0; x < 1080; ++x) {
            const QColor c = image.pixelColor(x, int(viewport->renderer().head_y() * 2 + 40));
            // The gap between the strongest and the weakest channel tells a line's colour from a
            // greyish ground: (200, 120, 90) has a gap of 110 and counts, (30, 30, 36) has 6 and
            // does not.
            if (std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 40)
                ++coloured;
        }
        EXPECT_GT(coloured, 4) << theme;
    }
}

TEST(LifeRendererGlTest, TimerOnlyInFrameModeWithTheTimerOn) {
    ASSERT_TRUE(render_testing::gl_available());
    const auto story = render_testing::build_story(8, 5);
    ASSERT_TRUE(story.geometry);
    const QRect timer_area(700, 40, 370, 60);  // pixels: the timer ends 18 units from the right, baseline 42
    double luma[3] = {};
    int i = 0;
    // The order matters to the checks after the loop: luma[0] has both switches on, luma[1] has
    // the timer off, luma[2] has frame mode off. Each case gets a new frame and renderer, so
    // nothing carries over.
    for (auto [frame_mode, timer] : {std::pair{true, true}, std::pair{true, false}, std::pair{false, true}}) {
        OffscreenFrame frame(QSize(1080, 1920));
        LifeRenderer renderer(QSizeF(540, 960));
        // Both switches are set before setup and before the first frame.
        renderer.frame_mode = frame_mode;
        renderer.show_playback_timer = timer;
        renderer.setup(*story.geometry, visual_of("dark", "9:16"));
        renderer.show_time(0.0);
        ASSERT_TRUE(frame.render(renderer));
        const QImage image = frame.image();
        if (i == 0) render_testing::save_frame(image, QStringLiteral("render_timer"));
        luma[i++] = render_testing::mean_luma(image, timer_area);
    }
    // Light digits on the dark ground raise the mean of the area. With either switch off the area
    // must look the same, within half a level, which shows that one switch alone is enough to hide
    // the timer.
    EXPECT_GT(luma[0], luma[1] + 3.0);
    EXPECT_NEAR(luma[1], luma[2], 0.5);
}

TEST(LifeRendererGlTest, StillOfALandscapeStoryIsFullHdAndMatchesAnotherRenderer) {
    ASSERT_TRUE(render_testing::gl_available());
    const auto story = render_testing::build_story(31, 9);
    ASSERT_TRUE(story.geometry);
    const Json visual = visual_of("dark", "16:9");
    const double second = story.timeline->main_seconds * 0.6;
    const QImage still = frames::capture(*story.geometry, visual, second);
    ASSERT_EQ(still.size(), QSize(1920, 1080));
    render_testing::save_frame(still, artifact_name("dark", "16:9", second));
    // A second renderer that has shown other seconds first draws the same picture.
    auto viewport = frames::create_viewport(*story.geometry, visual);
    // Going to the very end and back to the first second gives leftover state from the finale or
    // from a later camera position a chance to show in the picture.
    ASSERT_TRUE(viewport->render(story.timeline->total_seconds));
    ASSERT_TRUE(viewport->render(1.0));
    ASSERT_TRUE(viewport->render(second));
    EXPECT_EQ(viewport->image(), still);
}

// A frame draws only the part of the line mesh that can reach the screen, uploaded part by part;
// the lines blend by maximum or minimum, so leaving the rest out must not change a single byte,
// wherever the camera stands.
TEST(LifeRendererGlTest, DrawingOnlyTheVisibleLinesKeepsEveryByte) {
    ASSERT_TRUE(render_testing::gl_available());
    const auto story = render_testing::build_story(generate_family(5, 60));
    ASSERT_TRUE(story.geometry);
    const double main = story.timeline->main_seconds;
    const double total = story.timeline->total_seconds;
    for (const char* theme : {"dark", "light"})
        for (const char* format : {"9:16", "16:9"}) {
            auto whole = frames::create_viewport(*story.geometry, visual_of(theme, format));
            // Culling is switched off before the first frame, so this viewport draws the complete
            // mesh throughout and serves as the reference.
            whole->renderer().line_layer().cull = false;
            auto culled = frames::create_viewport(*story.geometry, visual_of(theme, format));
            LifeLineLayer& lines = culled->renderer().line_layer();
            // The size of the whole mesh is the measure for how much a culled frame draws.
            const std::size_t indices = lines.mesh()->indices.size();
            // Forward, then back over part of what was drawn, as a seek does.
            for (double second : {0.0, main * 0.9, main * 0.75, main * 0.5, main + (total - main) * 0.4}) {
                ASSERT_TRUE(whole->render(second));
                ASSERT_TRUE(culled->render(second));
                EXPECT_EQ(culled->image(), whole->image())
                    << theme << " " << format << " at " << second << " s";
                // The saving is asked for at the three seconds inside the story only; the opening
                // and the finale are compared for their bytes alone. With 90000 indices in the
                // mesh, such a frame must draw fewer than 60000.
                if (second > 0.0 && second < main) {
                    EXPECT_LT(lines.last_drawn().count, indices * 2 / 3) << second;
                }
            }
        }
}

// Lines drawn from the samples their strips need look as they do from every sample: on a deep family,
// in both themes and the tallest and widest formats, through the story and into the finale, no
// channel of any pixel moves by more than a faint trace, and the frames draw far fewer vertices.
TEST(LifeRendererGlTest, ThinnedLinesLookAsTheFullOnes) {
    ASSERT_TRUE(render_testing::gl_available());
    const auto story = render_testing::build_story(generate_family(5, 60));
    ASSERT_TRUE(story.geometry);
    // The argument false keeps every sample; the default leaves out those the strips do not need.
    const std::shared_ptr<const LineMesh> full = LifeRenderer::line_mesh(*story.geometry, false);
    const std::shared_ptr<const LineMesh> thinned = LifeRenderer::line_mesh(*story.geometry);
    EXPECT_LT(thinned->vertices.size(), full->vertices.size() * 9 / 10);
    const double main = story.timeline->main_seconds;
    const double total = story.timeline->total_seconds;
    for (const auto& [theme, format] : {std::pair{"dark", "9:16"}, std::pair{"light", "16:9"}}) {
        std::unique_ptr<LifeViewport> whole;
        {
            // The offer makes this viewport take the full mesh. It has to end before the second
            // viewport is created, or that one would take the full mesh too and the test would
            // compare a picture with itself.
            const SharedLineMesh offer(*story.geometry, full);
            whole = frames::create_viewport(*story.geometry, visual_of(theme, format));
        }
        auto thin = frames::create_viewport(*story.geometry, visual_of(theme, format));
        // Confirms that the two viewports really hold different meshes before any picture is
        // compared.
        ASSERT_EQ(thin->renderer().line_layer().vertex_count(), thinned->vertices.size());
        ASSERT_EQ(whole->renderer().line_layer().mesh(), full);
        for (double second : {main * 0.3, main * 0.6, main * 0.9, main + (total - main) * 0.3}) {
            ASSERT_TRUE(whole->render(second));
            ASSERT_TRUE(thin->render(second));
            const QImage a = whole->image();
            const QImage b = thin->image();
            ASSERT_EQ(a.size(), b.size());
            // Two measures are kept because each misses something: the largest difference finds a
            // single bad pixel, the mean finds a slight shift spread over many.
            int largest = 0;
            double sum = 0.0;
            for (int y = 0; y < a.height(); ++y) {
                const uchar* pa = a.constScanLine(y);
                const uchar* pb = b.constScanLine(y);
                // Walks the bytes of the row, four to a pixel, so each channel is compared on its
                // own.
                for (int x = 0; x < a.width() * 4; ++x) {
                    const int d = std::abs(pa[x] - pb[x]);
                    largest = std::max(largest, d);
                    sum += d;
                }
            }
            // The mean is taken over all channel bytes. A 1080 x 1920 frame has 8294400 of them,
            // so a mean of 0.02 allows a sum of about 165888 levels.
            const double mean = sum / (static_cast<double>(a.width()) * a.height() * 4.0);
            EXPECT_LE(largest, 40) << theme << " " << format << " at " << second << " s";
            EXPECT_LT(mean, 0.02) << theme << " " << format << " at " << second << " s";
            EXPECT_LT(thin->renderer().line_layer().last_drawn().count,
                      whole->renderer().line_layer().last_drawn().count);
        }
    }
}

// A renderer that lets go of its line mesh once all of it is on the GPU (as an export's does) frees the
// mesh and draws every frame after the same to the byte, seeks back included.
TEST(LifeRendererGlTest, LettingGoOfTheUploadedLineMeshKeepsEveryByte) {
    ASSERT_TRUE(render_testing::gl_available());
    const auto story = render_testing::build_story(generate_family(5, 60));
    ASSERT_TRUE(story.geometry);
    const double main = story.timeline->main_seconds;
    const double total = story.timeline->total_seconds;
    const Json visual = visual_of("light", "9:16");
    auto kept = frames::create_viewport(*story.geometry, visual);
    auto released = frames::create_viewport(*story.geometry, visual);
    LifeLineLayer& lines = released->renderer().line_layer();
    // Set before the first frame, so the layer can drop the mesh as soon as its last part is
    // uploaded.
    lines.keep_mesh = false;
    // A weak pointer, because a shared one held here would keep the mesh alive and the check for
    // its release could never pass.
    const std::weak_ptr<const LineMesh> mesh = lines.mesh();
    const std::size_t parts = lines.mesh()->part_count();
    const std::size_t vertices = lines.vertex_count();
    ASSERT_GT(parts, 1U);
    // Each frame uploads one part beyond those it draws.
    std::vector<double> seconds;
    // One frame more than there are parts, spread over the first fifth of the story, so that every
    // part is uploaded by the end of this run. With 4 parts the frames stand at 0, 0.05, 0.1, 0.15
    // and 0.2 of the story.
    for (std::size_t k = 0; k <= parts; ++k) seconds.push_back(main * 0.2 * static_cast<double>(k) / parts);
    // These jumps come after the release: far ahead, back, into the finale and back to the start,
    // each drawn from what the GPU holds.
    for (double second : {main * 0.8, main * 0.3, main + (total - main) * 0.4, 0.0})
        seconds.push_back(second);
    for (double second : seconds) {
        ASSERT_TRUE(kept->render(second));
        ASSERT_TRUE(released->render(second));
        EXPECT_EQ(released->image(), kept->image()) << second << " s";
    }
    // No offer was made, so the other viewport laid a mesh of its own and does not keep this one
    // alive.
    EXPECT_TRUE(mesh.expired());
    // The layer still returns a mesh object after the release, but one without data, and it goes
    // on reporting the vertex count it had.
    EXPECT_FALSE(lines.mesh()->has_data());
    EXPECT_EQ(lines.vertex_count(), vertices);
    EXPECT_TRUE(kept->renderer().line_layer().mesh()->has_data());
}

// Frames a person would look at: start, middle, end of the story and the finale, every format.
TEST(LifeRendererGlTest, WritesFramesToLookAt) {
    // Checks only that each frame renders; the pictures are saved for the eye, and nothing
    // compares them.
    ASSERT_TRUE(render_testing::gl_available());
    const auto story = render_testing::build_story(11, 14);
    ASSERT_TRUE(story.geometry);
    const double main = story.timeline->main_seconds;
    const double total = story.timeline->total_seconds;
    for (const char* theme : {"dark", "light"})
        for (const char* format : PortraitFrame::FORMATS) {
            auto viewport = frames::create_viewport(*story.geometry, visual_of(theme, format));
            for (double second : {0.0, main * 0.35, main * 0.7, main, main + (total - main) * 0.5, total}) {
                ASSERT_TRUE(viewport->render(second));
                render_testing::save_frame(viewport->image(), artifact_name(theme, format, second));
            }
        }
}

}  // namespace
}  // namespace zorvik

namespace zorvik {
namespace {

TEST(LifeRendererGlTest, FinaleShowsItsTitleThenEndsInBlack) {
    ASSERT_TRUE(render_testing::gl_available());
    // Runs once with deaths and once without, since the finale must show a title and reach black
    // even when there is nobody to remember.
    for (bool deaths : {true, false}) {
        StoryProject project = generate_story(11, 14);
        // The dates are cleared before the story is built, because timeline and geometry are
        // derived from the project.
        if (!deaths)
            for (Person& person : project.persons) person.death_date.reset();
        const auto story = render_testing::build_story(project);
        ASSERT_TRUE(story.geometry);
        auto viewport =
            frames::create_viewport(*story.geometry, Json{{"theme", "dark"}, {"scale_side", "left"}});
        const double main = story.timeline->main_seconds;
        const double total = story.timeline->total_seconds;
        // The memory phase: the title stands centred near the top.
        ASSERT_TRUE(viewport->render(main + (total - main) * 0.75));
        const QImage memory = viewport->image();
        render_testing::save_frame(memory, deaths ? QStringLiteral("render_finale_memory")
                                                  : QStringLiteral("render_finale_without_deaths"));
        // The rectangle is centred on the frame, 300 + 480 / 2 = 540 of 1080 pixels, so a title
        // set off to one side would light less of it.
        EXPECT_GT(render_testing::mean_luma(memory, QRect(300, 130, 480, 50)), 30.0) << deaths;
        ASSERT_TRUE(viewport->render(total));
        const QImage end = viewport->image();
        int lit = 0;
        // Looks at every third pixel both ways, one in nine, which is enough to find anything left
        // on the screen.
        for (int y = 0; y < end.height(); y += 3)
            for (int x = 0; x < end.width(); x += 3) {
                const QColor c = end.pixelColor(x, y);
                // A level of 1 still counts as black, which leaves room for rounding in the fade.
                if (c.red() > 1 || c.green() > 1 || c.blue() > 1) ++lit;
            }
        EXPECT_EQ(lit, 0) << deaths;
    }
}

}  // namespace
}  // namespace zorvik
