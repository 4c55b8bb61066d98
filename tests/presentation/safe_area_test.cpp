/*
 * Checks safe_area_for, which turns a window size, a safe rectangle and a list of cut-outs into
 * the free rectangle inside the window. Each table row supplies the four arguments and the
 * rectangle expected back, and one loop runs them. The safe rectangle and the cut-outs are given
 * in screen coordinates while the result is in window coordinates, so the window's position links
 * the two. Rows share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "presentation/theme/safe_area.hpp"

namespace zorvik {
namespace {

// One table row. Rectangles are written as x, y, width, height, not as two corners.
struct SafeAreaCase {
    const char* name;
    QSize pixels;
    QRect safe;
    QList<QRect> cutouts;
    // Top left corner of the window on the screen. An empty {} means (0, 0), where screen and
    // window coordinates are the same.
    QPoint position;
    QRectF expected;
};

const QSize PORTRAIT{1080, 2400};

TEST(SafeArea, GivesTheFreeRectangle) {
    // A safe area that is empty or misses the window gives the whole window instead of nothing. A
    // cut-out costs one full strip along one edge: {440, 0, 200, 90} takes the top 90 pixels, so
    // the height becomes 2400 - 90 = 2310. For the window at y = 1200 the hole moves to 2350 -
    // 1200 = 1150, and that is the height left.
    const SafeAreaCase cases[] = {
        SafeAreaCase{"whole screen", PORTRAIT, {0, 0, 1080, 2400}, {}, {}, {0, 0, 1080, 2400}},
        SafeAreaCase{"insets of the system bars", PORTRAIT, {0, 96, 1080, 2256}, {}, {}, {0, 96, 1080, 2256}},
        SafeAreaCase{
            "safe area outside the window", PORTRAIT, {2000, 3000, 100, 100}, {}, {}, {0, 0, 1080, 2400}},
        SafeAreaCase{"empty safe area", PORTRAIT, {0, 0, 0, 0}, {}, {}, {0, 0, 1080, 2400}},
        SafeAreaCase{"top notch trims only the top",
                     PORTRAIT,
                     {0, 0, 1080, 2400},
                     {{440, 0, 200, 90}},
                     {},
                     {0, 90, 1080, 2310}},
        SafeAreaCase{"notch inside an already lower top",
                     PORTRAIT,
                     {0, 120, 1080, 2280},
                     {{440, 0, 200, 90}},
                     {},
                     {0, 120, 1080, 2280}},
        SafeAreaCase{"camera hole at the bottom",
                     PORTRAIT,
                     {0, 0, 1080, 2400},
                     {{500, 2340, 80, 40}},
                     {},
                     {0, 0, 1080, 2340}},
        SafeAreaCase{"left cut-out in landscape",
                     {2400, 1080},
                     {0, 0, 2400, 1080},
                     {{0, 400, 90, 200}},
                     {},
                     {90, 0, 2310, 1080}},
        SafeAreaCase{"right cut-out in landscape",
                     {2400, 1080},
                     {0, 0, 2400, 1080},
                     {{2310, 400, 90, 200}},
                     {},
                     {0, 0, 2310, 1080}},
        // Equally far from the top and the left edge: the top wins.
        SafeAreaCase{"tie between top and left",
                     PORTRAIT,
                     {0, 0, 1080, 2400},
                     {{30, 30, 60, 60}},
                     {},
                     {0, 90, 1080, 2310}},
        SafeAreaCase{"tie between bottom and right",
                     {1000, 1000},
                     {0, 0, 1000, 1000},
                     {{900, 900, 60, 60}},
                     {},
                     {0, 0, 1000, 900}},
        SafeAreaCase{"cut-out outside the window",
                     PORTRAIT,
                     {0, 0, 1080, 2400},
                     {{1200, 0, 100, 100}},
                     {},
                     {0, 0, 1080, 2400}},
        // A cut-out reaching past the far side leaves zero height at the cut's bottom, never negative.
        SafeAreaCase{"cut-out covering everything",
                     {1000, 1000},
                     {0, 0, 1000, 1000},
                     {{0, 0, 1000, 1000}},
                     {},
                     {0, 1000, 1000, 0}},
        SafeAreaCase{"two cut-outs",
                     PORTRAIT,
                     {0, 0, 1080, 2400},
                     {{440, 0, 200, 90}, {500, 2350, 80, 50}},
                     {},
                     {0, 90, 1080, 2260}},
        // A split-screen window at (0, 1200): the safe area and the camera hole move into the window.
        SafeAreaCase{"window below the screen's origin",
                     {1080, 1200},
                     {0, 96, 1080, 2256},
                     {{440, 2350, 200, 50}},
                     {0, 1200},
                     {0, 0, 1080, 1150}},
        SafeAreaCase{"window to the right",
                     {1000, 1000},
                     {0, 0, 2000, 1000},
                     {{1000, 0, 100, 50}},
                     {1000, 0},
                     {0, 50, 1000, 950}}};
    for (const SafeAreaCase& c : cases) {
        const QRectF area = safe_area_for(c.pixels, c.safe, c.cutouts, c.position);
        // The message carries the row's name and the actual rectangle, because each row fails on
        // this same line. EXPECT lets the later rows run after a failure.
        EXPECT_EQ(area, c.expected) << c.name << ": got " << area.x() << "," << area.y() << " "
                                    << area.width() << "x" << area.height();
    }
}

}  // namespace
}  // namespace zorvik
