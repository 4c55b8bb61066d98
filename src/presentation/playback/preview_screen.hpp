#pragma once

#include <QAbstractButton>
#include <QButtonGroup>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QSlider>
#include <QString>
#include <QToolButton>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "domain/support/json.hpp"
#include "presentation/screens/screen_roles.hpp"
#include "presentation/screens/stage_screen.hpp"

class QDialog;
class QTimer;

namespace zorvik {

class FullscreenPlayback;
class LifeRenderer;
class PortraitCanvas;
class LifeTrajectoryEngine;
class PreviewMetrics;
class SharedLineMesh;
class StoryAudioPlayer;
class StoryBuild;
class TimelineEngine;
class TimelinePlayer;
struct StoryProject;
struct TimelineFrame;

// Shows a picture of a given aspect, fitted into the widget and centred.
class PortraitImage final : public QWidget {
    Q_OBJECT
  public:
    explicit PortraitImage(QWidget* parent = nullptr);
    void set_image(QImage image);
    const QImage& image() const { return _image; }
    // The picture's aspect (the image's own when not set).
    void set_aspect(QSizeF aspect) { _aspect = aspect; }
    // Where the picture is drawn, in widget coordinates.
    QRectF picture_rect() const;
    // Its size in device pixels: what to read back.
    QSize picture_pixels() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage _image;
    QSizeF _aspect;
};

// The hidden month and year input of `seek_date`: day, month and year fields.
class SeekDateInput final : public QWidget {
    Q_OBJECT
  public:
    explicit SeekDateInput(QWidget* parent = nullptr);
    // Fills the fields from an ISO date without announcing a change.
    void set_iso(const QString& iso);
    QLineEdit* day() const { return _day; }
    QLineEdit* month() const { return _month; }
    QLineEdit* year() const { return _year; }

  private:
    QLineEdit* _day;
    QLineEdit* _month;
    QLineEdit* _year;
};

// The route "preview": plays the active story live at its output resolution with its soundtrack,
// with the transport, the output formats, full screen and the MP4 export.
class PreviewScreen final : public StageScreen, public PlaybackScreen {
    Q_OBJECT
  public:
    static constexpr int TITLE_FONT = 22;
    static constexpr int MIN_ANIMATION_HEIGHT = 240;
    static constexpr int TRANSPORT_HEIGHT = 48;  // a finger's size
    static constexpr int WARM_UP_DELAY_MS = 100;
    static constexpr int TOOL_FONT = 14;
    static constexpr int TOOL_MIN_WIDTH = 48;
    static constexpr int TOOL_MIN_HEIGHT = 56;
    static inline const QColor ANIMATION_BACKGROUND{0x0b, 0x17, 0x27};
    static inline const QColor FORMAT_PRESSED{0x18, 0x3c, 0x49};
    static inline const QColor FORMAT_PRESSED_TEXT{0x70, 0xdd, 0xce};
    static constexpr const char* SEEK_DATE_ERROR = "Введи существующие месяц и год.";

    using Clock = std::function<std::int64_t()>;  // monotonic microseconds
    using AudioFactory = std::function<std::unique_ptr<StoryAudioPlayer>()>;
    // Opens the export dialog as a child of the screen, named "Mp4Export".
    using ExportOpener = std::function<QDialog*(PreviewScreen&)>;

    explicit PreviewScreen(QWidget* parent = nullptr);
    ~PreviewScreen() override;

    // The live audio of new screens (default: the device's output); tests put a fake output here.
    static AudioFactory& audio_factory();
    // Whether the user was told this run that there is no audio device (it is said once).
    static bool& silent_output_told();
    // What "Экспорт" opens: the export dialog over the installed encoder module (tests replace it).
    static ExportOpener& export_opener();
    // The monotonic clock of this screen (tests replace it).
    void set_clock(Clock clock) { _clock = std::move(clock); }

    // ---- Read by the shell, full-screen playback and the export.
    TimelinePlayer* player() const override { return _player.get(); }
    LifeRenderer* life_renderer() const;
    const LifeTrajectoryEngine* geometry() const { return _geometry.get(); }
    const TimelineEngine* timeline() const { return _timeline.get(); }
    StoryAudioPlayer* soundtrack() const { return _soundtrack.get(); }
    PreviewMetrics* metrics() const { return _metrics.get(); }
    // The visual settings the screen was built with.
    const Json& visual() const { return _visual; }

