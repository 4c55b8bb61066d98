#include "presentation/tree/family_tree_png.hpp"

#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <cmath>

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
    QTimer::singleShot(
        FamilyTreePng::FRAME_MS, canvas, [canvas, size, frames_left, done = std::move(done)]() {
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
                done(OperationResult::failure("capture_failed", FamilyTreePng::FAILED_MESSAGE));
                return;
            }
            done(OperationResult::success(image));
        });
}

}  // namespace

OperationResult FamilyTreePng::image_size(const TreeSize& size, bool android) {
    const double width = std::ceil(size.width);
    const double height = std::ceil(size.height);
    const double side = android ? MAX_SIDE_PHONE : MAX_SIDE;
    if (!(width <= side && height <= side && width * height <= MAX_PIXELS))
        return OperationResult::failure("image_too_large", TOO_LARGE_MESSAGE);
    return OperationResult::success(
        QSize(static_cast<int>(std::max(0.0, width)), static_cast<int>(std::max(0.0, height))));
}

QImage FamilyTreePng::render(const FamilyTreeLayoutRecord& layout, bool light, QSize size) {
    FamilyTreeCanvas canvas;
    canvas.setAttribute(Qt::WA_DontShowOnScreen);
    canvas.resize(size);
    canvas.setup(layout, light);
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull()) return image;
    paint_canvas(canvas, image);
    return image;
}

void FamilyTreePng::capture(QWidget* parent, const FamilyTreeLayoutRecord& layout, bool light, Done done) {
    const auto sized = image_size(layout.size, Device::current().is_android());
    if (!sized.ok) {
        done(sized);
        return;
    }
    const QSize size = *sized.value_as<QSize>();

    // The drawing canvas lives under the parent while it renders, so it goes away with the screen.
    auto* canvas = new FamilyTreeCanvas(parent);
    canvas->setAttribute(Qt::WA_DontShowOnScreen);
    canvas->hide();
    canvas->resize(size);
    canvas->setup(layout, light);

    wait_and_read(canvas, size, WAIT_FRAMES, std::move(done));
}

}  // namespace zorvik
