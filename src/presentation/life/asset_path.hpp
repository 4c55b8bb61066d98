#pragma once

#include <QString>

namespace zorvik::gl {

// The assets folder the app reads shaders and textures from.
QString asset_path(const QString& relative);

}  // namespace zorvik::gl
