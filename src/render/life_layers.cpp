#include "render/life_layers.hpp"

#include <QOpenGLExtraFunctions>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>

#include "render/portrait_frame.hpp"

namespace zorvik {

namespace {

std::uint8_t channel_byte(float value) {
    const float clamped = std::isfinite(value) ? std::clamp(value, 0.0F, 1.0F) : 0.0F;
    return static_cast<std::uint8_t>(std::lround(clamped * 255.0F));
}

std::optional<double> chord_angle(const LineSample& a, const LineSample& b) {
    const double dy = b.y - a.y;
    const double dx = b.x - a.x;
    if (!(dy > 0.0) && dx == 0.0) return std::nullopt;
    return std::atan2(dx * LINE_TURN_ASPECT, dy);
}

double angle_of_slope(double slope) {
    return std::atan2(slope * LINE_TURN_ASPECT, 1.0);
}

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
    const auto centre = static_cast<quint32>(vertices.size());
    const auto x = static_cast<float>(at.x);
    const auto y = static_cast<float>(at.y);
    vertices.push_back({x, y, 0.0F, 0.0F, r, g, b, join, at.fade});
    const std::vector<float>& slopes = round_join_slopes();
    // Right half from the top down, then the left half from the bottom up: one turn around the disc.
    for (float side : {2.0F, -2.0F})
        for (float slope : slopes) vertices.push_back({x, y, side, slope, r, g, b, join, at.fade});
    const auto rim = static_cast<quint32>(slopes.size() * 2);
    for (quint32 k = 0; k < rim; ++k)
        for (quint32 i : {centre, centre + 1 + k, centre + 1 + (k + 1) % rim}) indices.push_back(i);
}

// Whether the strip between two cross-sections of a line must keep its full reach in some output
// format. With a shorter reach the quads between sections whose normals differ by a turn t no longer
// hold the same distance field: a quad of length L moves it by up to (shrink) (1 - cos t) L / (L - R sin t)
// at its far corner, which stays far below a pixel's rounding unless the strip nearly folds over
// itself (R sin t near L), and there only the full reach draws the fold as it was.
bool strip_keeps_full_reach(float ax, float ay, float a_slope, float bx, float by, float b_slope) {
    // Story-to-screen scales (logical units) of the tall, square and wide formats, and of a small window.
    static const std::vector<LineArea> SCALES = [] {
        std::vector<LineArea> areas = format_line_areas();
        areas.push_back(LineArea::of(QSizeF(318.0, 300.0)));
        return areas;
    }();
    // The longest reach (the thickest line) and the most a reach is shortened by (half that line's
    // width and half a pixel); how near a fold is too near; the field's largest move allowed, in pixels.
    constexpr double REACH = line_full_reach(MAX_LINE_WIDTH);
    constexpr double SHRINK = MAX_LINE_WIDTH * 0.5 + 0.5;
    constexpr double NEAR_FOLD = 0.9;
    constexpr double MOVE = 0.01;
    for (const auto& [across, along] : SCALES) {
        const double adx = static_cast<double>(a_slope) * across;
        const double bdx = static_cast<double>(b_slope) * across;
        const double a_length = std::hypot(adx, along);
        const double b_length = std::hypot(bdx, along);
        // |sin| of the turn between the two tangents (dx, -along), and 1 - cos of it.
        const double cross_ab = adx * along;
        const double cross_ba = bdx * along;
        const double sine = std::min(1.0, std::abs(cross_ba - cross_ab) / (a_length * b_length));
        const double versine = sine * sine / (1.0 + std::sqrt(1.0 - sine * sine));
        const double dx = (static_cast<double>(bx) - ax) * across;
        const double dy = (static_cast<double>(by) - ay) * along;
        const double length = std::hypot(dx, dy);
        const double reached = REACH * sine;
        if (!(reached < NEAR_FOLD * length)) return true;
        const double moved = SHRINK * versine * length / (length - reached);
        if (!(moved <= MOVE)) return true;
    }
    return false;
}

}  // namespace

const std::vector<LineArea>& format_line_areas() {
    static const std::vector<LineArea> areas = [] {
        std::vector<LineArea> out;
        for (const char* format : PortraitFrame::FORMATS)
            out.push_back(LineArea::of(PortraitFrame::logical_size(Json{{"video_format", format}})));
        return out;
    }();
    return areas;
}

