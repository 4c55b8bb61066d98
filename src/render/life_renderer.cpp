/*
 * Draws a family's life lines for one second of playback as a portrait frame. Setup takes the look
 * from JSON, finds or builds the line mesh and lays out the scene; show_time then computes the
 * scene of a second and refills the quads of heads, pulses and stars, which paint_frame_with draws
 * layer by layer. Positions are kept in logical units and become pixels only when drawn. Painting
 * switches between QPainter and plain OpenGL on the same frame, so the GL state is reset at each
 * handover. The finale's layout is computed on another thread, and placing the stars waits for it.
 */
#include "render/life_renderer.hpp"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImageReader>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLPaintDevice>
#include <QPainter>
#include <QThreadPool>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>

#include "domain/support/easing.hpp"
#include "render/gl_support.hpp"
#include "render/playback_caption.hpp"

namespace zorvik {

namespace {

// Channels are clamped because QColor does not treat values outside 0 to 1 as ordinary colours;
// 1.2 becomes 1.0 and -0.1 becomes 0.0.
QColor to_qcolor(const Rgba& c) {
    return QColor::fromRgbF(
        static_cast<float>(std::clamp(c.r, 0.0, 1.0)), static_cast<float>(std::clamp(c.g, 0.0, 1.0)),
        static_cast<float>(std::clamp(c.b, 0.0, 1.0)), static_cast<float>(std::clamp(c.a, 0.0, 1.0)));
}

using gl::with_alpha;

// The paper is read once and shared by every renderer.
const QImage& paper_image() {
    // A local static is initialised once even when several threads arrive together: the latecomers
    // wait for the first read. A failed read is kept as well, as a null image, and is not tried
    // again.
    static const QImage image = [] {
        QImageReader reader(gl::asset_path(QStringLiteral("backgrounds/light_paper.webp")));
        QImage read = reader.read();
        return read.isNull() ? read : read.convertToFormat(QImage::Format_RGB32);
    }();
    return image;
}

}  // namespace

// Moves the decoding to a pool thread, so that the first light frame need not pay for it. Calls
// after the first do nothing. The task captures no renderer, so none has to outlive it, and a
// frame that needs the paper early simply waits inside paper_image.
void LifeRenderer::read_paper_ahead() {
    static std::once_flag started;
    std::call_once(started, [] { QThreadPool::globalInstance()->start([] { paper_image(); }); });
}

namespace {

// Frames are drawn at two pixels per logical unit.
constexpr double PIXELS_PER_UNIT = 2.0;

void reset_gl_state(QOpenGLExtraFunctions& f, const LayerView& view, GLint framebuffer) {
    // The painter leaves its own state (and, after text, even another framebuffer) behind; the layers
    // expect a plain one.
    f.glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    // A clip on the painter may be carried out with the scissor or stencil test; left on, it would
    // cut the layers too.
    f.glDisable(GL_SCISSOR_TEST);
    f.glDisable(GL_STENCIL_TEST);
    f.glDisable(GL_DEPTH_TEST);
    f.glDisable(GL_CULL_FACE);
    // The viewport is in pixels: a logical size of 540 by 960 gives 1080 by 1920.
    f.glViewport(0, 0, static_cast<int>(std::lround(view.logical_size.width() * PIXELS_PER_UNIT)),
                 static_cast<int>(std::lround(view.logical_size.height() * PIXELS_PER_UNIT)));
}

}  // namespace

// The values are matched to the view by position, so the order here has to follow the order of its
// members; two swapped values of one type would still compile.
FinaleView LifeRenderer::finale_of(const Scene& scene) {
    const FinaleRecord& f = scene.finale;
    return {f.line_opacity, f.camera_lift, f.label_opacity,  f.blackout,
            f.progress,     f.show_names,  f.show_life_years};
}

std::vector<StarView> LifeRenderer::stars_of(const Scene& scene) {
    std::vector<StarView> out;
    out.reserve(scene.stars.size());
    for (const StarRecord& star : scene.stars)
        out.push_back({star.person_id, star.name, star.years, star.source_position, star.slot, star.formation,
                       star.transfer, star.ray_scale, star.color, star.opacity, star.twinkle});
    return out;
}

// An unchanged size returns early, which spares a new layout and its overlay job. Before setup the
// size is only remembered, and setup lays the scene out with it.
void LifeRenderer::set_size(QSizeF size) {
    if (size == _size) return;
    _size = size;
    if (_set_up) _layout_scene();
}

void LifeRenderer::setup(const LifeTrajectoryEngine& source, const Json& visual,
                         std::shared_ptr<const LineMesh> lines) {
    // Only the address is kept, so the engine must outlive its use here. It is set first because
    // _take_look configures the historical captions only when there is a geometry, and
    // _build_lines and _layout_scene read it without a check.
    geometry = &source;
    _sky.configure(source.sky_seed);
    _take_look(visual);
    _build_lines(std::move(lines));
    _overlay.set_memory_scene(&source.memory_scene);
    _set_up = true;
    _layout_scene();
}

// Before setup there is nothing to lay out, so the look and size are just stored. Afterwards a new
// size needs the whole layout, while the same size keeps the ticks and the finale's layout.
void LifeRenderer::restyle(const Json& visual, QSizeF size) {
    _take_look(visual);
    if (!_set_up) {
        _size = size;
        return;
    }
    if (size != _size) {
        _size = size;
        _layout_scene();
    } else {
        // The label font may have changed, so the captions are laid out again. The point size is
        // baked into the head quads, which is why show_time has to refill them for the same
        // second.
        _history.layout(_size, scale_x(), _head_y, _font(label_font_size));
        show_time(_seconds);
    }
}

void LifeRenderer::_take_look(const Json& visual) {
    const VisualSettings settings = VisualSettings::from_json(visual);
    _light_theme = settings.light();
    intensity = settings.glow();
    line_width = settings.line();
    point_size = settings.point();
    const double font = settings.font_size();
    // NaN and infinity are replaced before the cast, as converting them to int is undefined. The
    // fraction is cut and the result kept in range: 13.9 gives 13, 20 gives 15 and 8 gives 12.
    label_font_size = std::clamp(static_cast<int>(std::isfinite(font) ? font : LABEL_FONT_SIZE), 12, 15);
    _sync_background();

    auto& p = _lines.parameters;
    p.intensity = static_cast<float>(intensity);
    p.light_theme = _light_theme;
    p.line_width = static_cast<float>(line_width);
    p.glow_radius = static_cast<float>(line_glow_radius(line_width));
    _heads.intensity = static_cast<float>(intensity);
    _heads.light_theme = _light_theme;
    _pulses.light_theme = _light_theme;
    _stars.intensity = static_cast<float>(intensity);
    _stars.light_theme = _light_theme;
    // The historical captions are set in the labels' font, so they follow the look too.
    if (geometry != nullptr) _history.configure(*geometry, settings.historical_background);
}

// Changes the theme without touching the mesh, the quads or the layout: the layers take it as a
// parameter and the captions get it when they are drawn. Before setup only the flags change, and
// setup sets them again from its own JSON.
void LifeRenderer::set_light_theme(bool light) {
    _light_theme = light;
    _lines.parameters.light_theme = light;
    _heads.light_theme = light;
    _pulses.light_theme = light;
    _stars.light_theme = light;
    if (_set_up) _sync_background();
}

// The theme is tested first, so a dark look does not trigger the read. If the paper could not be
// read, the light theme shows its plain background colour alone.
void LifeRenderer::_sync_background() {
    // The paper is read the first time the light theme is shown (and shared from then on).
    _paper_visible = _light_theme && !paper_image().isNull();
    _update_paper();
}

// Uses the paper's place from the last _update_paper. Saving and restoring gives the caller's
// painter back with its own opacity and render hints.
void LifeRenderer::paint_paper(QPainter& painter, double opacity) const {
    painter.save();
    painter.setOpacity(std::clamp(opacity, 0.0, 1.0));
    painter.fillRect(QRectF(QPointF(0, 0), _size), LIGHT_BACKGROUND);
    if (_paper_visible) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(_paper_rect, paper_image());
    }
    painter.restore();
}

