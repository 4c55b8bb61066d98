/*
 * Draws content into an off-screen GL frame buffer and gets the picture back as a texture, as an
 * image or as bytes through numbered read slots. A successful render has to come first; a
 * multisampled frame is resolved into a plain buffer before reading. A slot read has two halves:
 * start_read optionally converts to planar YUV, queues a copy into a pixel buffer and sets a
 * fence, and finish_read waits for that fence and copies the bytes out. OffscreenFrame makes its
 * context current itself, while PictureReader works in whichever context is current. The
 * PortraitFrame functions derive the frame's sizes from the visual settings.
 */
#include "render/portrait_frame.hpp"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLPaintDevice>
#include <QOpenGLShaderProgram>
#include <QtDebug>
#include <algorithm>
#include <cstring>

#include "domain/models/story_settings.hpp"
#include "render/gl_support.hpp"

namespace zorvik {

namespace {

// RGB to limited-range BT.709 YUV 4:2:0 in one pass. Each output texel packs four bytes of a row of
// the planar picture: four luma values, or four chroma values of one kind (each the mean of its 2 x 2
// pixels). Output row r is memory row r (read back bottom row first), so the picture comes out top
// row first with no flip on the CPU.
const char* const CONVERT_SOURCE = R"(
#ifdef VERTEX_SHADER
void main() {
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT_SHADER
uniform sampler2D picture;
uniform ivec2 size;
layout(location = 0) out vec4 frag_color;

vec3 pixel(int x, int top_row) {
    return texelFetch(picture, ivec2(x, size.y - 1 - top_row), 0).rgb;
}
float luma(vec3 c) {
    return (16.0 + 219.0 * dot(c, vec3(0.2126, 0.7152, 0.0722))) / 255.0;
}
void main() {
    ivec2 at = ivec2(gl_FragCoord.xy);
    int x0 = at.x * 4;
    vec4 bytes;
    if (at.y < size.y) {
        for (int i = 0; i < 4; ++i) bytes[i] = luma(pixel(x0 + i, at.y));
    } else {
        int row = (at.y - size.y) * 2;
        int half_width = size.x / 2;
        bool red = x0 >= half_width;
        int c0 = red ? x0 - half_width : x0;
        for (int i = 0; i < 4; ++i) {
            int x = (c0 + i) * 2;
            vec3 c = (pixel(x, row) + pixel(x + 1, row) + pixel(x, row + 1) + pixel(x + 1, row + 1)) * 0.25;
            float y = dot(c, vec3(0.2126, 0.7152, 0.0722));
            float difference = red ? (c.r - y) / 1.5748 : (c.b - y) / 1.8556;
            bytes[i] = (128.0 + 224.0 * difference) / 255.0;
        }
    }
    frag_color = bytes;
}
#endif
)";

}  // namespace

// Luma takes one byte per pixel. Each of the h / 2 chroma rows is also w bytes wide, with blue in
// its first w / 2 bytes and red in the rest. A 1080 x 1920 picture has 2073600 luma bytes and
// 3110400 bytes in all.
Yuv420Layout Yuv420Layout::of(QSize resolution) {
    const auto w = static_cast<std::size_t>(resolution.width());
    const auto h = static_cast<std::size_t>(resolution.height());
    return {w * h, w, w / 2, w * h + w * (h / 2)};
}

// The conversion writes four bytes per texel, so half a row has to divide by four or one texel
// would mix blue and red; hence the width in multiples of 8. Each chroma row averages two picture
// rows, hence the even height.
bool Yuv420Layout::supported(QSize resolution) {
    return resolution.width() > 0 && resolution.height() > 0 && resolution.width() % 8 == 0 &&
           resolution.height() % 2 == 0;
}

OffscreenFrame::OffscreenFrame(QSize resolution, int samples, gl::OffscreenContext* context,
                               const OffscreenFrame* depth_stencil_of)
    : _resolution(resolution),
      _context(context != nullptr ? context : gl::OffscreenContext::instance()),
      _reader(resolution) {
    if (!_current()) return;
    // Depth and stencil can be shared only within one context, at one size and with neither frame
    // multisampled. Drawing into one of the sharing frames overwrites what the other left in them.
    // If borrowing fails, the frame gets its own below.
    if (depth_stencil_of != nullptr && depth_stencil_of->_fbo && depth_stencil_of->_context == _context &&
        depth_stencil_of->_resolution == resolution && samples == 0 && !depth_stencil_of->_resolve) {
        _fbo = gl::make_frame_buffer(resolution, 0, false);
        if (_fbo && !_borrow_depth_stencil(*depth_stencil_of->_fbo)) _fbo.reset();
    }
    if (!_fbo) _fbo = gl::make_frame_buffer(resolution, samples, true);
    if (!_fbo) return;
    // A multisampled buffer cannot be read as an ordinary texture, so a plain one of the same size
    // takes the resolved picture. Without it the whole frame stays invalid.
    if (samples > 0) {
        _resolve = gl::make_frame_buffer(resolution, 0, false);
        if (!_resolve) {
            _fbo.reset();
            return;
        }
    }
    _device = std::make_unique<QOpenGLPaintDevice>(resolution);
    _device->setDevicePixelRatio(2.0);
    _valid = true;
}

// Asks GL for the names of the other buffer's depth and stencil renderbuffers and attaches them to
// this frame's buffer. Returns false when either is missing or is not a renderbuffer, or when the
// result is incomplete. The framebuffer binding is restored in each case.
bool OffscreenFrame::_borrow_depth_stencil(const QOpenGLFramebufferObject& other) {
    QOpenGLExtraFunctions& f = *QOpenGLContext::currentContext()->extraFunctions();
    GLint previous = 0;
    f.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    f.glBindFramebuffer(GL_FRAMEBUFFER, other.handle());
    GLint names[2] = {0, 0};
    bool found = true;
    const GLenum attachments[2] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
    for (int k = 0; k < 2; ++k) {
        GLint type = GL_NONE;
        f.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachments[k],
                                                GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        if (type == GL_RENDERBUFFER)
            f.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachments[k],
                                                    GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &names[k]);
        // Both attachments have to be found; a packed depth-stencil buffer simply gives the same
        // name twice.
        found = found && type == GL_RENDERBUFFER && names[k] != 0;
    }
    bool complete = false;
    if (found) {
        f.glBindFramebuffer(GL_FRAMEBUFFER, _fbo->handle());
        for (int k = 0; k < 2; ++k)
            f.glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachments[k], GL_RENDERBUFFER,
                                        static_cast<GLuint>(names[k]));
        complete = f.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    f.glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    return complete;
}