std::vector<LineSample> thin_line_samples(const std::vector<LineSample>& samples,
                                          const LineThinning& thinning) {
    const std::size_t n = samples.size();
    if (n < 3 || thinning.frames.empty()) return samples;
    double widest_x = 0.0;
    double tallest_y = 0.0;
    for (const LineThinning::Frame& frame : thinning.frames) {
        widest_x = std::max(widest_x, frame.x);
        tallest_y = std::max(tallest_y, frame.y);
    }
    // Kept whatever the run: no slope, a bend of the chords beyond a trace, or a slope that the strip
    // would replace by its chords; and the samples beside such a one.
    constexpr double BEND = 0.02;  // radians between a sample's chords, in the strip's judging frame
    std::vector<char> keep(n, 0);
    keep.front() = keep.back() = 1;
    for (std::size_t k = 0; k < n; ++k) {
        const LineSample& s = samples[k];
        bool marked = !std::isfinite(s.slope) || !std::isfinite(s.x) || !std::isfinite(s.y);
        if (!marked && k > 0 && k + 1 < n) {
            const std::optional<double> in = chord_angle(samples[k - 1], s);
            const std::optional<double> out = chord_angle(s, samples[k + 1]);
            marked = !in || !out || std::abs(*in - *out) > BEND ||
                     std::abs(angle_of_slope(s.slope) - (*in + *out) / 2.0) > LINE_SHARP_TURN;
        }
        if (marked)
            for (std::size_t m = k == 0 ? 0 : k - 1; m <= std::min(n - 1, k + 1); ++m) keep[m] = 1;
    }
    // Each sample's direction in each frame, once.
    const std::size_t frames = thinning.frames.size();
    std::vector<double> angles(n * frames);
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t f = 0; f < frames; ++f)
            angles[k * frames + f] =
                std::atan(samples[k].slope * (thinning.frames[f].x / thinning.frames[f].y));
    const double x_tolerance = thinning.tolerance / widest_x;
    const double angle_tolerance = thinning.tolerance / thinning.reach;
    const auto fits = [&](std::size_t i, std::size_t j) {
        const LineSample& a = samples[i];
        const LineSample& b = samples[j];
        if (!(b.y > a.y) || (b.y - a.y) * tallest_y > thinning.longest_piece) return false;
        for (std::size_t k = i + 1; k < j; ++k) {
            const LineSample& m = samples[k];
            const double t = (m.y - a.y) / (b.y - a.y);
            if (std::abs(m.x - (a.x + t * (b.x - a.x))) > x_tolerance) return false;
            if (std::abs(m.fade - (a.fade + t * (b.fade - a.fade))) > thinning.fade_tolerance) return false;
            for (std::size_t f = 0; f < frames; ++f) {
                const double from = angles[i * frames + f];
                const double to = angles[j * frames + f];
                if (std::abs(angles[k * frames + f] - (from + t * (to - from))) > angle_tolerance)
                    return false;
            }
        }
        return true;
    };
    std::vector<LineSample> kept{samples.front()};
    std::size_t i = 0;
    while (i + 1 < n) {
        std::size_t j = i + 1;
        while (!keep[j] && j + 1 < n && fits(i, j + 1)) ++j;
        kept.push_back(samples[j]);
        i = j;
    }
    return kept;
}

LineVertex::LineVertex(float x, float y, float side, float slope, float r, float g, float b, float join,
                       float fade, bool full_reach)
    : x(x),
      y(y),
      slope(slope),
      join(join),
      fade(fade),
      r(channel_byte(r)),
      g(channel_byte(g)),
      b(channel_byte(b)),
      side(static_cast<std::uint8_t>(std::lround(std::clamp(side, -2.0F, 2.0F)) + SIDE_ZERO +
                                     (full_reach ? FULL_REACH : 0))) {}

