#pragma once

#include <QImage>
#include <QRectF>

class QPainter;

namespace zorvik::BrandArt {

// The app's mark: two life lines rising through a night sky, drawing together and meeting in a
// memory star, with a child's line branching off. Drawn in code so it is sharp at any size.
// Only QtGui is used, so the icon generator in tools/ can draw it without widgets.
void draw_mark(QPainter& painter, const QRectF& box);

// The app icon: the mark on a rounded night-blue square, `size` pixels on each side.
QImage app_icon(int size);

// The splash logo: the mark above the word "ZORVIK", on a transparent background, `width` pixels
// wide (the height follows the fixed proportions of the drawing).
QImage logo(int width);

// Height of logo(width) for a given width.
int logo_height(int width);

}  // namespace zorvik::BrandArt
