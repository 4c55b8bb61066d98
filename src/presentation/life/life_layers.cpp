#include "presentation/life/life_layers.hpp"

#include <QOpenGLExtraFunctions>

namespace zorvik {

namespace {

// Shared by the three quad layers: load once, then upload on change and draw in one call.
bool initialize_quads(std::unique_ptr<QOpenGLShaderProgram>& program, gl::QuadMesh& mesh, bool& failed,
                      const char* name) {
    if (program) return true;
    if (failed) return false;
    program = gl::load_program(QString::fromLatin1(name));
    if (!program || !mesh.initialize(*program)) {
        program.reset();
        failed = true;
        return false;
    }
    return true;
}

void upload_quads(gl::QuadMesh& mesh, std::vector<QuadVertex>& vertices, std::vector<quint32>& indices,
                  bool& dirty) {
    if (!dirty) return;
    mesh.upload(vertices, indices);
    dirty = false;
}

}  // namespace

bool LifeLineLayer::initialize() {
    if (_program) return true;
    if (_failed) return false;
    _program = gl::load_program(QStringLiteral("life_line"));
    if (!_program || !_vao.create() || !_vertices.create() || !_indices.create()) {
        _program.reset();
        _failed = true;
        return false;
    }
    QOpenGLVertexArrayObject::Binder bind(&_vao);
    _vertices.bind();
    _indices.bind();
    const int stride = sizeof(LineVertex);
    gl::float_attribute(*_program, 0, offsetof(LineVertex, x), 2, stride);
    gl::float_attribute(*_program, 1, offsetof(LineVertex, side), 2, stride);
    gl::float_attribute(*_program, 2, offsetof(LineVertex, r), 4, stride);
    gl::float_attribute(*_program, 3, offsetof(LineVertex, fade), 1, stride);
    return true;
}

void LifeLineLayer::update(std::vector<LineVertex> vertices, std::vector<quint32> indices) {
    _vertex_count = vertices.size();
    _pending_vertices = std::move(vertices);
    _pending_indices = std::move(indices);
    _dirty = true;
}

void LifeLineLayer::draw(QOpenGLExtraFunctions& f, const LayerView& view) {
    if (!initialize()) return;
    QOpenGLVertexArrayObject::Binder bind(&_vao);
    if (_dirty) {
        gl::fill_buffer(_vertices, _pending_vertices);
        gl::fill_buffer(_indices, _pending_indices);
        _index_count = static_cast<int>(_pending_indices.size());
        _pending_vertices = {};
        _pending_indices = {};
        _dirty = false;
    }
    if (_index_count == 0 || parameters.opacity <= 0.0F) return;
    const Parameters& p = parameters;
    _program->bind();
    gl::set_view_size(*_program, view);
    _program->setUniformValue("intensity", p.intensity);
    _program->setUniformValue("light_theme", p.light_theme);
    _program->setUniformValue("line_width", p.line_width);
    _program->setUniformValue("glow_radius", p.glow_radius);
    _program->setUniformValue("area_left", p.area_left);
    _program->setUniformValue("area_width", p.area_width);
    _program->setUniformValue("head_y", p.head_y);
    _program->setUniformValue("pixels_per_progress", p.pixels_per_progress);
    _program->setUniformValue("current_progress", p.current_progress);
    _program->setUniformValue("camera_progress", p.camera_progress);
    _program->setUniformValue("opacity", p.opacity);
    // Maximum (night) or minimum (paper) blending: where the strip folds over itself at a bend, or
    // two lines cross, nothing is counted twice.
    f.glEnable(GL_BLEND);
    f.glBlendEquation(p.light_theme ? GL_MIN : GL_MAX);
    f.glDrawElements(GL_TRIANGLES, _index_count, GL_UNSIGNED_INT, nullptr);
    ++gl::draw_call_counter();
    f.glBlendEquation(GL_FUNC_ADD);
    _program->release();
}

bool LifeHeadLayer::initialize() {
    return initialize_quads(_program, _mesh, _failed, "life_head");
}

void LifeHeadLayer::update(std::vector<QuadVertex> vertices, std::vector<quint32> indices) {
    _vertices = std::move(vertices);
    _indices = std::move(indices);
    _dirty = true;
}

void LifeHeadLayer::draw(QOpenGLExtraFunctions& f, const LayerView& view) {
    if (!initialize()) return;
    upload_quads(_mesh, _vertices, _indices, _dirty);
    if (_mesh.index_count() == 0) return;
    _program->bind();
    gl::set_view_size(*_program, view);
    _program->setUniformValue("intensity", intensity);
    _program->setUniformValue("light_theme", light_theme);
    gl::use_premultiplied_blending(f);
    _mesh.draw(f);
    _program->release();
}

bool EventPulseLayer::initialize() {
    return initialize_quads(_program, _mesh, _failed, "event_pulse");
}

void EventPulseLayer::update(std::vector<QuadVertex> vertices, std::vector<quint32> indices) {
    _vertices = std::move(vertices);
    _indices = std::move(indices);
    _dirty = true;
}

void EventPulseLayer::draw(QOpenGLExtraFunctions& f, const LayerView& view) {
    if (!initialize()) return;
    upload_quads(_mesh, _vertices, _indices, _dirty);
    if (_mesh.index_count() == 0 || opacity <= 0.0F) return;
    _program->bind();
    gl::set_view_size(*_program, view);
    _program->setUniformValue("light_theme", light_theme);
    _program->setUniformValue("layer_opacity", opacity);
    gl::use_premultiplied_blending(f);
    _mesh.draw(f);
    _program->release();
}

bool MemoryStarLayer::initialize() {
    return initialize_quads(_program, _mesh, _failed, "memory_star");
}

void MemoryStarLayer::update(std::vector<QuadVertex> vertices, std::vector<quint32> indices) {
    _vertices = std::move(vertices);
    _indices = std::move(indices);
    _dirty = true;
}

void MemoryStarLayer::draw(QOpenGLExtraFunctions& f, const LayerView& view) {
    if (!initialize()) return;
    upload_quads(_mesh, _vertices, _indices, _dirty);
    if (_mesh.index_count() == 0) return;
    _program->bind();
    gl::set_view_size(*_program, view);
    _program->setUniformValue("intensity", intensity);
    _program->setUniformValue("light_theme", light_theme);
    gl::use_premultiplied_blending(f);
    _mesh.draw(f);
    _program->release();
}

}  // namespace zorvik
