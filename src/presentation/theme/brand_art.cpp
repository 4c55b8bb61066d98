/*
 * Paints the mark and builds two images around it, all from shapes computed in code. Grid turns
 * points of a 100 x 100 drawing into pixels of whatever box the caller gives, so draw_mark works
 * at any size and with any painter. The icon and the logo each start from a transparent image,
 * choose a box for the mark and call draw_mark. Shapes are painted back to front, so the order of
 * the drawing calls decides what covers what.
 */
#include "presentation/theme/brand_art.hpp"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace zorvik::BrandArt {

namespace {

const QColor TEAL(0x70, 0xdd, 0xce);
const QColor CORAL(0xf2, 0x8b, 0x82);
const QColor GOLD(0xf4, 0xcf, 0x7a);
const QColor STAR(0xf7, 0xf3, 0xe8);

// The drawing lives on a 100 x 100 grid; `at` maps grid points into the box.
struct Grid {
    QRectF box;
    QPointF at(double x, double y) const {
        return {box.x() + box.width() * x / 100.0, box.y() + box.height() * y / 100.0};
    }
    // Taken from the width alone: a box that isn't square would stretch the positions but not the
    // line widths and radii, so callers pass square boxes.
    double unit() const { return box.width() / 100.0; }
};

void stroke(QPainter& painter, const QPainterPath& path, const QColor& colour, double width) {
    // A soft glow under the line, then the line itself.
    for (int i = 3; i >= 1; --i) {
        // The passes are 3.7, 2.8 and 1.9 times the line's width, widest first. Each adds only 9%
        // opacity, but they overlap towards the middle, so the glow grows stronger near the line
        // and fades outwards.
        QColor glow = colour;
        glow.setAlphaF(0.09);
        painter.setPen(QPen(glow, width * (1.0 + i * 0.9), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
    }
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
}

void sparkle(QPainter& painter, QPointF centre, double radius, const QColor& colour) {
    // The gradient ends at the radius of the ellipse below, where its opacity reaches 0, so the
    // halo has no visible rim.
    QRadialGradient halo(centre, radius * 2.6);
    QColor inner = colour;
    inner.setAlphaF(0.45);
    QColor outer = colour;
    outer.setAlphaF(0.0);
    halo.setColorAt(0.0, inner);
    halo.setColorAt(1.0, outer);
    painter.setPen(Qt::NoPen);
    painter.setBrush(halo);
    painter.drawEllipse(centre, radius * 2.6, radius * 2.6);

    // A four-pointed star with slightly concave sides.
    QPainterPath star;
    // Sets how far the sides bend inwards. With radius 10 the control point lies 2.2 from the
    // centre on both axes and the middle of a side at 3.6; a straight side would pass through 5,
    // which a factor of 0.5 would give.
    const double waist = radius * 0.22;
    star.moveTo(centre.x(), centre.y() - radius);
    star.quadTo(centre.x() + waist, centre.y() - waist, centre.x() + radius, centre.y());
    star.quadTo(centre.x() + waist, centre.y() + waist, centre.x(), centre.y() + radius);
    star.quadTo(centre.x() - waist, centre.y() + waist, centre.x() - radius, centre.y());
    star.quadTo(centre.x() - waist, centre.y() - waist, centre.x(), centre.y() - radius);
    painter.setBrush(colour);
    painter.drawPath(star);
}

}  // namespace

void draw_mark(QPainter& painter, const QRectF& box) {
    // Paired with restore() at the end, so the caller's pen, brush and render hints survive the
    // call.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const Grid g{box};
    const double line = 5.2 * g.unit();

    // Her line, from the lower left, and his, from the lower right, drawing together.
    QPainterPath left;
    // The two lines mirror each other about x = 50 (24 and 76, 22 and 78), so a change to one
    // needs the same change in the other. Both end at (50, 25), inside the star, which is centred
    // on (50, 20) and reaches down to 30.5.
    left.moveTo(g.at(24, 90));
    left.cubicTo(g.at(22, 70), g.at(44, 62), g.at(45, 46));
    left.cubicTo(g.at(46, 36), g.at(48, 30), g.at(50, 25));
    QPainterPath right;
    right.moveTo(g.at(76, 90));
    right.cubicTo(g.at(78, 70), g.at(56, 62), g.at(55, 46));
    right.cubicTo(g.at(54, 36), g.at(52, 30), g.at(50, 25));
    // A child's line, born where they meet, rising to the upper right.
    QPainterPath child;
    child.moveTo(g.at(55, 47));
    child.cubicTo(g.at(63, 43), g.at(73, 39), g.at(77, 28));

    // Drawn before the two thicker lines so that they cover the place where it starts.
    stroke(painter, child, GOLD, line * 0.72);
    stroke(painter, left, TEAL, line);
    stroke(painter, right, CORAL, line);

    painter.setPen(Qt::NoPen);
    painter.setBrush(GOLD);
    // The radius is about 3.2 grid units against the line's half width of about 1.9, so the line
    // ends in a bead.
    painter.drawEllipse(g.at(77, 28), line * 0.62, line * 0.62);
    sparkle(painter, g.at(50, 20), 10.5 * g.unit(), STAR);
    painter.restore();
}

QImage app_icon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(0, 0, size, size);
    const double radius = size * 0.22;

    QLinearGradient sky(0, 0, 0, size);
    sky.setColorAt(0.0, QColor(0x17, 0x2c, 0x48));
    sky.setColorAt(1.0, QColor(0x07, 0x0f, 0x1d));
    painter.setPen(Qt::NoPen);
    painter.setBrush(sky);
    painter.drawRoundedRect(square, radius, radius);

    // A few fixed stars of the night sky.
    const struct {
        // Position and radius are in grid units of the whole square, not of the mark's smaller
        // box. At size 500 the first star sits at (80, 90) with radius 4.5.
        double x, y, r, alpha;
    } stars[] = {{16, 18, 0.9, 0.8}, {30, 10, 0.6, 0.6}, {82, 14, 0.8, 0.7}, {90, 40, 0.6, 0.5},
                 {12, 46, 0.7, 0.6}, {68, 8, 0.5, 0.5},  {36, 30, 0.5, 0.4}, {88, 62, 0.5, 0.4}};
    const Grid g{square};
    for (const auto& s : stars) {
        QColor c = STAR;
        c.setAlphaF(s.alpha);
        painter.setBrush(c);
        painter.drawEllipse(g.at(s.x, s.y), s.r * g.unit(), s.r * g.unit());
    }
    // The margins differ per side but add up to 16% both ways, so the box stays square. At size
    // 100 it is 84 x 84 with its corner at (8, 10), slightly below the middle.
    draw_mark(painter, square.adjusted(size * 0.08, size * 0.1, -size * 0.08, -size * 0.06));
    painter.end();
    return image;
}

int logo_height(int width) {
    // Also used by logo() itself, so space reserved with this value matches the image exactly. A
    // width of 300 gives 222.
    return static_cast<int>(std::lround(width * 0.74));
}

QImage logo(int width) {
    const int height = logo_height(width);
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // For a width of 400 the image is 296 high, the mark is 200 x 200 at (100, 32), and the word's
    // area starts at y = 240.
    const double mark = width * 0.5;
    const double top = width * 0.08;
    draw_mark(painter, QRectF((width - mark) / 2.0, top, mark, mark));

    QFont font(QStringLiteral("DejaVu Sans"));
    // The lower limit keeps the size valid for tiny logos: a width of 40 would give 6 and gets 8.
    font.setPixelSize(std::max(8, static_cast<int>(width * 0.15)));
    font.setWeight(QFont::Light);
    font.setLetterSpacing(QFont::PercentageSpacing, 118);
    painter.setFont(font);
    painter.setPen(QColor(0xe8, 0xef, 0xf8));
    const QRectF words(0, top + mark * 1.04, width, height - top - mark * 1.04);
    painter.drawText(words, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("ZORVIK"));
    painter.end();
    return image;
}

}  // namespace zorvik::BrandArt
