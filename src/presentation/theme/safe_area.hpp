#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>

namespace zorvik {

// The part of the window free of rounded corners, notches and camera holes, in window pixels.
// `safe` and `cutouts` are what the display reports, in screen pixels; `window_position` moves
// them into the window. Each cut-out trims the area on the window edge nearest to it only (ties:
// top, bottom, left, right), so a notch never narrows the area sideways. The result may have zero
// width or height, never a negative one.
//
// This is the full-screen playback's rule (FullscreenPlayback::safe_area_for); the shell margins
// and dialog fitting use the same function.
QRectF safe_area_for(QSize pixels, const QRect& safe, const QList<QRect>& cutouts,
                     QPoint window_position = QPoint(0, 0));

}  // namespace zorvik
