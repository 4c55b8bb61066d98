/*
 * Checks how the finale's overlay places the names of the dead and links their stars. A story is
 * built from a seed, a renderer is set up on its geometry, and the resulting layouts and
 * connections are compared with the memory scene they come from; nothing is drawn. The wrapping of
 * names is tested directly with real font metrics, so its widths are measured at run time.
 */
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QLineF>
#include <set>

#include "render/life_renderer.hpp"
#include "support/family_generator.hpp"
#include "support/render_story_support.hpp"

namespace zorvik {
namespace {

// The memory pointer refers into the geometry held by story, so it is valid only as long as story
// is. The renderer is declared last and therefore destroyed first, before the geometry it was set
// up on.
struct Finale {
    render_testing::BuiltStory story;
    const MemoryScene* memory = nullptr;
    std::unique_ptr<LifeRenderer> renderer;
};

Finale laid_out(std::uint64_t seed, int people, QSizeF size = QSizeF(540, 960)) {
    Finale f{render_testing::build_story(seed, people), nullptr, nullptr};
    // Taken from the story inside the result, not from a local one, so the pointer does not refer
    // to something that ends with this function.
    f.memory = &f.story.geometry->memory_scene;
    f.renderer = std::make_unique<LifeRenderer>(size);
    f.renderer->setup(*f.story.geometry, Json::object());
    return f;
}

TEST(MemoryOverlayTest, ConstellationsFitTheMemoryAreaAndLinkWithoutCyclesOrCrossings) {
    for (QSizeF size : {QSizeF(540, 960), QSizeF(960, 540), QSizeF(540, 540)}) {
        const Finale f = laid_out(4, 40, size);
        // With at least two groups, the checks per group cover more than one constellation.
        ASSERT_GE(f.memory->groups.size(), 2U);
        const MemoryOverlay& overlay = f.renderer->overlay();
        const QRectF area = f.renderer->memory_rect();
        EXPECT_EQ(overlay.layouts.size(), f.memory->star_slots.size()) << size.width();
        for (const auto& [id, layout] : overlay.layouts) {
            EXPECT_TRUE(area.contains(layout.block)) << id;
            EXPECT_LE(layout.lines.size(), 3);
            // The slot is the star's place as a share of the memory area: in a 540 wide frame the
            // area starts at 48.6 and is 442.8 wide, so a star at x = 270 has the slot x 0.5.
            EXPECT_NEAR(layout.slot.x(), (layout.point.x() - area.x()) / area.width(), 1e-12);
        }
        // Growing one block by 4 units on each side before the test demands a gap between names,
        // not merely no overlap. Only stars of the same group are compared.
        for (const auto& group : f.memory->groups)
            for (std::size_t i = 0; i < group.size(); ++i)
                for (std::size_t j = i + 1; j < group.size(); ++j)
                    EXPECT_FALSE(overlay.layouts.at(group[i])
                                     .block.adjusted(-4, -4, 4, 4)
                                     .intersects(overlay.layouts.at(group[j]).block))
                        << group[i] << " " << group[j];
        std::map<std::string, int> degree;
        for (const auto& [a, b] : overlay.connections) {
            const QLineF link(overlay.layouts.at(a).point, overlay.layouts.at(b).point);
            EXPECT_LE(link.length(), 220.0);
            ++degree[a];
            ++degree[b];
            for (const auto& [c, d] : overlay.connections) {
                // Links that share a star meet at it, which would count as a crossing, so only
                // links with four different ends are compared.
                if (c == a || c == b || d == a || d == b) continue;
                const QLineF other(overlay.layouts.at(c).point, overlay.layouts.at(d).point);
                EXPECT_NE(link.intersects(other, nullptr), QLineF::BoundedIntersection) << a << b << c << d;
            }
        }
        // At most two links per star means that a constellation does not branch.
        for (const auto& [id, n] : degree) EXPECT_LE(n, 2) << id;
        // Chains: fewer links than stars in every group.
        for (const auto& group : f.memory->groups) {
            const std::set<std::string> members(group.begin(), group.end());
            int links = 0;
            // Counts the links with both ends in this group. The limit of two links per star would
            // still allow a ring: three stars joined in a triangle have two links each. Asking for
            // fewer links than stars rules that out, as the triangle has three of both.
            for (const auto& [a, b] : overlay.connections) links += members.count(a) && members.count(b);
            EXPECT_LT(links, static_cast<int>(group.size()));
        }
    }
}

// Two separate builds from the same seed must agree exactly, without tolerance, so the layout may
// not depend on anything that differs between runs, such as addresses.
TEST(MemoryOverlayTest, SameStoryLaysOutTheSameTwice) {
    const Finale a = laid_out(4, 40);
    const Finale b = laid_out(4, 40);
    ASSERT_FALSE(a.renderer->overlay().layouts.empty());
    ASSERT_EQ(a.renderer->overlay().layouts.size(), b.renderer->overlay().layouts.size());
    for (const auto& [id, layout] : a.renderer->overlay().layouts) {
        const OverlayLayout& other = b.renderer->overlay().layouts.at(id);
        EXPECT_EQ(layout.block, other.block);
        EXPECT_EQ(layout.font, other.font);
        EXPECT_EQ(layout.lines, other.lines);
    }
    EXPECT_EQ(a.renderer->overlay().connections, b.renderer->overlay().connections);
}

TEST(MemoryOverlayTest, NoDeathsNoLayouts) {
    Finale f = laid_out(4, 40);
    // Works on a copy with the death dates removed and builds it anew, because the memory scene is
    // derived when the story is built.
    StoryProject alive = f.story.project;
    for (Person& person : alive.persons) person.death_date.reset();
    const auto story = render_testing::build_story(alive);
    ASSERT_TRUE(story.geometry);
    EXPECT_TRUE(story.geometry->memory_scene.groups.empty());
    LifeRenderer renderer(QSizeF(540, 960));
    renderer.setup(*story.geometry, Json::object());
    EXPECT_TRUE(renderer.overlay().layouts.empty());
    EXPECT_TRUE(renderer.overlay().connections.empty());
}

// Names are never cut inside a word: a name too long for its lines keeps its surname whole.
TEST(MemoryOverlayTest, LongNamesAreShortenedKeepingTheSurnameNeverCutInsideAWord) {
    QFont font;
    const QString long_name =
        QStringLiteral("Анна-Мария Александровна Константинопольская-Преображенская Великолепная");
    // Goes through the pixel sizes from large to small at a fixed width, so both outcomes can
    // occur: sizes where even the surname is too wide and sizes where the name can be wrapped.
    for (int size = 22; size >= 9; --size) {
        QFont sized = font;
        sized.setPixelSize(size);
        const double width = 90.0;
        const QStringList lines = MemoryOverlay::_wrap(long_name, font, size, width, 3);
        // Which sizes fit depends on the font of the machine, so the expectation is decided by
        // measuring the surname and not by a fixed size.
        if (QFontMetricsF(sized).horizontalAdvance(QStringLiteral("Великолепная")) > width) {
            EXPECT_TRUE(lines.isEmpty()) << size;  // not even the surname fits: a smaller size is tried
            continue;
        }
        ASSERT_FALSE(lines.isEmpty()) << size;
        EXPECT_LE(lines.size(), 3) << size;
        // Forenames may be shortened or dropped to make room, but the surname has to end the text
        // in full.
        EXPECT_EQ(lines.back(), QStringLiteral("Великолепная")) << size;
        for (const QString& line : lines) {
            EXPECT_FALSE(line.contains(QStringLiteral("…"))) << size;
            EXPECT_LE(QFontMetricsF(sized).horizontalAdvance(line), width);
        }
    }
    // Spaces around the name are dropped, and a name that fits stays on one line though three are
    // allowed.
    EXPECT_EQ(MemoryOverlay::_wrap(QStringLiteral("  Иван Петров "), font, 12, 180, 3),
              QStringList{"Иван Петров"});
    QFont twelve = font;
    twelve.setPixelSize(12);
    // Just wide enough for the surname with one unit to spare, so the two words cannot share a
    // line.
    const double word = QFontMetricsF(twelve).horizontalAdvance(QStringLiteral("Петров")) + 1.0;
    EXPECT_EQ(MemoryOverlay::_wrap(QStringLiteral("Иван Петров"), font, 12, word, 3),
              (QStringList{QStringLiteral("Иван"), QStringLiteral("Петров")}));
    // Without shortening, a name that does not fit whole does not fit.
    EXPECT_TRUE(MemoryOverlay::_wrap(QStringLiteral("Иван Петров"), font, 12, word, 1, false).isEmpty());
    // With a single line and 20 units more, the full name is still too wide and the forename
    // shrinks to its initial.
    EXPECT_EQ(MemoryOverlay::_wrap(QStringLiteral("Иван Петров"), font, 12, word + 20, 1),
              QStringList{QStringLiteral("И. Петров")});
}

}  // namespace
}  // namespace zorvik

