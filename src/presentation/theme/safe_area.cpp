#include "presentation/theme/safe_area.hpp"

#include <algorithm>
#include <array>

namespace zorvik {

namespace {

// Integer rectangles by their edges; QRect's right()/bottom() are off by one for this use.
struct Box {
    long long left = 0, top = 0, right = 0, bottom = 0;
    bool has_area() const { return right > left && bottom > top; }
};

Box moved_box(const QRect& rect, QPoint offset) {
    const long long x = static_cast<long long>(rect.x()) - offset.x();
    const long long y = static_cast<long long>(rect.y()) - offset.y();
    return {x, y, x + rect.width(), y + rect.height()};
}

Box intersected(const Box& a, const Box& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

}  // namespace

QRectF safe_area_for(QSize pixels, const QRect& safe, const QList<QRect>& cutouts, QPoint window_position) {
    const Box bounds{0, 0, std::max(0, pixels.width()), std::max(0, pixels.height())};
    Box area = intersected(moved_box(safe, window_position), bounds);
    if (!area.has_area()) area = bounds;

    // Kept as position and size: a trim past the far side leaves the edge where the cut put it
    // and the size at 0.
    long long x = area.left, y = area.top, width = area.right - area.left, height = area.bottom - area.top;
    for (const QRect& cutout : cutouts) {
        const Box cut = intersected(moved_box(cutout, window_position), bounds);
        if (!cut.has_area()) continue;
        const std::array<long long, 4> distance{cut.top, bounds.bottom - cut.bottom, cut.left,
                                                bounds.right - cut.right};
        // min_element keeps the first of equal values: top, bottom, left, right.
        const auto nearest = std::min_element(distance.begin(), distance.end()) - distance.begin();
        const long long right = x + width;
        const long long bottom = y + height;
        switch (nearest) {
            case 0:
                y = std::max(y, cut.bottom);
                height = std::max(0LL, bottom - y);
                break;
            case 1:
                height = std::max(0LL, std::min(bottom, cut.top) - y);
                break;
            case 2:
                x = std::max(x, cut.right);
                width = std::max(0LL, right - x);
                break;
            default:
                width = std::max(0LL, std::min(right, cut.left) - x);
                break;
        }
    }
    return {static_cast<double>(x), static_cast<double>(y), static_cast<double>(width),
            static_cast<double>(height)};
}

}  // namespace zorvik