void LifeRenderer::_update_paper() {
    if (!_paper_visible || geometry == nullptr) return;
    const QImage& image = paper_image();
    const double w = _size.width();
    const double h = _size.height();
    // The larger ratio makes the paper cover the frame both ways, with the excess cut off. A 1000
    // by 2000 image on a 540 by 960 frame has ratios 0.54 and 0.48, so it is drawn at 540 by 1080.
    const double cover = std::max(w / image.width(), h / image.height());
    const double paper_w = image.width() * cover;
    const double paper_h = image.height() * cover;
    // The paper slides through half of its spare height during the main part and then rests. With
    // 120 units to spare its top goes from -120 to -60, so it covers the frame throughout. The
    // lower bound of 0.001 keeps an empty timeline from dividing by zero.
    const double progress = clamp01(_seconds / std::max(geometry->timeline.main_seconds, 0.001)) * 0.5;
    _paper_rect = QRectF((w - paper_w) * 0.5, -(paper_h - h) * (1.0 - progress), paper_w, paper_h);
}

// Built once for all meshes. As it takes in every output format, a thinned mesh does not depend on
// the size of the frame it is later drawn in.
const LineThinning& LifeRenderer::line_thinning() {
    static const LineThinning thinning = [] {
        LineThinning t;
        // The frames a mesh may be drawn in: every output format.
        for (const LineArea& area : format_line_areas())
            t.frames.push_back({area.width * PIXELS_PER_UNIT, area.story_height * PIXELS_PER_UNIT});
        // The widest strip: the thickest line the settings allow, its glow and the shader's margin.
        t.reach = line_full_reach(MAX_LINE_WIDTH) * PIXELS_PER_UNIT;
        // A quarter of a pixel: no eye tells the strips apart, while a large story's frame draws some
        // 40 % fewer triangles than at a tenth (the setup of triangles is most of a late frame's
        // cost on a software GL).
        t.tolerance = 0.25;
        return t;
    }();
    return thinning;
}

