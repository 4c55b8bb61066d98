#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "domain/support/json.hpp"
#include "domain/timeline/timeline_engine.hpp"
#include "render/history_layer.hpp"
#include "render/label_layout.hpp"
#include "render/life_layers.hpp"
#include "render/memory_overlay.hpp"
#include "render/portrait_frame.hpp"
#include "render/seeded_star_sky.hpp"
#include "render/story_geometry.hpp"

class QPainter;

namespace zorvik {

// The renderer's view of one memory star of the scene.
struct StarView {
    std::string person_id;
    std::string name;
    std::string years;
    Point source_position;
    Point slot;
    double formation = 0.0;
    double transfer = 0.0;
    double ray_scale = 1.0;
    Rgba color;
    double opacity = 0.0;
    double twinkle = 1.0;
};

// The finale values the renderer reads from a scene.
struct FinaleView {
    double line_opacity = 1.0;
    double camera_lift = 0.0;
    double label_opacity = 0.0;
    double blackout = 0.0;
    double progress = 0.0;
    bool show_names = true;
    bool show_life_years = true;
};

// The playback canvas: draws a story's geometry at any playback second into an off-screen frame.
// Everything is in logical units (half the output pixels).
class LifeRenderer final : public FrameContent {
  public:
    static constexpr int LABEL_FONT_SIZE = LabelLayout::LABEL_FONT_SIZE;

    static inline const QColor LIGHT_BACKGROUND = QColor(0xf4, 0xf6, 0xfa);
    static inline const QColor LIGHT_FOREGROUND = QColor(0x25, 0x35, 0x50);
    static inline const QColor DARK_FOREGROUND = QColor(0xdc, 0xe9, 0xff);
    static inline const QColor LIGHT_SUBDUED = QColor(0x66, 0x74, 0x8b);
    static inline const QColor DARK_SUBDUED = QColor(0x78, 0x92, 0xb3);

    bool show_playback_timer = true;
    // Draw the name labels (benchmarks compare frames without them).
    bool show_labels = true;
    bool frame_mode = false;
    // For benchmarks only: when set, each part of a frame is finished on the GL (glFinish) before the
    // next begins and the milliseconds it took are added here, in drawing order.
    struct LayerTimes {
        double sky = 0.0, own = 0.0, lines = 0.0, heads = 0.0, pulses = 0.0, stars = 0.0, labels = 0.0,
               overlay = 0.0;
    };
    LayerTimes* layer_times = nullptr;
    const LifeTrajectoryEngine* geometry = nullptr;
    double intensity = 1.0;
    double line_width = 2.0;
    double point_size = 4.0;
    int label_font_size = LABEL_FONT_SIZE;
    Scene scene;

    LifeRenderer() = default;
    explicit LifeRenderer(QSizeF size) : _size(size) {}
    LifeRenderer(const LifeRenderer&) = delete;
    LifeRenderer& operator=(const LifeRenderer&) = delete;

    // Size first, then setup; a later size change re-runs the layout.
    void set_size(QSizeF size);
    QSizeF size() const { return _size; }
    // `lines`: the geometry's line mesh when it is already laid (see line_mesh); otherwise the one a
    // SharedLineMesh offers for it, or one laid here.
    void setup(const LifeTrajectoryEngine& source, const Json& visual,
               std::shared_ptr<const LineMesh> lines = nullptr);
    // A new look (theme, format, sizes) for the geometry already set up: the line mesh on the GPU
    // stays, and the scene and the finale's names are laid out again only when the size changes.
    void restyle(const Json& visual, QSizeF size);
    // Lays the life-line mesh of a geometry: the costly part of the set-up for a large story (so
    // worth doing off the UI thread); the result can serve any number of renderers of it.
    static std::shared_ptr<const LineMesh> line_mesh(const LifeTrajectoryEngine& source, bool thin = true);
    // How line meshes leave out the samples their strips do not need (see thin_line_samples).
    static const LineThinning& line_thinning();
    void show_time(double seconds);

    // Starts reading the light theme's paper on a worker (once per process), so that the first switch
    // to the light theme does not wait for it.
    static void read_paper_ahead();
    bool light_theme() const { return _light_theme; }
    // The light theme's own background (the paper where it could be read, else its plain colour) at
    // `opacity` over what is drawn: the closing fade of a light picture ends on it.
    void paint_paper(QPainter& painter, double opacity) const;
    void set_light_theme(bool light);

    QPointF point_on_screen(Point point) const;
    QRectF memory_rect() const;
    QPointF star_on_screen(const StarView& star) const;
    static FinaleView finale_of(const Scene& scene);
    static std::vector<StarView> stars_of(const Scene& scene);
    // The name labels of the current second.
    std::vector<Label> label_layout();
    // The label planner, set to this renderer's current layout.
    LabelLayout& labels();

