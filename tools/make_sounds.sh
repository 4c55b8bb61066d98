#!/usr/bin/env bash
# Regenerates assets/Music/background_music.mp3 and assets/Sounds/sound_*.wav.
# The output is deterministic: running it again gives the same files.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/tools
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVIK_BUILD_TOOLS=ON -DZORVIK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target make_sounds -j "${JOBS:-8}"
mkdir -p assets/Music assets/Sounds
"$build/tools/make_sounds" "$build/background_music.wav" assets/Sounds
# 44.1 kHz constant bit rate; bitexact and no metadata so the file does not depend on the encoder's
# version string or the time of encoding.
ffmpeg -hide_banner -loglevel error -y -i "$build/background_music.wav" \
  -map_metadata -1 -fflags +bitexact -flags:a +bitexact \
  -c:a libmp3lame -b:a 160k -ar 44100 -ac 2 assets/Music/background_music.mp3
echo "make_sounds: wrote assets/Music/background_music.mp3 and assets/Sounds/sound_*.wav"