// Builds one strip per track from the engine alone, without any renderer state, so the result can
// be shared between renderers. A sample's y is its share of the span: 0 is start_day, and values
// above 1 lie in the memory scene's continuation.
std::shared_ptr<const LineMesh> LifeRenderer::line_mesh(const LifeTrajectoryEngine& g, bool thin) {
    auto mesh = std::make_shared<LineMesh>();
    const double start_day = g.timeline.start_day;
    const double span = g.span;
    for (const Track& track : g.tracks) {
        std::vector<Point> samples = g.path_samples(track);
        const MemoryScene& memory = g.memory_scene;
        const bool continues = memory.continuations.count(track.person_id) > 0;
        if (continues) {
            // A track without samples still needs a point from which its continuation can start.
            if (samples.empty()) samples.push_back(g.position_at(track, g.timeline.end_day));
            // Counting starts at 1 because the line already has its starting point; the 24 steps
            // are even and the last one lands exactly on FUTURE_EXTENT.
            for (int i = 1; i <= 24; ++i)
                samples.push_back(
                    memory.future_position(track.person_id, MemoryScene::FUTURE_EXTENT * i / 24.0));
        }
        // Tells the strip at which share of the span an external person joins; other tracks keep
        // 0. With start_day 1000, a span of 4000 and a join on day 3000 it is 0.5. An unknown join
        // day, stored as NaN, falls back to the birth day.
        double join = 0.0;
        if (track.external) {
            const double join_day = std::isnan(track.join_day) ? track.birth_day : track.join_day;
            join = std::clamp((join_day - start_day) / span, 0.0, 1.0);
        }
        std::vector<LineSample> line;
        line.reserve(samples.size());
        for (const Point& sample : samples) {
            const double day = start_day + sample.y * span;
            // The plan's slope is per day and the strip wants it per unit of y, hence the factor:
            // 0.001 per day over 4000 days is 4. Past y = 1 the memory scene's slope takes over,
            // as those points came from there.
            double slope = g.plan.slope_at(track.index, day) * span;
            if (continues && sample.y > 1.0) slope = memory.future_slope(track.person_id, sample.y - 1.0);
            line.push_back(
                {sample.x, sample.y, slope, static_cast<float>(1.0 - g.continuation_opacity(track, day))});
        }
        // Thinning comes after slope and opacity are filled in, so each sample that remains
        // carries the values of its own day.
        if (thin) line = thin_line_samples(line, line_thinning());
        append_line_strip(mesh->vertices, mesh->indices, line, static_cast<float>(track.color.r),
                          static_cast<float>(track.color.g), static_cast<float>(track.color.b),
                          static_cast<float>(join));
    }
    // Without any indices there is nothing to draw, so leftover vertices are dropped and the mesh
    // is plainly empty.
    if (mesh->indices.empty()) mesh->vertices.clear();
    mesh->organise();
    return mesh;
}

// Takes the first mesh it can get: the one handed in, then one offered for this engine, and only
// then builds its own, which is the costly way. Theme, widths and glow are layer parameters and
// not part of the mesh, so a new look can keep it.
void LifeRenderer::_build_lines(std::shared_ptr<const LineMesh> lines) {
    if (!lines) lines = SharedLineMesh::find(*geometry);
    // Set up again around the same mesh (a new look): what is on the GPU stays.
    if (lines && lines == _lines.mesh()) return;
    _lines.update(lines ? std::move(lines) : line_mesh(*geometry));
}

namespace {

// Meshes on offer, keyed by the engine's address alone. An offer therefore has to end before
// another engine can come to live at the same address, or that one would be given the wrong lines.
// The mutex guards every access to the map.
struct OfferedMeshes {
    std::mutex mutex;
    std::map<const LifeTrajectoryEngine*, std::shared_ptr<const LineMesh>> meshes;
};

OfferedMeshes& offered_meshes() {
    static OfferedMeshes offered;
    return offered;
}

}  // namespace

// Offers the mesh for as long as this object lives. A second offer for the same engine replaces
// the first.
SharedLineMesh::SharedLineMesh(const LifeTrajectoryEngine& geometry, std::shared_ptr<const LineMesh> mesh)
    : _geometry(&geometry), _mesh(std::move(mesh)) {
    OfferedMeshes& offered = offered_meshes();
    const std::lock_guard<std::mutex> lock(offered.mutex);
    offered.meshes[_geometry] = _mesh;
}

SharedLineMesh::~SharedLineMesh() {
    OfferedMeshes& offered = offered_meshes();
    const std::lock_guard<std::mutex> lock(offered.mutex);
    const auto it = offered.meshes.find(_geometry);
    // Only its own mesh is withdrawn: if a later object has offered another one for the same
    // engine, that offer stays. Renderers that already fetched the mesh keep it alive through
    // their shared pointer.
    if (it != offered.meshes.end() && it->second == _mesh) offered.meshes.erase(it);
}

// Returns null when nothing is offered. The pointer is copied under the lock, so the mesh stays
// valid for the caller even if the offer ends right after.
std::shared_ptr<const LineMesh> SharedLineMesh::find(const LifeTrajectoryEngine& geometry) {
    OfferedMeshes& offered = offered_meshes();
    const std::lock_guard<std::mutex> lock(offered.mutex);
    const auto it = offered.meshes.find(&geometry);
    return it != offered.meshes.end() ? it->second : nullptr;
}