namespace zorvik {
namespace {

TEST(MemoryOverlayTest, ALargeFamilyNamesItsMostImportantStarsReadablyAndTheRestStayStars) {
    const render_testing::BuiltStory story = render_testing::build_story(generate_family(5, 260));
    ASSERT_TRUE(story.geometry);
    LifeRenderer renderer(QSizeF(540, 960));
    renderer.setup(*story.geometry, Json::object());
    const MemoryOverlay& overlay = renderer.overlay();
    const MemoryScene& memory = story.geometry->memory_scene;
    ASSERT_GT(memory.star_slots.size(), 60u);
    // Every star gets a layout, with or without a name; the named flag tells them apart.
    EXPECT_EQ(overlay.layouts.size(), memory.star_slots.size());
    // The importance order: main characters, then later deaths, then ids.
    std::set<std::string> mains;
    for (const Person& person : story.project.persons)
        if (person.is_main) mains.insert(person.person_id);
    ASSERT_FALSE(mains.empty());
    // Being a main character outweighs any date: a main character who died in 1950 comes before
    // another person who died in 2000. The ids settle equal days, so no two stars tie.
    auto before = [&](const std::string& a, const std::string& b) {
        const Track* ta = story.geometry->find_track(a);
        const Track* tb = story.geometry->find_track(b);
        if (mains.count(a) != mains.count(b)) return mains.count(a) > 0;
        if (ta->death_day != tb->death_day) return ta->death_day > tb->death_day;
        return a < b;
    };
    std::vector<std::string> named, unnamed;
    const QRectF area = renderer.memory_rect();
    for (const auto& [id, layout] : overlay.layouts) {
        if (layout.named) {
            named.push_back(id);
            EXPECT_GE(layout.font, MemoryOverlay::MIN_FONT) << id;
            EXPECT_TRUE(area.contains(layout.block)) << id;
        } else {
            unnamed.push_back(id);
            EXPECT_TRUE(layout.lines.isEmpty() || !layout.named);
        }
    }
    EXPECT_FALSE(named.empty());
    EXPECT_FALSE(unnamed.empty()) << "this family does not fit in full at a readable size";
    // Compares every named star with every unnamed one, so a less important star may not take a
    // name while a more important one goes without, even if its shorter name would have fitted.
    for (const std::string& n : named)
        for (const std::string& u : unnamed) ASSERT_TRUE(before(n, u)) << n << " named before " << u;
    // Links join named stars only; one without a name stays outside the constellations.
    for (const auto& [a, b] : overlay.connections) {
        EXPECT_TRUE(overlay.layouts.at(a).named);
        EXPECT_TRUE(overlay.layouts.at(b).named);
    }
    // An unnamed star has no text to draw.
    StarView star;
    // The id is all that is set here, as the text is looked up by person.
    star.person_id = unnamed.front();
    EXPECT_TRUE(overlay.text_rect(star).isEmpty());
}

}  // namespace
}  // namespace zorvik
