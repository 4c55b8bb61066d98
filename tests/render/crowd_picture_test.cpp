// Crowded heads and pulses stay apart; small families keep their pictures byte for byte.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <string>
#include <vector>

#include "domain/support/crypto.hpp"
#include "render/life_renderer.hpp"
#include "support/family_generator.hpp"
#include "support/gl_test_support.hpp"
#include "support/render_story_support.hpp"

namespace zorvik {
namespace {

Json visual_of(const char* theme) {
    return {{"theme", theme}, {"scale_side", "left"}, {"video_format", "9:16"}};
}

// The first second from `from` on (in steps of a tenth, for at most eight seconds) at which an event
// pulse plays; `from` itself when none does.
double second_with_pulse(LifeRenderer& renderer, double from) {
    for (int step = 0; step < 80; ++step) {
        renderer.show_time(from + step * 0.1);
        if (!renderer.scene.effects.empty()) return renderer.seconds();
    }
    return from;
}

std::string image_digest(const QImage& image) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    return crypto::sha256_hex(std::string_view(reinterpret_cast<const char*>(rgba.constBits()),
                                               static_cast<std::size_t>(rgba.sizeInBytes())));
}

// Frames of small families, where no head is crowded enough to give way, pinned byte for byte. The
// crowd's handling of heads and pulses left them as they were; the pins changed once since, when line
// strips were thinned to a quarter of a pixel instead of a tenth.
TEST(CrowdPicture, SmallFamiliesKeepTheirFrames) {
    ASSERT_TRUE(render_testing::gl_available());
    struct Case {
        const char* name;
        render_testing::BuiltStory story;
        std::vector<double> shares;
        const char* dark;
        const char* light;
    };
    Case cases[] = {
        {"story 21/12",
         render_testing::build_story(21, 12),
         {0.3, 0.55, 0.8},
         "9fd837743578debb4c86c470ff803ff2de66ba0fd8b25dab1f74217b926f4191",
         "1ac6d9e80c1ad5204880590da80e011286625326b9a6ab4145dd6a971dc6b965"},
        {"family 5/60",
         render_testing::build_story(generate_family(5, 60)),
         {0.4, 0.7},
         "24083a0947eb899c6cbc424dab4866b480845529d2ab16204ecab5a7ee3fc127",
         "42da6862b26d15274e4c95b750bbb6b8d2dde514387fdfe8ab551574abe2a22b"},
    };
    int with_pulses = 0;
    for (Case& c : cases) {
        ASSERT_TRUE(c.story.geometry) << c.name;
        for (const char* theme : {"dark", "light"}) {
            auto viewport = frames::create_viewport(*c.story.geometry, visual_of(theme));
            ASSERT_TRUE(viewport->valid());
            std::string digests;
            for (double share : c.shares) {
                const double second =
                    second_with_pulse(viewport->renderer(), c.story.timeline->main_seconds * share);
                ASSERT_TRUE(viewport->render(second));
                if (!viewport->renderer().scene.effects.empty()) ++with_pulses;
                digests += image_digest(viewport->image()) + "\n";
            }
            EXPECT_EQ(crypto::sha256_hex(digests), std::string(theme) == "dark" ? c.dark : c.light)
                << c.name << " " << theme;
        }
    }
    // Pulses are pinned too.
    EXPECT_GE(with_pulses, 6);
}

TEST(CrowdPicture, PilesOfPulsesShareTheirLightAndLoneOnesKeepIt) {
    // Pulses apart, two just overlapping, and a pile of twelve on one spot.
    std::vector<QPointF> centres{{0, 0}, {100, 0}, {200, 0}, {215, 0}};
    std::vector<double> radii{10, 10, 10, 10};
    for (int k = 0; k < 12; ++k) {
        centres.emplace_back(400.0 + k * 0.5, 300.0);
        radii.push_back(k == 11 ? 0.0 : 17.0);
    }
    const std::vector<double> shares = LifeRenderer::pulse_shares(centres, radii);
    ASSERT_EQ(shares.size(), centres.size());
    for (int k = 0; k < 4; ++k) EXPECT_EQ(shares[k], 1.0) << k;
    double pile = 0.0;
    for (std::size_t k = 4; k < shares.size(); ++k) {
        EXPECT_GT(shares[k], 0.0) << k;
        EXPECT_LT(shares[k], 0.2) << k;
        pile += shares[k];
    }
    // The whole pile gives less light than a single pulse would.
    EXPECT_LT(pile, 1.0);
    // A head's crowd share runs from 0 (its full size) to 1 (the smallest) and never past.
    EXPECT_EQ(LifeRenderer::head_crowd_share(1.0), 0.0);
    EXPECT_EQ(LifeRenderer::head_crowd_share(LifeRenderer::HEAD_CROWD_SMALLEST), 1.0);
    EXPECT_EQ(LifeRenderer::head_crowd_share(0.0), 1.0);
    EXPECT_NEAR(LifeRenderer::head_crowd_share((1.0 + LifeRenderer::HEAD_CROWD_SMALLEST) / 2.0), 0.5, 1e-12);
}

// The longest run of nearly white pixels along any row of `rows`.
int longest_white_run(const QImage& image, int first_row, int last_row) {
    int longest = 0;
    for (int y = std::max(0, first_row); y <= std::min(image.height() - 1, last_row); ++y) {
        int run = 0;
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            run = std::min({qRed(p), qGreen(p), qBlue(p)}) >= 245 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

// Late in a story of 1,150 people some 500 heads stand side by side on the head line and a burst of
// deaths and births plays just under it: heads and pulses must stay apart there, not merge into one
// white bar.
TEST(CrowdPicture, CrowdedHeadLineIsNoWhiteBar) {
    ASSERT_TRUE(render_testing::gl_available());
    // Everyone spread evenly: the crowd of a large family alive at once.
    FamilyOptions crowd;
    crowd.shape = FamilyShape::recorded;
    crowd.even_crowd = true;
    const auto story = render_testing::build_story(generate_family(7, 1150, crowd));
    ASSERT_TRUE(story.geometry);
    auto viewport = frames::create_viewport(*story.geometry, visual_of("dark"));
    ASSERT_TRUE(viewport->valid());
    for (const double share : {0.75, 0.9}) {
        const double second = story.timeline->total_seconds * share;
        ASSERT_TRUE(viewport->render(second));
        const QImage image = viewport->image();
        render_testing::save_frame(image, QStringLiteral("crowd_head_line_%1").arg(share * 100));
        const LifeRenderer& renderer = viewport->renderer();
        ASSERT_GT(renderer.scene.heads.size(), 400U) << share;
        // From just above the head line down through where the recent pulses still play.
        const int head = static_cast<int>(renderer.head_y() * 2.0);
        EXPECT_LT(longest_white_run(image, head - 12, head + 140), 24) << share;
    }
}

}  // namespace
}  // namespace zorvik
