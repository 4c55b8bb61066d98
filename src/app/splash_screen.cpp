/*
 * Covers the window with a night sky, logo and pulsing tagline while the main layout loads, then
 * fades away and deletes itself. The first show starts the loader; after that frame(), called by
 * its own timer or from outside, moves the phases on: Loading, Opening, Waiting, then Fading and
 * Done. The layout goes into the window beneath the splash, so the fade uncovers it. A failed load
 * leads to Stopped, which has no way out, and the splash stays in place.
 */
#include "app/splash_screen.hpp"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QVBoxLayout>
#include <QtDebug>

#include <cmath>

#include "presentation/theme/app_theme.hpp"
#include "presentation/theme/brand_art.hpp"

namespace zorvik {

namespace {

// The splash's night sky: a deep blue that lightens a little towards the top, with a few stars.
class SplashCover final : public QWidget {
  public:
    explicit SplashCover(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("Cover")); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient sky(0, 0, 0, height());
        sky.setColorAt(0.0, QColor(0x12, 0x24, 0x3c));
        sky.setColorAt(1.0, QColor(0x05, 0x0b, 0x16));
        painter.fillRect(rect(), sky);
        // Positions are fractions of the cover, radii are in pixels: in a 420 by 860 cover the
        // first star sits at about (50, 69), and resizing moves the stars without making them
        // larger.
        const struct {
            double x, y, r, alpha;
        } stars[] = {{0.12, 0.08, 1.4, 0.7},  {0.31, 0.15, 1.0, 0.5}, {0.77, 0.06, 1.2, 0.6},
                     {0.9, 0.21, 0.9, 0.5},   {0.06, 0.33, 1.0, 0.4}, {0.58, 0.11, 0.8, 0.4},
                     {0.86, 0.72, 1.0, 0.35}, {0.16, 0.8, 1.1, 0.35}, {0.45, 0.9, 0.8, 0.3},
                     {0.68, 0.86, 1.2, 0.3}};
        painter.setPen(Qt::NoPen);
        for (const auto& s : stars) {
            QColor c(0xf7, 0xf3, 0xe8);
            c.setAlphaF(s.alpha);
            painter.setBrush(c);
            painter.drawEllipse(QPointF(s.x * width(), s.y * height()), s.r, s.r);
        }
    }
};

}  // namespace

void ShimmerLabel::set_opacity(double opacity) {
    _opacity = opacity;
    update();
}

void ShimmerLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(_opacity);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextWordWrap, text());
}

QString SplashScreen::tagline_text() {
    return QStringLiteral("Линии жизни твоей семьи");
}

SplashScreen::SplashScreen(QWidget* window, std::unique_ptr<MainLayoutLoader> loader)
    : SplashScreen(window, std::move(loader), Options{}) {}

SplashScreen::SplashScreen(QWidget* window, std::unique_ptr<MainLayoutLoader> loader, Options options)
    : QWidget(window), _window(window), _loader(std::move(loader)), _options(std::move(options)) {
    setObjectName(QStringLiteral("Overlay"));
    _steady.start();

    _cover = new SplashCover(this);
    // An effect on the cover applies to its children as well, so one opacity value fades the sky,
    // logo and tagline together.
    _cover_effect = new QGraphicsOpacityEffect(_cover);
    _cover_effect->setOpacity(1.0);
    _cover->setGraphicsEffect(_cover_effect);

    _logo = new QLabel(_cover);
    _logo->setObjectName(QStringLiteral("Logo"));
    _logo->setScaledContents(true);

    _tagline = new ShimmerLabel(tagline_text(), _cover);
    _tagline->setObjectName(QStringLiteral("Tagline"));
    _tagline->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    _tagline->setWordWrap(true);
    QFont font = _tagline->font();
    font.setPixelSize(20);
    _tagline->setFont(font);
    QPalette palette = _tagline->palette();
    palette.setColor(QPalette::WindowText, QColor(0xcf, 0xe0, 0xf2));
    _tagline->setPalette(palette);

    // Two steps make one pulse, from full to SHIMMER_OPACITY and back; each ends where the next
    // begins, so the endless loop has no jump.
    _shimmer = new QSequentialAnimationGroup(this);
    for (const auto& [from, to] : {std::pair{1.0, SHIMMER_OPACITY}, std::pair{SHIMMER_OPACITY, 1.0}}) {
        auto* step = new QPropertyAnimation(_tagline, "opacity", _shimmer);
        step->setStartValue(from);
        step->setEndValue(to);
        step->setDuration(SHIMMER_MS);
        step->setEasingCurve(QEasingCurve::InOutSine);
        _shimmer->addAnimation(step);
    }
    _shimmer->setLoopCount(-1);

    connect(&_frames, &QTimer::timeout, this, &SplashScreen::frame);
    if (_window) {
        _window->installEventFilter(this);
        setGeometry(_window->rect());
        // A child added to a window that is already visible stays hidden until shown; otherwise it
        // appears along with the window.
        if (_window->isVisible()) show();
    }
    raise();
}

