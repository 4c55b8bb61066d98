#pragma once

#include <algorithm>

namespace zorvik {

inline double clamp01(double t) {
    return std::clamp(t, 0.0, 1.0);
}

// 6t^5 - 15t^4 + 10t^3 on a clamped t: the one easing of the clock, trajectories and finale.
inline double smootherstep(double t) {
    t = clamp01(t);
    return t * t * t * (t * (t * 6.0 - 15.0) + 10.0);
}

// 3t^2 - 2t^3 on a clamped t: the soundtrack's envelopes.
inline double smoothstep(double t) {
    t = clamp01(t);
    return t * t * (3.0 - 2.0 * t);
}

}  // namespace zorvik