OffscreenFrame::~OffscreenFrame() {
    // GL objects go with the context they were made in.
    if (_fbo && _current()) _release_gl();
}

bool OffscreenFrame::_current() const {
    return _context != nullptr && _context->make_current();
}

// The caller has to make the context current first.
void OffscreenFrame::_release_gl() {
    _reader.release_gl();
    _device.reset();
    _resolve.reset();
    _fbo.reset();
}

// Lets the content switch between the multisampled and the plain buffer in the middle of a frame.
// _finished_plain records which of them holds the newest picture, so _picture_source knows whether
// a resolve is still due. Used only when _resolve exists.
class OffscreenFrame::Targets final : public FrameTargets {
  public:
    explicit Targets(OffscreenFrame& frame) : _frame(frame) {}
    // Carries over what has been drawn so far, colour only, and leaves the plain buffer bound for
    // the drawing that follows.
    unsigned plain() override {
        QOpenGLFramebufferObject::blitFramebuffer(_frame._resolve.get(), _frame._fbo.get(),
                                                  GL_COLOR_BUFFER_BIT, GL_NEAREST);
        _frame._resolve->bind();
        _frame._finished_plain = true;
        return _frame._resolve->handle();
    }
    // On OpenGL ES _finished_plain keeps the value plain() gave it. A later resolve would
    // otherwise replace what was drawn on the plain buffer.
    unsigned multisampled() override {
        // OpenGL ES cannot blit into a multisampled buffer: there the rest is drawn on the plain one.
        if (QOpenGLContext::currentContext()->isOpenGLES()) return _frame._resolve->handle();
        // Copies the plain picture back, giving all samples of a pixel the same colour, so drawing
        // can go on over it.
        QOpenGLFramebufferObject::blitFramebuffer(_frame._fbo.get(), _frame._resolve.get(),
                                                  GL_COLOR_BUFFER_BIT, GL_NEAREST);
        _frame._fbo->bind();
        _frame._finished_plain = false;
        return _frame._fbo->handle();
    }