SplashScreen::~SplashScreen() {
    _frames.stop();
    if (_window) _window->removeEventFilter(this);
}

qint64 SplashScreen::_now() const {
    return _options.clock ? _options.clock() : _steady.elapsed();
}

double SplashScreen::cover_opacity() const {
    return _cover_effect->opacity();
}

void SplashScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Hiding and showing the window again must not start a second load.
    if (_phase == Phase::Idle) _begin();
}

bool SplashScreen::eventFilter(QObject* watched, QEvent* event) {
    // The splash is not in the window's layout, so it has to follow the window's size itself.
    if (watched == _window && event->type() == QEvent::Resize) {
        setGeometry(_window->rect());
        _lay_out();
    }
    return QWidget::eventFilter(watched, event);
}

void SplashScreen::_begin() {
    _started_at = _now();
    _lay_out();
    _shimmer->start();
    _phase = Phase::Loading;
    // A missing loader is treated like a failed start. The phase becomes Stopped before any
    // frame() call can come in, so frame() does not reach for a null loader.
    const QString error = _loader ? _loader->start() : QStringLiteral("no_loader");
    if (!error.isEmpty()) {
        qCritical().noquote() << QStringLiteral("Не удалось начать загрузку Zorvik: %1").arg(error);
        _phase = Phase::Stopped;
        return;
    }
    if (_options.own_frames) _frames.start(FRAME_MS);
}

void SplashScreen::_lay_out() {
    const QSize visible = size();
    _cover->setGeometry(rect());
    // The logo takes three quarters of the width, 315 of 420; the lower bound of 1 keeps a splash
    // with no size yet from asking for an empty image.
    const int width = std::max(1, static_cast<int>(std::lround(visible.width() * 0.75)));
    const int height = BrandArt::logo_height(width);
    if (width != _logo_width) {
        // Drawn at the screen's pixel density so the logo stays sharp.
        const double ratio = devicePixelRatioF();
        QImage image = BrandArt::logo(static_cast<int>(std::lround(width * ratio)));
        image.setDevicePixelRatio(ratio);
        _logo->setPixmap(QPixmap::fromImage(image));
        _logo_width = width;
    }
    const int x = static_cast<int>(std::lround(visible.width() * 0.5 - width / 2.0));
    const int y = static_cast<int>(std::lround(visible.height() * 0.43 - height / 2.0));
    _logo->setGeometry(x, y, width, height);
    const int tagline_height = std::max(_tagline->heightForWidth(width), _tagline->sizeHint().height());
    _tagline->setGeometry(x, y + height + 18, width, tagline_height);
}

void SplashScreen::frame() {
    switch (_phase) {
        case Phase::Loading:
            switch (_loader->status()) {
                case MainLayoutLoader::Status::Loading:
                    return;
                case MainLayoutLoader::Status::Failed:
                    qCritical().noquote() << QStringLiteral("Не удалось загрузить главный экран Zorvik.");
                    _phase = Phase::Stopped;
                    _frames.stop();
                    return;
                case MainLayoutLoader::Status::Loaded:
                    _open();
                    return;
            }
            return;
        case Phase::Opening:
            // The first call after opening counts 1 and returns; the second reaches 2 and goes
            // straight on to the time check. With the splash's own timer, the new layout thus has
            // a turn of the event loop to paint before the fade can begin.
            if (++_frames_after_open < 2) return;
            _phase = Phase::Waiting;
            [[fallthrough]];
        case Phase::Waiting:
            // Time is measured from the first show, so a load that took longer than MIN_MS adds no
            // further wait.
            if (_now() - _started_at >= MIN_MS) _fade();
            return;
        default:
            return;
    }
}

void SplashScreen::_open() {
    QWidget* layout = _loader->take_layout();
    if (!layout || !_window) {
        delete layout;
        qCritical().noquote() << QStringLiteral("Не удалось загрузить главный экран Zorvik.");
        _phase = Phase::Stopped;
        _frames.stop();
        return;
    }
    _layout = layout;
    QLayout* root = _window->layout();
    if (!root) {
        root = new QVBoxLayout(_window);
        root->setContentsMargins(0, 0, 0, 0);
    }
    root->addWidget(layout);
    layout->show();
    // The layout joined the window later and so lies on top; the splash has to go back above it.
    raise();
    _phase = Phase::Opening;
    _frames_after_open = 0;
    emit layout_opened(layout);
}

void SplashScreen::_fade() {
    // Calls to frame() from outside do nothing in this phase, so the fade starts once.
    _phase = Phase::Fading;
    _frames.stop();
    _fade_animation = new QPropertyAnimation(_cover_effect, "opacity", this);
    _fade_animation->setStartValue(1.0);
    _fade_animation->setEndValue(0.0);
    _fade_animation->setDuration(FADE_MS);
    connect(_fade_animation, &QPropertyAnimation::finished, this, [this] {
        _phase = Phase::Done;
        _shimmer->stop();
        emit finished();
        // Deletion is deferred because the animation that is emitting this signal is a child of
        // the splash.
        deleteLater();
    });
    _fade_animation->start();
}

}  // namespace zorvik
