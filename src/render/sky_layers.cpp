/*
 * Uploads and draws the sky's two meshes: one instanced square per star, and indexed triangles for
 * the threads. Both layers work alike: update() just stores a copy in memory, and the next draw()
 * creates the GL objects if need be, uploads what is pending and draws it shifted by `offset`. So
 * draw() needs a current GL context while update() does not, and scrolling costs no upload.
 */
#include "render/sky_layers.hpp"

#include <QOpenGLExtraFunctions>

#include "render/gl_support.hpp"

namespace zorvik {

namespace {

// Sets uniforms, so `program` must already be bound.
void set_view(QOpenGLShaderProgram& program, const LayerView& view, QPointF offset) {
    gl::set_view_size(program, view);
    program.setUniformValue("sky_offset",
                            QVector2D(static_cast<float>(offset.x()), static_cast<float>(offset.y())));
}

}  // namespace

// Runs its setup once: a non-null _program means that all of it succeeded. A failure therefore
// resets _program and sets _failed, which keeps later frames from loading the shader again.
bool SkyStarLayer::initialize() {
    if (_program) return true;
    if (_failed) return false;
    _program = gl::load_program(QStringLiteral("sky_stars"));
    if (!_program || !_vao.create() || !_corners.create() || !_instances.create()) {
        _program.reset();
        _failed = true;
        return false;
    }
    auto* f = QOpenGLContext::currentContext()->extraFunctions();
    QOpenGLVertexArrayObject::Binder bind(&_vao);
    static constexpr float CORNERS[8] = {-1.0F, -1.0F, 1.0F, -1.0F, -1.0F, 1.0F, 1.0F, 1.0F};
    _corners.bind();
    _corners.allocate(CORNERS, sizeof(CORNERS));
    gl::float_attribute(*_program, 0, 0, 2, 0);
    // The VAO records which buffer is bound when an attribute is set, so this bind has to stand
    // between attribute 0 and the others.
    _instances.bind();
    _instances.setUsagePattern(QOpenGLBuffer::StaticDraw);
    const int stride = sizeof(SkyStarInstance);
    gl::float_attribute(*_program, 1, offsetof(SkyStarInstance, x), 2, stride);
    gl::float_attribute(*_program, 2, offsetof(SkyStarInstance, r), 4, stride);
    gl::float_attribute(*_program, 3, offsetof(SkyStarInstance, radius), 4, stride);
    // These attributes advance once per star, while attribute 0 advances per corner, so a square's
    // four corners share one star's values.
    for (GLuint location : {1U, 2U, 3U}) f->glVertexAttribDivisor(location, 1);
    return true;
}

void SkyStarLayer::update(const std::vector<SkyStarInstance>& stars) {
    _pending = stars;
    _dirty = true;
}

void SkyStarLayer::draw(QOpenGLExtraFunctions& f, const LayerView& view, QPointF offset,
                        double playback_seconds) {
    if (!initialize()) return;
    QOpenGLVertexArrayObject::Binder bind(&_vao);
    // Comes before the test for an empty count, so that an update to no stars clears what was
    // drawn earlier.
    if (_dirty) {
        gl::fill_buffer(_instances, _pending);
        _count = static_cast<int>(_pending.size());
        _pending.clear();
        _pending.shrink_to_fit();
        _dirty = false;
    }
    if (_count == 0) return;
    _program->bind();
    set_view(*_program, view, offset);
    _program->setUniformValue("playback_seconds", static_cast<float>(playback_seconds));
    gl::use_premultiplied_blending(f);
    f.glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, _count);
    ++gl::draw_call_counter();
    _program->release();
}

bool SkyThreadLayer::initialize() {
    if (_program) return true;
    if (_failed) return false;
    _program = gl::load_program(QStringLiteral("sky_threads"));
    if (!_program || !_vao.create() || !_vertices.create() || !_indices.create()) {
        _program.reset();
        _failed = true;
        return false;
    }
    QOpenGLVertexArrayObject::Binder bind(&_vao);
    _vertices.bind();
    // The index buffer's binding is part of the VAO's state, so it is bound while the VAO is;
    // draw() then gets the indices by binding the VAO.
    _indices.bind();
    const int stride = sizeof(SkyThreadVertex);
    gl::float_attribute(*_program, 0, offsetof(SkyThreadVertex, x), 2, stride);
    gl::float_attribute(*_program, 1, offsetof(SkyThreadVertex, u), 2, stride);
    gl::float_attribute(*_program, 2, offsetof(SkyThreadVertex, r), 4, stride);
    return true;
}

void SkyThreadLayer::update(const std::vector<SkyThreadVertex>& vertices,
                            const std::vector<quint32>& indices) {
    _pending_vertices = vertices;
    _pending_indices = indices;
    _dirty = true;
}

void SkyThreadLayer::draw(QOpenGLExtraFunctions& f, const LayerView& view, QPointF offset) {
    if (!initialize()) return;
    QOpenGLVertexArrayObject::Binder bind(&_vao);
    if (_dirty) {
        gl::fill_buffer(_vertices, _pending_vertices);
        gl::fill_buffer(_indices, _pending_indices);
        // Counts indices, six to a thread, not threads.
        _count = static_cast<int>(_pending_indices.size());
        _pending_vertices.clear();
        _pending_indices.clear();
        _dirty = false;
    }
    if (_count == 0) return;
    _program->bind();
    set_view(*_program, view, offset);
    gl::use_premultiplied_blending(f);
    f.glDrawElements(GL_TRIANGLES, _count, GL_UNSIGNED_INT, nullptr);
    ++gl::draw_call_counter();
    _program->release();
}

}  // namespace zorvik
