#pragma once

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QString>

#include <cstdlib>

namespace zorvik::testing_artifacts {

// Writes a screenshot into $ZORVIK_ARTIFACTS when it is set; returns the path or an empty string.
inline QString save_artifact(const QImage& image, const QString& name) {
    const char* folder = std::getenv("ZORVIK_ARTIFACTS");
    if (!folder || !*folder) return {};
    QDir().mkpath(QString::fromUtf8(folder));
    const QString path = QDir(QString::fromUtf8(folder)).filePath(name);
    return image.save(path, "PNG") ? path : QString();
}

inline QString save_artifact(const QPixmap& pixmap, const QString& name) {
    return save_artifact(pixmap.toImage(), name);
}

}  // namespace zorvik::testing_artifacts
