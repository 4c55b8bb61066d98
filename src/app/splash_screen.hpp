#pragma once

#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

#include "app/main_layout_loader.hpp"

class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QSequentialAnimationGroup;

namespace zorvik {

// A label whose text fades by its own `opacity`. The splash's cover fades as a whole through a
// graphics effect, and Qt does not draw a second effect nested inside one, so the tagline's
// shimmer is painted rather than an effect.
class ShimmerLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(double opacity READ opacity WRITE set_opacity)
  public:
    using QLabel::QLabel;
    double opacity() const { return _opacity; }
    void set_opacity(double opacity);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double _opacity = 1.0;
};

// The first thing the app shows: the logo and a shimmering tagline over the whole window while
// the main layout loads. It stays at least MIN_SECONDS, then fades out over the main layout and
// discards itself.
//
// Its widget is "Overlay"; inside it "Cover" (the part that fades), holding "Logo" and "Tagline".
class SplashScreen : public QWidget {
    Q_OBJECT
  public:
    static constexpr qint64 MIN_MS = 3000;
    static constexpr int FADE_MS = 300;
    static constexpr int SHIMMER_MS = 1200;
    static constexpr double SHIMMER_OPACITY = 0.65;
    static constexpr int FRAME_MS = 16;

    struct Options {
        // Monotonic milliseconds; the default is a steady clock.
        std::function<qint64()> clock;
        // Whether the splash drives its own display frames; tests drive them with frame().
        bool own_frames = true;
    };

    enum class Phase { Idle, Loading, Opening, Waiting, Fading, Stopped, Done };

    SplashScreen(QWidget* window, std::unique_ptr<MainLayoutLoader> loader);
    SplashScreen(QWidget* window, std::unique_ptr<MainLayoutLoader> loader, Options options);
    ~SplashScreen() override;

    // One display frame: watches the load, counts the frames after opening, starts the fade.
    void frame();

    Phase phase() const { return _phase; }
    QWidget* cover() const { return _cover; }
    QLabel* logo() const { return _logo; }
    ShimmerLabel* tagline() const { return _tagline; }
    QWidget* main_layout() const { return _layout; }
    double cover_opacity() const;

    static QString tagline_text();

  signals:
    // The main layout is in the window, under the cover.
    void layout_opened(QWidget* layout);
    // The fade has ended; the splash discards itself right after.
    void finished();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void _begin();
    void _lay_out();
    void _open();
    void _fade();
    qint64 _now() const;

    QPointer<QWidget> _window;
    std::unique_ptr<MainLayoutLoader> _loader;
    Options _options;
    QElapsedTimer _steady;
    QTimer _frames;
    Phase _phase = Phase::Idle;
    qint64 _started_at = 0;
    int _frames_after_open = 0;
    int _logo_width = 0;

    QWidget* _cover = nullptr;
    QLabel* _logo = nullptr;
    ShimmerLabel* _tagline = nullptr;
    QGraphicsOpacityEffect* _cover_effect = nullptr;
    QSequentialAnimationGroup* _shimmer = nullptr;
    QPropertyAnimation* _fade_animation = nullptr;
    QPointer<QWidget> _layout;
};

}  // namespace zorvik
