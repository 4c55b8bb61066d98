/*
 * Builds the triangle mesh of the life lines and draws the lines, heads, pulses and stars with
 * OpenGL. In each layer update() only stores vertices and marks them dirty, while draw() creates
 * the GPU objects on first use, uploads pending data and then draws, so draw() needs a current
 * context and update() does not. A failed start is remembered and turns later draws into no-ops.
 * The line layer owns its buffers and blends by maximum or minimum; the other three share the quad
 * helpers and premultiplied blending.
 */
#include "presentation/life/life_layers.hpp"

#include <QOpenGLExtraFunctions>
#include <algorithm>
#include <cmath>
#include <optional>

namespace zorvik {

namespace {

// The angle of the step from a to b, measured from the direction of growing y with x scaled by
// LINE_TURN_ASPECT. A level step gives a quarter turn. Coincident samples, or a step straight
// back, give no angle.
std::optional<double> chord_angle(const LineSample& a, const LineSample& b) {
    const double dy = b.y - a.y;
    const double dx = b.x - a.x;
    if (!(dy > 0.0) && dx == 0.0) return std::nullopt;
    return std::atan2(dx * LINE_TURN_ASPECT, dy);
}

double angle_of_slope(double slope) {
    return std::atan2(slope * LINE_TURN_ASPECT, 1.0);
}

// The inverse of angle_of_slope() when the same aspect is used. The limit stays just short of a
// quarter turn (about 1.5708), where the tangent grows without bound; at 1.56 it is about 93.
double slope_of_angle(double angle, double aspect = LINE_TURN_ASPECT) {
    const double limited = std::clamp(angle, -1.56, 1.56);
    return std::tan(limited) / aspect;
}

// Slopes of the rim of a round join, for either half of the disc. The shader turns a slope into a
// direction with the frame's own aspect, so the rim is spaced evenly for the widest and for the
// tallest frame alike (its chords stay within a few per cent of the true radius in every format).
const std::vector<float>& round_join_slopes() {
    static const std::vector<float> slopes = [] {
        std::vector<float> out;
        constexpr int STEPS = 16;
        for (double aspect : {LINE_TURN_ASPECT, 0.27})
            for (int i = 0; i <= STEPS; ++i)
                out.push_back(static_cast<float>(slope_of_angle(-1.56 + 3.12 * i / STEPS, aspect)));
        // The rim is walked in this order, so the two interleaved series must be sorted. Slope 0
        // comes out of both, and a repeated slope would add a triangle with no area.
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }();
    return slopes;
}

// A disc around a sample: a centre vertex (side 0) and a rim of round-join vertices (side +-2: the
// shader offsets them by the full reach and measures the glow radially).
void append_round_join(std::vector<LineVertex>& vertices, std::vector<quint32>& indices, const LineSample& at,
                       float r, float g, float b, float join) {
    // The vectors may already hold other geometry, so indices are counted from the current end.
    const auto centre = static_cast<quint32>(vertices.size());
    const auto x = static_cast<float>(at.x);
    const auto y = static_cast<float>(at.y);
    vertices.push_back({x, y, 0.0F, 0.0F, r, g, b, join, at.fade});
    const std::vector<float>& slopes = round_join_slopes();
    // Right half from the top down, then the left half from the bottom up: one turn around the disc.
    for (float side : {2.0F, -2.0F})
        for (float slope : slopes) vertices.push_back({x, y, side, slope, r, g, b, join, at.fade});
    const auto rim = static_cast<quint32>(slopes.size() * 2);
    // A fan of triangles around the centre. The modulo closes it: with 66 rim vertices, k = 65
    // joins the last one to the first.
    for (quint32 k = 0; k < rim; ++k)
        for (quint32 i : {centre, centre + 1 + k, centre + 1 + (k + 1) % rim}) indices.push_back(i);
}

// Shared by the three quad layers: load once, then upload on change and draw in one call.
bool initialize_quads(std::unique_ptr<QOpenGLShaderProgram>& program, gl::QuadMesh& mesh, bool& failed,
                      const char* name) {
    if (program) return true;
    // Without this, a shader that failed to load would be loaded again on every frame.
    if (failed) return false;
    program = gl::load_program(QString::fromLatin1(name));
    if (!program || !mesh.initialize(*program)) {
        // Dropping the program keeps the rule that a non-null program means the mesh is ready as
        // well.
        program.reset();
        failed = true;
        return false;
    }
    return true;
}

// Uploads at most once per update(); frames in between draw what the GPU already holds.
void upload_quads(gl::QuadMesh& mesh, std::vector<QuadVertex>& vertices, std::vector<quint32>& indices,
                  bool& dirty) {
    if (!dirty) return;
    mesh.upload(vertices, indices);
    dirty = false;
}

}  // namespace

// Appends one line as a ribbon: each section gives a vertex on either side of the line, and
// neighbouring sections are joined by a quad. At a sharp turn the ribbon is cut into two sections
// at the same point and a disc covers the corner. Since it only appends, several lines can share
// one mesh. Fewer than two samples add nothing.
void append_line_strip(std::vector<LineVertex>& vertices, std::vector<quint32>& indices,
                       const std::vector<LineSample>& samples, float r, float g, float b, float join) {
    // One cross-section of the ribbon. It points into `samples`, which must outlive it.
    // starts_piece marks the far side of a cut.
    struct Section {
        const LineSample* sample;
        double slope;
        bool starts_piece = false;
    };
    std::vector<Section> sections;
    std::vector<const LineSample*> turns;
    sections.reserve(samples.size() + 4);
    for (std::size_t k = 0; k < samples.size(); ++k) {
        const LineSample& sample = samples[k];
        double slope = sample.slope;
        std::optional<double> in;
        std::optional<double> out;
        if (k > 0) in = chord_angle(samples[k - 1], sample);
        if (k + 1 < samples.size()) out = chord_angle(sample, samples[k + 1]);
        // The first section ends the old piece along the incoming chord and the second starts the
        // new one along the outgoing chord. A single averaged slope would pinch the ribbon at the
        // corner.
        if (in && out && std::abs(*in - *out) > LINE_SHARP_TURN) {
            sections.push_back({&sample, slope_of_angle(*in)});
            sections.push_back({&sample, slope_of_angle(*out), true});
            turns.push_back(&sample);
            continue;
        }
        if (in || out) {
            // The sample's own slope is kept while it roughly agrees with its chords. Otherwise
            // their mean replaces it: chords at 0.2 and 0.4 give 0.3. An end sample has one chord
            // and uses that.
            const double reference = in && out ? (*in + *out) / 2.0 : (in ? *in : *out);
            if (!std::isfinite(slope) || std::abs(angle_of_slope(slope) - reference) > LINE_SHARP_TURN)
                slope = slope_of_angle(reference);
        }
        // Without any chord a non-finite slope can still get this far, and it must not reach the
        // vertices.
        sections.push_back({&sample, std::isfinite(slope) ? slope : 0.0});
    }
    // One section has no neighbour to form a quad with. A turn adds two sections, so no disc is
    // lost by returning here.
    if (sections.size() < 2) return;
    const auto first = static_cast<quint32>(vertices.size());
    for (const Section& section : sections)
        for (float side : {-1.0F, 1.0F})
            vertices.push_back({static_cast<float>(section.sample->x), static_cast<float>(section.sample->y),
                                side, static_cast<float>(section.slope), r, g, b, join,
                                section.sample->fade});
    for (std::size_t k = 0; k + 1 < sections.size(); ++k) {
        // With samples P0, P1, P2 and a sharp turn at P1 there are sections 0 to 3. Quads join 0-1
        // and 2-3, and the pair 1-2, which lies on one point, is skipped.
        if (sections[k + 1].starts_piece) continue;
        gl::append_quad_indices(indices, first + 2 * static_cast<quint32>(k));
    }
    // The discs come after the ribbon because its indices assume that section k's two vertices
    // start at first + 2k.
    for (const LineSample* turn : turns) append_round_join(vertices, indices, *turn, r, g, b, join);
}

bool LifeLineLayer::initialize() {
    if (_program) return true;
    if (_failed) return false;
    _program = gl::load_program(QStringLiteral("life_line"));
    if (!_program || !_vao.create() || !_vertices.create() || !_indices.create()) {
        // As with the quad layers, a non-null program must mean that the buffers exist too.
        _program.reset();
        _failed = true;
        return false;
    }
    // The vertex array records the attribute layout and the index buffer bound while it is active,
    // so it has to be bound first. draw() then only binds the array.
    QOpenGLVertexArrayObject::Binder bind(&_vao);
    _vertices.bind();
    _indices.bind();
    const int stride = sizeof(LineVertex);
    // Each call reads neighbouring floats: x with y, side with slope, then r, g, b with join, and
    // last fade. Reordering the members of LineVertex would break this.
    gl::float_attribute(*_program, 0, offsetof(LineVertex, x), 2, stride);
    gl::float_attribute(*_program, 1, offsetof(LineVertex, side), 2, stride);
    gl::float_attribute(*_program, 2, offsetof(LineVertex, r), 4, stride);
    gl::float_attribute(*_program, 3, offsetof(LineVertex, fade), 1, stride);
    return true;
}

void LifeLineLayer::update(std::vector<LineVertex> vertices, std::vector<quint32> indices) {
    // The count is taken before the move, which leaves the parameter without its contents. If
    // update() runs twice before a draw, only the second mesh is uploaded.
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
        // The count is kept because the pending vectors are emptied next, while later frames still
        // need it.
        _index_count = static_cast<int>(_pending_indices.size());
        _pending_vertices = {};
        _pending_indices = {};
        _dirty = false;
    }
    // This check follows the upload, so a layer that is fully transparent still takes its new mesh
    // and is ready when it fades in.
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
    // Minimum and maximum ignore the blend factors and compare the channels directly: 0.6 over 0.6
    // stays 0.6, where adding would give 1.2.
    f.glBlendEquation(p.light_theme ? GL_MIN : GL_MAX);
    // The null pointer is an offset of zero into the index buffer held by the bound vertex array.
    f.glDrawElements(GL_TRIANGLES, _index_count, GL_UNSIGNED_INT, nullptr);
    ++gl::draw_call_counter();
    // The blend equation is context state and outlives this call, so the usual addition is
    // restored for whatever is drawn next.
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

// Intensity and theme are uniforms set on every draw, so changing them needs no new mesh. An empty
// mesh is skipped after the upload, which lets an empty update() clear the layer.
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
    // Opacity is tested only after the upload, so pulses hidden at zero opacity do not hold back a
    // new mesh.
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

// Follows the same order as the heads, with its own program and mesh, so a failure here leaves the
// other layers drawing.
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
