// The historical background in the playback picture: the bands of its periods on the date scale and
// the titles shown as the clock passes their starts, in both themes and every format; with the setting
// off nothing of it is drawn.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "domain/calendar/calendar_date.hpp"
#include "render/export_frames.hpp"
#include "render/life_renderer.hpp"
#include "support/family_generator.hpp"
#include "support/gl_test_support.hpp"
#include "support/label_audit.hpp"
#include "support/render_story_support.hpp"

namespace zorvik {
namespace {

Json visual_of(const char* theme, const char* format, const char* side, const char* set) {
    Json visual{{"theme", theme}, {"scale_side", side}, {"video_format", format}};
    if (set != nullptr) visual["historical_background"] = set;
    return visual;
}

const HistoryLayer::Caption* caption_titled(const HistoryLayer& history, const char* title) {
    for (const HistoryLayer::Caption& caption : history.captions())
        if (caption.title == QString::fromUtf8(title)) return &caption;
    return nullptr;
}

// Pixels (output resolution) where two pictures differ, and their bounding box in logical units.
struct Difference {
    long pixels = 0;
    long outside = 0;  // differing pixels outside the allowed areas
};

Difference compare(const QImage& a, const QImage& b, const std::vector<QRectF>& allowed) {
    Difference d;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) == b.pixel(x, y)) continue;
            ++d.pixels;
            const QPointF logical((x + 0.5) / 2.0, (y + 0.5) / 2.0);
            if (std::none_of(allowed.begin(), allowed.end(),
                             [&](const QRectF& r) { return r.contains(logical); }))
                ++d.outside;
        }
    return d;
}

long differing(const QImage& a, const QImage& b, const QRectF& logical) {
    const QRect area =
        QRectF(logical.x() * 2.0, logical.y() * 2.0, logical.width() * 2.0, logical.height() * 2.0)
            .toAlignedRect()
            .intersected(a.rect());
    long count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) count += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return count;
}

// A family living through the twentieth century: both sets hold the First World War.
// `side`: where the story keeps its date scale.
const render_testing::BuiltStory& century_story(const std::string& side) {
    static std::map<std::string, render_testing::BuiltStory> stories;
    auto it = stories.find(side);
    if (it == stories.end()) {
        StoryProject project = generate_family(5, 60);
        project.visual_settings["scale_side"] = side;
        it = stories.emplace(side, render_testing::build_story(std::move(project))).first;
    }
    return it->second;
}

// Both sets are read from the assets the app finds; any other name reads nothing (and no file).
TEST(HistoryLayerTest, ReadsOnlyTheKnownSetsFromTheAssets) {
    for (const char* id : HistoricalBackground::SETS) {
        const std::shared_ptr<const HistoricalSet> set = HistoryLayer::load(id);
        ASSERT_NE(set, nullptr) << id;
        EXPECT_EQ(set->id, id);
        EXPECT_GT(set->entries.size(), 20U) << id;
        EXPECT_EQ(HistoryLayer::load(id), set) << "read once";
    }
    for (const char* id : {"europe", "../history/russia", ""})
        EXPECT_EQ(HistoryLayer::load(id), nullptr) << id;
}

// The rows of the captions: never two at once in a row, each in the nearest row free as it appears,
// and a caption left out only where the rows are full of entries at least as long.
TEST(HistoryLayerTest, CaptionsTakeTheNearestFreeRowAndBurstsKeepTheLongerEntries) {
    const render_testing::BuiltStory& story = century_story("left");
    ASSERT_TRUE(story.geometry);
    HistoryLayer layer;
    layer.configure(*story.geometry, std::string("russia"));
    QFont font = QGuiApplication::font();
    font.setPixelSize(12);
    layer.layout(QSizeF(540, 960), 48.0, 557.0, font);
    const std::vector<HistoryLayer::Caption>& captions = layer.captions();
    ASSERT_GT(captions.size(), 30U);
    auto overlap = [](const HistoryLayer::Caption& a, const HistoryLayer::Caption& b) {
        return a.from < b.to && b.from < a.to;
    };
    int dropped = 0;
    for (const HistoryLayer::Caption& c : captions) {
        std::vector<const HistoryLayer::Caption*> beside;
        for (const HistoryLayer::Caption& o : captions)
            if (&o != &c && o.row >= 0 && overlap(c, o)) beside.push_back(&o);
        if (c.row < 0) {
            ++dropped;
            // Some moment of its time has every row taken by entries at least as long.
            bool full = false;
            for (const HistoryLayer::Caption* at : beside) {
                const double moment = std::max(at->from, c.from);
                int taken = 0;
                for (const HistoryLayer::Caption* o : beside)
                    if (o->from <= moment && moment < o->to && o->days >= c.days) ++taken;
                full = full || taken >= HistoryLayer::CAPTION_ROWS;
            }
            EXPECT_TRUE(full) << c.title.toStdString();
            continue;
        }
        EXPECT_GT(c.box.top(), 557.0) << "below the current-time mark";
        std::vector<bool> held(static_cast<std::size_t>(c.row), false);
        for (const HistoryLayer::Caption* o : beside) {
            EXPECT_NE(o->row, c.row) << c.title.toStdString() << " / " << o->title.toStdString();
            if (o->row < c.row && o->from <= c.from) held[static_cast<std::size_t>(o->row)] = true;
        }
        EXPECT_EQ(std::count(held.begin(), held.end(), false), 0)
            << c.title.toStdString() << " row " << c.row;
    }
    // The story's years 1917-1922 pass within two seconds: the burst leaves some days out.
    EXPECT_GT(dropped, 0);
    const HistoryLayer::Caption* war = caption_titled(layer, "Великая Отечественная война");
    ASSERT_NE(war, nullptr);
    EXPECT_GE(war->row, 0);
}