    QSlider* transport() const { return _transport; }
    QAbstractButton* play_button() const { return _play_button; }
    QLabel* state_label() const { return _state_label; }
    QLabel* seek_error() const { return _seek_error; }
    SeekDateInput* seek_date_input() const { return _seek_date; }
    PortraitImage* portrait_image() const { return _image; }
    PortraitCanvas* canvas() const { return _canvas.get(); }
    FullscreenPlayback* fullscreen() const;
    // The background build of the story's clock and geometry; while it runs the screen shows
    // "Готовим историю…" with its progress, and the picture comes when it ends.
    StoryBuild* story_build() const { return _build; }
    QProgressBar* build_progress() const { return _build_progress; }

    void _toggle_play();
    void _seek(double seconds) override;
    void _update_frame();
    void _select_format(const QString& format);
    void _show_export();
    void _show_portrait();
    void enter_fullscreen(QWidget* editor_root) override;
    void seek_date();
    // Pauses and updates the frame (every pause path of others: export, full screen closing).
    void pause();

    // One display frame: moves the clock while playing and redraws the picture when it changed.
    void _display_frame();
    // The display loop runs (it stops when paused and nothing changed).
    bool display_loop_running() const;
    int rendered_frames() const { return _rendered_frames; }

  protected:
    void _render() override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // What a rebuild keeps from the screen before it: the engines while the story they were built
    // from stays the same, the position and playing state for the same story.
    struct Kept {
        std::string key;
        std::shared_ptr<const TimelineEngine> timeline;
        std::unique_ptr<LifeTrajectoryEngine> geometry;
        std::unique_ptr<SharedLineMesh> lines;
        // The canvas too: a new look keeps its GL programs and the mesh on the GPU.
        std::unique_ptr<PortraitCanvas> canvas;
        double second = 0.0;
        bool playing = false;
    };
    // The steps of a rebuild, in their order.
    Kept _keep_for(const StoryProject* project);
    void _leave_controls();
    void _take_story(const StoryProject& project);
    // False while the story is still being built or could not be (the screen then says so).
    bool _take_built_engines(const StoryProject& project, Kept& kept);
    void _start_playback(const StoryProject& project, double second, bool playing);
    // Takes the geometry, its line mesh and the canvas from `kept`.
    void _build_picture(Kept& kept);
    void _build_transport();
    void _build_playback_row();
    void _build_tools_row();
    void _build_notes(const StoryProject& project);
    void _build_seek_and_state();

    void _discard_playback();
    void _show_building();
    void _play_from_anchor();
    void _show_error(const QString& message);
    void _set_format_buttons(const std::string& format);
    void _request_redraw();
    void _update_state_summary(const TimelineFrame& frame);
    void _set_title(const QString& name);
    void _elide_title();
    QToolButton* _tool_button(const QString& caption, const QString& name);

    Clock _clock;
    std::shared_ptr<const TimelineEngine> _timeline;
    std::unique_ptr<TimelinePlayer> _player;
    std::unique_ptr<LifeTrajectoryEngine> _geometry;
    // Offers the geometry's line mesh to every renderer of it (goes before the geometry).
    std::unique_ptr<SharedLineMesh> _shared_lines;
    std::unique_ptr<PortraitCanvas> _canvas;
    std::unique_ptr<StoryAudioPlayer> _soundtrack;
    std::unique_ptr<PreviewMetrics> _metrics;
    Json _visual;
    QString _theme;
    QString _full_title;
    int _people = 0;

    QPointer<QSlider> _transport;
    QPointer<QAbstractButton> _play_button;
    QPointer<QLabel> _state_label;
    QPointer<QLabel> _seek_error;
    QPointer<SeekDateInput> _seek_date;
    QPointer<PortraitImage> _image;
    QPointer<QButtonGroup> _formats;
    QPointer<QToolButton> _fullscreen_button;
    QPointer<FullscreenPlayback> _fullscreen;
    QTimer* _display = nullptr;
    StoryBuild* _build = nullptr;
    QPointer<QProgressBar> _build_progress;
    // What the engines in use were built from.
    std::string _built_key;

    std::string _last_date;
    std::string _preview_project_id;
    double _play_anchor_seconds = 0.0;
    std::int64_t _play_anchor_usec = 0;
    bool _setting_transport = false;
    bool _picture_dirty = false;
    int _rendered_frames = 0;
};

}  // namespace zorvik
