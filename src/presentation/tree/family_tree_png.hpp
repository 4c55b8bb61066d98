#pragma once

#include <QImage>
#include <QSize>

#include <functional>

#include "domain/genealogy/family_tree_layout.hpp"
#include "domain/support/result.hpp"

class QWidget;

namespace zorvik {

// The whole tree at full size as one image.
class FamilyTreePng {
  public:
    static constexpr int MAX_SIDE_PHONE = 4096;
    static constexpr int MAX_SIDE = 8192;
    static constexpr double MAX_PIXELS = 16000000.0;
    // A tree larger than the limits is drawn smaller, but never below this scale: its names would no
    // longer be legible.
    static constexpr double MIN_SCALE = 0.5;
    // Frames to let pass first, so whatever the screen shows meanwhile ("Создание PNG…") gets drawn.
    static constexpr int WAIT_FRAMES = 3;
    static constexpr int FRAME_MS = 16;

    static constexpr const char* TOO_LARGE_MESSAGE =
        "Древо слишком велико для одного PNG на этом устройстве. Размер не уменьшался.";
    static constexpr const char* FAILED_MESSAGE = "Не удалось получить изображение древа.";

    using Done = std::function<void(Result<QImage>)>;

    struct Fit {
        QSize size;          // of the image, title band included
        double scale = 1.0;  // image pixels per picture pixel
    };

    // The image size and scale of a layout with its title band: full size where the limits allow, else
    // the largest scale that fits down to MIN_SCALE, else "image_too_large".
    static Result<Fit> image_size(const TreeSize& size, bool android, bool titled = true);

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
