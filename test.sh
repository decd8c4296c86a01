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
ctest --output-on-failure -j "$jobs" --timeout 300 "$@"
