// Pins the labels of small stories bit for bit (reals rounded to 1e-6), so that work on the planner's
// speed cannot move a single name.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "domain/support/crypto.hpp"
#include "render/life_renderer.hpp"
#include "support/render_story_support.hpp"

namespace zorvik {
namespace {

std::string rounded(double value) {
    return std::to_string(std::llround(value * 1e6));
}

struct DigestCase {
    std::uint64_t seed;
    int people;
    const char* format;
    std::vector<double> seconds;
    const char* digest;
};

// Every label record of the seconds, one line each; `fits` also checks that every name stands inside
// the frame, clear of the date scale (48 from one side) and below the timer.
std::string records_of(const DigestCase& c, bool fits) {
    const render_testing::BuiltStory story = render_testing::build_story(c.seed, c.people);
    if (!story.geometry) {
        ADD_FAILURE() << "story " << c.seed << " did not build";
        return {};
    }
    const Json visual{{"theme", "dark"}, {"video_format", c.format}};
    LifeRenderer renderer(PortraitFrame::logical_size(visual));
    renderer.frame_mode = true;
    renderer.setup(*story.geometry, visual);
    const bool scale_left = story.timeline->scale_side == "left";
    const double w = renderer.size().width();
    std::string text;
    std::size_t count = 0;
    for (double second : c.seconds) {
        renderer.show_time(second);
        const std::vector<Label> labels = renderer.label_layout();
        text += "@" + rounded(second) + "\n";
        count += labels.size();
        for (const Label& l : labels) {
            text += l.person_id + "\x1f" + l.text.toStdString() + "\x1f" + rounded(l.rect.x()) + "," +
                    rounded(l.rect.y()) + "," + rounded(l.rect.width()) + "," + rounded(l.rect.height()) +
                    "\x1f" + rounded(l.opacity) + "\x1f" + std::to_string(l.font_size) + "\x1f" +
                    rounded(l.text_width) + "\x1f" + rounded(l.level) + "\n";
            if (!fits) continue;
            EXPECT_GE(l.rect.left(), scale_left ? 52.0 : 2.0)
                << c.seed << " " << second << " " << l.person_id;
            EXPECT_LE(l.rect.right(), w - (scale_left ? 2.0 : 52.0)) << c.seed << " " << second;
            EXPECT_GE(l.rect.top(), 52.0) << c.seed << " " << second << " " << l.person_id;
        }
    }
    EXPECT_GT(count, c.seconds.size()) << "story " << c.seed << ": too few names to pin";
    return text;
}

TEST(LabelLayoutDigest, StoriesWhoseNamesFitKeepTheirLabels) {
    const DigestCase cases[] = {
        {6,
         40,
         "9:16",
         {8.0, 19.95, 27.3, 36.5},
         "946242a5ea2cd7ee64b2fadb089d803675cf2bd2ae3ee4d0a249c75385949a83"},
        {9,
         25,
         "16:9",
         {6.05, 14.4, 21.15, 25.9},
         "0df5f65d8addfcb58079a5e2e2a0ea9b52f54bce2cbed02b0f733db7457deb09"},
        {8,
         40,
         "9:16",
         {12.0, 24.4, 33.33},
         "9e4b4f908d7ceb53c43b7eac482ef6e5cf50125b2bc171296ffd91327bee05b0"},
        {4, 40, "1:1", {5.0, 12.5, 20.3}, "edb61d7e9b658ea70a085ad0729df811d66e3fd2e0726461922dc68f30064a4c"},
        {5,
         40,
         "9:16",
         {10.0, 18.75, 24.0},
         "8e5bfb5ad2fcc12c7ba46be7990637603067430ec35469a701449718bc6305dc"},
    };
    for (const DigestCase& c : cases) {
        const std::string text = records_of(c, true);
        EXPECT_EQ(crypto::sha256_hex(text), c.digest) << "story " << c.seed << "/" << c.people << "\n"
                                                      << text;
    }
}

// Crowded seconds, where names pile up high or reach past the frame edge. Kept in the frame and off the
// date scale, two names of story 1 moved (at 26.85 s one from x 42.8, over the scale, to 52 and one
// from a right edge at 555 to 538; at 29.2 s the first again), and at 52.7 s two names of story 2 swap
// levels 5.4 and 6.4, because such a kept-in name changed the conflicts of an earlier tick.
// Since names stand within reach of their heads (at most four rows above them, the head under the name)
// and a drawn name never touches another, these crowds show fewer names: those that had risen to rows
// 4 and up, or that would cross a settled name while moving, give way, and a name keeps 6 clear of
// the date scale so that it never covers the current-time mark. Stories whose names fit (above) keep
// every label.
TEST(LabelLayoutDigest, CrowdedStoriesKeepTheirLabels) {
    const DigestCase cases[] = {
        {2,
         30,
         "9:16",
         {36.25, 45.65, 52.7},
         "e5d1447f4b7ecf1b7f081fc65734fad157adfaf9dcb8faa200ce7ca8b234acbf"},
        {4,
         36,
         "9:16",
         {43.3, 50.35, 52.7},
         "2dd3159ff79775a4ac65eeb7b79a2e004f79d3a206162585044590538cb72094"},
        {1, 14, "1:1", {26.85, 29.2}, "54aa1225d4a1ec238de6671cac119740545e234f04e757fabbd682a9e31dbe3f"},
    };
    for (const DigestCase& c : cases) {
        const std::string text = records_of(c, false);
        EXPECT_EQ(crypto::sha256_hex(text), c.digest) << "story " << c.seed << "/" << c.people << "\n"
                                                      << text;
    }
}

}  // namespace
}  // namespace zorvik
