#include "presentation/tree/family_tree_png.hpp"

#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

#include "presentation/device/device.hpp"
#include "presentation/tree/family_tree_canvas.hpp"

namespace zorvik {

namespace {

void paint_canvas(const FamilyTreeCanvas& canvas, QImage& image) {
    image.fill(Qt::transparent);
    QPainter painter(&image);
    canvas.paint(painter, image.size());
}

// One display frame at a time; the last one reads the picture and removes the canvas. Timers are tied to
// the canvas, so nothing runs once it is gone.
void wait_and_read(FamilyTreeCanvas* canvas, QSize size, int frames_left, FamilyTreePng::Done done) {
    QTimer::singleShot(FamilyTreePng::FRAME_MS, canvas,
                       [canvas, size, frames_left, done = std::move(done)]() {
                           if (frames_left > 1) {
                               wait_and_read(canvas, size, frames_left - 1, done);
                               return;
                           }
                           QImage image;
                           if (!size.isEmpty()) {
                               image = QImage(size, QImage::Format_RGB32);
                               if (!image.isNull()) paint_canvas(*canvas, image);
                           }
                           canvas->deleteLater();
                           if (image.isNull() || image.width() == 0 || image.height() == 0) {
                               done(Result<QImage>::failure("capture_failed", FamilyTreePng::FAILED_MESSAGE));
                               return;
                           }
                           done(image);
                       });
}

}  // namespace

Result<FamilyTreePng::Fit> FamilyTreePng::image_size(const TreeSize& size, bool android, bool titled) {
    const double width = size.width;
    const double height = size.height + (titled ? FamilyTreeCanvas::TITLE_BAND : 0.0);
    const double side = android ? MAX_SIDE_PHONE : MAX_SIDE;
    const auto fits = [&](double scale) {
        const double w = std::ceil(width * scale);
        const double h = std::ceil(height * scale);
        return w <= side && h <= side && w * h <= MAX_PIXELS;
    };
    double scale = 1.0;
    if (!fits(scale)) {
        scale = std::min({side / width, side / height, std::sqrt(MAX_PIXELS / (width * height))});
        // Rounding up may still overshoot by a pixel: step down until it fits.
        while (scale >= MIN_SCALE && !fits(scale)) scale *= 0.999;
        if (!(scale >= MIN_SCALE) || !fits(scale))
            return Result<Fit>::failure("image_too_large", TOO_LARGE_MESSAGE);
    }
    const QSize image(static_cast<int>(std::max(0.0, std::ceil(width * scale))),
                      static_cast<int>(std::max(0.0, std::ceil(height * scale))));
    return Fit{image, scale};
}

namespace {

FamilyTreeCanvas* drawing_canvas(QWidget* parent, const FamilyTreeLayoutRecord& layout, bool light,
                                 QSize size, const QString& title, double scale) {
    auto* canvas = new FamilyTreeCanvas(parent);
    canvas->setAttribute(Qt::WA_DontShowOnScreen);
    canvas->hide();
    canvas->resize(size);
    canvas->setup(layout, light);
    canvas->set_title(title);
    canvas->set_view(scale, QPointF(0.0, 0.0));
    return canvas;
}

}  // namespace

QImage FamilyTreePng::render(const FamilyTreeLayoutRecord& layout, bool light, QSize size,
                             const QString& title, double scale) {
    std::unique_ptr<FamilyTreeCanvas> canvas(drawing_canvas(nullptr, layout, light, size, title, scale));
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull()) return image;
    paint_canvas(*canvas, image);
    return image;
}

void FamilyTreePng::capture(QWidget* parent, const FamilyTreeLayoutRecord& layout, bool light,
                            const QString& title, Done done) {
    const auto sized = image_size(layout.size, Device::current().is_android(), !title.isEmpty());
    if (!sized) {
        done(forward_error(sized));
        return;
    }
    const Fit fit = *sized;
    // The drawing canvas lives under the parent while it renders, so it goes away with the screen.
    auto* canvas = drawing_canvas(parent, layout, light, fit.size, title, fit.scale);
    wait_and_read(canvas, fit.size, WAIT_FRAMES, std::move(done));
}

}  // namespace zorvik
