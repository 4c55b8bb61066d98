/*
 * Finds the folder that contains "assets/" and builds asset paths from it. The executable's folder
 * and an optional build-time root feed one ordered search, whose result the first call fixes for
 * the rest of the process.
 */
#include "render/asset_path.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace zorvik::gl {

namespace {

bool holds_assets(const QString& root) {
    // The empty check matters because QDir reads an empty path as the current directory.
    return !root.isEmpty() && QFileInfo(QDir(root).filePath(QStringLiteral("assets"))).isDir();
}

QString executable_dir() {
    if (QCoreApplication::instance() != nullptr) return QCoreApplication::applicationDirPath();
    // Before the application object exists (or in a tool without one) the kernel still knows.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? QString() : QString::fromStdString(self.parent_path().string());
}

QString development_root() {
#ifdef ZORVIK_ASSETS_DIR
    // Drops the last path component, since candidates are parents of "assets": "/src/assets" gives
    // "/src".
    return QFileInfo(QStringLiteral(ZORVIK_ASSETS_DIR)).absolutePath();
#else
    return {};
#endif
}

}  // namespace

QString choose_asset_root(const QString& executable_dir, const QString& development_root) {
    QStringList candidates;
    if (!executable_dir.isEmpty()) {
        const QDir bin(executable_dir);
        // "/usr/bin" gives "/usr/share/zorvik"; cleanPath folds the ".." textually, without
        // consulting the disk.
        candidates << QDir::cleanPath(bin.filePath(QStringLiteral("../share/zorvik")))
                   << QDir::cleanPath(executable_dir);
    }
    if (!development_root.isEmpty()) candidates << QDir::cleanPath(development_root);
    for (const QString& candidate : candidates) {
        if (holds_assets(candidate)) return candidate;
    }
    // Empty only when both arguments were empty.
    return candidates.isEmpty() ? QString() : candidates.front();
}

QString asset_root() {
    // The executable does not move while it runs, so one look at the disk is enough.
    static const QString root = choose_asset_root(executable_dir(), development_root());
    return root;
}

std::filesystem::path asset_root_path() {
    return std::filesystem::path(asset_root().toStdString());
}

QString asset_path(const QString& relative) {
    // Existence isn't checked here, so callers must handle a file that fails to open.
    return QDir(asset_root()).filePath(QStringLiteral("assets/") + relative);
}

}  // namespace zorvik::gl
