/*
 * Turns a family tree into an image, a PNG stream or a PDF page by giving a hidden canvas a fixed
 * zoom and pan and calling its `paint` on another device. `image_size` first picks the image size
 * and scale for the raster outputs, while the PDF works out its own scale. `capture` waits some
 * frames and hands a whole image to a callback; `write_png` paints the picture in bands and
 * encodes row by row, so the full picture is never held in memory. Failures come back as a
 * `Result` or `Status` with a code and a message.
 */
#include "presentation/tree/family_tree_png.hpp"

#include <QIODevice>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QTimer>

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <limits>
#include <memory>
#include <vector>

#include "presentation/device/device.hpp"
#include "presentation/tree/family_tree_canvas.hpp"

namespace zorvik {

namespace {

// The image must not be null; the callers check that before they come here.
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
                           // Each timer starts the next with one frame less, so a count of 3 waits
                           // three times before the picture is read.
                           if (frames_left > 1) {
                               wait_and_read(canvas, size, frames_left - 1, done);
                               return;
                           }
                           // Stays null when the size is empty or the memory cannot be had; both
                           // end in the failure below.
                           QImage image;
                           if (!size.isEmpty()) {
                               image = QImage(size, QImage::Format_RGB32);
                               if (!image.isNull()) paint_canvas(*canvas, image);
                           }
                           // The canvas is the context of this running timer call, so it is
                           // deleted later, from the event loop, and not on the spot. `done` comes
                           // last and works on an image that no longer depends on the canvas.
                           canvas->deleteLater();
                           if (image.isNull() || image.width() == 0 || image.height() == 0) {
                               done(Result<QImage>::failure("capture_failed", FamilyTreePng::FAILED_MESSAGE));
                               return;
                           }
                           done(image);
                       });
}

}  // namespace

Result<FamilyTreePng::Fit> FamilyTreePng::image_size(const TreeSize& size, bool android, bool titled,
                                                     bool whole) {
    const double width = size.width;
    const double height = size.height + (titled ? FamilyTreeCanvas::TITLE_BAND : 0.0);
    // `whole` stands for a picture held in one piece: it gets its own side limit, smaller on a
    // phone, and a cap on the total pixels. Otherwise just the side is limited, and the infinite
    // pixel count never decides the scale.
    const double side = whole ? (android ? MAX_SIDE_PHONE : 8192) : MAX_SIDE;
    const double pixels = whole ? MAX_PIXELS : std::numeric_limits<double>::infinity();
    // Tests the rounded-up sizes, since those are what the image will really have.
    const auto fits = [&](double scale) {
        const double w = std::ceil(width * scale);
        const double h = std::ceil(height * scale);
        return w <= side && h <= side && w * h <= pixels;
    };
    // Starts at full size and only ever shrinks, so a small tree is never enlarged.
    double scale = 1.0;
    if (!fits(scale)) {
        // The tightest limit wins: a picture of 16384 x 4000 with a side limit of 8192 and pixels
        // to spare gets 0.5. The square root is there because the pixel count falls with the
        // square of the scale.
        scale = std::min({side / width, side / height, std::sqrt(pixels / (width * height))});
        // Rounding up may still overshoot by a pixel: step down until it fits.
        while (scale >= MIN_SCALE && !fits(scale)) scale *= 0.999;
        // Written as a negation so that a NaN scale is refused as well.
        if (!(scale >= MIN_SCALE) || !fits(scale))
            return Result<Fit>::failure("image_too_large", TOO_LARGE_MESSAGE);
    }
    // An empty layout is not an error here: it gives an empty size, which `capture` and
    // `write_png` then report as a failed capture.
    const QSize image(static_cast<int>(std::max(0.0, std::ceil(width * scale))),
                      static_cast<int>(std::max(0.0, std::ceil(height * scale))));
    return Fit{image, scale};
}

namespace {

// With a null parent the caller owns the canvas and must delete it; otherwise the parent does. The
// scale and pan are set directly, and no fit is done that would replace them.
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

// Expects a size and scale that belong together, as `image_size` returns them. An empty size or a
// lack of memory gives a null image.
QImage FamilyTreePng::render(const FamilyTreeLayoutRecord& layout, bool light, QSize size,
                             const QString& title, double scale) {
    std::unique_ptr<FamilyTreeCanvas> canvas(drawing_canvas(nullptr, layout, light, size, title, scale));
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull()) return image;
    paint_canvas(*canvas, image);
    return image;
}

// `done` runs before this returns if the tree is too large, and otherwise later from a timer. If
// the parent is destroyed during the wait, it is not called at all.
void FamilyTreePng::capture(QWidget* parent, const FamilyTreeLayoutRecord& layout, bool light,
                            const QString& title, Done done) {
    const auto sized = image_size(layout.size, Device::current().is_android(), !title.isEmpty(), true);
    if (!sized) {
        done(forward_error(sized));
        return;
    }
    const Fit fit = *sized;
    // The drawing canvas lives under the parent while it renders, so it goes away with the screen.
    auto* canvas = drawing_canvas(parent, layout, light, fit.size, title, fit.scale);
    wait_and_read(canvas, fit.size, WAIT_FRAMES, std::move(done));
}

