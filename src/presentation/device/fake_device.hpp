/*
 * Answers device queries from public fields, so a value set by a test is seen at the next query.
 * Two actions only leave a trace: hiding the keyboard raises a counter, and opened addresses are
 * collected in a list.
 */
#pragma once

#include <QStringList>

#include "presentation/device/device.hpp"

namespace zorvik {

// A device with plain, settable facts, for tests of phone-only rules.
class FakeDevice final : public Device {
  public:
    bool android = false;
    bool development_build = true;
    QString os = QStringLiteral("Android");
    // Matches visible at three physical pixels per logical unit: 1080 / 360 = 2400 / 800 = 3.
    // Change the two together to keep that scale.
    QSize pixels{1080, 2400};
    QSizeF visible{360, 800};
    QPoint position{0, 0};
    double dpi = 440;
    QRect safe_area{0, 0, 1080, 2400};
    QList<QRect> cutouts;
    int keyboard = 0;
    bool screen_kept_on = false;
    int keyboard_hides = 0;
    QStringList opened_urls;

    bool is_android() const override { return android; }
    bool is_development_build() const override { return development_build; }
    QString os_name() const override { return os; }
    QSize window_pixel_size() const override { return pixels; }
    QSizeF visible_size() const override { return visible; }
    QPoint window_position() const override { return position; }
    double screen_dpi() const override { return dpi; }
    QRect display_safe_area() const override { return safe_area; }
    QList<QRect> display_cutouts() const override { return cutouts; }
    int keyboard_height() const override { return keyboard; }
    // Leaves keyboard as it is; a test that needs the height gone sets it to 0 itself.
    void hide_keyboard() override { ++keyboard_hides; }
    void set_keep_screen_on(bool keep_on) override { screen_kept_on = keep_on; }
    bool keep_screen_on() const override { return screen_kept_on; }
    bool open_url(const QString& url) override {
        opened_urls << url;
        return true;
    }
};

}  // namespace zorvik