  private:
    OffscreenFrame& _frame;
};

bool OffscreenFrame::render(FrameContent& content) {
    if (!_valid || !_current()) return false;
    QOpenGLContext* context = QOpenGLContext::currentContext();
    QOpenGLExtraFunctions& f = *context->extraFunctions();
    gl::begin_frame(f, *_fbo, _resolution);
    const LayerView view{logical_size()};
    // Every frame starts on the main buffer, whatever the last one ended on.
    _finished_plain = false;
    Targets targets(*this);
    // Without multisampling there is nothing to switch between, so the content gets no targets.
    content.paint_frame_with(f, view, *_device, _resolve ? &targets : nullptr);
    _fbo->bindDefault();
    _rendered = true;
    return true;
}

// Returns the buffer with the finished picture, resolving first when the frame ended on the
// multisampled one. The frame keeps ownership, and the next render overwrites the picture.
QOpenGLFramebufferObject* OffscreenFrame::_picture_source() const {
    if (!_resolve) return _fbo.get();
    if (!_finished_plain)
        QOpenGLFramebufferObject::blitFramebuffer(_resolve.get(), _fbo.get(), GL_COLOR_BUFFER_BIT,
                                                  GL_NEAREST);
    return _resolve.get();
}

// Returns 0 until a frame has been rendered. The texture belongs to the frame and must not outlive
// it.
unsigned OffscreenFrame::texture() const {
    if (!_rendered || !_current()) return 0;
    return _picture_source()->texture();
}

// Reads the picture back at once and waits for the GPU, unlike the start_read and finish_read
// pair.
QImage OffscreenFrame::image() const {
    if (!_rendered || !_current()) return {};
    QOpenGLExtraFunctions& f = *QOpenGLContext::currentContext()->extraFunctions();
    const int w = _resolution.width();
    const int h = _resolution.height();
    // The picture is opaque, so its RGBA bytes are read as they are: no conversion pass per frame.
    QOpenGLFramebufferObject* source = _picture_source();
    QImage image(w, h, QImage::Format_RGBA8888);
    if (image.isNull()) return {};
    source->bind();
    f.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    f.glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    source->bindDefault();
    // GL rows run bottom-up.
    image.mirror(false, true);
    return image;
}

// Builds the conversion program and its target on first use and keeps them for later reads.
bool PictureReader::_prepare_conversion() {
    if (_convert) return true;
    if (_convert_failed || !Yuv420Layout::supported(_resolution)) return false;
    // Set in advance, so each early return below counts as a lasting failure and a broken shader
    // is not compiled again for every frame. Cleared once everything is ready.
    _convert_failed = true;
    QOpenGLExtraFunctions& f = *QOpenGLContext::currentContext()->extraFunctions();
    const bool gles = QOpenGLContext::currentContext()->isOpenGLES();
    auto program = std::make_unique<QOpenGLShaderProgram>();
    const QByteArray source(CONVERT_SOURCE);
    if (!program->addShaderFromSourceCode(QOpenGLShader::Vertex,
                                          gl::shader_stage_source(source, "VERTEX_SHADER", gles)) ||
        !program->addShaderFromSourceCode(QOpenGLShader::Fragment,
                                          gl::shader_stage_source(source, "FRAGMENT_SHADER", gles)) ||
        !program->link()) {
        qWarning().noquote() << "colour conversion shader failed:" << program->log();
        return false;
    }
    // Four bytes go into one texel, and the chroma adds half the height again: 1080 x 1920 becomes
    // 270 x 2880 texels, which is 3110400 bytes.
    const QSize packed(_resolution.width() / 4, _resolution.height() + _resolution.height() / 2);
    _converted = gl::make_frame_buffer(packed, 0, false);
    if (!_converted) return false;
    // The vertex shader needs no attributes, but a core profile still requires a bound vertex
    // array to draw.
    f.glGenVertexArrays(1, &_empty_vao);
    _convert = std::move(program);
    _convert_failed = false;
    return true;
}

bool OffscreenFrame::start_read(int slot_index, ReadbackPixels pixels) {
    if (!_rendered || !_current()) return false;
    return _reader.start_read(_picture_source()->texture(), slot_index, pixels);
}

