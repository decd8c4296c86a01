#!/usr/bin/env bash
# The layer check must refuse a core source that includes a script header, and
# accept the same tree without it.
set -euo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/core" "$tree/script" "$tree/common"
printf '#include "common/hash.h"\n' >"$tree/core/ok.cpp"
printf '#include "core/ok.h"\n#include "common/hash.h"\n' >"$tree/script/ok.cpp"
"$check" "$tree"
printf '#include "script/vm.h"\n' >"$tree/core/planted.cpp"
if out=$("$check" "$tree" 2>&1); then
  echo "the planted upward include passed the check" >&2
  exit 1
fi
grep -q 'core/planted.cpp:1: core includes script' <<<"$out"
