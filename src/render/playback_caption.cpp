/*
 * Turns seconds into timer text by clamping them to a whole, non-negative count.
 */
#include "render/playback_caption.hpp"

#include <algorithm>
#include <cmath>

namespace zorvik {

QString playback_caption(double seconds) {
    // The small addition makes 2.9999999 show as 3.
    double whole = std::floor(seconds + 0.000001);
    if (!(whole > 0)) whole = 0;  // also NaN
    // Keeps infinity within long long.
    whole = std::min(whole, 9.0e15);
    const auto total = static_cast<long long>(whole);
    const long long s = total % 60;
    if (total >= 3600) {
        return QString::asprintf("%lld:%02lld:%02lld", total / 3600, (total / 60) % 60, s);
    }
    return QString::asprintf("%02lld:%02lld", total / 60, s);
}

}  // namespace zorvik
