#pragma once

#include <QString>

class QWidget;

namespace zorvik {

class TimelinePlayer;

// What the shell asks of the screen that edits people: a screen takes this on beside StageScreen.
class PersonEditingScreen {
  public:
    // Opens the editor of that person.
    virtual void edit_person(const QString& id) = 0;

  protected:
    ~PersonEditingScreen() = default;
};

// What the shell asks of the screen that plays the story.
class PlaybackScreen {
  public:
    // The playback cursor, or null while there is nothing to play.
    virtual const TimelinePlayer* player() const = 0;
    // Moves playback there, paused.
    virtual void _seek(double seconds) = 0;
    // Starts full-screen playback inside `root`.
    virtual void enter_fullscreen(QWidget* root) = 0;

  protected:
    ~PlaybackScreen() = default;
};

}  // namespace zorvik
