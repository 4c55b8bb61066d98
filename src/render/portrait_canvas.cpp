/*
 * Draws a story frame off-screen with OpenGL and returns it as an image at the size asked for. The
 * constructor sets up the renderer, then the frame buffer and its paint device; restyle keeps what
 * the geometry and resolution allow. draw paints into the frame buffer, shrinks the picture
 * through a chain of smaller buffers and reads back the last one. The GL objects belong to the
 * shared off-screen context, which is made current before they are made, used or freed.
 */
#include "render/portrait_canvas.hpp"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLPaintDevice>
#include <algorithm>

#include "render/gl_support.hpp"
#include "render/life_renderer.hpp"
#include "render/portrait_frame.hpp"

namespace zorvik {

PortraitCanvas::PortraitCanvas(const LifeTrajectoryEngine& geometry, const Json& visual, int samples)
    : _resolution(PortraitFrame::resolution(visual)),
      _renderer(std::make_unique<LifeRenderer>(PortraitFrame::logical_size(visual))),
      _samples(samples) {
    _renderer->frame_mode = true;
    _renderer->show_playback_timer = true;
    _renderer->setup(geometry, visual);
    _make_frame();
    // A live view may take the other theme at any time.
    LifeRenderer::read_paper_ahead();
}

// Leaves the canvas invalid when there is no context or no buffer; draw then returns a null image.
// The steps go too, because their sizes follow from the old resolution.
void PortraitCanvas::_make_frame() {
    _valid = false;
    gl::OffscreenContext* context = gl::OffscreenContext::instance();
    if (context == nullptr || !context->make_current()) return;
    _steps.clear();
    _device.reset();
    _frame.reset();
    _frame = gl::make_frame_buffer(_resolution, _samples, true);
    if (!_frame) return;
    _device = std::make_unique<QOpenGLPaintDevice>(_resolution);
    // Painting happens in logical units of two pixels, matching PortraitFrame::logical_size: 1080
    // pixels are 540 units.
    _device->setDevicePixelRatio(2.0);
    _valid = true;
}

void PortraitCanvas::restyle(const LifeTrajectoryEngine& geometry, const Json& visual) {
    // The address decides, not the content: the same geometry object needs only the new style,
    // another one a full setup.
    if (_renderer->geometry == &geometry) {
        _renderer->restyle(visual, PortraitFrame::logical_size(visual));
    } else {
        _renderer->set_size(PortraitFrame::logical_size(visual));
        _renderer->setup(geometry, visual);
    }
    const QSize resolution = PortraitFrame::resolution(visual);
    // An invalid frame is tried again even at an unchanged resolution.
    if (resolution == _resolution && _valid) return;
    _resolution = resolution;
    _make_frame();
}

PortraitCanvas::~PortraitCanvas() {
    // GL objects go with the context they were made in.
    if (gl::OffscreenContext* context = gl::OffscreenContext::instance()) context->make_current();
    _steps.clear();
    _device.reset();
    _frame.reset();
}

QImage PortraitCanvas::draw(QSize shown) {
    if (!_valid || !gl::OffscreenContext::instance()->make_current()) return {};
    QOpenGLExtraFunctions& f = *QOpenGLContext::currentContext()->extraFunctions();
    gl::begin_frame(f, *_frame, _resolution);
    const LayerView view{QSizeF(_resolution.width() / 2.0, _resolution.height() / 2.0)};
    _renderer->paint_frame(f, view, *_device);
    _frame->bindDefault();

    // Resolve at full size, halve while the shown size allows, then one last linear step.
    if (shown.isEmpty() || shown.width() > _resolution.width() || shown.height() > _resolution.height())
        shown = _resolution;
    std::vector<QSize> sizes{_resolution};
    // From 1080 x 1920 to 200 x 356 the sizes are 1080 x 1920, 540 x 960, 270 x 480 and then 200 x
    // 356.
    while (sizes.back().width() >= 2 * shown.width() && sizes.back().height() >= 2 * shown.height())
        sizes.push_back(sizes.back() / 2);
    if (sizes.back() != shown) sizes.push_back(shown);
    // A multisampled frame is resolved into the first step; a plain one is the first step itself.
    const bool resolve = _frame->format().samples() > 0;
    // The steps are kept between draws while they fit. The count is compared first, so front() is
    // not reached on an empty list; entry 0 may be null and is left out of the size check.
    if (_steps.size() != sizes.size() || (_steps.front() != nullptr) != resolve ||
        std::any_of(_steps.begin() + 1, _steps.end(), [&, i = 1](const auto& step) mutable {
            return step->size() != sizes[static_cast<std::size_t>(i++)];
        })) {
        _steps.clear();
        QOpenGLFramebufferObjectFormat plain;
        plain.setInternalTextureFormat(GL_RGBA8);
        for (std::size_t i = 0; i < sizes.size(); ++i)
            _steps.push_back(
                i == 0 && !resolve ? nullptr : std::make_unique<QOpenGLFramebufferObject>(sizes[i], plain));
    }
    // A null first step stands for the frame itself.
    const auto step = [&](std::size_t i) { return _steps[i] ? _steps[i].get() : _frame.get(); };
    if (resolve)
        QOpenGLFramebufferObject::blitFramebuffer(step(0), _frame.get(), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    for (std::size_t i = 1; i < _steps.size(); ++i)
        QOpenGLFramebufferObject::blitFramebuffer(step(i), QRect(QPoint(0, 0), sizes[i]), step(i - 1),
                                                  QRect(QPoint(0, 0), sizes[i - 1]), GL_COLOR_BUFFER_BIT,
                                                  GL_LINEAR);
    return step(_steps.size() - 1)->toImage(true);
}

void PortraitCanvas::warm_up() {
    static bool warmed = false;
    if (warmed) return;
    gl::OffscreenContext* context = gl::OffscreenContext::instance();
    if (context == nullptr || !context->make_current()) return;
    // Set only once a context is current, so a call that came too early can be repeated.
    warmed = true;
    // Sizes that are not powers of two, like every real frame's: a software GL prepares its scaling
    // separately for those.
    const auto from = gl::make_frame_buffer(QSize(27, 48), 0, true);
    QOpenGLFramebufferObjectFormat plain;
    plain.setInternalTextureFormat(GL_RGBA8);
    QOpenGLFramebufferObject to(QSize(13, 23), plain);
    if (!from || !to.isValid()) return;
    QOpenGLFramebufferObject::blitFramebuffer(&to, QRect(0, 0, 13, 23), from.get(), QRect(0, 0, 27, 48),
                                              GL_COLOR_BUFFER_BIT, GL_LINEAR);
    // Waits for the blit, so its cost falls here and not on the first picture.
    QOpenGLContext::currentContext()->functions()->glFinish();
}

}  // namespace zorvik