void append_line_strip(std::vector<LineVertex>& vertices, std::vector<quint32>& indices,
                       const std::vector<LineSample>& samples, float r, float g, float b, float join) {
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
        if (in && out && std::abs(*in - *out) > LINE_SHARP_TURN) {
            sections.push_back({&sample, slope_of_angle(*in)});
            sections.push_back({&sample, slope_of_angle(*out), true});
            turns.push_back(&sample);
            continue;
        }
        if (in || out) {
            const double reference = in && out ? (*in + *out) / 2.0 : (in ? *in : *out);
            if (!std::isfinite(slope) || std::abs(angle_of_slope(slope) - reference) > LINE_SHARP_TURN)
                slope = slope_of_angle(reference);
        }
        sections.push_back({&sample, std::isfinite(slope) ? slope : 0.0});
    }
    if (sections.size() < 2) return;
    // Both ends of a segment that may fold keep the strip's full reach.
    std::vector<bool> full(sections.size(), false);
    for (std::size_t k = 0; k + 1 < sections.size(); ++k) {
        if (sections[k + 1].starts_piece) continue;
        const Section& a = sections[k];
        const Section& c = sections[k + 1];
        if (strip_keeps_full_reach(static_cast<float>(a.sample->x), static_cast<float>(a.sample->y),
                                   static_cast<float>(a.slope), static_cast<float>(c.sample->x),
                                   static_cast<float>(c.sample->y), static_cast<float>(c.slope)))
            full[k] = full[k + 1] = true;
    }
    const auto first = static_cast<quint32>(vertices.size());
    for (std::size_t k = 0; k < sections.size(); ++k) {
        const Section& section = sections[k];
        for (float side : {-1.0F, 1.0F})
            vertices.push_back({static_cast<float>(section.sample->x), static_cast<float>(section.sample->y),
                                side, static_cast<float>(section.slope), r, g, b, join, section.sample->fade,
                                full[k]});
    }
    for (std::size_t k = 0; k + 1 < sections.size(); ++k) {
        if (sections[k + 1].starts_piece) continue;
        gl::append_quad_indices(indices, first + 2 * static_cast<quint32>(k));
    }
    for (const LineSample* turn : turns) append_round_join(vertices, indices, *turn, r, g, b, join);
}

void LineMesh::organise(int bands) {
    bands = std::max(bands, 1);
    const std::size_t triangles = indices.size() / 3;
    float low = std::numeric_limits<float>::infinity();
    float high = -std::numeric_limits<float>::infinity();
    for (const LineVertex& v : vertices)
        if (std::isfinite(v.y)) {
            low = std::min(low, v.y);
            high = std::max(high, v.y);
        }
    from = std::isfinite(low) ? low : 0.0;
    band_height = std::isfinite(low) && high > low ? (static_cast<double>(high) - from) / bands : 1.0;
    // Each triangle's band (by its lowest vertex) and top; one whose height is not a number is drawn
    // with the first band whatever the window.
    std::vector<std::uint32_t> band_of(triangles);
    std::vector<float> top_of(triangles);
    std::vector<std::size_t> counts(static_cast<std::size_t>(bands), 0);
    for (std::size_t t = 0; t < triangles; ++t) {
        const float a = vertices[indices[3 * t]].y;
        const float b = vertices[indices[3 * t + 1]].y;
        const float c = vertices[indices[3 * t + 2]].y;
        std::uint32_t band = 0;
        float top = std::numeric_limits<float>::infinity();
        if (std::isfinite(a) && std::isfinite(b) && std::isfinite(c)) {
            band =
                static_cast<std::uint32_t>(std::clamp(band_index(std::min({a, b, c}), bands), 0, bands - 1));
            top = std::max({a, b, c});
        }
        band_of[t] = band;
        top_of[t] = top;
        ++counts[band];
    }
    // Stable placement by band, then the vertices renumbered in the order of first use.
    band_starts.assign(static_cast<std::size_t>(bands) + 1, 0);
    for (int k = 0; k < bands; ++k)
        band_starts[static_cast<std::size_t>(k) + 1] =
            band_starts[static_cast<std::size_t>(k)] +
            static_cast<quint32>(counts[static_cast<std::size_t>(k)] * 3);
    std::vector<quint32> placed(indices.size());
    std::vector<std::size_t> next(band_starts.begin(), band_starts.end() - 1);
    band_tops.assign(static_cast<std::size_t>(bands), -std::numeric_limits<float>::infinity());
    for (std::size_t t = 0; t < triangles; ++t) {
        const std::uint32_t band = band_of[t];
        std::copy_n(indices.begin() + static_cast<std::ptrdiff_t>(3 * t), 3,
                    placed.begin() + static_cast<std::ptrdiff_t>(next[band]));
        next[band] += 3;
        band_tops[band] = std::max(band_tops[band], top_of[t]);
    }
    for (std::size_t k = 1; k < band_tops.size(); ++k)
        band_tops[k] = std::max(band_tops[k], band_tops[k - 1]);
    constexpr quint32 UNSEEN = std::numeric_limits<quint32>::max();
    std::vector<quint32> renumbered(vertices.size(), UNSEEN);
    std::vector<LineVertex> ordered;
    ordered.reserve(vertices.size());
    band_vertices.assign(static_cast<std::size_t>(bands) + 1, 0);
    for (int k = 0; k < bands; ++k) {
        for (std::size_t i = band_starts[static_cast<std::size_t>(k)];
             i < band_starts[static_cast<std::size_t>(k) + 1]; ++i) {
            quint32& number = renumbered[placed[i]];
            if (number == UNSEEN) {
                number = static_cast<quint32>(ordered.size());
                ordered.push_back(vertices[placed[i]]);
            }
            placed[i] = number;
        }
        band_vertices[static_cast<std::size_t>(k) + 1] = static_cast<quint32>(ordered.size());
    }
    band_lowest_vertex.assign(static_cast<std::size_t>(bands), 0);
    for (std::size_t k = 0; k < band_lowest_vertex.size(); ++k) {
        quint32 lowest = band_vertices[k];
        for (std::size_t i = band_starts[k]; i < band_starts[k + 1]; ++i)
            lowest = std::min(lowest, placed[i]);
        band_lowest_vertex[k] = lowest;
    }
    vertices = std::move(ordered);
    indices = std::move(placed);
    // Parts of up to PART_BANDS bands, each ending before its vertex stretch would pass PART_VERTICES.
    part_first_band.assign(1, 0);
    std::size_t first = 0;
    quint32 lowest = band_lowest_vertex[0];
    for (std::size_t k = 0; k < band_lowest_vertex.size(); ++k) {
        const quint32 widened = std::min(lowest, band_lowest_vertex[k]);
        if (k > first && (k - first >= PART_BANDS || band_vertices[k + 1] - widened > PART_VERTICES)) {
            part_first_band.push_back(static_cast<quint32>(k));
            first = k;
            lowest = band_lowest_vertex[k];
        } else {
            lowest = widened;
        }
    }
    part_first_band.push_back(static_cast<quint32>(band_lowest_vertex.size()));
}

