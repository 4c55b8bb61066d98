#pragma once

#include <QString>

namespace zorvik {

// Where the app keeps what a person makes. Stories live in "projects" of the app's data folder;
// videos in "Zorvik" of the user's Movies folder (the home's Videos when the platform names none).
QString stories_folder();
QString movies_folder();
QString videos_folder();

}  // namespace zorvik
