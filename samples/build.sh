#!/usr/bin/env bash
# Compiles and packs the sample game with the tools of a build folder and prints
# the game folder:   samples/build.sh BUILD_DIR [OUT_DIR]
# OUT_DIR (default BUILD_DIR/sample-game) is emptied first; runs that go on at
# the same time give each its own.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=${1:?usage: samples/build.sh BUILD_DIR [OUT_DIR]}
out=${2:-"$build/sample-game"}
rm -rf "$out"
mkdir -p "$out/game"
"$build/tools/tvasm" -o "$out/compiled" "$here"/hello/*.tvs >&2
# The symbol file is for the test runner (the engine never reads it).
mv "$out/compiled/symbols.txt" "$out/game/symbols.txt"
# The tune the sample plays and the pictures it moves, written by the project's
# own generators.
mkdir -p "$out/compiled/sound" "$out/compiled/sprite"
"$build/tools/tvtune" "$out/compiled/sound/tune.wav" >&2
"$build/tools/tvsprite" "$out/compiled/sprite" >&2
"$build/tools/tvpack" -o "$out/game/data.tpf" "$out/compiled" >&2
# The two movies, made by the ffmpeg program from solid colours and a tone. They
# stay loose files beside the pack: window movies are opened by their path.
# intro.mpg: an MPEG-1 system stream, 320 x 240, one second teal, one second
# violet, with a 660 Hz tone. screen.ogv: Theora at 30 frames per second,
# 160 x 120, one second each of orange, sky blue and white.
mkdir -p "$out/game/movie"
movie() {
  local out_file=$1 size=$2 seconds=$3
  shift 3
  local graph="" i=0 c
  for c in "$@"; do
    [[ "$c" == -- ]] && break
    graph+="color=c=$c:s=$size:r=30:d=1[v$i];"
    i=$((i + 1))
  done
  for ((j = 0; j < i; j++)); do graph+="[v$j]"; done
  graph+="concat=n=$i:v=1:a=0"
  while [[ $# -gt 0 && "$1" != -- ]]; do shift; done
  shift
  ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "$graph" -f lavfi \
    -i "sine=frequency=660:sample_rate=44100:duration=$seconds" "$@" "$out_file" >&2
}
movie "$out/game/movie/intro.mpg" 320x240 2 0x20A0A0 0x8040C0 -- -c:v mpeg1video -b:v 200k -c:a mp2 -b:a 64k -f mpeg
movie "$out/game/movie/screen.ogv" 160x120 3 0xF08020 0x40A0F0 0xFFFFFF -- -an -c:v libtheora -q:v 5
echo "$out/game"
