#!/usr/bin/env bash
# Builds the test tree (build-test/, AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs every test through ctest. Failing tests print their output; the full log
# of the last run is build-test/Testing/Temporary/LastTest.log.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$top/setup/ensure-packages.sh"
jobs=$(nproc)
cmake -S "$top" -B "$top/build-test" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DTALVEN_SANITIZE=ON >/dev/null
cmake --build "$top/build-test" -j "$jobs"
cd "$top/build-test"
export TALVEN_PLATFORM=headless
# A private X server for the tests that open real windows (they skip without one).
if command -v Xvfb >/dev/null && [[ -z "${DISPLAY:-}" ]]; then
  fd_file=$(mktemp)
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$fd_file" 2>/dev/null &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true; rm -f "$fd_file"' EXIT
  for _ in $(seq 50); do [[ -s "$fd_file" ]] && break; sleep 0.1; done
  [[ -s "$fd_file" ]] && export DISPLAY=":$(head -n1 "$fd_file")"
fi
ctest --output-on-failure -j "$jobs" --timeout 300 "$@"
