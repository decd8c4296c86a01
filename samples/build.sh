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
echo "$out/game"
