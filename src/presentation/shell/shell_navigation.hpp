#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

class QEvent;
class QObject;

namespace zorvik {

class AppShell;

// Moving between screens and the back request. A screen with unsaved edits is left only once the
// user agrees. The back request (the system's back; on desktop also Escape, the mouse's back button
// and Alt+Left) closes the topmost thing first, in a fixed order: the information page, the video
// export sheet, full-screen playback, the review dialog, the naming dialog, the still picture, the
// screen's own dialog, the screen's editor; only then does it leave the screen for the one it leads
// back to, and on the stories screen it asks the app to end. Requests closer than
// AppShell::BACK_FILTER_MS to the last are one request.
class ShellNavigation final {
  public:
    explicit ShellNavigation(AppShell& shell, bool desktop) : _shell(shell), _desktop(desktop) {}

    // Shows another screen (asking first about unsaved edits unless `discard_edits`), then `then`.
    void navigate(const QString& route, bool discard_edits, std::function<void()> then);
    void back_request();
    // Closes the current screen's editor, asking first when it holds unsaved edits.
    void close_editor();
    // The top bar's settings button, which says "Назад" on settings and help.
    void settings_pressed();
    // Takes the back keys and buttons pressed in the shell's windows; true when it answered one.
    bool filter(QObject* watched, QEvent* event);
    // Whether `object` is the shell or inside it.
    bool owns(const QObject* object) const;

  private:
    bool _back_key(const QEvent* event) const;
    bool _foreign_modal_open() const;

    AppShell& _shell;
    bool _desktop = true;
    qint64 _last_back_request = -1000;
};

}  // namespace zorvik