LineMesh LineMesh::outline() const {
    LineMesh outline;
    outline.from = from;
    outline.band_height = band_height;
    outline.band_starts = band_starts;
    outline.band_tops = band_tops;
    outline.band_vertices = band_vertices;
    outline.band_lowest_vertex = band_lowest_vertex;
    outline.part_first_band = part_first_band;
    return outline;
}

LineMesh::Range LineMesh::everything() const {
    if (band_tops.empty()) return {};
    return {0, band_starts.back(), band_vertices.back(), 0, band_tops.size()};
}

std::shared_ptr<const LineMesh> LineMesh::of(std::vector<LineVertex> vertices, std::vector<quint32> indices,
                                             int bands) {
    auto mesh = std::make_shared<LineMesh>();
    mesh->vertices = std::move(vertices);
    mesh->indices = std::move(indices);
    mesh->organise(bands);
    return mesh;
}

int LineMesh::band_index(double y, int bands) const {
    const double band = std::floor((y - from) / band_height);
    return static_cast<int>(std::clamp(band, -1.0, static_cast<double>(bands)));
}

LineMesh::Range LineMesh::range(double low, double high) const {
    if (band_tops.empty() || !(low <= high)) return {};
    const int bands = static_cast<int>(band_tops.size());
    const int last = std::min(band_index(high, bands), bands - 1);
    if (last < 0) return {};
    const auto first =
        static_cast<int>(std::lower_bound(band_tops.begin(), band_tops.end(), low,
                                          [](float top, double y) { return static_cast<double>(top) < y; }) -
                         band_tops.begin());
    if (first > last) return {};
    const auto f = static_cast<std::size_t>(first);
    const auto l = static_cast<std::size_t>(last) + 1;
    return {band_starts[f], band_starts[l] - band_starts[f], band_vertices[l] - band_vertices[f], f, l};
}

std::pair<std::size_t, std::size_t> LineMesh::part_bands(std::size_t p) const {
    if (p >= part_count()) return {band_tops.size(), band_tops.size()};
    return {part_first_band[p], part_first_band[p + 1]};
}

