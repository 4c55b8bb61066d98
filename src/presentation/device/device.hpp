#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>

class QWidget;

namespace zorvik {

// What the app needs to know about, and ask of, the device it runs on. Phone-only facts (cut-outs,
// the on-screen keyboard) come through here so the rules that use them can be tested with fake
// values on a desktop.
//
// Pixel values are physical pixels with the origin at the screen's top-left corner (window
// position, safe area, cut-outs) or the window's (keyboard height). Logical values are the app's
// own units.
class Device {
  public:
    virtual ~Device() = default;

    virtual bool is_android() const = 0;
    virtual bool is_development_build() const = 0;
    // "Android", "Linux", "Windows", "macOS", ...
    virtual QString os_name() const = 0;

    // The window's size in physical pixels.
    virtual QSize window_pixel_size() const = 0;
    // The size of the root view's visible area in logical units.
    virtual QSizeF visible_size() const = 0;
    // The window's top-left corner in screen pixels.
    virtual QPoint window_position() const = 0;
    virtual double screen_dpi() const = 0;
    // The display's safe area and cut-outs in screen pixels.
    virtual QRect display_safe_area() const = 0;
    virtual QList<QRect> display_cutouts() const = 0;

    // Height of the on-screen keyboard in pixels; 0 while it is hidden or absent.
    virtual int keyboard_height() const = 0;
    virtual void hide_keyboard() = 0;
    virtual void set_keep_screen_on(bool keep_on) = 0;
    virtual bool keep_screen_on() const = 0;
    virtual bool open_url(const QString& url) = 0;

    // The device of this process: the one installed, or the desktop device.
    static Device& current();
    // Installs a device (tests); null goes back to the desktop device. Not owned.
    static void install(Device* device);
};

// Installs a device for the lifetime of a scope.
class ScopedDevice {
  public:
    explicit ScopedDevice(Device& device) { Device::install(&device); }
    ~ScopedDevice() { Device::install(nullptr); }
    ScopedDevice(const ScopedDevice&) = delete;
    ScopedDevice& operator=(const ScopedDevice&) = delete;
};

}  // namespace zorvik