// Recomputes everything that depends on the size. It needs a geometry, so its callers run it only
// once setup has begun.
void LifeRenderer::_layout_scene() {
    const double h = _size.height();
    // With the scale on the left the lines start further in, clear of the scale at x = 48 and its
    // ticks.
    _left = geometry->timeline.scale_side == "left" ? 60.0 : 18.0;
    const LineArea area = LineArea::of(_size);
    _width = area.width;
    // The heads' line sits at 58 % of the height, but not above 140 units: a height of 960 gives
    // 556.8, one of 200 gives 140.
    _head_y = std::max(140.0, h * 0.58);
    _pixels = area.story_height;
    auto& p = _lines.parameters;
    p.area_left = static_cast<float>(_left);
    p.area_width = static_cast<float>(_width);
    p.head_y = static_cast<float>(_head_y);
    p.pixels_per_progress = static_cast<float>(_pixels);
    _ticks = geometry->timeline.ticks(_pixels, 52.0);
    _history.layout(_size, scale_x(), _head_y, _font(label_font_size));
    // The old job must end before the new one starts, as both rebuild the same overlay. Assigning
    // the new future would wait too, but only after the new job had been launched, and the two
    // would overlap.
    _await_overlay();
    // It reads only the geometry and the size, which stay as they are until the next layout (which
    // waits for it first).
    _overlay_job = std::async(std::launch::async, [this] { _overlay.rebuild(); });
    // The quads hold screen positions, so they have to be refilled for the new layout.
    show_time(_seconds);
}

// get() leaves the future invalid, so further calls return at once until the next layout. An
// exception thrown by the rebuild surfaces here, in the thread that waits.
void LifeRenderer::_await_overlay() const {
    if (_overlay_job.valid()) _overlay_job.get();
}

// Everything below is derived from the scene of this second, so the scene is computed first.
// Without a geometry the call is ignored and the second is not remembered.
void LifeRenderer::show_time(double seconds) {
    if (geometry == nullptr) return;
    _seconds = seconds;
    scene = geometry->scene_at(seconds);
    _update_paper();
    // The sky is sized in pixels, two per unit. Its offset is 14 % of the way the lines have
    // scrolled, so it seems farther away: 1000 units of story move it by 140.
    _sky.update_frame(QSizeF(_size.width() * 2.0, _size.height() * 2.0),
                      QPointF(0.0, -scene.camera_progress * _pixels * 0.14), seconds);
    const FinaleView finale = finale_of(scene);
    auto& p = _lines.parameters;
    // Starts from _left each time, so the shift of the centre does not add up from frame to frame.
    // point_on_screen applies the same shift; if the two differed, the heads would leave their
    // lines.
    p.area_left = static_cast<float>(_left + scene.center_offset * _width);
    p.current_progress = static_cast<float>(scene.render_progress);
    p.camera_progress = static_cast<float>(scene.camera_progress);
    p.opacity = static_cast<float>(finale.line_opacity);
    _pulses.opacity = static_cast<float>(finale.line_opacity);
    // The stars and the finale's names are placed by the finale's layout.
    if (!scene.stars.empty() || finale.label_opacity > 0.0) _await_overlay();
    _update_heads();
    _update_pulses();
    _update_stars();
}

// Later moments lie higher on the screen, and the camera's own progress falls on _head_y. With
// _head_y 556.8, 1000 pixels per progress and the camera at 0.5, a point at 0.6 is drawn at y =
// 456.8.
QPointF LifeRenderer::point_on_screen(Point point) const {
    return {_left + (point.x + scene.center_offset) * _width,
            _head_y + (scene.camera_progress - point.y) * _pixels};
}

// Leaves 9 % free on either side, 16 % above and 8 % below: on 500 by 1000 it is 410 by 760,
// placed at (45, 160).
QRectF LifeRenderer::memory_rect() const {
    const double w = _size.width();
    const double h = _size.height();
    return {0.09 * w, 0.16 * h, 0.82 * w, 0.76 * h};
}

// Blends twice: camera_lift moves the destination from the sky place to the finale's place, and
// transfer moves the star from its line to that destination. With x at 100 on the line, 200 in the
// sky and 300 in the finale, a lift of 0.5 gives 250 and a transfer of 0.2 puts the star at 130.
QPointF LifeRenderer::star_on_screen(const StarView& star) const {
    _await_overlay();
    const double w = _size.width();
    const double h = _size.height();
    // Slots from 0 to 1 fall in a band from 5 % to 23 % of the height.
    const QPointF sky(w * (0.09 + star.slot.x * 0.82), h * (0.05 + star.slot.y * 0.18));
    const QRectF area = memory_rect();
    // Without a place in the finale's layout the star keeps its sky place, mapped into the memory area.
    QPointF fraction(star.slot.x, star.slot.y);
    if (const auto it = _overlay.layouts.find(star.person_id); it != _overlay.layouts.end())
        fraction = it->second.slot;
    const QPointF final_point(area.x() + fraction.x() * area.width(),
                              area.y() + fraction.y() * area.height());
    const double lift = finale_of(scene).camera_lift;
    const QPointF destination = sky + (final_point - sky) * lift;
    const QPointF source = point_on_screen(star.source_position);
    return source + (destination - source) * star.transfer;
}

