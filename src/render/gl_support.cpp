/*
 * Creates off-screen OpenGL contexts and holds the shader, buffer and blending helpers that layers
 * draw with. Both ways to a context, the shared instance and a thread's own, end in the same
 * creation step, the one place that marks a context valid. Creating, switching and releasing go
 * through one mutex, while drawing itself takes no lock. The quad and stroke classes turn CPU
 * vertex lists into one indexed draw call each and need a current context throughout.
 */
#include "render/gl_support.hpp"

#include <QCoreApplication>
#include <QFile>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QVector2D>
#include <QtDebug>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

namespace zorvik::gl {

namespace {

OffscreenContext* g_context = nullptr;

// The window system's client library may not be called from two threads at once: contexts are
// made, made current and released one at a time.
std::mutex& window_system_mutex() {
    // The mutex is not recursive, so code that holds it must not call make_current(), close() or
    // anything else here that locks it.
    static std::mutex mutex;
    return mutex;
}

// Clearing the pointer lets a later instance() call, under a new application object, build a fresh
// context and register this routine again.
void destroy_context() {
    delete g_context;
    g_context = nullptr;
}

// The surface and the context both ask for this format, so that one can be made current on the
// other.
QSurfaceFormat wanted_format(OffscreenContext::Kind kind) {
    QSurfaceFormat format;
    // Phones draw with OpenGL ES 3.0; a desktop build does too when its default format asks for ES
    // (its tests draw every picture both ways).
    const bool gles = kind == OffscreenContext::Kind::App
                          ? QOpenGLContext::openGLModuleType() == QOpenGLContext::LibGLES ||
                                QSurfaceFormat::defaultFormat().renderableType() == QSurfaceFormat::OpenGLES
                          : kind == OffscreenContext::Kind::Es30;
    if (gles) {
        format.setRenderableType(QSurfaceFormat::OpenGLES);
        format.setVersion(3, 0);
    } else {
        format.setRenderableType(QSurfaceFormat::OpenGL);
        format.setVersion(3, 3);
        format.setProfile(QSurfaceFormat::CoreProfile);
    }
    // This concerns only the context's own surface. Frame buffers from make_frame_buffer carry
    // their own attachments.
    format.setDepthBufferSize(0);
    format.setStencilBufferSize(8);
    return format;
}

}  // namespace

// Null until the application object exists. Afterwards the object comes back even when its context
// could not be made, and creation is not tried again, so callers have to look at valid().
OffscreenContext* OffscreenContext::instance() {
    if (g_context == nullptr && QCoreApplication::instance() != nullptr) {
        g_context = new OffscreenContext();
        // Before the platform goes away with the application, so the context can still be released.
        qAddPostRoutine(destroy_context);
    }
    return g_context;
}

// The delegated constructor has released the mutex by the time this body runs, so it can be locked
// again here. On success the new context is left current on the calling thread.
OffscreenContext::OffscreenContext() : OffscreenContext(Kind::App) {
    if (!_surface->isValid()) return;
    const std::lock_guard lock(window_system_mutex());
    _create_context(QOpenGLContext::globalShareContext());
}

// Makes the surface only. A Qt context belongs to the thread that creates it, so a drawing
// thread's context waits for open(), which reads the kind kept here to ask for the same format.
OffscreenContext::OffscreenContext(Kind kind) : _kind(kind) {
    _surface = std::make_unique<QOffscreenSurface>();
    _surface->setFormat(wanted_format(kind));
    const std::lock_guard lock(window_system_mutex());
    _surface->create();
    if (!_surface->isValid()) _failure = QStringLiteral("no off-screen surface for OpenGL");
}

// Null means there is no application object. A surface that could not be made still gives an
// object, whose open() then returns false and whose failure() says why.
std::unique_ptr<OffscreenContext> OffscreenContext::for_thread(Kind kind) {
    if (QCoreApplication::instance() == nullptr) return nullptr;
    return std::unique_ptr<OffscreenContext>(new OffscreenContext(kind));
}

bool OffscreenContext::threads_can_draw() {
    return QOpenGLContext::supportsThreadedOpenGL();
}

bool OffscreenContext::open(const OffscreenContext* share) {
    QOpenGLContext* with = share != nullptr && share->_valid ? share->_context.get() : nullptr;
    // A caller that asked for sharing gets a failure rather than an unshared context, in which the
    // other's textures and fences would not exist.
    if (share != nullptr && with == nullptr) return false;
    // A context that already exists is kept, and `share` then has no effect on it. That includes
    // one left by a failed attempt: close() has to drop it before open() can try again.
    if (!_context && _surface && _surface->isValid()) {
        const std::lock_guard lock(window_system_mutex());
        _create_context(with);
        // Qt can create a context successfully without honouring the share request, so the share
        // group is checked separately.
        if (_valid && with != nullptr && !QOpenGLContext::areSharing(_context.get(), with)) {
            _failure = QStringLiteral("the OpenGL contexts cannot share their objects");
            _valid = false;
        }
    }
    // make_current() takes the mutex itself, which is why the lock above ends with its block.
    return make_current();
}

// The surface stays, both for a later open() and because it is discarded with the object on the
// thread that made it.
void OffscreenContext::close() {
    const std::lock_guard lock(window_system_mutex());
    if (_context) _context->doneCurrent();
    _context.reset();
    _valid = false;
}

// The caller holds the window system mutex. Each early return leaves _valid false with the reason
// in _failure; success leaves the context current on this thread.
void OffscreenContext::_create_context(QOpenGLContext* share) {
    _context = std::make_unique<QOpenGLContext>();
    _context->setFormat(wanted_format(_kind));
    if (share != nullptr) _context->setShareContext(share);
    if (!_context->create()) {
        _failure = QStringLiteral("no OpenGL context (on Linux without a display run under xvfb-run)");
        return;
    }
    if (!_context->makeCurrent(_surface.get())) {
        _failure = QStringLiteral("the OpenGL context cannot be made current");
        return;
    }
    // The driver may give another version than the one asked for, so the real one is checked. On
    // desktop 3.2 is refused while 3.3 and 4.0 pass; on ES any 3.x passes.
    const QSurfaceFormat got = _context->format();
    const bool enough = _context->isOpenGLES() ? got.majorVersion() >= 3
                                               : (got.majorVersion() > 3 ||
                                                  (got.majorVersion() == 3 && got.minorVersion() >= 3));
    if (!enough) {
        _failure = QStringLiteral("OpenGL %1.%2 is older than needed")
                       .arg(got.majorVersion())
                       .arg(got.minorVersion());
        return;
    }
    _valid = true;
}

// Releases the context before the members go, since the surface is destroyed ahead of the context.
// After close() there is no context left and nothing to release.
OffscreenContext::~OffscreenContext() {
    const std::lock_guard lock(window_system_mutex());
    if (_context && _surface && _surface->isValid()) _context->makeCurrent(_surface.get());
    if (_context) _context->doneCurrent();
}

bool OffscreenContext::make_current() {
    if (!_valid) return false;
    // The current context is known per thread, so this shortcut skips the mutex when the calling
    // thread already has it.
    if (QOpenGLContext::currentContext() == _context.get()) return true;
    const std::lock_guard lock(window_system_mutex());
    return _context->makeCurrent(_surface.get());
}

// The fence is deleted whether it was passed, timed out or failed, so the handle must not be used
// again. A failed wait ends the loop at once; only a timeout leads to another try of one second.
bool wait_fence(QOpenGLExtraFunctions& f, void* fence) {
    if (fence == nullptr) return false;
    const auto sync = static_cast<GLsync>(fence);
    GLenum waited = GL_TIMEOUT_EXPIRED;
    // The flush bit sends out the current context's pending commands, without which a fence issued
    // here might never be signalled. A fence from another context must have been flushed there.
    for (int tries = 0; tries < 10 && waited == GL_TIMEOUT_EXPIRED; ++tries)
        waited = f.glClientWaitSync(sync, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ULL);
    f.glDeleteSync(sync);
    return waited == GL_ALREADY_SIGNALED || waited == GL_CONDITION_SATISFIED;
}

std::uint64_t& draw_call_counter() {
    // Per thread: the export draws on a thread of its own beside the preview.
    static thread_local std::uint64_t count = 0;
    return count;
}

// The version line must come first in GLSL, so the shader file cannot carry its own. The #line
// directive makes compile errors count from the file's first line instead of from this prefix.
QByteArray shader_stage_source(const QByteArray& source, const char* stage, bool gles) {
    // ES fragment shaders have no default precision for floats, so it is declared here; desktop
    // GLSL needs none.
    QByteArray text =
        gles ? QByteArrayLiteral("#version 300 es\nprecision highp float;\nprecision highp int;\n")
             : QByteArrayLiteral("#version 330 core\n");
    text += "#define ";
    text += stage;
    text += "\n#line 1\n";
    text += source;
    return text;
}

// Reads and compiles at each call, so callers keep the result. Without a current context the
// desktop prefix is chosen.
std::unique_ptr<QOpenGLShaderProgram> load_program(const QString& name) {
    QFile file(asset_path(QStringLiteral("shaders/%1.glsl").arg(name)));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "shader" << name << "cannot be read:" << file.fileName();
        return nullptr;
    }
    const QByteArray source = file.readAll();
    const QOpenGLContext* context = QOpenGLContext::currentContext();
    const bool gles = context != nullptr && context->isOpenGLES();
    auto program = std::make_unique<QOpenGLShaderProgram>();
    // The steps stop at the first that fails, so the log printed below belongs to that step.
    if (!program->addShaderFromSourceCode(QOpenGLShader::Vertex,
                                          shader_stage_source(source, "VERTEX_SHADER", gles)) ||
        !program->addShaderFromSourceCode(QOpenGLShader::Fragment,
                                          shader_stage_source(source, "FRAGMENT_SHADER", gles)) ||
        !program->link()) {
        qWarning().noquote() << "shader" << name << "failed:" << program->log();
        return nullptr;
    }
    return program;
}

