#pragma once

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "domain/support/json.hpp"

class QOpenGLExtraFunctions;
class QOpenGLFramebufferObject;
class QOpenGLPaintDevice;
class QOpenGLShaderProgram;

namespace zorvik {

struct LayerView;
namespace gl {
class OffscreenContext;
}

// A multisampled frame's two targets, between which its content may move while it draws: what
// smooths its own edges in its shaders draws on the plain target, at a quarter of the work.
class FrameTargets {
  public:
    virtual ~FrameTargets() = default;
    // Resolves what is drawn so far into the plain target and binds it; returns its GL name.
    virtual unsigned plain() = 0;
    // Copies the plain target back into the multisampled one and binds that; returns its GL name.
    virtual unsigned multisampled() = 0;
};

// What an off-screen frame draws: GL layers and painter drawing in logical units.
class FrameContent {
  public:
    virtual ~FrameContent() = default;
    // Called with the frame's framebuffer bound and its viewport set; `device` paints into the same
    // framebuffer with logical coordinates (two pixels per unit).
    virtual void paint_frame(QOpenGLExtraFunctions& f, const LayerView& view, QOpenGLPaintDevice& device) = 0;
    // The same, with the frame's two targets when it is multisampled (else null).
    virtual void paint_frame_with(QOpenGLExtraFunctions& f, const LayerView& view, QOpenGLPaintDevice& device,
                                  FrameTargets* targets) {
        (void)targets;
        paint_frame(f, view, device);
    }
};

// How a picture is read back for the video encoder: 8-bit RGBA (4 bytes a pixel), or 8-bit YUV 4:2:0
// (limited-range BT.709, 1.5 bytes a pixel) converted by the GPU, laid out as `yuv420_layout` says.
enum class ReadbackPixels { RGBA, YUV420 };

// The YUV 4:2:0 picture as read back: the luma plane (width x height, rows of `width` bytes), then
// height / 2 rows of `width` bytes, each the chroma row's blue difference in its first half and its
// red difference in its second half. Top row first throughout.
struct Yuv420Layout {
    std::size_t luma_bytes;  // offset of the chroma rows
    std::size_t stride;      // bytes per row of either part
    std::size_t red_offset;  // of the red difference within a chroma row
    std::size_t total;
    static Yuv420Layout of(QSize resolution);
    // The GPU converts only sizes whose chroma rows split into whole 4-byte texels.
    static bool supported(QSize resolution);
};

// Reads pictures of one resolution back from textures of the current GL context's share group
// without waiting: converted to YUV 4:2:0 on the GPU when planes are wanted, into pixel buffers the
// CPU maps once their fence is passed. Made and used with one context current, which must be current
// again for release_gl() before it goes.
class PictureReader final {
  public:
    static constexpr int READ_SLOTS = 2;

    explicit PictureReader(QSize resolution);
    ~PictureReader();
    PictureReader(const PictureReader&) = delete;
    PictureReader& operator=(const PictureReader&) = delete;

    // Starts reading the picture in `texture` (of the reader's resolution, finished or fenced for
    // this context) into read slot `slot` (0 .. READ_SLOTS - 1) and returns at once; false without GL.
    bool start_read(unsigned texture, int slot, ReadbackPixels pixels);
    // Waits for that read and copies the bytes into `out` (top row first); false when it failed.
    bool finish_read(int slot, std::vector<std::uint8_t>& out);
    // Lets go of the GL objects (with the context they were made in current).
    void release_gl();

  private:
    struct ReadSlot {
        unsigned buffer = 0;
        void* fence = nullptr;
        ReadbackPixels pixels = ReadbackPixels::RGBA;
        std::size_t size = 0;
    };
    bool _prepare_conversion();

    QSize _resolution;
    // GPU colour conversion: the converted picture (a quarter as wide, four bytes a texel) and its program.
    std::unique_ptr<QOpenGLFramebufferObject> _converted;
    std::unique_ptr<QOpenGLShaderProgram> _convert;
    unsigned _empty_vao = 0;
    bool _convert_failed = false;
    // Where a texture read as it is gets attached.
    unsigned _source_framebuffer = 0;
    ReadSlot _slots[READ_SLOTS];
};

// A drawing surface of an output resolution that is not on the display; its picture is read back
// as an RGBA image, or, for the video encoder, without waiting through pixel buffers.
class OffscreenFrame final {
  public:
    static constexpr int READ_SLOTS = PictureReader::READ_SLOTS;

    // `samples` > 0 smooths edges by multisampling (the story's frames need none: their layers and
    // strokes smooth their own edges, and text is smoothed by its glyphs). `context`: the GL context
    // of the thread that draws (the user-interface thread's when null); it must be current on that
    // thread's calls. `depth_stencil_of`: a frame of the same resolution and context, drawn in turn with
    // this one, whose depth and stencil buffer this one uses too (every picture clears them first).
    explicit OffscreenFrame(QSize resolution, int samples = 0, gl::OffscreenContext* context = nullptr,
                            const OffscreenFrame* depth_stencil_of = nullptr);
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
    // The GL name of the texture holding the last picture (0 before the first render): another
    // context of the share group may read it once a fence after the render is passed.
    unsigned texture() const;

    // Starts reading the last picture into read slot `slot` (0 .. READ_SLOTS - 1) and returns at
    // once, so the next picture can be drawn meanwhile; false without GL.
    bool start_read(int slot, ReadbackPixels pixels);
    // Waits for that read and copies the bytes into `out` (top row first); false when it failed.
    bool finish_read(int slot, std::vector<std::uint8_t>& out);

  private:
    class Targets;
    bool _current() const;
    // Attaches the depth and stencil buffer of `other` to the frame's target; false when it cannot.
    bool _borrow_depth_stencil(const QOpenGLFramebufferObject& other);
    // The plain target holding the finished picture (multisampled: resolved if need be).
    QOpenGLFramebufferObject* _picture_source() const;
    void _release_gl();

    QSize _resolution;
    gl::OffscreenContext* _context = nullptr;
    std::unique_ptr<QOpenGLFramebufferObject> _fbo;
    // Single-sampled copy the picture is read from when the frame is multisampled.
    std::unique_ptr<QOpenGLFramebufferObject> _resolve;
    std::unique_ptr<QOpenGLPaintDevice> _device;
    bool _valid = false;
    bool _rendered = false;
    // The content finished on the plain target: nothing to resolve.
    bool _finished_plain = false;
    PictureReader _reader;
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
