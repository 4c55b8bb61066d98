#pragma once

#include <QString>

#include <filesystem>

namespace zorvik::gl {

// Assets are files, not compiled-in resources: 3.2 of their 3.3 MB are music and sounds that the
// FFmpeg decoder and the WAV reader open by path, nothing is read at start-up (the icon and logo
// are drawn in code), and files in share/ keep the executable small and architecture-independent
// data where the system expects it.
//
// The folder that holds "assets/", chosen once per process relative to the executable:
//   <bin>/../share/zorvik   the installed layout (/usr/bin/zorvik reads /usr/share/zorvik/assets)
//   <bin>                   a copy with assets/ beside the executable
//   the source tree          development builds only (ZORVIK_ASSETS_DIR)
// When none of them holds assets/, the installed place is returned, so a missing asset is reported
// where it was expected.
QString asset_root();
std::filesystem::path asset_root_path();

// The file of an asset, such as "shaders/life_line.glsl".
QString asset_path(const QString& relative);

// The same choice over explicit places, for tests: the first candidate that holds "assets/",
// otherwise the first candidate.
QString choose_asset_root(const QString& executable_dir, const QString& development_root);

}  // namespace zorvik::gl
