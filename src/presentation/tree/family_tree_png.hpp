#pragma once

#include <QImage>
#include <QSize>

#include <functional>

#include "domain/genealogy/family_tree_layout.hpp"
#include "domain/models/operation_result.hpp"

class QWidget;

namespace zorvik {

// The whole tree at full size as one image.
class FamilyTreePng {
  public:
    static constexpr int MAX_SIDE_PHONE = 4096;
    static constexpr int MAX_SIDE = 8192;
    static constexpr double MAX_PIXELS = 16000000.0;
    // Frames to let pass first, so whatever the screen shows meanwhile ("Создание PNG…") gets drawn.
    static constexpr int WAIT_FRAMES = 3;
    static constexpr int FRAME_MS = 16;

    static constexpr const char* TOO_LARGE_MESSAGE =
        "Древо слишком велико для одного PNG на этом устройстве. Размер не уменьшался.";
    static constexpr const char* FAILED_MESSAGE = "Не удалось получить изображение древа.";

    using Done = std::function<void(OperationResult)>;

    // The image size of a layout (rounded up), or "image_too_large". The value is a QSize.
    static OperationResult image_size(const TreeSize& size, bool android);

    // Draws the tree off screen under `parent` and hands the QImage (or the failure) to `done` a few
    // frames later. A too-large tree is refused at once, before anything is drawn. When `parent` goes
    // away first, `done` is never called.
    static void capture(QWidget* parent, const FamilyTreeLayoutRecord& layout, bool light, Done done);

    // The same drawing, made at once (tests, tools).
    static QImage render(const FamilyTreeLayoutRecord& layout, bool light, QSize size);
};

}  // namespace zorvik