std::vector<double> LifeRenderer::head_crowding(const std::vector<QPointF>& centres) {
    // Each neighbour within HEAD_CROWD_REACH counts by how close it is (1 on the same point, 0 at the
    // reach), so the measure changes smoothly as heads pass each other.
    std::vector<std::size_t> order(centres.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    // Sorting by x lets the inner loop stop early. Equal x values are ordered by index, so the
    // order is fully determined by the input.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return centres[a].x() != centres[b].x() ? centres[a].x() < centres[b].x() : a < b;
    });
    std::vector<double> crowd(centres.size(), 0.0);
    for (std::size_t i = 0; i < order.size(); ++i) {
        const QPointF& a = centres[order[i]];
        for (std::size_t j = i + 1; j < order.size(); ++j) {
            const QPointF& b = centres[order[j]];
            const double dx = b.x() - a.x();
            // All later heads are at least as far to the right, so the search can stop here. A
            // distance in y says nothing about the later ones, so that test only skips this pair.
            if (dx >= HEAD_CROWD_REACH) break;
            const double dy = std::abs(b.y() - a.y());
            if (dy >= HEAD_CROWD_REACH) continue;
            // Each pair is met once and counts for both. Heads half the reach apart in x and in y
            // add 0.5 * 0.5 = 0.25 to each other.
            const double weight = (1.0 - dx / HEAD_CROWD_REACH) * (1.0 - dy / HEAD_CROWD_REACH);
            crowd[order[i]] += weight;
            crowd[order[j]] += weight;
        }
    }
    return crowd;
}

double LifeRenderer::head_scale(double crowding) {
    // Up to HEAD_CROWD_FREE close neighbours keep the full head; beyond, the size falls with the
    // square root of the crowd, down to HEAD_CROWD_SMALLEST.
    if (crowding <= HEAD_CROWD_FREE) return 1.0;
    // The root is 1 exactly at HEAD_CROWD_FREE, so the size does not jump there; four times that
    // crowd halves it, unless the lower limit is met first.
    return std::max(HEAD_CROWD_SMALLEST, std::sqrt(HEAD_CROWD_FREE / crowding));
}

// Turns a head's scale into a share of crowding: 0 at full size, 1 at HEAD_CROWD_SMALLEST. If that
// limit were 0.5, a scale of 0.75 would give 0.5. The negated test sends NaN to 0 as well.
double LifeRenderer::head_crowd_share(double scale) {
    if (!(scale < 1.0)) return 0.0;
    return std::clamp((1.0 - scale) / (1.0 - HEAD_CROWD_SMALLEST), 0.0, 1.0);
}

std::vector<double> LifeRenderer::pulse_shares(const std::vector<QPointF>& centres,
                                               const std::vector<double>& radii) {
    // How much of its disc each pulse shares with the others: a neighbour counts by how close it
    // stands (1 on the same point, falling with the square of the distance to 0 where the discs just
    // touch). Up to PULSE_OVERLAP_FREE of them
    // leave a pulse as it is; beyond, its light falls with the square of the crowd, so that a pile of
    // them stays about as bright as one over the pale lines it plays on.
    std::vector<double> overlap(centres.size(), 0.0);
    for (std::size_t i = 0; i < centres.size(); ++i)
        for (std::size_t j = i + 1; j < centres.size(); ++j) {
            const double reach = radii[i] + radii[j];
            // Two pulses without any size would lead to a division by zero below.
            if (!(reach > 0.0)) continue;
            const QPointF d = centres[j] - centres[i];
            const double distance = std::sqrt(d.x() * d.x() + d.y() * d.y());
            if (distance >= reach) continue;
            const double near = distance / reach;
            // Two pulses of radius 10 whose centres are 10 apart give near = 0.5, so each adds
            // 0.75 to the other.
            const double weight = 1.0 - near * near;
            overlap[i] += weight;
            overlap[j] += weight;
        }
    std::vector<double> shares(centres.size(), 1.0);
    for (std::size_t k = 0; k < centres.size(); ++k)
        if (overlap[k] > PULSE_OVERLAP_FREE) {
            // The quotient is 1 at PULSE_OVERLAP_FREE, so the light fades in step with the crowd
            // and without a jump. If that limit were 1, an overlap of 3 would give 2 / 4 and,
            // squared, a quarter of the light.
            const double share = (1.0 + PULSE_OVERLAP_FREE) / (1.0 + overlap[k]);
            shares[k] = share * share;
        }
    return shares;
}

void LifeRenderer::_update_heads() {
    std::vector<QuadVertex> vertices;
    std::vector<quint32> indices;
    std::vector<QPointF> centres;
    centres.reserve(scene.heads.size());
    for (const Head& head : scene.heads) centres.push_back(point_on_screen(head.position));
    const std::vector<double> crowd = head_crowding(centres);
    for (std::size_t k = 0; k < scene.heads.size(); ++k) {
        const Head& head = scene.heads[k];
        // Crowded heads shrink and dim their glow, so that neighbours stay apart instead of merging
        // into one bright bar.
        const double scale = head_scale(crowd[k]);
        // A dying head swells by up to 55 % at a death_glow of 1: a point size of 4 gives a radius
        // of 12, and 18.6 at the full glow, before crowding shrinks it.
        const double radius = point_size * 3.0 * (1.0 + head.death_glow * 0.55) * scale;
        // Dims more gently than the size shrinks: at half scale the opacity is still 0.725 of the
        // full one.
        const double glow = 0.45 + 0.55 * scale;
        // The shader reads how crowded a head is from its corners' scale (1 for a head on its own).
        const auto corner = static_cast<float>(1.0 + head_crowd_share(scale));
        gl::append_quad(vertices, indices, static_cast<float>(centres[k].x()),
                        static_cast<float>(centres[k].y()), static_cast<float>(radius), to_qcolor(head.color),
                        static_cast<float>(head.opacity * glow), corner, corner);
    }
    _heads.update(std::move(vertices), std::move(indices));
}

