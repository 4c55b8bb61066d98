#pragma once

#include <QString>

namespace zorvik {

// A playback time as the timer shows it: "MM:SS", or "H:MM:SS" from an hour on; whole seconds,
// never negative.
QString playback_caption(double seconds);

}  // namespace zorvik
