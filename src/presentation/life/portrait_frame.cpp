/*
 * Draws content into an OpenGL framebuffer that is not on the display, reads it back as an image,
 * and turns a visual's format name into pixel sizes and rectangles. The constructor builds the
 * buffers, render fills them and image reads them, so image gives a null picture until a render
 * has succeeded. Both make the shared context current before touching GL. The static size
 * functions need no GL and all rest on format_of.
 */
#include "presentation/life/portrait_frame.hpp"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLPaintDevice>
#include <algorithm>

#include "presentation/life/gl_support.hpp"

namespace zorvik {

OffscreenFrame::OffscreenFrame(QSize resolution, int samples) : _resolution(resolution) {
    gl::OffscreenContext* context = gl::OffscreenContext::instance();
    if (context == nullptr || !context->make_current()) return;
    _fbo = gl::make_frame_buffer(resolution, samples, true);
    if (!_fbo) return;
    // glReadPixels cannot read a multisampled framebuffer, so a frame without this second buffer
    // is given up and stays invalid.
    if (samples > 0) {
        _resolve = gl::make_frame_buffer(resolution, 0, false);
        if (!_resolve) {
            _fbo.reset();
            return;
        }
    }
    _device = std::make_unique<QOpenGLPaintDevice>(resolution);
    // With ratio 2 the painter works in logical units: 1080 by 1920 pixels are painted as 540 by
    // 960.
    _device->setDevicePixelRatio(2.0);
    _valid = true;
}

OffscreenFrame::~OffscreenFrame() {
    if (_fbo) {
        // GL objects go with the context they were made in.
        if (gl::OffscreenContext* context = gl::OffscreenContext::instance()) context->make_current();
        _device.reset();
        _resolve.reset();
        _fbo.reset();
    }
}

bool OffscreenFrame::render(FrameContent& content) {
    if (!_valid || !gl::OffscreenContext::instance()->make_current()) return false;
    QOpenGLContext* context = QOpenGLContext::currentContext();
    QOpenGLExtraFunctions& f = *context->extraFunctions();
    gl::begin_frame(f, *_fbo, _resolution);
    const LayerView view{logical_size()};
    content.paint_frame(f, view, *_device);
    _fbo->bindDefault();
    _rendered = true;
    return true;
}

QImage OffscreenFrame::image() const {
    if (!_rendered || !gl::OffscreenContext::instance()->make_current()) return {};
    QOpenGLExtraFunctions& f = *QOpenGLContext::currentContext()->extraFunctions();
    const int w = _resolution.width();
    const int h = _resolution.height();
    // The picture is opaque, so its RGBA bytes are read as they are: no conversion pass per frame.
    QOpenGLFramebufferObject* source = _fbo.get();
    if (_resolve) {
        // This blit merges the samples of each pixel into one; GL requires both rectangles to have
        // the same size here.
        QOpenGLFramebufferObject::blitFramebuffer(_resolve.get(), _fbo.get(), GL_COLOR_BUFFER_BIT,
                                                  GL_NEAREST);
        source = _resolve.get();
    }
    QImage image(w, h, QImage::Format_RGBA8888);
    if (image.isNull()) return {};
    source->bind();
    // A row takes w * 4 bytes, already a multiple of 4, so the rows match the QImage's own without
    // padding.
    f.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    f.glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    source->bindDefault();
    // GL rows run bottom-up.
    image.mirror(false, true);
    return image;
}

// The match is exact; a visual that is no object, or a missing, non-string or unknown format,
// gives "9:16".
std::string PortraitFrame::format_of(const Json& visual) {
    if (visual.is_object()) {
        const auto it = visual.find("video_format");
        if (it != visual.end() && it->is_string()) {
            const std::string& name = it->get_ref<const std::string&>();
            for (const char* format : FORMATS)
                if (name == format) return name;
        }
    }
    return "9:16";
}

QSize PortraitFrame::resolution(const Json& visual) {
    const std::string format = format_of(visual);
    if (format == "1:1") return {1080, 1080};
    if (format == "16:9") return {1920, 1080};
    return {1080, 1920};
}

QSizeF PortraitFrame::logical_size(const Json& visual) {
    const QSize pixels = resolution(visual);
    return {pixels.width() / 2.0, pixels.height() / 2.0};
}

QRectF PortraitFrame::fit_rect(const QRectF& space, const Json& visual) {
    const QSizeF logical = logical_size(visual);
    // The tighter side decides. For "16:9" in 1000 by 600, the scale is min(1000/960, 600/540) =
    // 1.0417, giving 1000 by 562.5, moved down by 18.75.
    const double scale = std::min(space.width() / logical.width(), space.height() / logical.height());
    const QSizeF fitted = logical * std::max(0.0, scale);
    return {space.x() + (space.width() - fitted.width()) / 2.0,
            space.y() + (space.height() - fitted.height()) / 2.0, fitted.width(), fitted.height()};
}

}  // namespace zorvik
