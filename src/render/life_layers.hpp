#pragma once

#include <QOpenGLBuffer>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QSizeF>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/gl_support.hpp"

namespace zorvik {

// One vertex of the life-line mesh: a path sample in story coordinates. Line colours are 8 bits a
// channel (as every colour of a story is), so they go to the GPU as bytes, with the side beside them.
struct LineVertex {
    float x = 0.0F, y = 0.0F;  // story point
    float slope = 0.0F;        // dx per unit of y
    float join = 0.0F;         // join fraction of an external track (0 otherwise)
    float fade = 0.0F;         // 1 - continuation opacity
    std::uint8_t r = 0, g = 0, b = 0;
    // SIDE_ZERO + side (-1 / +1 across the line, +-2 on a round join's rim, 0 at its centre), plus
    // FULL_REACH where the strip keeps its full reach (see append_line_strip).
    std::uint8_t side = SIDE_ZERO;

    static constexpr int SIDE_ZERO = 2;
    static constexpr int FULL_REACH = 8;
    LineVertex() = default;
    // Colour channels in 0..1, rounded to the nearest 8-bit value.
    LineVertex(float x, float y, float side, float slope, float r, float g, float b, float join, float fade,
               bool full_reach = false);
    bool full_reach() const { return side >= FULL_REACH; }
};
static_assert(sizeof(LineVertex) == 24);

// The thickest line the settings allow, the glow around a line of a width, and how far its strip
// reaches from the centre where it keeps its full reach (as the line shader has it), in logical units.
inline constexpr double MAX_LINE_WIDTH = 6.0;
constexpr double line_glow_radius(double width) {
    return std::max(6.0, width * 4.0);
}
constexpr double line_full_reach(double width) {
    return width * 0.5 + line_glow_radius(width) + 1.0;
}

// Where a frame of a logical size puts its lines: the width of the line area and the height of the
// whole story on screen (logical units).
struct LineArea {
    double width = 0.0;
    double story_height = 0.0;
    static LineArea of(QSizeF frame) {
        return {std::max(40.0, frame.width() - 78.0), std::max(550.0, frame.height() * 1.8)};
    }
};
// The line areas of every output format (the frames one line mesh serves), in their order.
const std::vector<LineArea>& format_line_areas();

// One path sample of a life line as the mesh takes it.
struct LineSample {
    double x = 0.0, y = 0.0;  // story point
    double slope = 0.0;       // dx per unit of y of the path there; may be missing (not finite)
    float fade = 0.0F;        // 1 - continuation opacity
};

// Turns of a line are judged in a frame whose width per unit of story is 0.9 of its height per unit
// (the widest format), where a turn looks sharpest. Above this turn (radians) the strip is split.
inline constexpr double LINE_TURN_ASPECT = 0.9;
inline constexpr double LINE_SHARP_TURN = 0.9;

// Appends one line's strip to the mesh: a cross-section per sample, square to the path. Where the
// line turns harder than LINE_SHARP_TURN the strip is split into two pieces, each square to its own
// side of the turn (so it never folds into wings), and a round join (a disc of the strip's reach
// around the sample) closes the outside of the turn, so the glow keeps its width all round. The strip
// reaches half a pixel past its glow, except where it bends so tightly that its quads nearly fold
// over, or the shorter reach would move what they draw by more than a hundredth of a pixel: there its
// sections keep the reach of the strip's whole width plus a pixel (LineVertex::full_reach()).
// `join` is the join fraction of an external track (0 otherwise).
void append_line_strip(std::vector<LineVertex>& vertices, std::vector<quint32>& indices,
                       const std::vector<LineSample>& samples, float r, float g, float b, float join);

// How story units reach the pixels of the frames a line mesh is drawn in, and how close a thinned
// strip must stay to the full one there.
struct LineThinning {
    struct Frame {
        double x = 1.0;  // pixels per width of the line area
        double y = 1.0;  // pixels per whole story
    };
    std::vector<Frame> frames;
    double tolerance = 0.1;  // pixels
    double reach = 56.0;     // pixels from the centre to the strip's edge, at the widest
    double fade_tolerance = 0.002;
    double longest_piece = 96.0;  // pixels along the story
};

// The samples of a line that its strip needs. Paths are sampled densely (a sample every pixel or two
// of a long story), while a strip runs straight from one sample to the next: a sample is left out
// where, in every frame, the straight strip between its kept neighbours passes its centre and both
// its edges within the tolerance and its fade within fade_tolerance. Samples at and beside a turn of
// the path, and samples without a slope, are always kept, so turns are split and joined as before.
std::vector<LineSample> thin_line_samples(const std::vector<LineSample>& samples,
                                          const LineThinning& thinning);

// All life lines of a story as one triangle mesh in story coordinates. Its triangles are grouped into
// bands by their lowest story y (bands of equal height, the first starting at `from`); within a band
// they keep the order they were laid in, and the vertices are numbered in the order the triangles
// first use them. A frame draws only the bands that can reach the screen. Built once per story
// geometry and then only read, so every renderer of that geometry can share it.
struct LineMesh {
    std::vector<LineVertex> vertices;
    std::vector<quint32> indices;
    double from = 0.0;
    double band_height = 1.0;
    // Band k's triangles start at index band_starts[k]; one more entry closes the last band.
    std::vector<quint32> band_starts;
    // The highest story y of any vertex in bands 0..k.
    std::vector<float> band_tops;
    // The vertices first used by bands before band k (one more entry closes the last band).
    std::vector<quint32> band_vertices;
    // The lowest vertex number band k's triangles use (its first if it has none).
    std::vector<quint32> band_lowest_vertex;
    // Bands go to the GPU in parts of at most PART_BANDS bands: a part's buffers hold its triangles
    // and the stretch of the vertex list they read, so a frame needs only the parts it draws. A part
    // ends early where its stretch would pass PART_VERTICES, so its indices fit in 16 bits (unless a
    // single band's stretch is longer).
    static constexpr int PART_BANDS = 16;
    static constexpr std::size_t PART_VERTICES = 1U << 16;
    // Part p holds bands part_first_band[p] up to part_first_band[p + 1].
    std::vector<quint32> part_first_band;
    std::size_t part_count() const { return part_first_band.empty() ? 0 : part_first_band.size() - 1; }
    // Part p's bands, and the stretch of the vertex list its triangles read.
    std::pair<std::size_t, std::size_t> part_bands(std::size_t p) const;
    std::pair<std::size_t, std::size_t> part_vertices(std::size_t p) const;
    // The part that holds band k.
    std::size_t part_of_band(std::size_t band) const;