// The program has to be bound already, as the uniform goes to the bound one.
void set_view_size(QOpenGLShaderProgram& program, const LayerView& view) {
    program.setUniformValue("view_size", QVector2D(static_cast<float>(view.logical_size.width()),
                                                   static_cast<float>(view.logical_size.height())));
}

// The attribute takes its data from the vertex buffer bound at this moment and is recorded in the
// bound vertex array, so both must be bound first.
void float_attribute(QOpenGLShaderProgram& program, int location, int offset, int size, int stride) {
    program.enableAttributeArray(location);
    program.setAttributeBuffer(location, GL_FLOAT, offset, size, stride);
}

void append_quad_indices(std::vector<quint32>& indices, quint32 first_vertex) {
    // With first_vertex 4 this adds 4, 5, 6 and 5, 7, 6: two triangles sharing the edge 5-6.
    for (quint32 corner : {0U, 1U, 2U, 1U, 3U, 2U}) indices.push_back(first_vertex + corner);
}

// Colour is stored without being multiplied by `alpha`, unlike in StrokeLayer, and the colour's
// own opacity is ignored. With cx 10, half 2 and su 0.5, x runs from 8 to 12 and u from -0.5 to
// 0.5.
void append_quad(std::vector<QuadVertex>& vertices, std::vector<quint32>& indices, float cx, float cy,
                 float half, const QColor& color, float alpha, float su, float sv) {
    const auto first = static_cast<quint32>(vertices.size());
    static constexpr float CORNERS[4][2] = {{-1.0F, -1.0F}, {1.0F, -1.0F}, {-1.0F, 1.0F}, {1.0F, 1.0F}};
    for (const auto& corner : CORNERS) {
        vertices.push_back({cx + corner[0] * half, cy + corner[1] * half, corner[0] * su, corner[1] * sv,
                            static_cast<float>(color.redF()), static_cast<float>(color.greenF()),
                            static_cast<float>(color.blueF()), alpha});
    }
    append_quad_indices(indices, first);
}

