#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from what clang-format makes of it
# (.clang-format at the top). `tools/check-format.sh --fix` rewrites them instead.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
# Files written by the tree's own generators are left as they write them (the
# tests compare them with the generators' output).
generated='^src/script/(command_ids\.h|sjis_tables\.cpp)$'
mapfile -t files < <(git ls-files '*.cpp' '*.h' | grep -Ev "$generated" || true)
if [[ "${1:-}" == "--fix" ]]; then
  printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -n 20 clang-format-14 -i
  exit 0
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -n 20 clang-format-14 --dry-run -Werror 2>"$log"; then
  grep -E ': error' "$log" | sed -E 's/:[0-9]+:[0-9]+: error.*//' | sort -u | head -20
  echo "clang-format: the files above differ from the house style (tools/check-format.sh --fix rewrites them)"
  exit 1
fi
