#pragma once

#include <QImage>
#include <QSize>
#include <memory>
#include <vector>

#include "domain/support/json.hpp"

class QOpenGLFramebufferObject;
class QOpenGLPaintDevice;

namespace zorvik {

class LifeRenderer;
class LifeTrajectoryEngine;

// The off-screen frame of the live views: the story's renderer drawn at the full output resolution
// (the export's picture), read back at the size it is shown. Shrinking happens on the GPU in halving
// steps, so the display reads a small picture instead of the whole output frame. Like stills and
// videos it draws without multisampling by default (every layer and stroke smooths its own edges), so
// the live picture is the exported one and opening it spares a multisampled buffer and its resolve.
class PortraitCanvas final {
  public:
    PortraitCanvas(const LifeTrajectoryEngine& geometry, const Json& visual, int samples = 0);
    ~PortraitCanvas();
    PortraitCanvas(const PortraitCanvas&) = delete;
    PortraitCanvas& operator=(const PortraitCanvas&) = delete;

    bool valid() const { return _valid; }
    QSize resolution() const { return _resolution; }
    LifeRenderer& renderer() { return *_renderer; }
    const LifeRenderer& renderer() const { return *_renderer; }
    // Draws the current second and reads it back at `shown` pixels (the full resolution when empty or
    // larger); null without GL.
    QImage draw(QSize shown);
    // Prepares the GL's scaling of pictures like the canvas's, once per process, so the first
    // picture shown is not held up by it (tens of milliseconds in a software GL); nothing without GL.
    static void warm_up();

  private:
    QSize _resolution;
    std::unique_ptr<LifeRenderer> _renderer;
    std::unique_ptr<QOpenGLFramebufferObject> _frame;
    std::unique_ptr<QOpenGLPaintDevice> _device;
    std::vector<std::unique_ptr<QOpenGLFramebufferObject>> _steps;
    bool _valid = false;
};

}  // namespace zorvik
