#!/usr/bin/env bash
# Checks the house style (layout and function length), then builds the test trees (AddressSanitizer and UndefinedBehaviorSanitizer) with GCC
# in build-test/ and with clang in build-test-clang/, and runs every test through
# ctest in each; arguments go to both ctest runs. Then the threaded tests (the
# workers and compositor, the main thread's request queue, the frame thread
# through tvrun, and the real engine with frames on their own thread on an X
# server of each test's own) run again under ThreadSanitizer from build-tsan/
# (clang). Failing tests print their output; the full log of a tree's last run
# is <tree>/Testing/Temporary/LastTest.log. Last, the fuzz pass
# (tools/fuzz-pass.sh) builds the libFuzzer harnesses in build-fuzz/ and runs each
# for 15 seconds from a scratch copy of its corpus; a crash, leak, time-out or
# out-of-memory fails the run and names the input it left in
# build-fuzz/fuzz-pass/NAME/found/. TALVEN_FUZZ_SECONDS changes the time (0 skips it).
# The last line gives each stage's time (building and testing) and the load.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$top/setup/ensure-packages.sh" packages.txt packages-test.txt
jobs=$(nproc)
export TALVEN_PLATFORM=headless
# The house style first (docs/conventions.md): the layout clang-format makes,
# and no function over 100 lines.
"$top/tools/check-format.sh"
if ! python3 "$top/tools/long-functions.py" "$top/src"; then
  echo "functions over 100 lines: split them into named steps (docs/conventions.md)"
  exit 1
fi
# A private X server for the tests that open real windows (they skip without one).
if command -v Xvfb >/dev/null && [[ -z "${DISPLAY:-}" ]]; then
  fd_file=$(mktemp)
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$fd_file" 2>/dev/null &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true; rm -f "$fd_file"' EXIT
  for _ in $(seq 50); do [[ -s "$fd_file" ]] && break; sleep 0.1; done
  [[ -s "$fd_file" ]] && export DISPLAY=":$(head -n1 "$fd_file")"
fi

# The test trees carry line tables only (-g1): a sanitizer's report still names
# each frame's function, file and line, and the trees build in about two thirds
# of the time full debug information takes (most of it in the test programs).
debug_flags="-O1 -g1"

# build_and_test TREE CXX [ctest arguments]
build_and_test() {
  local tree=$top/$1 cxx=$2
  shift 2
  echo "== $cxx: ${tree#"$top"/}"
  CXX=$cxx cmake -S "$top" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$debug_flags" -DTALVEN_SANITIZE=ON >/dev/null
  cmake --build "$tree" -j "$jobs"
  (cd "$tree" && ctest --output-on-failure -j "$jobs" --timeout 300 "$@")
}

# stage NAME: notes the seconds since the previous stage ended.
stage_times=() last=$SECONDS
stage() { stage_times+=("$1 $((SECONDS - last)) s"); last=$SECONDS; }

build_and_test build-test g++ "$@"
stage g++
build_and_test build-test-clang clang++ "$@"
stage clang

# The threaded tests under ThreadSanitizer: only the programs that hold them are built.
tsan=$top/build-tsan
echo "== clang++ ThreadSanitizer: ${tsan#"$top"/}"
CXX=clang++ cmake -S "$top" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$debug_flags" -DTALVEN_TSAN=ON -DTALVEN_BENCH=OFF >/dev/null
cmake --build "$tsan" -j "$jobs" --target test_render test_platform test_script test_app tvrun tvasm tvtune talven
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
# Each program is bounded in time: a hang fails the run instead of stalling it.
# The engine on an X server runs its games under the checker (the tests give it
# halt_on_error and tests/support/tsan.supp). The programs run side by side,
# the desktop tests (each with an X server of its own, mostly waiting on it)
# in four shards; each one's output is shown when it fails.
tsan_runs=()
tsan_run() { # NAME COMMAND...: in the background, its output kept
  local name=$1
  shift
  (cd "$tsan" && timeout 600 "$@" --gtest_brief=1 >"$tsan/$name.log" 2>&1) &
  tsan_runs+=("$name:$!")
}
tsan_run render ./tests/test_render
tsan_run platform ./tests/test_platform
tsan_run tvrun ./tests/test_script --gtest_filter='TvrunGames.*'
for shard in 0 1 2 3; do
  tsan_run "desktop-$shard" env GTEST_TOTAL_SHARDS=4 GTEST_SHARD_INDEX=$shard ./tests/test_app \
    --gtest_filter='*ThreadDesktop*'
done
tsan_failed=0
for run in "${tsan_runs[@]}"; do
  if wait "${run#*:}"; then
    tail -n 1 "$tsan/${run%%:*}.log"
  else
    echo "== ThreadSanitizer run ${run%%:*} failed:"
    cat "$tsan/${run%%:*}.log"
    tsan_failed=1
  fi
done
((tsan_failed == 0))
stage tsan

fuzz_seconds=${TALVEN_FUZZ_SECONDS:-15}
if ((fuzz_seconds > 0)); then "$top/tools/fuzz-pass.sh" -t "$fuzz_seconds"; fi
stage fuzz
echo "== stage times: ${stage_times[*]/%/,} total ${SECONDS} s (load $(cut -d' ' -f1-3 /proc/loadavg))"
