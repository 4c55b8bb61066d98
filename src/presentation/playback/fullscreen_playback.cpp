/*
 * Plays the preview's story over the whole window with a canvas of its own, while the preview
 * keeps the player. Buttons and slider act on the preview, and a timer paced by the screen's
 * refresh rate reads the elapsed time back and redraws when it has changed. Layout works from the
 * window's device pixels and safe area, and marks the picture dirty so that it is redrawn even at
 * an unchanged second. Construction switches the window state, hides the editor and installs event
 * filters; `_leave` undoes this once, on closing or on destruction.
 */
#include "presentation/playback/fullscreen_playback.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "application/timeline/timeline_player.hpp"
#include "domain/timeline/timeline_engine.hpp"
#include "presentation/device/device.hpp"
#include "presentation/playback/preview_screen.hpp"
#include "presentation/theme/app_theme.hpp"
#include "presentation/theme/safe_area.hpp"
#include "render/life_renderer.hpp"
#include "render/portrait_canvas.hpp"
#include "render/story_geometry.hpp"

namespace zorvik {

QRectF FullscreenPlayback::safe_area_for(QSize pixels, const QRect& safe, const QList<QRect>& cutouts,
                                         QPoint window_position) {
    return zorvik::safe_area_for(pixels, safe, cutouts, window_position);
}

// Counts the times a window state was put back; the reference lets a caller reset it.
int& FullscreenPlayback::restorations() {
    static int count = 0;
    return count;
}

// When false, only Android switches to full screen; elsewhere the overlay just covers its parent.
bool& FullscreenPlayback::desktop_full_screen() {
    static bool enabled = true;
    return enabled;
}

FullscreenPlayback::FullscreenPlayback(PreviewScreen* preview, QWidget* editor_root, QWidget* parent)
    : QWidget(parent),
      _preview(preview),
      _editor_root(editor_root),
      _window(parent ? parent->window() : nullptr) {
    setObjectName(QStringLiteral("FullscreenPlayback"));
    setFocusPolicy(Qt::StrongFocus);

    // 1. Full-screen window mode, remembered for the way back.
    const bool android = Device::current().is_android();
    if (_window) {
        // Saved before the switch and combined with the new flag, so a maximized window keeps that
        // flag and returns to it later.
        _previous_state = _window->windowState();
        if (android || desktop_full_screen()) {
            _window->setWindowState(_previous_state | Qt::WindowFullScreen);
            _switched = true;
        }
    }

    // 2. Cover the whole window.
    _background = new QWidget(this);
    _background->setObjectName(QStringLiteral("DisplayBackground"));
    _background->setAutoFillBackground(true);
    QPalette palette = _background->palette();
    palette.setColor(QPalette::Window, BACKGROUND);
    _background->setPalette(palette);

    // 3. Its own renderer on the preview's geometry.
    if (_preview && _preview->geometry())
        _canvas = std::make_unique<PortraitCanvas>(*_preview->geometry(), _preview->visual());
    _image = new PortraitImage(this);
    _image->set_aspect(PortraitFrame::logical_size(_preview ? _preview->visual() : Json()));
    _image->setObjectName(QStringLiteral("DisplayImage"));

    // 4. The controls: the preview's own transport (the same captions, the same order, a seek
    // slider above them), with "Назад" at the end of the row.
    _controls = new QWidget(this);
    _controls->setObjectName(QStringLiteral("Controls"));
    _controls->setAutoFillBackground(true);
    QPalette controls_palette = _controls->palette();
    controls_palette.setColor(QPalette::Window, BACKGROUND);
    _controls->setPalette(controls_palette);
    auto* stack = new QVBoxLayout(_controls);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    _transport = new QSlider(Qt::Horizontal, _controls);
    _transport->setObjectName(QStringLiteral("FullscreenTransport"));
    _transport->setFocusPolicy(Qt::NoFocus);
    _transport->setFixedHeight(TRANSPORT_HEIGHT);
    const double total = _preview && _preview->timeline() ? _preview->timeline()->total_seconds : 0.0;
    // The slider counts milliseconds: a story of 12.5 s gets the range 0 to 12500. Without a
    // timeline the range is empty.
    _transport->setRange(0, static_cast<int>(std::llround(total * 1000.0)));
    stack->addWidget(_transport);
    // Without this pause, the frame timer would keep moving the handle to the playing second while
    // the user holds it.
    connect(_transport, &QSlider::sliderPressed, this, [this] {
        if (_preview) _preview->pause();
    });
    // This signal also fires when `_show_current` moves the handle. `_setting_transport` tells the
    // two apart; without it, playback would seek on each displayed frame that moves the slider.
    connect(_transport, &QSlider::valueChanged, this, [this](int value) {
        if (!_setting_transport && _preview) _preview->_seek(value / 1000.0);
    });
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(AppTheme::SPACING);
    stack->addLayout(row);
    const auto add = [&](const QString& caption, auto callback) {
        auto* button = new QPushButton(caption, _controls);
        button->setFocusPolicy(Qt::NoFocus);  // Escape reaches the overlay
        button->setMinimumHeight(CONTROLS_MIN_HEIGHT);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Equal stretch shares the spare width among these buttons; the back button is added
        // without stretch and takes no part in it.
        row->addWidget(button, 1);
        connect(button, &QPushButton::clicked, this, callback);
        return button;
    };
    const auto elapsed = [this] {
        return _preview && _preview->player() ? _preview->player()->elapsed() : 0.0;
    };
    add(QStringLiteral("↤"), [this] {
        if (_preview) _preview->_seek(0.0);
    })->setAccessibleName(QStringLiteral("В начало истории"));
    add(QStringLiteral("−5 с"), [this, elapsed] {
        if (_preview) _preview->_seek(elapsed() - 5.0);
    });
    _play = add(QStringLiteral("▶"), [this] {
        if (_preview) _preview->_toggle_play();
    });
    _play->setObjectName(QStringLiteral("FullscreenPlay"));
    _play->setAccessibleName(QStringLiteral("Воспроизвести или приостановить"));
    AppTheme::primary(_play);
    add(QStringLiteral("+5 с"), [this, elapsed] {
        if (_preview) _preview->_seek(elapsed() + 5.0);
    });
    add(QStringLiteral("↦"), [this, total] {
        if (_preview) _preview->_seek(total);
    })->setAccessibleName(QStringLiteral("В конец истории"));
    auto* back = new QPushButton(QStringLiteral("Назад"), _controls);
    back->setObjectName(QStringLiteral("FullscreenBack"));
    back->setFocusPolicy(Qt::NoFocus);
    row->addWidget(back);
    AppTheme::back_button(back);
    connect(back, &QPushButton::clicked, this, [this] { close(); });

    // While the story plays, the controls step aside after a few quiet seconds; any touch, move
    // of the pointer or key brings them back.
    _idle = new QTimer(this);
    _idle->setSingleShot(true);
    _idle->setInterval(CONTROLS_IDLE_MS);
    connect(_idle, &QTimer::timeout, this, [this] {
        if (_preview && _preview->player() && _preview->player()->playing()) set_controls_shown(false);
    });
    // Without tracking, this widget gets pointer moves only while a button is held.
    setMouseTracking(true);
    // Installed on the application because moves, clicks and touches on child widgets do not go to
    // this widget first; eventFilter then sorts out foreign ones.
    qApp->installEventFilter(this);
    _idle->start();

    // 5. Hide the shell's layout.
    if (_editor_root) _editor_root->hide();

    // 6. Follow the window's size; lay out once more on the next frame; show the second at once.
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    _timer = new QTimer(this);
    _timer->setTimerType(Qt::PreciseTimer);
    const QScreen* screen =
        _window && _window->screen() ? _window->screen() : QGuiApplication::primaryScreen();
    // A missing screen or a rate of 1 or less counts as 60 Hz. The interval is rounded up: 60 Hz
    // gives 17 ms and 144 Hz gives 7 ms.
    const double rate = screen && screen->refreshRate() > 1.0 ? screen->refreshRate() : 60.0;
    _timer->setInterval(std::max(1, static_cast<int>(std::ceil(1000.0 / rate))));
    connect(_timer, &QTimer::timeout, this, &FullscreenPlayback::display_frame);
    _timer->start();
    // A change of window state may take effect only after control returns to the event loop, so
    // the sizes measured now can be out of date; this queued call measures again.
    QTimer::singleShot(0, this, &FullscreenPlayback::layout_now);
    layout_now();
    _show_current();
    raise();
    setFocus();
}

// Covers an overlay deleted without being closed, for example together with its parent.
FullscreenPlayback::~FullscreenPlayback() {
    _leave();
}

QSize FullscreenPlayback::_window_pixels() const {
    if (Device::current().is_android()) return Device::current().window_pixel_size();
    const QWidget* window = _window ? _window.data() : this->window();
    const double ratio = window->devicePixelRatioF();
    // Device pixels, not widget units: a width of 1280 at a ratio of 1.5 gives 1920.
    return {static_cast<int>(std::lround(window->width() * ratio)),
            static_cast<int>(std::lround(window->height() * ratio))};
}

QRectF FullscreenPlayback::_current_safe_pixels() const {
    const QSize pixels = _window_pixels();
    const Device& device = Device::current();
    if (!device.is_android()) return QRectF(0, 0, pixels.width(), pixels.height());
    return safe_area_for(pixels, device.display_safe_area(), device.display_cutouts(),
                         device.window_position());
}

void FullscreenPlayback::layout_now() {
    const QSize pixels = _window_pixels();
    // Without a canvas there is nothing to place, and the zero sizes must be ruled out before the
    // divisions below.
    if (!_canvas || width() <= 0 || height() <= 0 || pixels.width() <= 0 || pixels.height() <= 0) return;
    _background->setGeometry(rect());
    // Factors from device pixels to widget units: 540 units over 1080 pixels give 0.5, so a safe
    // area starting at 80 pixels starts at 40 units.
    const double fx = width() / static_cast<double>(pixels.width());
    const double fy = height() / static_cast<double>(pixels.height());
    // Kept in device pixels, so display_frame can compare it directly with a fresh reading.
    _safe_pixels = _current_safe_pixels();
    const QRectF safe(_safe_pixels.x() * fx, _safe_pixels.y() * fy, _safe_pixels.width() * fx,
                      _safe_pixels.height() * fy);
    const double controls_height =
        std::max<double>(CONTROLS_MIN_HEIGHT, _controls->minimumSizeHint().height());
    _controls->setGeometry(QRectF(safe.left() + MARGIN, safe.bottom() - MARGIN - controls_height,
                                  std::max(0.0, safe.width() - 2 * MARGIN), controls_height)
                               .toRect());
    // The picture gets what is left above the controls. Of the two margins taken off, one lies
    // below the controls and one between them and the picture; the height stays at least 1.
    const QRectF available(safe.topLeft(),
                           QSizeF(safe.width(), std::max(1.0, safe.height() - controls_height - 2 * MARGIN)));
    _image->setGeometry(PortraitFrame::fit_rect(available, _preview ? _preview->visual() : Json()).toRect());
    _dirty = true;
}

// Showing the controls also restarts the idle countdown, so they stay for a full interval; hiding
// them hides the pointer as well.
void FullscreenPlayback::set_controls_shown(bool shown) {
    _controls->setVisible(shown);
    if (shown) {
        unsetCursor();
        _idle->start();
    } else {
        setCursor(Qt::BlankCursor);
    }
}

void FullscreenPlayback::_show_current() {
    if (!_canvas || !_preview || !_preview->player()) return;
    const double second = _preview->player()->elapsed();
    const bool playing = _preview->player()->playing();
    _play->setText(playing ? QStringLiteral("Ⅱ") : QStringLiteral("▶"));
    // A pause (from anywhere) brings the controls back and keeps them.
    if (!playing && !_controls->isVisible()) set_controls_shown(true);
    {
        // setValue emits valueChanged before it returns, so the flag needs to be up only around
        // this call.
        _setting_transport = true;
        _transport->setValue(static_cast<int>(std::llround(second * 1000.0)));
        _setting_transport = false;
    }
    // The slider and play caption above are updated in any case; only the costly drawing is
    // skipped when neither the second nor the layout has changed.
    if (!_dirty && second == _shown_second) return;
    _dirty = false;
    _shown_second = second;
    // The renderer must be moved to this second before the canvas draws, or the picture would show
    // the earlier one.
    _canvas->renderer().show_time(second);
    QImage picture = _canvas->draw(_image->picture_pixels());
    if (!picture.isNull()) _image->set_image(std::move(picture));
}

void FullscreenPlayback::display_frame() {
    if (!_preview || !_preview->player()) {
        // Closing stops the frame timer through `_leave`; the return keeps the code below from
        // using a player that is gone.
        close();
        return;
    }
    // Rotation or cut-out changes (and, on desktop, a window that changed without telling us).
    if (++_frames % SAFE_AREA_CHECK_FRAMES == 0 && _current_safe_pixels() != _safe_pixels) layout_now();
    _show_current();
}

void FullscreenPlayback::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layout_now();
}