void LifeRenderer::_update_pulses() {
    std::vector<QuadVertex> vertices;
    std::vector<quint32> indices;
    // Pulses among crowded heads shrink and dim with them, or a burst of events whitens the crowd.
    std::vector<QPointF> centres;
    // Heads come first and pulses after them, so pulse k is found at heads.size() + k in both the
    // centres and the crowding. The later loops rely on that order.
    centres.reserve(scene.heads.size() + scene.effects.size());
    for (const Head& head : scene.heads) centres.push_back(point_on_screen(head.position));
    for (const Pulse& pulse : scene.effects) centres.push_back(point_on_screen(pulse.position));
    // Without pulses the crowding is not needed, and the loops that would index it do not run.
    const std::vector<double> crowd = scene.effects.empty() ? std::vector<double>{} : head_crowding(centres);
    std::vector<double> radii(scene.effects.size());
    for (std::size_t k = 0; k < scene.effects.size(); ++k)
        radii[k] = scene.effects[k].radius * head_scale(crowd[scene.heads.size() + k]);
    // Where many pulses play over one another their light (or ink, on paper) piles up: they share it.
    const std::vector<double> shares =
        pulse_shares(std::vector<QPointF>(centres.begin() + static_cast<std::ptrdiff_t>(scene.heads.size()),
                                          centres.end()),
                     radii);
    for (std::size_t k = 0; k < scene.effects.size(); ++k) {
        const Pulse& pulse = scene.effects[k];
        const QPointF& centre = centres[scene.heads.size() + k];
        const double scale = head_scale(crowd[scene.heads.size() + k]);
        double opacity = pulse.opacity * (0.45 + 0.55 * scale);
        if (shares[k] < 1.0) opacity *= shares[k];
        gl::append_quad(vertices, indices, static_cast<float>(centre.x()), static_cast<float>(centre.y()),
                        static_cast<float>(radii[k]), to_qcolor(pulse.color), static_cast<float>(opacity));
    }
    // The update also runs with empty lists, which takes the previous second's pulses away.
    _pulses.update(std::move(vertices), std::move(indices));
}

void LifeRenderer::_update_stars() {
    std::vector<QuadVertex> vertices;
    std::vector<quint32> indices;
    for (const StarView& star : stars_of(scene)) {
        // Has to come before the lookup below: it waits for the overlay job, and only then may the
        // layouts be read.
        const QPointF centre = star_on_screen(star);
        // A star the finale could not place keeps a modest size.
        double radius = 4.5;
        if (const auto it = _overlay.layouts.find(star.person_id); it != _overlay.layouts.end())
            radius = it->second.radius;
        // The quad reaches three star radii, so an unplaced star gets 13.5 units. Formation and
        // ray scale have no fields of their own and travel in the two corner scales, raised by 2:
        // a formation of 0.3 is sent as 2.3.
        gl::append_quad(vertices, indices, static_cast<float>(centre.x()), static_cast<float>(centre.y()),
                        static_cast<float>(radius * 3.0), to_qcolor(star.color),
                        static_cast<float>(star.opacity * star.twinkle),
                        static_cast<float>(2.0 + star.formation), static_cast<float>(2.0 + star.ray_scale));
    }
    _stars.update(std::move(vertices), std::move(indices));
}

// The scale stands 48 units in from its side of the frame; without a geometry it counts as being
// on the left.
double LifeRenderer::scale_x() const {
    const bool left_side = geometry == nullptr || geometry->timeline.scale_side == "left";
    return left_side ? 48.0 : _size.width() - 48.0;
}

// The size is set in pixels and not in points, so text does not change with the resolution of the
// screen.
QFont LifeRenderer::_font(int pixel_size) const {
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixel_size);
    return font;
}

// Frame and obstacles are handed over on each call, so the layout works with the current size,
// font and captions and nobody has to tell it about changes.
LabelLayout& LifeRenderer::labels() {
    _labels.set_frame({geometry, _size, _left, _width, _head_y, _pixels, scale_x(), label_font_size,
                       _font(label_font_size)});
    _labels.set_obstacles(_history.obstacles());
    return _labels;
}

std::vector<Label> LifeRenderer::label_layout() {
    return labels().layout(scene, _seconds);
}

