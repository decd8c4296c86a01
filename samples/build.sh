#!/usr/bin/env bash
# Compiles and packs the sample game with the tools of a build folder and prints
# the game folder:   samples/build.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=${1:?usage: samples/build.sh BUILD_DIR}
out="$build/sample-game"
rm -rf "$out"
mkdir -p "$out/game"
"$build/tools/tvasm" -o "$out/compiled" "$here"/hello/*.tvs >&2
# The symbol file is for the test runner (the engine never reads it).
mv "$out/compiled/symbols.txt" "$out/game/symbols.txt"
# The tune the sample plays, written by the project's own generator.
mkdir -p "$out/compiled/sound"
"$build/tools/tvtune" "$out/compiled/sound/tune.wav" >&2
"$build/tools/tvpack" -o "$out/game/data.tpf" "$out/compiled" >&2
echo "$out/game"