// Needs no check for a rendered frame: a slot that was never started has no fence and yields
// false.
bool OffscreenFrame::finish_read(int slot_index, std::vector<std::uint8_t>& out) {
    return _current() && _reader.finish_read(slot_index, out);
}

PictureReader::PictureReader(QSize resolution) : _resolution(resolution) {}

// Deletes no buffers, fences, vertex array or framebuffer by itself; the owner calls release_gl
// first, with the context current.
PictureReader::~PictureReader() = default;

// Without a current context nothing is released and the names are kept. Clearing them after
// deletion makes a second call harmless.
void PictureReader::release_gl() {
    if (QOpenGLContext::currentContext() == nullptr) return;
    QOpenGLExtraFunctions& f = *QOpenGLContext::currentContext()->extraFunctions();
    for (ReadSlot& slot : _slots) {
        if (slot.fence) f.glDeleteSync(static_cast<GLsync>(slot.fence));
        if (slot.buffer) f.glDeleteBuffers(1, &slot.buffer);
        slot = {};
    }
    if (_empty_vao) f.glDeleteVertexArrays(1, &_empty_vao);
    _empty_vao = 0;
    if (_source_framebuffer) f.glDeleteFramebuffers(1, &_source_framebuffer);
    _source_framebuffer = 0;
    _convert.reset();
    _converted.reset();
}

// Queues a read of the texture into a slot without waiting for the pixels; finish_read with the
// same index collects them. Different slots can be under way at the same time. Returns false for
// texture 0, an index out of range or no current context.
bool PictureReader::start_read(unsigned texture, int slot_index, ReadbackPixels pixels) {
    if (texture == 0 || slot_index < 0 || slot_index >= READ_SLOTS ||
        QOpenGLContext::currentContext() == nullptr)
        return false;
    QOpenGLExtraFunctions& f = *QOpenGLContext::currentContext()->extraFunctions();
    ReadSlot& slot = _slots[slot_index];
    const int w = _resolution.width();
    const int h = _resolution.height();
    QSize read_size(w, h);
    GLint previous = 0;
    f.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    if (pixels == ReadbackPixels::YUV420) {
        if (!_prepare_conversion()) return false;
        _converted->bind();
        read_size = _converted->size();
        // The viewport and these switches stay changed after the call; only the framebuffer
        // binding is put back.
        f.glViewport(0, 0, read_size.width(), read_size.height());
        f.glDisable(GL_BLEND);
        f.glDisable(GL_SCISSOR_TEST);
        f.glDisable(GL_STENCIL_TEST);
        f.glDisable(GL_DEPTH_TEST);
        _convert->bind();
        f.glActiveTexture(GL_TEXTURE0);
        f.glBindTexture(GL_TEXTURE_2D, texture);
        _convert->setUniformValue("picture", 0);
        f.glUniform2i(_convert->uniformLocation("size"), w, h);
        f.glBindVertexArray(_empty_vao);
        // Vertex numbers 0, 1 and 2 become the corners (-1, -1), (3, -1) and (-1, 3), a single
        // triangle that covers the whole target.
        f.glDrawArrays(GL_TRIANGLES, 0, 3);
        f.glBindVertexArray(0);
        f.glBindTexture(GL_TEXTURE_2D, 0);
        _convert->release();
    } else {
        // The picture is opaque, so its RGBA bytes are read as they are.
        if (_source_framebuffer == 0) f.glGenFramebuffers(1, &_source_framebuffer);
        // A texture can be read only through a framebuffer, so the reader keeps one of its own and
        // attaches the texture for this read.
        f.glBindFramebuffer(GL_FRAMEBUFFER, _source_framebuffer);
        f.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    }
    // Four bytes per texel holds for both kinds, since a converted texel packs four YUV bytes.
    const std::size_t size =
        static_cast<std::size_t>(read_size.width()) * static_cast<std::size_t>(read_size.height()) * 4;
    if (slot.buffer == 0) f.glGenBuffers(1, &slot.buffer);
    f.glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer);
    // Storage is allocated again only when the size changes, as when a slot moves between RGBA and
    // YUV.
    if (slot.size != size) {
        f.glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(size), nullptr, GL_STREAM_READ);
        slot.size = size;
    }
    f.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // With a pack buffer bound, the null pointer means offset 0 in that buffer, so the call need
    // not wait for the pixels.
    f.glReadPixels(0, 0, read_size.width(), read_size.height(), GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    f.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    // Detached so that the reader's framebuffer does not hold on to a texture it does not own.
    if (pixels == ReadbackPixels::RGBA)
        f.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    f.glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    // Starting a slot again before it was finished gives up its earlier read.
    if (slot.fence) f.glDeleteSync(static_cast<GLsync>(slot.fence));
    slot.fence = f.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // Sends the copy and the fence to the GPU now, so they make progress while the caller does
    // other work.
    f.glFlush();
    slot.pixels = pixels;
    return slot.fence != nullptr;
}