void LifeRenderer::_draw_own(QPainter& painter) {
    if (geometry == nullptr) return;
    const double w = _size.width();
    const double h = _size.height();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // Drawn before the finale is looked at, so the timer stays on after the lines have faded out.
    // Measuring the text keeps its right end 18 units from the edge.
    if (frame_mode && show_playback_timer) {
        const QString text = playback_caption(_seconds) + QStringLiteral(" / ") +
                             playback_caption(geometry->timeline.total_seconds);
        const QFont font = _font(16);
        painter.setFont(font);
        painter.setPen(_foreground());
        const double text_width = QFontMetricsF(font).horizontalAdvance(text);
        painter.drawText(QPointF(w - 18.0 - text_width, 42.0), text);
    }

    const FinaleView finale = finale_of(scene);
    const double line_alpha = finale.line_opacity;
    if (line_alpha <= 0.0) return;
    const QColor subdued = with_alpha(_subdued(), line_alpha);
    const QColor foreground = with_alpha(_foreground(), line_alpha);
    const double sx = scale_x();
    // The times behind the story, under the scale and the lines.
    _history.draw_bands(painter, scene.progress, _pixels, _light_theme, line_alpha);

    // The scale, its year ticks and the head's mark; the years beside them never overlap them.
    std::vector<gl::Stroke> strokes{{QPointF(sx, 16.0), QPointF(sx, h - 16.0), 1.0, subdued}};
    std::vector<std::pair<QPointF, int>> years;
    for (const YearMark& mark : _ticks) {
        // A year whose fraction equals the progress stands on the head's mark; earlier ones have
        // moved below it. With _head_y 556.8, 1000 pixels per progress and a progress of 0.5, the
        // year at 0.4 is at y = 656.8.
        const double y = _head_y + (scene.progress - mark.fraction) * _pixels;
        if (y < 24.0 || y > h - 10.0) continue;
        strokes.push_back({QPointF(sx - 4.0, y), QPointF(sx + 4.0, y), 1.0, subdued});
        // The years go on the outer side of the scale, away from the lines: from x = 4 when it is
        // on the left, otherwise 6 units to its right.
        const double text_x = sx < w / 2.0 ? 4.0 : sx + 6.0;
        years.emplace_back(QPointF(text_x, y + 4.0), mark.year);
    }
    strokes.push_back({QPointF(sx - 5.0, _head_y), QPointF(sx + 5.0, _head_y), 2.0, foreground});
    draw_strokes(painter, strokes);
    painter.setFont(_font(11));
    painter.setPen(QPen(subdued, 1.0));
    for (const auto& [at, year] : years) painter.drawText(at, QString::number(year));

    strokes.clear();
    // Links the two people of an event while its pulse lasts. Other types, and pulses without
    // exactly two positions, have no pair to join.
    for (const Pulse& pulse : scene.effects) {
        if (pulse.type != "marriage" && pulse.type != "acquaintance" && pulse.type != "reconciliation")
            continue;
        if (pulse.positions.size() != 2) continue;
        strokes.push_back({point_on_screen(pulse.positions[0]), point_on_screen(pulse.positions[1]), 1.0,
                           with_alpha(to_qcolor(pulse.color), pulse.opacity * 0.6 * line_alpha)});
    }
    draw_strokes(painter, strokes);
}

// The names go over every layer but the finale's overlay: memory stars rising through the rows and
// the glow of crowded heads never cover them.
void LifeRenderer::_draw_labels(QPainter& painter) {
    if (geometry == nullptr || !show_labels || finale_of(scene).line_opacity <= 0.0) return;
    const QFont label_font = _font(label_font_size);
    const QFontMetricsF label_metrics(label_font);
    const double ascent = label_metrics.ascent();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(label_font);
    for (const Label& label : label_layout()) {
        painter.setPen(with_alpha(_foreground(), label.opacity));
        const double text_width = label_metrics.horizontalAdvance(label.text);
        // The text is centred in its rectangle. drawText wants the baseline and not the top, so
        // the font's ascent is added.
        const double x = label.rect.x() + (label.rect.width() - text_width) / 2.0;
        painter.drawText(QPointF(x, label.rect.y() + ascent + 2.0), label.text);
    }
}

// Inside paint_frame_with the strokes go to their own GL layer in one batch. With any other
// painter, or if that layer cannot be initialised, they are drawn one by one by the painter.
void LifeRenderer::draw_strokes(QPainter& painter, const std::vector<gl::Stroke>& strokes) {
    if (strokes.empty()) return;
    if (_painting != nullptr) {
        painter.beginNativePainting();
        QOpenGLExtraFunctions& f = *QOpenGLContext::currentContext()->extraFunctions();
        reset_gl_state(f, *_painting, _painting_framebuffer);
        const bool drawn = _stroke_layer.initialize();
        if (drawn) _stroke_layer.draw(f, *_painting, PIXELS_PER_UNIT, strokes);
        // Runs whether or not the layer drew: the native section must be closed before either the
        // return or the painter's own lines below.
        reset_gl_state(f, *_painting, _painting_framebuffer);
        painter.endNativePainting();
        if (drawn) return;
    }
    for (const gl::Stroke& stroke : strokes) {
        painter.setPen(QPen(stroke.color, stroke.width));
        painter.drawLine(stroke.a, stroke.b);
    }
}

void LifeRenderer::_draw_overlay(QPainter& painter) {
    _overlay.draw(painter);
}

void LifeRenderer::paint_frame(QOpenGLExtraFunctions& f, const LayerView& view, QOpenGLPaintDevice& device) {
    paint_frame_with(f, view, device, nullptr);
}