std::size_t LineMesh::part_of_band(std::size_t band) const {
    const auto after = std::upper_bound(part_first_band.begin(), part_first_band.end(), band);
    return after == part_first_band.begin() ? 0
                                            : static_cast<std::size_t>(after - part_first_band.begin()) - 1;
}

std::pair<std::size_t, std::size_t> LineMesh::part_vertices(std::size_t p) const {
    const auto [first, end] = part_bands(p);
    if (first >= end) return {0, 0};
    const quint32 lowest = *std::min_element(band_lowest_vertex.begin() + static_cast<std::ptrdiff_t>(first),
                                             band_lowest_vertex.begin() + static_cast<std::ptrdiff_t>(end));
    return {lowest, band_vertices[end]};
}

bool LifeLineLayer::initialize() {
    if (_program) return true;
    if (_failed) return false;
    _program = gl::load_program(QStringLiteral("life_line"));
    if (!_program) {
        _failed = true;
        return false;
    }
    return true;
}

void LifeLineLayer::update(std::shared_ptr<const LineMesh> mesh) {
    _mesh = std::move(mesh);
    _vertex_count = _mesh ? _mesh->vertices.size() : 0;
    _dirty = true;
}

LineMesh::Range LifeLineLayer::visible(double view_height) const {
    if (!_mesh) return {};
    const Parameters& p = parameters;
    const double pixels = p.pixels_per_progress;
    if (!cull || !(pixels > 0.0) || !std::isfinite(pixels)) return _mesh->everything();
    // A vertex stands at most a reach (plus a pixel of margin) from its story point on screen, and
    // the shader cuts everything off just above the current moment (nothing drawn there), so a
    // triangle is drawn only if its story heights meet the screen's, widened by that reach.
    const double reach = p.line_width * 0.5 + p.glow_radius + 1.0 + 2.0;
    const double camera = p.camera_progress;
    const double low = camera - (view_height - p.head_y + reach) / pixels;
    const double high =
        std::min(camera + (p.head_y + reach) / pixels, p.current_progress + (reach + 0.6) / pixels);
    return _mesh->range(low, high);
}

bool LifeLineLayer::_upload(QOpenGLExtraFunctions& f, std::size_t p) {
    if (p >= _parts.size()) return false;
    if (!_parts[p]) _parts[p] = std::make_unique<Part>();
    Part& part = *_parts[p];
    if (part.uploaded) return true;
    if (!_mesh->has_data()) return false;
    if (!part.vao.isCreated() && (!part.vao.create() || !part.vertices.create() || !part.indices.create()))
        return false;
    // The part's vertex stretch as it is; its triangles counted from the stretch's start, in 16 bits
    // where the stretch allows.
    const auto [low, high] = _mesh->part_vertices(p);
    const auto [first_band, end_band] = _mesh->part_bands(p);
    const auto from = _mesh->indices.begin() + static_cast<std::ptrdiff_t>(_mesh->band_starts[first_band]);
    const auto to = _mesh->indices.begin() + static_cast<std::ptrdiff_t>(_mesh->band_starts[end_band]);
    const auto base = static_cast<quint32>(low);
    QOpenGLVertexArrayObject::Binder bind(&part.vao);
    part.vertices.bind();
    part.vertices.allocate(_mesh->vertices.data() + low, static_cast<int>((high - low) * sizeof(LineVertex)));
    part.indices.bind();
    const auto put = [&](auto narrow) {
        using Index = decltype(narrow);
        std::vector<Index> indices(static_cast<std::size_t>(to - from));
        std::transform(from, to, indices.begin(), [base](quint32 i) { return static_cast<Index>(i - base); });
        part.indices.allocate(indices.data(), static_cast<int>(indices.size() * sizeof(Index)));
        part.index_size = sizeof(Index);
    };
    if (high - low <= LineMesh::PART_VERTICES) {
        put(quint16{});
        part.index_type = GL_UNSIGNED_SHORT;
    } else {
        put(quint32{});
        part.index_type = GL_UNSIGNED_INT;
    }
    const int stride = sizeof(LineVertex);
    gl::float_attribute(*_program, 0, offsetof(LineVertex, x), 2, stride);
    gl::float_attribute(*_program, 1, offsetof(LineVertex, slope), 3, stride);
    // Colour and side as bytes, read as 0..1.
    _program->enableAttributeArray(2);
    f.glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                            reinterpret_cast<const void*>(offsetof(LineVertex, r)));
    part.uploaded = true;
    return true;
}