    // A contiguous stretch of the index list (bands first_band up to end_band), and the number of
    // vertices those bands first use.
    struct Range {
        std::size_t first = 0;
        std::size_t count = 0;
        std::size_t vertices = 0;
        std::size_t first_band = 0;
        std::size_t end_band = 0;
    };
    // Groups freshly laid triangles into `bands` bands (call once, after the last strip is appended).
    void organise(int bands = 256);
    // A mesh of these triangles, organised.
    static std::shared_ptr<const LineMesh> of(std::vector<LineVertex> vertices, std::vector<quint32> indices,
                                              int bands = 256);
    // The band and part tables alone, without vertices and indices: all that choosing and drawing
    // the bands needs once the parts are on the GPU.
    LineMesh outline() const;
    bool has_data() const { return !indices.empty(); }
    // Every triangle whose highest vertex lies at or above story y `low` and whose lowest vertex
    // lies at or below `high` (and possibly a few more from the same bands).
    Range range(double low, double high) const;
    Range everything() const;

  private:
    // The band of story y among `bands` (-1 below the first, `bands` above the last).
    int band_index(double y, int bands) const;
};

// The life lines of a story, drawn from a shared LineMesh; the camera moves them by uniforms only.
// A large mesh takes a while to upload, so a frame uploads the parts it draws and, after drawing, one
// more part of the rest, until all of it is there.
class LifeLineLayer final {
  public:
    struct Parameters {
        float intensity = 1.0F;
        bool light_theme = false;
        float line_width = 2.0F;
        float glow_radius = 8.0F;
        float area_left = 60.0F;
        float area_width = 300.0F;
        float head_y = 140.0F;
        float pixels_per_progress = 700.0F;
        float current_progress = 0.0F;
        float camera_progress = 0.0F;
        float opacity = 1.0F;
    };
    Parameters parameters;
    // Draw only the bands of the mesh that can reach the screen (off: all of it, for comparisons).
    bool cull = true;
    // Off: once every part of the mesh is on the GPU, the layer keeps only the mesh's outline and lets
    // go of the mesh itself, whose vertices and indices then go as soon as nobody else holds them. For
    // a renderer that draws one mesh for good (an export's); a later update() starts over.
    bool keep_mesh = true;
    // Above 0: after drawing this many triangles the layer hands them to the GL (a flush) before the
    // next part. A software GL holds every triangle of a frame until it rasterises them, and a few
    // frames may be under way at once; flushing part by part bounds that to a few parts' worth.
    std::size_t flush_triangles = 0;
    // Above 0, with flush_triangles: at most this many of those handed parts may be under way at once;
    // before handing over another, the layer waits until the GL has drawn the one this many back. A
    // software GL otherwise keeps taking parts faster than it rasterises them, and holds them all.
    std::size_t flushes_in_flight = 0;