    // Layout values, read by tests and the overlay.
    double left() const { return _left; }
    double width() const { return _width; }
    double head_y() const { return _head_y; }
    double pixels() const { return _pixels; }
    double seconds() const { return _seconds; }
    const std::vector<YearMark>& ticks() const { return _ticks; }
    const LifeLineLayer& line_layer() const { return _lines; }
    // The historical background of the story (off unless the settings choose a set).
    const HistoryLayer& history() const { return _history; }
    LifeLineLayer& line_layer() { return _lines; }
    // The finale's layout (waits for it when it is still being laid).
    MemoryOverlay& overlay() {
        _await_overlay();
        return _overlay;
    }
    const MemoryOverlay& overlay() const {
        _await_overlay();
        return _overlay;
    }
    double scale_x() const;
    // Heads closer than this (either way) to another count as crowding it.
    static constexpr double HEAD_CROWD_REACH = 16.0;
    static constexpr double HEAD_CROWD_FREE = 2.0;
    static constexpr double HEAD_CROWD_SMALLEST = 0.25;
    // Per head centre: how closely other heads crowd it (the sum of their closeness, 0..1 each).
    static std::vector<double> head_crowding(const std::vector<QPointF>& centres);
    // The share of its size a head keeps in such a crowd.
    static double head_scale(double crowding);
    // How crowded a head of that scale is, 0 (on its own) to 1 (at the smallest): its white centre,
    // spark and glow give way to its own colour as it grows.
    static double head_crowd_share(double scale);
    // Pulses overlapping more than this many others (each counted by how close it stands) share their
    // light, so that a burst of events does not whiten into one blot.
    static constexpr double PULSE_OVERLAP_FREE = 1.0;
    // Per pulse (centre and drawn radius): the share of its opacity it keeps, 1 unless crowded.
    static std::vector<double> pulse_shares(const std::vector<QPointF>& centres,
                                            const std::vector<double>& radii);
    // The paper's place at the current second (logical units); empty when it is not shown.
    QRectF paper_rect() const { return _paper_visible ? _paper_rect : QRectF(); }

    void paint_frame(QOpenGLExtraFunctions& f, const LayerView& view, QOpenGLPaintDevice& device) override;
    // Thin strokes over what the painter has drawn so far, smoothed by their shader (with the
    // painter's own lines where there is none, or outside a frame being painted).
    void draw_strokes(QPainter& painter, const std::vector<gl::Stroke>& strokes);
    void paint_frame_with(QOpenGLExtraFunctions& f, const LayerView& view, QOpenGLPaintDevice& device,
                          FrameTargets* targets) override;

  private:
    void _take_look(const Json& visual);
    void _sync_background();
    void _update_paper();
    void _build_lines(std::shared_ptr<const LineMesh> lines);
    void _layout_scene();
    void _await_overlay() const;
    void _update_heads();
    void _update_pulses();
    void _update_stars();
    void _draw_own(QPainter& painter);
    void _draw_labels(QPainter& painter);
    void _draw_overlay(QPainter& painter);
    QColor _foreground() const { return _light_theme ? LIGHT_FOREGROUND : DARK_FOREGROUND; }
    QColor _subdued() const { return _light_theme ? LIGHT_SUBDUED : DARK_SUBDUED; }
    QFont _font(int pixel_size) const;

    QSizeF _size{540.0, 960.0};
    bool _set_up = false;
    bool _light_theme = false;
    double _left = 60.0;
    double _width = 300.0;
    double _head_y = 140.0;
    double _pixels = 700.0;
    double _seconds = 0.0;
    std::vector<YearMark> _ticks;

    SeededStarSky _sky;
    bool _paper_visible = false;
    QRectF _paper_rect;
    LifeLineLayer _lines;
    QuadLayer _heads{QuadLayer::HEADS};
    QuadLayer _pulses{QuadLayer::PULSES};
    QuadLayer _stars{QuadLayer::STARS};
    MemoryOverlay _overlay{*this};
    gl::StrokeLayer _stroke_layer;
    // While a frame is painted: its view and the framebuffer the painter draws into.
    const LayerView* _painting = nullptr;
    int _painting_framebuffer = 0;

    HistoryLayer _history;
    LabelLayout _labels;
    // The finale's layout of the memory stars takes a while for a large story, so it is laid on a
    // worker once the layout is known, and waited for where stars or the finale's names first show.
    // Last: a renderer going away waits for it first.
    mutable std::future<void> _overlay_job;
};

// Offers a geometry's line mesh, while it lives, to every renderer then set up on that geometry
// without a mesh of its own: the preview, full screen, still captures and the export's drawing
// thread then share one mesh instead of laying their own. Destroy it before the geometry.
class SharedLineMesh final {
  public:
    SharedLineMesh(const LifeTrajectoryEngine& geometry, std::shared_ptr<const LineMesh> mesh);
    ~SharedLineMesh();
    SharedLineMesh(const SharedLineMesh&) = delete;
    SharedLineMesh& operator=(const SharedLineMesh&) = delete;
    const std::shared_ptr<const LineMesh>& mesh() const { return _mesh; }
    // The mesh offered for `geometry` (from any thread); null when none is.
    static std::shared_ptr<const LineMesh> find(const LifeTrajectoryEngine& geometry);

  private:
    const LifeTrajectoryEngine* _geometry;
    std::shared_ptr<const LineMesh> _mesh;
};

// An off-screen frame of a story's output format with its renderer set up (frame mode on).
class LifeViewport final {
  public:
    // `samples`: multisampling of the frame (none by default: everything drawn smooths its own edges,
    // or is text); `context`: that of the drawing thread (the user-interface thread's when null).
    LifeViewport(const LifeTrajectoryEngine& geometry, const Json& visual, bool playback_timer,
                 int samples = 0, gl::OffscreenContext* context = nullptr);
    bool valid() const { return _frame.valid(); }
    LifeRenderer& renderer() { return _renderer; }
    OffscreenFrame& frame() { return _frame; }
    // Shows a second and draws it; false without GL.
    bool render(double seconds);
    bool render() { return _frame.render(_renderer); }
    QImage image() const { return _frame.image(); }

  private:
    OffscreenFrame _frame;
    LifeRenderer _renderer;
};

namespace frames {
// An off-screen frame of the story's format with its renderer (PortraitFrame.create_viewport).
std::unique_ptr<LifeViewport> create_viewport(const LifeTrajectoryEngine& geometry, const Json& visual,
                                              bool playback_timer = true);
// The picture of one second at the output resolution, timer shown; null without GL.
QImage capture(const LifeTrajectoryEngine& geometry, const Json& visual, double second);
}  // namespace frames

}  // namespace zorvik