bool StrokeLayer::initialize() {
    if (_program) return true;
    if (_failed) return false;
    // Set before the attempt and cleared only at its end, so any early return leaves the layer
    // failed and later frames do not load the shader again. A call without a current context
    // counts as such a failure.
    _failed = true;
    if (QOpenGLContext::currentContext() == nullptr) return false;
    auto program = load_program(QStringLiteral("stroke"));
    if (!program) return false;
    if (!_vao.create() || !_vertices.create() || !_indices.create()) return false;
    {
        // The vertex array records the index buffer binding and the attribute sources, so draw()
        // later needs only to bind the array.
        QOpenGLVertexArrayObject::Binder bind(&_vao);
        _vertices.bind();
        _vertices.setUsagePattern(QOpenGLBuffer::DynamicDraw);
        _indices.bind();
        _indices.setUsagePattern(QOpenGLBuffer::DynamicDraw);
        const int stride = sizeof(Vertex);
        float_attribute(*program, 0, offsetof(Vertex, x), 2, stride);
        float_attribute(*program, 1, offsetof(Vertex, along), 2, stride);
        float_attribute(*program, 2, offsetof(Vertex, half_length), 2, stride);
        float_attribute(*program, 3, offsetof(Vertex, r), 4, stride);
    }
    _program = std::move(program);
    _failed = false;
    return true;
}

