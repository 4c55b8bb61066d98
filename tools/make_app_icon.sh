#!/usr/bin/env bash
# Regenerates assets/Icons/Icon_192x192.png and the desktop icons in packaging/icons/ from the app's
# brand art (deterministic).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/tools
mkdir -p "$build" assets/Icons packaging/icons
g++ -std=c++20 -O2 -fPIC -Isrc tools/make_app_icon.cpp src/presentation/theme/brand_art.cpp \
  $(pkg-config --cflags --libs Qt6Gui) -o "$build/make_app_icon"
QT_QPA_PLATFORM=offscreen "$build/make_app_icon" assets/Icons/Icon_192x192.png
echo "make_app_icon: wrote assets/Icons/Icon_192x192.png"
# The sizes desktops look for in the hicolor theme.
for size in 16 22 24 32 48 64 128 256 512; do
  QT_QPA_PLATFORM=offscreen "$build/make_app_icon" "packaging/icons/zorvik_${size}.png" "$size"
done
echo "make_app_icon: wrote packaging/icons/zorvik_{16..512}.png"