struct PictureCase {
    const char* theme;
    const char* format;
    const char* side;
    const char* set = "russia";
    const char* war_start = "1914-08-01";  // the First World War's first day in that set
};

class HistoryPicture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(HistoryPicture, BandAndCaptionShowOnTheSecondsOfTheirDaysAndNothingElseChanges) {
    ASSERT_TRUE(render_testing::gl_available());
    const PictureCase c = GetParam();
    const render_testing::BuiltStory& story = century_story(c.side);
    ASSERT_TRUE(story.geometry);
    const TimelineEngine& clock = *story.timeline;
    const auto war_start = static_cast<double>(CalendarDate::ordinal(c.war_start));
    ASSERT_LT(clock.start_day, war_start);
    ASSERT_GT(clock.end_day, CalendarDate::ordinal("1918-11-11"));

    auto off = frames::create_viewport(*story.geometry, visual_of(c.theme, c.format, c.side, nullptr));
    auto on = frames::create_viewport(*story.geometry, visual_of(c.theme, c.format, c.side, c.set));
    ASSERT_TRUE(off->valid() && on->valid());
    EXPECT_FALSE(off->renderer().history().on());
    const LifeRenderer& r = on->renderer();
    ASSERT_TRUE(r.history().on());
    EXPECT_EQ(r.scale_x() < r.size().width() / 2.0, std::string(c.side) == "left");
    const HistoryLayer::Caption* war = caption_titled(r.history(), "Первая мировая война");
    ASSERT_NE(war, nullptr);
    ASSERT_GE(war->row, 0);
    // The caption's time is the second the clock reaches the war's first day.
    EXPECT_DOUBLE_EQ(war->from, clock.seconds_for_day(war_start));
    EXPECT_DOUBLE_EQ(war->to - war->from, HistoryLayer::CAPTION_SECONDS);

    // The lanes of the scale, full height: the only place bands may change the picture.
    const double lanes_left =
        std::min(r.history().lane_extent(0).first,
                 r.history().lane_extent(HistoricalBackground::MAX_PERIODS_AT_ONCE - 1).first);
    const double lanes_right =
        std::max(r.history().lane_extent(0).first,
                 r.history().lane_extent(HistoricalBackground::MAX_PERIODS_AT_ONCE - 1).first) +
        HistoryLayer::LANE_WIDTH;
    const QRectF strip(lanes_left - 1.0, 0.0, lanes_right - lanes_left + 2.0, r.size().height());

