// Draws the light theme's paper, assets/backgrounds/light_paper.webp, from seeded noise.
// Deterministic: the same seed gives the same picture on every run.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdio>
#include <vector>

#include "domain/support/seeded_random.hpp"

namespace {

constexpr int WIDTH = 1080;
constexpr int HEIGHT = 2880;
// Changing it redraws everything: clouds, grain, fibres and specks share one stream.
constexpr std::int64_t SEED = 20261230;

// Smooth value noise on a lattice of random values.
class ValueNoise {
  public:
    // The spare column and row give at() a right and lower neighbour in the last cell.
    // Construction draws one value from -1 to 1 for each lattice point, so layers must be built in
    // a fixed order.
    ValueNoise(zorvik::SeededRandom& random, int cells_x, int cells_y) : _w(cells_x + 2), _h(cells_y + 2) {
        _values.resize(static_cast<std::size_t>(_w * _h));
        for (double& v : _values) v = random.next_double() * 2.0 - 1.0;
    }
    // u, v in lattice units.
    double at(double u, double v) const {
        const int x0 = static_cast<int>(std::floor(u));
        const int y0 = static_cast<int>(std::floor(v));
        const double fx = fade(u - x0);
        const double fy = fade(v - y0);
        // Blends the upper two corners, then the lower two, then both results by height.
        const double a = value(x0, y0) + (value(x0 + 1, y0) - value(x0, y0)) * fx;
        const double b = value(x0, y0 + 1) + (value(x0 + 1, y0 + 1) - value(x0, y0 + 1)) * fx;
        return a + (b - a) * fy;
    }

  private:
    // Runs from 0 to 1 with a slope of zero at both ends, so no creases show along the lattice
    // lines. A t of 0.25 gives about 0.10, and 0.5 gives 0.5.
    static double fade(double t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }
    double value(int x, int y) const {
        x = std::clamp(x, 0, _w - 1);
        y = std::clamp(y, 0, _h - 1);
        return _values[static_cast<std::size_t>(y * _w + x)];
    }
    int _w, _h;
    std::vector<double> _values;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_paper_texture OUTPUT.webp\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    zorvik::SeededRandom random(SEED);

    // Cloudy mottling of the pulp: a few octaves of value noise, stretched a little along the fibres.
    struct Octave {
        double period_x, period_y, weight;
    };
    // Periods are in pixels per lattice cell. The weights add up to 1, which keeps the summed
    // cloud within -1 to 1.
    const Octave octaves[] = {{420, 520, 0.55}, {170, 210, 0.27}, {60, 74, 0.13}, {19, 23, 0.05}};
    std::vector<ValueNoise> layers;
    // layers[k] is later read with octaves[k], so both must keep the same order.
    for (const Octave& o : octaves)
        layers.emplace_back(random, static_cast<int>(WIDTH / o.period_x) + 2,
                            static_cast<int>(HEIGHT / o.period_y) + 2);

    // This format stores 32 bits a pixel, which the QRgb cast of each row relies on.
    QImage image(WIDTH, HEIGHT, QImage::Format_RGB32);
    const double base[3] = {243.0, 245.0, 249.0};
    for (int y = 0; y < HEIGHT; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < WIDTH; ++x) {
            double cloud = 0.0;
            for (std::size_t k = 0; k < layers.size(); ++k)
                cloud += layers[k].at(x / octaves[k].period_x, y / octaves[k].period_y) * octaves[k].weight;
            // One draw per pixel, so a change of WIDTH or HEIGHT also moves every fibre and speck
            // drawn later.
            const double grain = random.next_double() - 0.5;
            const double shade = cloud * 8.0 + grain * 3.6;
            // The cloudy parts lean warm, the clear parts cool, as real paper does under light.
            const double warm = cloud * 1.6;
            // Without grain, a cloud of -1 gives 233, 237, 243 and a cloud of 1 gives 253, 253,
            // 255; there blue reaches 255.4 and needs the clamp.
            const int r = static_cast<int>(std::lround(std::clamp(base[0] + shade + warm, 0.0, 255.0)));
            const int g = static_cast<int>(std::lround(std::clamp(base[1] + shade, 0.0, 255.0)));
            const int b = static_cast<int>(std::lround(std::clamp(base[2] + shade - warm, 0.0, 255.0)));
            line[x] = qRgb(r, g, b);
        }
    }

    // Fibres: short, gently curved strokes, a shade darker or lighter than the pulp.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const int fibres = 5200;
    for (int i = 0; i < fibres; ++i) {
        // Starting points reach 20 pixels past the edges, so that strokes also enter from outside
        // and the border does not look sparse.
        const double x = random.uniform_real(-20.0, WIDTH + 20.0);
        const double y = random.uniform_real(-20.0, HEIGHT + 20.0);
        const double length = random.uniform_real(10.0, 46.0);
        const double angle = random.uniform_real(0.0, 2.0 * M_PI);
        const double bend = random.uniform_real(-0.5, 0.5);
        const bool dark = random.next_double() < 0.72;
        // The tone is drawn first because it sets the upper bound: dark strokes reach an alpha of
        // 20, light ones 30.
        const int alpha = static_cast<int>(random.uniform_int(6, dark ? 20 : 30));
        const double width = random.uniform_real(0.5, 1.3);
        QPainterPath path(QPointF(x, y));
        const double ex = x + std::cos(angle) * length;
        const double ey = y + std::sin(angle) * length;
        // The control point is the chord's midpoint pushed sideways. A length of 40 and a bend of
        // 0.5 push it 10 pixels, and the curve itself bows out by half of that.
        const double cx = (x + ex) / 2.0 + std::cos(angle + M_PI / 2.0) * length * bend * 0.5;
        const double cy = (y + ey) / 2.0 + std::sin(angle + M_PI / 2.0) * length * bend * 0.5;
        path.quadTo(QPointF(cx, cy), QPointF(ex, ey));
        painter.setPen(QPen(dark ? QColor(118, 124, 140, alpha) : QColor(255, 255, 255, alpha), width,
                            Qt::SolidLine, Qt::RoundCap));
        painter.drawPath(path);
    }
    // A few specks of the kind every sheet has.
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 140; ++i) {
        const double x = random.uniform_real(0.0, WIDTH);
        const double y = random.uniform_real(0.0, HEIGHT);
        const double radius = random.uniform_real(0.35, 1.1);
        painter.setBrush(QColor(120, 112, 100, static_cast<int>(random.uniform_int(18, 48))));
        painter.drawEllipse(QPointF(x, y), radius, radius);
    }
    // Painting must be finished before the image is saved.
    painter.end();

    // The format is named explicitly, so the output's extension does not decide it.
    if (!image.save(QString::fromLocal8Bit(argv[1]), "WEBP", 90)) {
        std::fprintf(stderr, "make_paper_texture: cannot write %s (is the Qt WebP plugin installed?)\n",
                     argv[1]);
        return 1;
    }
    return 0;
}
