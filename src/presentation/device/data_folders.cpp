/*
 * Builds the app's storage paths from the platform's standard locations; the functions only
 * compute paths and create no folders.
 */
#include "presentation/device/data_folders.hpp"

#include <QDir>
#include <QStandardPaths>

namespace zorvik {

QString stories_folder() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(data).filePath(QStringLiteral("projects"));
}

QString session_state_file() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(data).filePath(QStringLiteral("session.json"));
}

QString movies_folder() {
    const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    // An empty answer means the platform names no such location; joining onto it would give a path
    // relative to the working directory.
    return movies.isEmpty() ? QDir::home().filePath(QStringLiteral("Videos")) : movies;
}

QString videos_folder() {
    return QDir(movies_folder()).filePath(QStringLiteral("Zorvik"));
}

}  // namespace zorvik