bool FullscreenPlayback::eventFilter(QObject* watched, QEvent* event) {
    // The resize is not consumed, so the parent still handles it. Setting the geometry leads to
    // resizeEvent and a new layout. The parent's events arrive through both filters, and the
    // second call finds the geometry already set.
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::TouchBegin:
        case QEvent::KeyPress: {
            // Only what the user does: hiding the controls makes Qt send a synthetic move of its own.
            if (!event->spontaneous()) break;
            auto* widget = qobject_cast<QWidget*>(watched);
            // The application filter sees events of other widgets and of non-widget objects too;
            // only this overlay and its descendants count as activity.
            if (!widget || (widget != this && !isAncestorOf(widget))) break;
            if (!_controls->isVisible()) {
                // Presses and touches stop here, but keys and moves are passed on, so Escape
                // closes the overlay even while the controls are hidden.
                set_controls_shown(true);
                // The touch that brings the controls back does nothing else.
                if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::TouchBegin)
                    return true;
            } else {
                // Starting a running timer begins its interval anew, so the controls hide only
                // after an unbroken quiet spell.
                _idle->start();
            }
            break;
        }
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void FullscreenPlayback::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FullscreenPlayback::closeEvent(QCloseEvent* event) {
    event->accept();
    if (_preview) _preview->pause();
    // The window and editor come back at once, while the object itself lives on until the event
    // loop deletes it.
    _leave();
    deleteLater();
}

void FullscreenPlayback::_restore_window() {
    if (_restored) return;
    _restored = true;
    // A window that was not switched keeps its present state and is not counted.
    if (_switched && _window) {
        _window->setWindowState(_previous_state);
        ++restorations();
    }
}

void FullscreenPlayback::_leave() {
    // Closing runs this first and the destructor runs it again; without the guard the late second
    // call would show the editor root again, even if it had been hidden since.
    if (_left) return;
    _left = true;
    if (_timer) _timer->stop();
    if (_idle) _idle->stop();
    // Removed before the window is restored, so the events this causes no longer reach
    // eventFilter.
    qApp->removeEventFilter(this);
    if (QWidget* parent = parentWidget()) parent->removeEventFilter(this);
    _restore_window();
    if (_editor_root) _editor_root->show();
}

}  // namespace zorvik
