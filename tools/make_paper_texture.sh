#!/usr/bin/env bash
# Regenerates assets/backgrounds/light_paper.webp (deterministic: the same file on every run).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/tools
mkdir -p "$build" assets/backgrounds
g++ -std=c++20 -O2 -fPIC -Isrc tools/make_paper_texture.cpp src/domain/support/seeded_random.cpp \
  $(pkg-config --cflags --libs Qt6Gui) -o "$build/make_paper_texture"
QT_QPA_PLATFORM=offscreen "$build/make_paper_texture" assets/backgrounds/light_paper.webp
echo "make_paper_texture: wrote assets/backgrounds/light_paper.webp"
