#!/usr/bin/env bash
# The fuzz pass: builds the libFuzzer harnesses with clang in build-fuzz/ (only
# them), then runs each for a fixed time from a scratch copy of its corpus,
# several at once. A crash, a leak, a time-out (an input over 10 s) or running
# out of memory (over 2 GB) fails the pass; the message names the input, which
# is left with the harness's log in build-fuzz/fuzz-pass/NAME/. New inputs stay
# in that scratch copy: fuzz/corpus/ is never written (merging is a separate
# step, docs/testing.md).
#
#   tools/fuzz-pass.sh [-t SECONDS] [-j JOBS] [NAME...]
#
# Without names every harness runs (fuzz/fuzz_*.cpp). SECONDS defaults to 15 and
# JOBS to the processor count. Before the harnesses it runs fuzz_planted, whose
# planted crash the pass must report, so that a pass that cannot fail is caught.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=15
jobs=$(nproc)
while getopts "t:j:" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    j) jobs=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if (($# == 0)); then
  set -- $(cd "$top/fuzz" && ls fuzz_*.cpp | sed 's/^fuzz_//; s/\.cpp$//')
fi

tree=$top/build-fuzz
echo "== clang++ libFuzzer: build-fuzz (${#} harnesses, ${seconds} s each, ${jobs} at once)"
CC=clang CXX=clang++ cmake -S "$top" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVEN_FUZZ=ON \
  -DTALVEN_BENCH=OFF >/dev/null
targets=(fuzz_planted)
for name in "$@"; do targets+=("fuzz_$name"); done
cmake --build "$tree" -j "$(nproc)" --target "${targets[@]}"

export TALVEN_PLATFORM=headless
export LSAN_OPTIONS="suppressions=$top/fuzz/lsan.supp:print_suppressions=0"
scratch=$tree/fuzz-pass

# run NAME SECONDS CORPUS: fuzzes from a scratch copy of CORPUS (may be empty);
# 0 when nothing was found. Leaves DIR/log and, on a finding, DIR/found/*.
run() {
  local name=$1 secs=$2 corpus=$3 dir=$scratch/$1
  rm -rf "$dir"
  mkdir -p "$dir/corpus" "$dir/found"
  if [[ -n "$corpus" && -d "$corpus" ]]; then cp -R "$corpus/." "$dir/corpus/"; fi
  # Entries marked "HUGE" carry legal but huge sizes: the tests replay them, but
  # mutated here they would keep the mark and slow the harness a hundredfold.
  local f
  for f in "$dir/corpus"/*; do
    if [[ -f "$f" ]] && cmp -s -n 4 "$f" <(printf HUGE); then rm -f "$f"; fi
  done
  # Corpus paths are relative to the current folder: the scratch folder.
  (cd "$dir" && timeout $((secs + 120)) "$tree/fuzz/fuzz_$name" -max_total_time="$secs" -timeout=10 \
    -rss_limit_mb=2048 -malloc_limit_mb=2048 -close_fd_mask=3 -print_final_stats=1 \
    -artifact_prefix="$dir/found/" corpus >"$dir/log" 2>&1)
}

# report NAME: the finding of a failed run, where its input is, and the log's end.
report() {
  local dir=$scratch/$1 input
  input=$(ls -1 "$dir/found" 2>/dev/null | head -n1)
  echo "fuzz_$1: FAILED: ${input:-no input written} (input left in ${dir#"$top"/}/found/, log ${dir#"$top"/}/log)"
  grep -E 'ERROR:|SUMMARY:|runtime error|Test unit written' "$dir/log" | head -n 8 | sed 's/^/    /'
}

# The self-check: the planted crash must fail its run and leave its input.
if run planted 30 ""; then
  echo "fuzz pass self-check: the planted crash was not reported" >&2
  exit 1
fi
if [[ -z $(ls -A "$scratch/planted/found") ]]; then
  echo "fuzz pass self-check: the planted crash left no input" >&2
  exit 1
fi
echo "fuzz pass self-check: the planted crash was found and left in ${scratch#"$top"/}/planted/found/"

failed=()
pids=()
names=()
for name in "$@"; do
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
  run "$name" "$seconds" "$top/fuzz/corpus/$name" &
  pids+=($!)
  names+=("$name")
done
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then failed+=("${names[$i]}"); fi
done
for name in "${names[@]}"; do
  log=$scratch/$name/log
  printf '  %-16s %10s inputs %8s/s\n' "$name" "$(awk '/stat::number_of_executed_units/ {print $2}' "$log")" \
    "$(awk '/stat::average_exec_per_sec/ {print $2}' "$log")"
done
for name in "${failed[@]}"; do report "$name"; done
if ((${#failed[@]})); then
  echo "fuzz pass: ${#failed[@]} harness(es) failed" >&2
  exit 1
fi
echo "fuzz: ${#names[@]} passed, 0 failed"