// Expects the GL context to be current and the target framebuffer bound. With targets the layers
// can switch between the plain and the multisampled one; with null everything stays on the
// framebuffer found at the start.
void LifeRenderer::paint_frame_with(QOpenGLExtraFunctions& f, const LayerView& view,
                                    QOpenGLPaintDevice& device, FrameTargets* targets) {
    const QColor fill = _light_theme ? LIGHT_BACKGROUND : SeededStarSky::BASE;
    f.glClearColor(static_cast<float>(fill.redF()), static_cast<float>(fill.greenF()),
                   static_cast<float>(fill.blueF()), 1.0F);
    f.glClear(GL_COLOR_BUFFER_BIT);
    // The frame has already been cleared, so a renderer without a geometry shows the plain
    // background.
    if (geometry == nullptr) return;
    // Remembered now because the painter may bind another framebuffer; each reset returns to this
    // one.
    GLint framebuffer = 0;
    f.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    // Points to the caller's view, so it is valid only during this call and is set back to null at
    // the end. draw_strokes takes it as the sign that GL may be used.
    _painting = &view;
    _painting_framebuffer = framebuffer;

    auto mark = std::chrono::steady_clock::now();
    const auto timed = [&](double LayerTimes::*slot) {
        if (layer_times == nullptr) return;
        // GL runs commands later than they are issued, so only waiting for it charges the time to
        // the right layer. The wait is costly and happens only when times are asked for; they add
        // up over frames.
        f.glFinish();
        const auto now = std::chrono::steady_clock::now();
        layer_times->*slot += std::chrono::duration<double, std::milli>(now - mark).count();
        mark = now;
    };

    QPainter painter(&device);
    painter.setClipRect(QRectF(QPointF(0, 0), _size));
    if (_paper_visible) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(_paper_rect, paper_image());
    }
    painter.beginNativePainting();
    reset_gl_state(f, view, framebuffer);
    if (!_light_theme) _sky.draw(f, view);
    timed(&LayerTimes::sky);
    painter.endNativePainting();

    _draw_own(painter);

    painter.beginNativePainting();
    timed(&LayerTimes::own);
    // Lines, heads, pulses and stars smooth their own edges: on a multisampled frame they draw on its
    // plain target, which spares the blending of every sample under the wide glows. Only the finale's
    // names and links go back to the samples.
    if (targets != nullptr) framebuffer = static_cast<GLint>(targets->plain());
    reset_gl_state(f, view, framebuffer);
    // Later layers cover earlier ones: heads lie on the lines, pulses on the heads and stars on
    // top.
    _lines.draw(f, view);
    timed(&LayerTimes::lines);
    _heads.draw(f, view);
    timed(&LayerTimes::heads);
    _pulses.draw(f, view);
    timed(&LayerTimes::pulses);
    _stars.draw(f, view);
    timed(&LayerTimes::stars);
    if (targets != nullptr && finale_of(scene).label_opacity > 0.0)
        framebuffer = static_cast<GLint>(targets->multisampled());
    reset_gl_state(f, view, framebuffer);
    // draw_strokes resets to this framebuffer, so strokes drawn later in the frame must find the
    // new target here.
    _painting_framebuffer = framebuffer;
    painter.endNativePainting();

    _draw_labels(painter);
    _history.draw_captions(painter, _seconds, _light_theme, finale_of(scene).line_opacity);
    // Nothing is drawn in this section. Opening it makes the painter send its pending text to GL,
    // so that the time counts for the labels and not for the overlay.
    painter.beginNativePainting();
    timed(&LayerTimes::labels);
    painter.endNativePainting();
    _draw_overlay(painter);
    // Ending the painter sends off what it still holds, which must happen before the overlay's
    // time is taken.
    painter.end();
    timed(&LayerTimes::overlay);
    _painting = nullptr;
}

// The renderer gets its size on construction, so the layout in setup runs once and at the right
// size. The timer appears only in frame mode, and both flags are set before anything is painted.
// The geometry must outlive the viewport.
LifeViewport::LifeViewport(const LifeTrajectoryEngine& geometry, const Json& visual, bool playback_timer,
                           int samples, gl::OffscreenContext* context)
    : _frame(PortraitFrame::resolution(visual), samples, context),
      _renderer(PortraitFrame::logical_size(visual)) {
    _renderer.frame_mode = true;
    _renderer.show_playback_timer = playback_timer;
    _renderer.setup(geometry, visual);
}

// The second is set first, as the frame paints whatever scene the renderer holds. The result tells
// whether the frame could be rendered.
bool LifeViewport::render(double seconds) {
    _renderer.show_time(seconds);
    return _frame.render(_renderer);
}

namespace frames {

std::unique_ptr<LifeViewport> create_viewport(const LifeTrajectoryEngine& geometry, const Json& visual,
                                              bool playback_timer) {
    return std::make_unique<LifeViewport>(geometry, visual, playback_timer);
}

// Sets up a whole viewport for a single picture, timer included; for many seconds of one story a
// viewport from create_viewport can be used again. If rendering fails the image is null.
QImage capture(const LifeTrajectoryEngine& geometry, const Json& visual, double second) {
    LifeViewport viewport(geometry, visual, true);
    if (!viewport.render(second)) return {};
    return viewport.image();
}

}  // namespace frames

}  // namespace zorvik