    const HistoryLayer::Band* band = nullptr;
    for (const HistoryLayer::Band& b : r.history().bands())
        if (b.start_day == war_start) band = &b;
    ASSERT_NE(band, nullptr);
    struct Moment {
        double seconds;
        bool caption;  // the war's caption is shown
    };
    const double later = clock.seconds_for_day(static_cast<double>(CalendarDate::ordinal("1916-08-01")));
    for (const Moment m :
         {Moment{war->from - 0.5, false}, Moment{war->from + 1.0, true}, Moment{later, false}}) {
        ASSERT_TRUE(off->render(m.seconds));
        ASSERT_TRUE(on->render(m.seconds));
        const QImage a = off->image();
        const QImage b = on->image();
        std::vector<QRectF> allowed{strip};
        for (const HistoryLayer::Caption& caption : r.history().captions())
            if (caption.opacity_at(m.seconds) > 0.0) allowed.push_back(caption.box.adjusted(-1, -1, 1, 1));
        const Difference d = compare(a, b, allowed);
        EXPECT_GT(d.pixels, 0) << c.theme << " " << c.format << " at " << m.seconds;
        EXPECT_EQ(d.outside, 0) << c.theme << " " << c.format << " at " << m.seconds;

        // The war's band in its lane, from the place of its first day on the scale (that of the year
        // marks) up to that of its last; the lane below its first day is left as it was.
        const auto [top, bottom] = r.history().band_extent(*band, r.scene.progress, r.pixels());
        const double first = r.head_y() + (r.scene.progress - (band->start_day - clock.start_day) /
                                                                  (clock.end_day - clock.start_day)) *
                                              r.pixels();
        EXPECT_NEAR(bottom, first, 1e-9);
        EXPECT_LT(top, bottom);
        const auto [left, width] = r.history().lane_extent(band->lane);
        const double visible_top = std::max(top, 20.0);
        const double visible_bottom = std::min(bottom, r.size().height() - 20.0);
        if (visible_bottom - visible_top > 4.0) {
            EXPECT_GT(differing(a, b,
                                QRectF(left + 1.0, visible_top + 1.0, width - 2.0,
                                       visible_bottom - visible_top - 2.0)),
                      0)
                << c.theme << " " << c.format << " at " << m.seconds;
        }
        if (bottom + 4.0 < r.size().height() - 20.0) {
            EXPECT_EQ(differing(a, b, QRectF(left + 1.0, bottom + 1.5, width - 2.0, 2.0)), 0)
                << c.theme << " " << c.format << " at " << m.seconds;
        }
        // The current-time mark is inside the band exactly while the war lasts.
        const double today = clock.continuous_day_at(m.seconds);
        EXPECT_EQ(today > band->start_day && today<band->end_day + 1.0, bottom> r.head_y() &&
                  top < r.head_y())
            << m.seconds;

        const long in_caption = differing(a, b, war->box);
        if (m.caption) {
            EXPECT_GT(in_caption, 40) << c.theme << " " << c.format;
        } else if (m.seconds < war->from) {
            EXPECT_EQ(in_caption, 0) << c.theme << " " << c.format;
        }
        if (std::string(c.format) == "9:16")
            render_testing::save_frame(
                b,
                QStringLiteral("history_%1_%2_%3_%4s").arg(c.theme, c.side, c.set).arg(m.seconds, 0, 'f', 1));
    }
}

INSTANTIATE_TEST_SUITE_P(
    ThemesAndFormats, HistoryPicture,
    ::testing::Values(PictureCase{"dark", "9:16", "left"}, PictureCase{"light", "9:16", "left"},
                      PictureCase{"dark", "1:1", "left"}, PictureCase{"light", "1:1", "right"},
                      PictureCase{"dark", "16:9", "right"}, PictureCase{"light", "16:9", "left"},
                      PictureCase{"dark", "9:16", "right", "world", "1914-07-28"},
                      PictureCase{"light", "16:9", "right", "world", "1914-07-28"}),
    [](const auto& info) {
        return std::string(info.param.theme) + "_" +
               std::string(info.param.format == std::string("9:16")  ? "portrait"
                           : info.param.format == std::string("1:1") ? "square"
                                                                     : "landscape") +
               "_" + info.param.side + "_" + info.param.set;
    });

// A real-sized family with the Russia set, both themes: frames to look at as its great captions show,
// and no name over a shown caption.
TEST(HistoryPictureTest, RealSizedFamilyShowsTheCaptionsClearOfTheNames) {
    ASSERT_TRUE(render_testing::gl_available());
    const render_testing::BuiltStory story = render_testing::build_story(generate_recorded_family(3, 400));
    ASSERT_TRUE(story.geometry);
    for (const char* theme : {"dark", "light"})
        for (const char* format : {"9:16", "16:9"}) {
            auto viewport =
                frames::create_viewport(*story.geometry, visual_of(theme, format, "left", "russia"));
            LifeRenderer& r = viewport->renderer();
            int shown = 0;
            for (const char* title :
                 {"Первая мировая война", "Великая Отечественная война", "Первая пятилетка"}) {
                const HistoryLayer::Caption* caption = caption_titled(r.history(), title);
                if (caption == nullptr || caption->row < 0) continue;
                ++shown;
                const double second = caption->from + 0.8;
                ASSERT_TRUE(viewport->render(second));
                render_testing::save_frame(viewport->image(),
                                           QStringLiteral("history_family_%1_%2_%3s")
                                               .arg(theme, QString::fromLatin1(format).replace(':', 'x'))
                                               .arg(second, 0, 'f', 1));
                const std::vector<Label> labels = r.label_layout();
                EXPECT_GE(labels.size(), 5U) << theme << " " << format;
                for (const Label& label : labels) {
                    if (label.opacity >= LabelLayout::LABEL_VISIBLE) {
                        EXPECT_FALSE(label.rect.intersects(caption->box)) << label.text.toStdString();
                    }
                }
                EXPECT_EQ(label_audit::count(r, labels).faults(), 0)
                    << theme << " " << format << " " << second;
            }
            EXPECT_GE(shown, 2) << theme << " " << format;
        }
}