namespace {

// libpng reports errors through a long jump; the writer keeps what it needs to report them.
struct PngSink {
    // Borrowed from the caller and never closed here.
    QIODevice* out = nullptr;
    bool failed = false;
};

void png_write(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    // After the first short write the remaining data is dropped, so nothing lands behind a hole in
    // the stream. The flag, not a jump, reports this, and the loops in `encode_png` check it.
    if (sink->failed) return;
    if (sink->out->write(reinterpret_cast<const char*>(data), static_cast<qint64>(length)) !=
        static_cast<qint64>(length))
        sink->failed = true;
}

// Must exist although it does nothing: given no flush function, libpng falls back to its own,
// which expects a C FILE.
void png_flush(png_structp) {}

[[noreturn]] void png_error_jump(png_structp png, png_const_charp) {
    // libpng requires that an error handler never returns; this lands at the `setjmp` in
    // `encode_png`.
    png_longjmp(png, 1);
}

void png_warning_ignored(png_structp, png_const_charp) {}

// Draws rows [top, top + rows) of the picture into `band`.
void paint_band(FamilyTreeCanvas& canvas, QImage& band, int top, double scale) {
    // The pan is in image pixels and is not scaled, so -top puts image row `top` on the first row
    // of the band.
    canvas.set_view(scale, QPointF(0.0, -top));
    band.fill(Qt::transparent);
    QPainter painter(&band);
    canvas.paint(painter, band.size());
}

// Everything that holds a libpng handle lives in this function, without C++ objects whose destructors
// a long jump would skip.
bool encode_png(PngSink& sink, FamilyTreeCanvas& canvas, QSize size, double scale,
                std::vector<unsigned char>& row, QImage& band) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_error_jump, png_warning_ignored);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Returns 0 when set and non-zero after a jump, so the cleanup runs on an error alone. It must
    // come before the calls below that can fail, and `png` and `info` are not reassigned after it,
    // so both still hold their values after a jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &sink, png_write, png_flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(size.width()), static_cast<png_uint_32>(size.height()),
                 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    for (int top = 0; top < size.height() && !sink.failed; top += band.height()) {
        paint_band(canvas, band, top, scale);
        // The last band may be only partly used: a height of 1300 with bands of 512 rows gives
        // 512, 512 and 276.
        const int rows = std::min(band.height(), size.height() - top);
        for (int y = 0; y < rows && !sink.failed; ++y) {
            // Relies on the band being a 32-bit format with one QRgb per pixel. The alpha byte is
            // left out, since the file holds three bytes per pixel.
            const auto* pixels = reinterpret_cast<const QRgb*>(band.constScanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                row[static_cast<std::size_t>(x) * 3] = static_cast<unsigned char>(qRed(pixels[x]));
                row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<unsigned char>(qGreen(pixels[x]));
                row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<unsigned char>(qBlue(pixels[x]));
            }
            png_write_row(png, row.data());
        }
    }
    // Ending the file writes through the sink too, so the flag is read once more for the result.
    // After a failure, what was already written stays in the device.
    if (!sink.failed) png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return !sink.failed;
}

}  // namespace

Status FamilyTreePng::write_png(const FamilyTreeLayoutRecord& layout, bool light, const QString& title,
                                QIODevice& out) {
    const auto sized = image_size(layout.size, Device::current().is_android(), !title.isEmpty());
    if (!sized) return Status::failed(sized);
    const Fit fit = *sized;
    if (fit.size.isEmpty()) return Status::failure("capture_failed", FAILED_MESSAGE);
    std::unique_ptr<FamilyTreeCanvas> canvas(
        drawing_canvas(nullptr, layout, light, QSize(fit.size.width(), BAND_ROWS), title, fit.scale));
    // A picture lower than one band gets a band of just its own height.
    QImage band(fit.size.width(), std::min(BAND_ROWS, fit.size.height()), QImage::Format_RGB32);
    if (band.isNull()) return Status::failure("capture_failed", FAILED_MESSAGE);
    // Created here and not in `encode_png`, as is the band, so that a long jump cannot skip their
    // destructors.
    std::vector<unsigned char> row(static_cast<std::size_t>(fit.size.width()) * 3);
    PngSink sink{&out, false};
    if (!encode_png(sink, *canvas, fit.size, fit.scale, row, band))
        return Status::failure("write_failed", WRITE_FAILED_MESSAGE);
    return {};
}

Status FamilyTreePng::write_pdf(const FamilyTreeLayoutRecord& layout, bool light, const QString& title,
                                QIODevice& out) {
    const double width = layout.size.width;
    const double height = layout.size.height + (title.isEmpty() ? 0.0 : FamilyTreeCanvas::TITLE_BAND);
    // The negated form refuses NaN along with zero and negative sizes.
    if (!(width > 0.0) || !(height > 0.0)) return Status::failure("capture_failed", FAILED_MESSAGE);
    // One picture pixel is one point, unless the page would grow past what viewers open.
    const double scale = std::min(1.0, PDF_MAX_SIDE / std::max(width, height));
    const QSizeF page(width * scale, height * scale);
    {
        QPdfWriter pdf(&out);
        pdf.setTitle(title);
        pdf.setCreator(QStringLiteral("Zorvik"));
        // At 72 dots per inch one device unit is one point, so the page size in points is also the
        // area handed to `paint`. The resolution, size and margins must be set before the painter
        // begins the first page.
        pdf.setResolution(72);
        // ExactMatch keeps Qt from swapping the size for a standard one that is nearly the same.
        pdf.setPageSize(QPageSize(page, QPageSize::Point, QString(), QPageSize::ExactMatch));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        std::unique_ptr<FamilyTreeCanvas> canvas(drawing_canvas(
            nullptr, layout, light,
            QSize(static_cast<int>(std::ceil(page.width())), static_cast<int>(std::ceil(page.height()))),
            title, scale));
        QPainter painter;
        if (!painter.begin(&pdf)) return Status::failure("write_failed", WRITE_FAILED_MESSAGE);
        canvas->paint(painter, page);
        // Finishes the document while the writer still exists.
        painter.end();
    }
    return {};
}

}  // namespace zorvik
