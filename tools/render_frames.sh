#!/usr/bin/env bash
# Renders a story file at chosen seconds to PNG in build/artifacts/.
#   tools/render_frames.sh story.json 0,12.5,40 [formats, default 9:16,1:1,16:9] [themes, default dark,light]
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 2 ] || { echo "usage: $0 STORY.json SECONDS[,SECONDS...] [FORMATS] [THEMES]" >&2; exit 2; }
story=$(realpath "$1")
cmake --preset dev >/dev/null
cmake --build --preset dev -j 8 --target zorvik_render_tests
mkdir -p build/artifacts
export ZORVIK_ARTIFACTS="$PWD/build/artifacts" ZORVIK_STORY="$story" ZORVIK_SECONDS="$2"
export ZORVIK_FORMATS="${3:-9:16,1:1,16:9}" ZORVIK_THEMES="${4:-dark,light}"
export LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
xvfb-run -a -s "-screen 0 1920x1080x24" build/dev/tests/zorvik_render_tests --gtest_filter='RenderStoryFile.*'
echo "render_frames: pictures in build/artifacts/"