// Names give way to an obstacle while it is shown, fading out before it and back in after it, and
// are laid out as without it outside that time.
TEST(HistoryCaptionObstacleTest, NamesGiveWayToACaptionOnlyWhileItIsShown) {
    const render_testing::BuiltStory story = render_testing::build_story(generate_family(7, 150));
    ASSERT_TRUE(story.geometry);
    const Json visual{{"theme", "dark"}, {"video_format", "9:16"}};
    LifeRenderer renderer(PortraitFrame::logical_size(visual));
    renderer.frame_mode = true;
    renderer.setup(*story.geometry, visual);
    const double middle = story.timeline->main_seconds * 0.6;
    renderer.show_time(middle);
    const std::vector<Label> plain = renderer.label_layout();
    ASSERT_GE(plain.size(), 6U);
    // A box over the first few names.
    QRectF box = plain[0].rect;
    for (std::size_t k = 1; k < 3; ++k) box = box.united(plain[k].rect);
    const LabelObstacle obstacle{box, middle - 0.5, middle + 1.0};

    auto laid = [&](double seconds, bool with) {
        LabelLayout layout;
        layout.set_frame(renderer.labels().frame());
        if (with) layout.set_obstacles({obstacle});
        renderer.show_time(seconds);
        return layout.layout(renderer.scene, seconds);
    };
    auto same = [](const std::vector<Label>& a, const std::vector<Label>& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t k = 0; k < a.size(); ++k)
            if (a[k].person_id != b[k].person_id || a[k].rect != b[k].rect || a[k].opacity != b[k].opacity)
                return false;
        return true;
    };
    for (const double seconds : {obstacle.from, middle, middle + 0.5, obstacle.to}) {
        for (const Label& label : laid(seconds, true))
            if (label.opacity >= LabelLayout::LABEL_VISIBLE) {
                EXPECT_FALSE(label.rect.intersects(obstacle.rect))
                    << label.text.toStdString() << " at " << seconds;
            }
    }
    EXPECT_LT(laid(middle, true).size(), plain.size());
    // Fading out before it: dimmer a moment before than without it.
    double before = 0.0;
    double without = 0.0;
    for (const Label& label : laid(obstacle.from - 0.1, true))
        if (label.person_id == plain[0].person_id) before = label.opacity;
    for (const Label& label : laid(obstacle.from - 0.1, false))
        if (label.person_id == plain[0].person_id) without = label.opacity;
    EXPECT_LT(before, without);
    for (const double seconds : {obstacle.from - 0.7, obstacle.to + 0.7})
        EXPECT_TRUE(same(laid(seconds, true), laid(seconds, false))) << seconds;
}

// The video's pictures carry the background as the still does.
TEST(HistoryPictureTest, VideoPicturesShowTheBackgroundAsTheStill) {
    ASSERT_TRUE(render_testing::gl_available());
    const render_testing::BuiltStory& story = century_story("left");
    ASSERT_TRUE(story.geometry);
    const Json visual = visual_of("dark", "1:1", "left", "russia");
    LifeViewport still(*story.geometry, visual, false);
    LifeViewport plain(*story.geometry, visual_of("dark", "1:1", "left", nullptr), false);
    const HistoryLayer::Caption* war = caption_titled(still.renderer().history(), "Первая мировая война");
    ASSERT_NE(war, nullptr);
    const double second = war->from + 1.0;
    LifeVideoFrames factory;
    auto source = factory.create(*story.geometry, visual, false);
    source->draw(second);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    VideoPicture picture = source->picture();
    while (picture.pending && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        picture = source->picture();
    }
    ASSERT_FALSE(picture.pending);
    ASSERT_TRUE(still.render(second));
    ASSERT_TRUE(plain.render(second));
    const QImage expected = still.image();
    ASSERT_EQ(picture.bytes.size(), std::size_t(expected.sizeInBytes()));
    EXPECT_EQ(0, std::memcmp(picture.bytes.data(), expected.constBits(), picture.bytes.size()));
    EXPECT_GT(differing(expected, plain.image(), war->box), 40);
    source->release();
}

}  // namespace
}  // namespace zorvik
