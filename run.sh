#!/usr/bin/env bash
# Builds the engine (release, in build/) and runs a game:
#   ./run.sh [--game DIR] [WORD...]
# Without --game the sample game is run.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$top/setup/ensure-packages.sh" packages.txt
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVEN_TESTS=OFF -DTALVEN_BENCH=OFF >/dev/null
cmake --build "$top/build"
args=("$@")
has_game=0
for a in "${args[@]}"; do [[ "$a" == --game ]] && has_game=1; done
if ((has_game == 0)) && [[ -x "$top/samples/build.sh" ]]; then
  game=$("$top/samples/build.sh" "$top/build")
  args=(--game "$game" "${args[@]}")
fi
exec "$top/build/talven" "${args[@]}"
