#pragma once

#include <QString>

namespace zorvik {

// Where the app keeps what a person makes. Stories live in "projects" of the app's data folder;
// videos in "Zorvik" of the user's Movies folder (the home's Videos when the platform names none).
QString stories_folder();
QString movies_folder();
QString videos_folder();
// The small file that lets the app come back where it was after the system ended it in the background.
QString session_state_file();

}  // namespace zorvik
