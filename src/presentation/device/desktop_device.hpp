#pragma once

#include <QPointer>

#include "presentation/device/device.hpp"

namespace zorvik {

// The desktop build's device: facts come from the app's main window and its screen; there is no
// on-screen keyboard, no cut-out, and the whole screen is safe.
class DesktopDevice final : public Device {
  public:
    bool is_android() const override { return false; }
    bool is_development_build() const override;
    QString os_name() const override;

    QSize window_pixel_size() const override;
    QSizeF visible_size() const override;
    QPoint window_position() const override;
    double screen_dpi() const override;
    QRect display_safe_area() const override;
    QList<QRect> display_cutouts() const override { return {}; }

    int keyboard_height() const override { return 0; }
    void hide_keyboard() override;
    void set_keep_screen_on(bool keep_on) override { _keep_screen_on = keep_on; }
    bool keep_screen_on() const override { return _keep_screen_on; }
    bool open_url(const QString& url) override;

    // The window whose facts this device reports; without one, the active window.
    void set_window(QWidget* window) { _window = window; }

  private:
    const QWidget* _main_window() const;

    QPointer<QWidget> _window;
    bool _keep_screen_on = false;
};

}  // namespace zorvik
