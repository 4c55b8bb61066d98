#pragma once

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <array>
#include <memory>
#include <string>

#include "domain/support/json.hpp"

class QOpenGLExtraFunctions;
class QOpenGLFramebufferObject;
class QOpenGLPaintDevice;

namespace zorvik {

struct LayerView;

// What an off-screen frame draws: GL layers and painter drawing in logical units.
class FrameContent {
  public:
    virtual ~FrameContent() = default;
    // Called with the frame's framebuffer bound and its viewport set; `device` paints into the same
    // framebuffer with logical coordinates (two pixels per unit).
    virtual void paint_frame(QOpenGLExtraFunctions& f, const LayerView& view, QOpenGLPaintDevice& device) = 0;
};

// A drawing surface of an output resolution that is not on the display; its picture is read back
// as an RGBA image.
class OffscreenFrame final {
  public:
    // `samples` > 0 smooths edges by multisampling.
    explicit OffscreenFrame(QSize resolution, int samples = 4);
    ~OffscreenFrame();
    OffscreenFrame(const OffscreenFrame&) = delete;
    OffscreenFrame& operator=(const OffscreenFrame&) = delete;

    bool valid() const { return _valid; }
    QSize resolution() const { return _resolution; }
    QSizeF logical_size() const { return QSizeF(_resolution.width() / 2.0, _resolution.height() / 2.0); }

    // Draws the content at scale 2; false when there is no GL.
    bool render(FrameContent& content);
    // The last picture as Format_RGBA8888 at the output resolution; null before the first render.
    QImage image() const;

  private:
    QSize _resolution;
    std::unique_ptr<QOpenGLFramebufferObject> _fbo;
    // Single-sampled copy the picture is read from when the frame is multisampled.
    std::unique_ptr<QOpenGLFramebufferObject> _resolve;
    std::unique_ptr<QOpenGLPaintDevice> _device;
    bool _valid = false;
    bool _rendered = false;
};

// The three output formats and what follows from them.
class PortraitFrame final {
  public:
    static constexpr std::array<const char*, 3> FORMATS = {"9:16", "1:1", "16:9"};

    static std::string format_of(const Json& visual);
    static QSize resolution(const Json& visual);
    static QSizeF logical_size(const Json& visual);
    // The largest rectangle of the format's aspect inside `space`, centred.
    static QRectF fit_rect(const QRectF& space, const Json& visual);
};

}  // namespace zorvik