// Waits for the slot's fence and copies its bytes into out. False means no usable picture, though
// out may already have been written.
bool PictureReader::finish_read(int slot_index, std::vector<std::uint8_t>& out) {
    if (slot_index < 0 || slot_index >= READ_SLOTS || QOpenGLContext::currentContext() == nullptr)
        return false;
    ReadSlot& slot = _slots[slot_index];
    if (slot.fence == nullptr) return false;
    QOpenGLExtraFunctions& f = *QOpenGLContext::currentContext()->extraFunctions();
    const bool passed = gl::wait_fence(f, slot.fence);
    // Cleared whatever the outcome, so each started read can be collected only once.
    slot.fence = nullptr;
    if (!passed) return false;
    f.glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer);
    const void* mapped =
        f.glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(slot.size), GL_MAP_READ_BIT);
    bool copied = false;
    if (mapped != nullptr) {
        const auto* bytes = static_cast<const std::uint8_t*>(mapped);
        // The conversion already put the top row first, so these bytes are copied in one go.
        if (slot.pixels == ReadbackPixels::YUV420) {
            out.assign(bytes, bytes + slot.size);
        } else {
            // GL rows run bottom-up; the encoder wants the top row first.
            const std::size_t row = static_cast<std::size_t>(_resolution.width()) * 4;
            const auto rows = static_cast<std::size_t>(_resolution.height());
            out.resize(slot.size);
            // With 1920 rows, output row 0 comes from buffer row 1919.
            for (std::size_t y = 0; y < rows; ++y)
                std::memcpy(out.data() + y * row, bytes + (rows - 1 - y) * row, row);
        }
        // Unmapping reports false when the buffer's contents were lost while mapped; the copy then
        // does not count.
        copied = f.glUnmapBuffer(GL_PIXEL_PACK_BUFFER) == GL_TRUE;
    }
    f.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    return copied;
}

// A format name outside FORMATS falls back to the default.
std::string PortraitFrame::format_of(const Json& visual) {
    const std::string name = VisualSettings::from_json(visual).format();
    for (const char* format : FORMATS)
        if (name == format) return name;
    return VisualSettings::DEFAULT_VIDEO_FORMAT;
}

QSize PortraitFrame::resolution(const Json& visual) {
    const std::string format = format_of(visual);
    if (format == "1:1") return {1080, 1080};
    if (format == "16:9") return {1920, 1080};
    // Upright is the answer for each format other than the two above.
    return {1080, 1920};
}

// Half the pixel size, in step with the paint device's pixel ratio of 2: 1080 x 1920 pixels are
// 540 x 960 units.
QSizeF PortraitFrame::logical_size(const Json& visual) {
    const QSize pixels = resolution(visual);
    return {pixels.width() / 2.0, pixels.height() / 2.0};
}

// Finds the largest rectangle of the format's proportions inside the space and centres it. A 540 x
// 960 frame in a 1000 x 960 space keeps scale 1 and starts 230 from the left.
QRectF PortraitFrame::fit_rect(const QRectF& space, const Json& visual) {
    const QSizeF logical = logical_size(visual);
    const double scale = std::min(space.width() / logical.width(), space.height() / logical.height());
    // A space with a negative side gives an empty rectangle instead of a mirrored one.
    const QSizeF fitted = logical * std::max(0.0, scale);
    return {space.x() + (space.width() - fitted.width()) / 2.0,
            space.y() + (space.height() - fitted.height()) / 2.0, fitted.width(), fitted.height()};
}

}  // namespace zorvik
