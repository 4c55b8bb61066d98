#pragma once

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <memory>

class QPushButton;
class QSlider;
class QTimer;

namespace zorvik {

class PortraitCanvas;
class PortraitImage;
class PreviewScreen;

// The playing story over the whole window, fitted into the display's safe area, with a row of
// playback buttons below the picture. It has no clock of its own: it shows the preview player's
// second with its own renderer on the preview's geometry and sends its buttons to the preview.
//
// Closing by any path (the "Назад" button, Escape, the shell's back request through close(), or the
// overlay simply being deleted) pauses the preview, restores the window once and shows the shell's
// layout again.
class FullscreenPlayback final : public QWidget {
    Q_OBJECT
  public:
    static inline const QColor BACKGROUND{0x08, 0x0e, 0x1c};
    static constexpr int CONTROLS_MIN_HEIGHT = 54;
    static constexpr int MARGIN = 8;
    static constexpr int SAFE_AREA_CHECK_FRAMES = 15;
    // Quiet time after which the controls step aside while the story plays.
    static constexpr int CONTROLS_IDLE_MS = 3000;
    static constexpr int TRANSPORT_HEIGHT = 36;

    FullscreenPlayback(PreviewScreen* preview, QWidget* editor_root, QWidget* parent);
    ~FullscreenPlayback() override;

    static QRectF safe_area_for(QSize pixels, const QRect& safe, const QList<QRect>& cutouts,
                                QPoint window_position = QPoint(0, 0));
    // Whether the window is switched to full screen on desktop builds (screenshot tools keep the
    // window as it is); phones always switch.
    static bool& desktop_full_screen();

    // Lays the picture and the controls out in the safe area now.
    void layout_now();
    // One display frame (the overlay's own timer calls it).
    void display_frame();

    QRectF safe_pixels() const { return _safe_pixels; }
    // Window restorations of all overlays so far (each overlay restores at most once).
    static int& restorations();
    int frame_count() const { return _frames; }
    QWidget* controls() const { return _controls; }
    PortraitImage* display_image() const { return _image; }
    QPushButton* play_button() const { return _play; }
    QSlider* transport() const { return _transport; }
    QTimer* idle_timer() const { return _idle; }
    // Shows the controls (and restarts the quiet time) or hides them with the pointer.
    void set_controls_shown(bool shown);
    PortraitCanvas* canvas() const { return _canvas.get(); }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QRectF _current_safe_pixels() const;
    QSize _window_pixels() const;
    void _leave();
    void _restore_window();
    void _show_current();

    QPointer<PreviewScreen> _preview;
    QPointer<QWidget> _editor_root;
    QPointer<QWidget> _window;
    std::unique_ptr<PortraitCanvas> _canvas;
    PortraitImage* _image = nullptr;
    QWidget* _background = nullptr;
    QWidget* _controls = nullptr;
    QPushButton* _play = nullptr;
    QTimer* _timer = nullptr;
    QTimer* _idle = nullptr;
    QSlider* _transport = nullptr;
    bool _setting_transport = false;
    Qt::WindowStates _previous_state;
    bool _switched = false;
    bool _restored = false;
    bool _left = false;
    int _frames = 0;
    double _shown_second = -1.0;
    bool _dirty = true;
    QRectF _safe_pixels;
};

}  // namespace zorvik
