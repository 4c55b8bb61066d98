#pragma once

#include <QImage>
#include <QSize>

#include <functional>

#include "domain/genealogy/family_tree_layout.hpp"
#include "domain/support/result.hpp"

class QIODevice;
class QWidget;

namespace zorvik {

// The whole tree at full size as one image: a PNG written in horizontal bands, row by row, so that
// memory stays bounded whatever the tree's size, or a PDF poster of one page sized to the tree.
class FamilyTreePng {
  public:
    // The most a PNG side may have (the largest side most viewers and libraries open).
    static constexpr int MAX_SIDE = 32767;
    // A capture held whole in memory (tests, tools) stays within these.
    static constexpr int MAX_SIDE_PHONE = 4096;
    static constexpr double MAX_PIXELS = 16000000.0;
    // Rows drawn at once when a PNG is written in bands.
    static constexpr int BAND_ROWS = 256;
    // The longest page side a PDF viewer is sure to open, in points; a larger tree is drawn smaller on
    // the page (it stays vector, so it zooms back to full detail).
    static constexpr double PDF_MAX_SIDE = 14400.0;
    // A tree larger than the limits is drawn smaller, but never below this scale: its names would no
    // longer be legible.
    static constexpr double MIN_SCALE = 0.5;
    // Frames to let pass first, so whatever the screen shows meanwhile ("Создание PNG…") gets drawn.
    static constexpr int WAIT_FRAMES = 3;
    static constexpr int FRAME_MS = 16;

    static constexpr const char* TOO_LARGE_MESSAGE =
        "Древо слишком велико для PNG: даже вдвое меньше его сторона длиннее 32 767 точек. "
        "Сохрани его в PDF — плакат вмещает древо любого размера.";
    static constexpr const char* WRITE_FAILED_MESSAGE = "Не удалось записать файл древа.";
    static constexpr const char* FAILED_MESSAGE = "Не удалось получить изображение древа.";

    using Done = std::function<void(Result<QImage>)>;

    struct Fit {
        QSize size;          // of the image, title band included
        double scale = 1.0;  // image pixels per picture pixel
    };

    // The image size and scale of a layout with its title band: full size where MAX_SIDE allows, else
    // the largest scale that fits down to MIN_SCALE, else "image_too_large". With
    // `whole`, the limits of an image held whole in memory apply instead (MAX_SIDE_PHONE on a phone,
    // else 8192, and MAX_PIXELS).
    static Result<Fit> image_size(const TreeSize& size, bool android, bool titled = true, bool whole = false);

    // Writes the tree with its title as a PNG into `out`, BAND_ROWS rows drawn at a time and handed to
    // the encoder row by row. Fails with "image_too_large" (before anything is written) or
    // "write_failed".
    static Status write_png(const FamilyTreeLayoutRecord& layout, bool light, const QString& title,
                            QIODevice& out);
    // Writes the tree with its title as a one-page vector PDF sized to the tree into `out`.
    static Status write_pdf(const FamilyTreeLayoutRecord& layout, bool light, const QString& title,
                            QIODevice& out);

    // Draws the tree, with the title above it, off screen under `parent` and hands the QImage (or the
    // failure) to `done` a few frames later. A tree too large even at the smallest scale is refused at
    // once, before anything is drawn. When `parent` goes away first, `done` is never called.
    static void capture(QWidget* parent, const FamilyTreeLayoutRecord& layout, bool light,
                        const QString& title, Done done);

    // The same drawing, made at once (tests, tools).
    static QImage render(const FamilyTreeLayoutRecord& layout, bool light, QSize size,
                         const QString& title = {}, double scale = 1.0);
};

}  // namespace zorvik
