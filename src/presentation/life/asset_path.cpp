#include "presentation/life/asset_path.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace zorvik::gl {

QString asset_path(const QString& relative) {
    // An installed app keeps its assets beside the executable; a development build reads the sources.
    if (QCoreApplication::instance() != nullptr) {
        const QString beside =
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("assets/") + relative);
        if (QFile::exists(beside)) return beside;
    }
    return QDir(QStringLiteral(ZORVIK_ASSETS_DIR)).filePath(relative);
}

}  // namespace zorvik::gl