void StrokeLayer::draw(QOpenGLExtraFunctions& f, const LayerView& view, double pixels_per_unit,
                       const std::vector<Stroke>& strokes) {
    // The empty list is tested first, so a layer without strokes never loads its shader.
    if (strokes.empty() || !initialize() || pixels_per_unit <= 0.0) return;
    _vertex_data.clear();
    _index_data.clear();
    // A pixel past the rectangle on every side: the most a pixel's square reaches beyond it.
    const double margin = 1.0 / pixels_per_unit;
    for (const Stroke& stroke : strokes) {
        const double dx = stroke.b.x() - stroke.a.x();
        const double dy = stroke.b.y() - stroke.a.y();
        const double length = std::hypot(dx, dy);
        // Written as a negation so that a NaN width is skipped too.
        if (!(stroke.width > 0.0) || !std::isfinite(length) || stroke.color.alpha() == 0) continue;
        // A stroke whose ends coincide has no direction; it is taken as horizontal and becomes a
        // square as wide as the stroke.
        const double ux = length > 0.0 ? dx / length : 1.0;
        const double uy = length > 0.0 ? dy / length : 0.0;
        // From (0, 0) to (10, 0) with width 2 this gives 6. At 2 pixels per unit the margin is
        // 0.5, so the corners lie at 13 pixels along while the half length passed on is 12: one
        // pixel beyond the edge.
        const double half_length = length / 2.0 + stroke.width / 2.0;  // square caps
        const double half_width = stroke.width / 2.0;
        const double cx = (stroke.a.x() + stroke.b.x()) / 2.0;
        const double cy = (stroke.a.y() + stroke.b.y()) / 2.0;
        const float alpha = static_cast<float>(stroke.color.alphaF());
        const auto first = static_cast<quint32>(_vertex_data.size());
        // The corner order has to match append_quad_indices. Across runs along (-uy, ux), at right
        // angles to the stroke.
        for (const auto& [s, t] : {std::pair{-1.0, -1.0}, {1.0, -1.0}, {-1.0, 1.0}, {1.0, 1.0}}) {
            const double along = s * (half_length + margin);
            const double across = t * (half_width + margin);
            _vertex_data.push_back({static_cast<float>(cx + ux * along - uy * across),
                                    static_cast<float>(cy + uy * along + ux * across),
                                    static_cast<float>(along * pixels_per_unit),
                                    static_cast<float>(across * pixels_per_unit),
                                    static_cast<float>(half_length * pixels_per_unit),
                                    static_cast<float>(half_width * pixels_per_unit),
                                    static_cast<float>(stroke.color.redF()) * alpha,
                                    static_cast<float>(stroke.color.greenF()) * alpha,
                                    static_cast<float>(stroke.color.blueF()) * alpha, alpha});
        }
        append_quad_indices(_index_data, first);
    }
    if (_index_data.empty()) return;
    QOpenGLVertexArrayObject::Binder bind(&_vao);
    fill_buffer(_vertices, _vertex_data);
    fill_buffer(_indices, _index_data);
    _program->bind();
    set_view_size(*_program, view);
    f.glEnable(GL_BLEND);
    f.glBlendEquation(GL_FUNC_ADD);
    // The same factors apply to the target's alpha, whereas use_premultiplied_blending leaves that
    // alpha alone.
    f.glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    f.glDrawElements(GL_TRIANGLES, static_cast<int>(_index_data.size()), GL_UNSIGNED_INT, nullptr);
    ++draw_call_counter();
    _program->release();
}

