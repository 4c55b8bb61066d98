#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "application/video/video_export.hpp"

namespace zorvik {

// The export's turns on the user-interface thread: the next turn of the event loop (after the
// pending input and drawing), timed waits, and the screen-on setting of the device.
class QtVideoExportHost final : public VideoExportHost {
  public:
    QtVideoExportHost();
    ~QtVideoExportHost() override;
    void next_frame(std::function<void()> step) override;
    void after(double seconds, std::function<void()> step) override;
    void post(std::function<void()> step) override;
    bool keep_screen_on() const override;
    void set_keep_screen_on(bool keep_on) override;

  private:
    std::unique_ptr<QObject> _context;  // timers die with it
};

// Everything a desktop export needs: the installed encoder module (VideoEncoderModule), this
// host, the playback renderer's frames and the story's sound read with the installed decoder
// (AudioDecoderModule).
VideoExport::Parts desktop_video_parts();

}  // namespace zorvik