    bool initialize();
    void update(std::shared_ptr<const LineMesh> mesh);
    void draw(QOpenGLExtraFunctions& f, const LayerView& view);
    std::size_t vertex_count() const { return _vertex_count; }
    // The mesh drawn (its outline alone once the layer has let go of it: see keep_mesh).
    const std::shared_ptr<const LineMesh>& mesh() const { return _mesh; }
    // The part of the mesh the last draw took.
    LineMesh::Range last_drawn() const { return _drawn; }
    // The part of the mesh that can be on screen with the current parameters in a view this tall.
    LineMesh::Range visible(double view_height) const;

  private:
    std::unique_ptr<QOpenGLShaderProgram> _program;
    struct Part {
        QOpenGLVertexArrayObject vao;
        QOpenGLBuffer vertices{QOpenGLBuffer::VertexBuffer};
        QOpenGLBuffer indices{QOpenGLBuffer::IndexBuffer};
        GLenum index_type = GL_UNSIGNED_INT;
        std::size_t index_size = sizeof(quint32);
        bool uploaded = false;
    };
    // Uploads part p if it is not there yet; false when it cannot be.
    bool _upload(QOpenGLExtraFunctions& f, std::size_t p);

    std::shared_ptr<const LineMesh> _mesh;
    std::size_t _vertex_count = 0;
    LineMesh::Range _drawn;
    std::vector<std::unique_ptr<Part>> _parts;
    bool _dirty = false;
    bool _failed = false;
};

// A layer of quads drawn by one shader, rebuilt whenever its quads change: the glowing heads at the
// current ends of the lines, the expanding rings of the events that are playing, and the four-ray
// memory stars of the dead. A kind names the shader and the layer's own uniforms.
class QuadLayer final {
  public:
    struct Kind {
        const char* shader = "";
        bool takes_intensity = false;
        // The whole layer fades (uniform layer_opacity); fully transparent, it draws nothing.
        bool takes_opacity = false;
    };
    static constexpr Kind HEADS{"life_head", true, false};
    // Fades with the finale's lines.
    static constexpr Kind PULSES{"event_pulse", false, true};
    static constexpr Kind STARS{"memory_star", true, false};

    explicit QuadLayer(Kind kind) : _kind(kind) {}

    float intensity = 1.0F;
    bool light_theme = false;
    float opacity = 1.0F;

    bool initialize();
    void update(std::vector<QuadVertex> vertices, std::vector<quint32> indices);
    void draw(QOpenGLExtraFunctions& f, const LayerView& view);

  private:
    Kind _kind;
    std::unique_ptr<QOpenGLShaderProgram> _program;
    gl::QuadMesh _mesh;
    std::vector<QuadVertex> _vertices;
    std::vector<quint32> _indices;
    bool _dirty = false;
    bool _failed = false;
};

}  // namespace zorvik