void use_premultiplied_blending(QOpenGLExtraFunctions& f) {
    f.glEnable(GL_BLEND);
    f.glBlendEquation(GL_FUNC_ADD);
    // A source of 0.3 over 0.5 gives 0.8 with alpha 0 and 0.3 with alpha 1. The second pair of
    // factors keeps the target's alpha as it was, so an opaque frame stays opaque.
    f.glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
}

std::unique_ptr<QOpenGLFramebufferObject> make_frame_buffer(QSize size, int samples, bool depth_stencil) {
    QOpenGLFramebufferObjectFormat format;
    if (depth_stencil) format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
    format.setSamples(std::max(0, samples));
    format.setInternalTextureFormat(GL_RGBA8);
    auto buffer = std::make_unique<QOpenGLFramebufferObject>(size, format);
    if (!buffer->isValid()) buffer.reset();
    return buffer;
}

void begin_frame(QOpenGLExtraFunctions& f, QOpenGLFramebufferObject& target, QSize size) {
    target.bind();
    f.glViewport(0, 0, size.width(), size.height());
    f.glDisable(GL_DEPTH_TEST);
    // Clearing obeys the scissor rectangle, so a test left on by an earlier layer would leave part
    // of the old picture.
    f.glDisable(GL_SCISSOR_TEST);
    f.glDisable(GL_STENCIL_TEST);
    f.glDisable(GL_CULL_FACE);
    f.glClearColor(0.0F, 0.0F, 0.0F, 1.0F);
    f.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// The program serves only to set up the attributes, whose locations 0, 1 and 2 its shader must use
// for position, UV and colour.
bool QuadMesh::initialize(QOpenGLShaderProgram& program) {
    if (!_vao.create() || !_vertices.create() || !_indices.create()) return false;
    QOpenGLVertexArrayObject::Binder bind(&_vao);
    _vertices.bind();
    _vertices.setUsagePattern(QOpenGLBuffer::DynamicDraw);
    _indices.bind();
    _indices.setUsagePattern(QOpenGLBuffer::DynamicDraw);
    const int stride = sizeof(QuadVertex);
    float_attribute(program, 0, offsetof(QuadVertex, x), 2, stride);
    float_attribute(program, 1, offsetof(QuadVertex, u), 2, stride);
    float_attribute(program, 2, offsetof(QuadVertex, r), 4, stride);
    return true;
}

void QuadMesh::upload(const std::vector<QuadVertex>& vertices, const std::vector<quint32>& indices) {
    // The count is kept even when it is zero: the buffers then still hold the old quads, and the
    // count alone stops draw() from showing them.
    _index_count = static_cast<int>(indices.size());
    if (_index_count == 0) return;
    // Through the mesh's own vertex array, so no other binding is disturbed.
    QOpenGLVertexArrayObject::Binder bind(&_vao);
    fill_buffer(_vertices, vertices);
    fill_buffer(_indices, indices);
}

// Binds neither program nor blending; the caller sets both, and the uniforms, beforehand.
void QuadMesh::draw(QOpenGLExtraFunctions& f) {
    if (_index_count == 0) return;
    QOpenGLVertexArrayObject::Binder bind(&_vao);
    f.glDrawElements(GL_TRIANGLES, _index_count, GL_UNSIGNED_INT, nullptr);
    ++draw_call_counter();
}

}  // namespace zorvik::gl
