/*
 * Answers questions about the desktop window and its screen by asking Qt. Size, position and
 * screen queries start from one lookup of the main window, which may find none. Qt reports logical
 * units, so values wanted in physical pixels are multiplied by a device pixel ratio and rounded.
 * With no window, sizes and positions come back as default values, while the screen queries turn
 * to the primary screen.
 */
#include "presentation/device/desktop_device.hpp"

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QInputMethod>
#include <QScreen>
#include <QSysInfo>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace zorvik {

// Fixed at compile time by NDEBUG, the macro that also switches off assert.
bool DesktopDevice::is_development_build() const {
#ifdef NDEBUG
    return false;
#else
    return true;
#endif
}

QString DesktopDevice::os_name() const {
#if defined(Q_OS_WIN)
    return QStringLiteral("Windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macOS");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("Linux");
#else
    return QSysInfo::productType();
#endif
}

// _window may be a child widget, so its top-level window is taken. The QPointer turns null once
// the widget is destroyed; the active window then steps in, and that can be null too, so callers
// check.
const QWidget* DesktopDevice::_main_window() const {
    if (_window) return _window->window();
    return QApplication::activeWindow();
}

QSize DesktopDevice::window_pixel_size() const {
    const QWidget* window = _main_window();
    if (!window) return {};
    const double ratio = window->devicePixelRatioF();
    // At ratio 1.5 a width of 801 gives 1201.5, which lround turns into 1202.
    return {static_cast<int>(std::lround(window->width() * ratio)),
            static_cast<int>(std::lround(window->height() * ratio))};
}

QSizeF DesktopDevice::visible_size() const {
    const QWidget* window = _main_window();
    if (!window) return {};
    return QSizeF(window->size());
}

QPoint DesktopDevice::window_position() const {
    const QWidget* window = _main_window();
    if (!window) return {};
    const double ratio = window->devicePixelRatioF();
    const QPoint logical = window->mapToGlobal(QPoint(0, 0));
    return {static_cast<int>(std::lround(logical.x() * ratio)),
            static_cast<int>(std::lround(logical.y() * ratio))};
}

double DesktopDevice::screen_dpi() const {
    const QWidget* window = _main_window();
    const QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    // 96 stands in when Qt knows no screen, so callers never get a zero density.
    return screen ? screen->physicalDotsPerInch() : 96.0;
}

QRect DesktopDevice::display_safe_area() const {
    const QWidget* window = _main_window();
    const QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return {};
    const QRect geometry = screen->geometry();
    const double ratio = screen->devicePixelRatio();
    return {static_cast<int>(std::lround(geometry.x() * ratio)),
            static_cast<int>(std::lround(geometry.y() * ratio)),
            static_cast<int>(std::lround(geometry.width() * ratio)),
            static_cast<int>(std::lround(geometry.height() * ratio))};
}

void DesktopDevice::hide_keyboard() {
    if (QInputMethod* input = QGuiApplication::inputMethod()) input->hide();
}

bool DesktopDevice::open_url(const QString& url) {
    return QDesktopServices::openUrl(QUrl(url));
}

}  // namespace zorvik
