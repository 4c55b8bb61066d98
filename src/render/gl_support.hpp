#pragma once

#include <QColor>
#include <QOpenGLBuffer>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/asset_path.hpp"

class QOpenGLContext;
class QOffscreenSurface;

namespace zorvik {

// What every layer needs to know to place its vertices: the logical drawing size. Layers draw in
// logical units with y pointing down; the frame's viewport scales them to pixels.
struct LayerView {
    QSizeF logical_size;
};

// One vertex of the quads that heads, pulses and memory stars are made of.
struct QuadVertex {
    float x, y;
    float u, v;
    float r, g, b, a;
};

namespace gl {

// `c` with its opacity set to `alpha`, held to 0..1.
inline QColor with_alpha(QColor c, double alpha) {
    c.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

// A GL context with an off-screen surface. Desktop: OpenGL 3.3 core; phones: OpenGL ES 3.0.
// `instance()` is the one context of the user-interface thread's off-screen frames, created on first
// use and kept until the application ends, so every such frame and layer shares its buffers,
// programs and textures. A drawing thread has a context of its own (`for_thread`).
class OffscreenContext final {
  public:
    static OffscreenContext* instance();
    // Made on the user-interface thread (where surfaces must be made); the drawing thread then calls
    // `open()` before its first use and `close()` after its last, and the user-interface thread
    // discards it.
    // `kind`: the GL the context draws with (`Kind::App`: the one the app draws with; the others let
    // a test draw one picture both ways).
    enum class Kind { App, DesktopGl, Es30 };
    static std::unique_ptr<OffscreenContext> for_thread(Kind kind = Kind::App);
    // Whether this platform draws with GL on threads other than the user-interface thread.
    static bool threads_can_draw();

    bool valid() const { return _valid; }
    bool make_current();
    QOpenGLContext* context() const { return _context.get(); }
    QString failure() const { return _failure; }
    // On the drawing thread: creates the context there and makes it current; false when it cannot.
    // `share`: an open context whose textures and fences this one is to see (false where it cannot).
    bool open(const OffscreenContext* share = nullptr);
    // On the drawing thread, after its GL objects are gone: releases and discards the context.
    void close();

    ~OffscreenContext();

  private:
    OffscreenContext();
    explicit OffscreenContext(Kind kind);
    void _create_context(QOpenGLContext* share);
    std::unique_ptr<QOpenGLContext> _context;
    std::unique_ptr<QOffscreenSurface> _surface;
    Kind _kind = Kind::App;
    bool _valid = false;
    QString _failure;
};

// Waits for a fence of the current context's share group (ten seconds at the most: a lost GPU must
// not hang its caller) and deletes it; whether it was passed.
bool wait_fence(QOpenGLExtraFunctions& f, void* fence);

// Draw calls issued by the layers of this thread since start (for the benchmark's report).
std::uint64_t& draw_call_counter();

// The GLSL text of one stage: the version prefix of the current context, then the shared source.
// `stage` is "VERTEX_SHADER" or "FRAGMENT_SHADER"; the file keeps each stage under an #ifdef.
QByteArray shader_stage_source(const QByteArray& source, const char* stage, bool gles);

// Loads assets/shaders/<name>.glsl and links it for the current context; null with a logged
// message when the file is missing or does not compile.
std::unique_ptr<QOpenGLShaderProgram> load_program(const QString& name);

// The logical drawing size as the shaders' `view_size` uniform.
void set_view_size(QOpenGLShaderProgram& program, const LayerView& view);

// One float attribute of an interleaved vertex: `size` floats at `offset` within `stride` bytes.
void float_attribute(QOpenGLShaderProgram& program, int location, int offset, int size, int stride);

// Binds `buffer` and fills it with all of `data`.
template <typename T>
void fill_buffer(QOpenGLBuffer& buffer, const std::vector<T>& data) {
    buffer.bind();
    buffer.allocate(data.data(), static_cast<int>(data.size() * sizeof(T)));
}

// The fixed index pattern of quads (0, 1, 2 and 1, 3, 2 per four vertices).
void append_quad_indices(std::vector<quint32>& indices, quint32 first_vertex);

// Four vertices of a quad centred on (cx, cy), half-size `half`, UV = corner × (su, sv).
void append_quad(std::vector<QuadVertex>& vertices, std::vector<quint32>& indices, float cx, float cy,
                 float half, const QColor& color, float alpha, float su = 1.0F, float sv = 1.0F);

// Blending for layers that write premultiplied colour: alpha 0 adds light, alpha 1 covers.
void use_premultiplied_blending(QOpenGLExtraFunctions& f);

// An RGBA8 frame buffer of `size` (with depth/stencil when asked, multisampled when `samples` > 0);
// null when the driver refuses it. Needs a current context.
std::unique_ptr<QOpenGLFramebufferObject> make_frame_buffer(QSize size, int samples, bool depth_stencil);

// Binds `target` and clears it to opaque black with the state every frame starts from.
void begin_frame(QOpenGLExtraFunctions& f, QOpenGLFramebufferObject& target, QSize size);

// A quad mesh (heads, pulses, memory stars) on the GPU: position, UV, colour.
class QuadMesh final {
  public:
    bool initialize(QOpenGLShaderProgram& program);
    void upload(const std::vector<QuadVertex>& vertices, const std::vector<quint32>& indices);
    // One draw call for all quads; nothing when empty.
    void draw(QOpenGLExtraFunctions& f);
    int index_count() const { return _index_count; }

  private:
    QOpenGLVertexArrayObject _vao;
    QOpenGLBuffer _vertices{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer _indices{QOpenGLBuffer::IndexBuffer};
    int _index_count = 0;
};

// A straight painter-style stroke in logical units: from `a` to `b`, `width` wide, with square caps
// (half the width past either end), in `color` (its alpha included).
struct Stroke {
    QPointF a, b;
    double width = 1.0;
    QColor color;
};

// Thin strokes (scale ticks, event links) drawn with their edges smoothed in the shader: each
// pixel is covered by the share of its square that the stroke's rectangle covers, so they need no
// multisampled target and look the same on one. Blends like the painter (premultiplied over).
class StrokeLayer final {
  public:
    // False when the shader is missing on this GL (draw with the painter instead).
    bool initialize();
    // Draws on the bound framebuffer; `pixels_per_unit` is its pixels per logical unit.
    void draw(QOpenGLExtraFunctions& f, const LayerView& view, double pixels_per_unit,
              const std::vector<Stroke>& strokes);

  private:
    struct Vertex {
        float x, y;                     // logical position
        float along, across;            // from the stroke's centre, in pixels
        float half_length, half_width;  // in pixels
        float r, g, b, a;               // premultiplied
    };
    std::unique_ptr<QOpenGLShaderProgram> _program;
    QOpenGLVertexArrayObject _vao;
    QOpenGLBuffer _vertices{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer _indices{QOpenGLBuffer::IndexBuffer};
    std::vector<Vertex> _vertex_data;
    std::vector<quint32> _index_data;
    bool _failed = false;
};

}  // namespace gl
}  // namespace zorvik