void LifeLineLayer::draw(QOpenGLExtraFunctions& f, const LayerView& view) {
    _drawn = {};
    if (!initialize()) return;
    if (_dirty) {
        _parts.clear();
        _parts.resize(_mesh ? _mesh->part_count() : 0);
        _dirty = false;
    }
    const LineMesh::Range range =
        _mesh && parameters.opacity > 0.0F ? visible(view.logical_size.height()) : LineMesh::Range{};
    if (range.count > 0) {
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
        // two lines cross, nothing is counted twice; and the order the triangles come in does not
        // matter, so the parts may come one by one.
        f.glEnable(GL_BLEND);
        f.glBlendEquation(p.light_theme ? GL_MIN : GL_MAX);
        std::size_t unflushed = 0;
        std::deque<void*> flights;  // fences after the parts handed over and not yet waited for
        for (std::size_t k = _mesh->part_of_band(range.first_band); k < _parts.size(); ++k) {
            const auto [first_band, end_band] = _mesh->part_bands(k);
            if (first_band >= range.end_band) break;
            const std::size_t from = _mesh->band_starts[std::max(first_band, range.first_band)];
            const std::size_t to = _mesh->band_starts[std::min(end_band, range.end_band)];
            if (from >= to || !_upload(f, k)) continue;
            QOpenGLVertexArrayObject::Binder bind(&_parts[k]->vao);
            const Part& part = *_parts[k];
            f.glDrawElements(
                GL_TRIANGLES, static_cast<GLsizei>(to - from), part.index_type,
                reinterpret_cast<const void*>((from - _mesh->band_starts[first_band]) * part.index_size));
            ++gl::draw_call_counter();
            unflushed += (to - from) / 3;
            if (flush_triangles > 0 && unflushed >= flush_triangles) {
                if (flushes_in_flight > 0) {
                    if (flights.size() >= flushes_in_flight) {
                        gl::wait_fence(f, flights.front());
                        flights.pop_front();
                    }
                    flights.push_back(f.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
                }
                f.glFlush();
                unflushed = 0;
            }
        }
        for (void* fence : flights)
            if (fence != nullptr) f.glDeleteSync(static_cast<GLsync>(fence));
        f.glBlendEquation(GL_FUNC_ADD);
        _program->release();
        _drawn = range;
    }
    // One more part for the frames to come.
    const auto missing = [](const std::unique_ptr<Part>& part) { return !part || !part->uploaded; };
    const auto next = std::find_if(_parts.begin(), _parts.end(), missing);
    if (next != _parts.end()) _upload(f, static_cast<std::size_t>(next - _parts.begin()));
    if (!keep_mesh && _mesh && _mesh->has_data() && std::none_of(_parts.begin(), _parts.end(), missing))
        _mesh = std::make_shared<const LineMesh>(_mesh->outline());
}

bool QuadLayer::initialize() {
    if (_program) return true;
    if (_failed) return false;
    _program = gl::load_program(QString::fromLatin1(_kind.shader));
    if (!_program || !_mesh.initialize(*_program)) {
        _program.reset();
        _failed = true;
        return false;
    }
    return true;
}

void QuadLayer::update(std::vector<QuadVertex> vertices, std::vector<quint32> indices) {
    _vertices = std::move(vertices);
    _indices = std::move(indices);
    _dirty = true;
}

void QuadLayer::draw(QOpenGLExtraFunctions& f, const LayerView& view) {
    if (!initialize()) return;
    if (_dirty) {
        _mesh.upload(_vertices, _indices);
        _dirty = false;
    }
    if (_mesh.index_count() == 0 || (_kind.takes_opacity && opacity <= 0.0F)) return;
    _program->bind();
    gl::set_view_size(*_program, view);
    if (_kind.takes_intensity) _program->setUniformValue("intensity", intensity);
    _program->setUniformValue("light_theme", light_theme);
    if (_kind.takes_opacity) _program->setUniformValue("layer_opacity", opacity);
    gl::use_premultiplied_blending(f);
    _mesh.draw(f);
    _program->release();
}

}  // namespace zorvik
