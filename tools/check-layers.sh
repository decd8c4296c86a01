#!/usr/bin/env bash
# Fails when a source under src/ includes a header of a layer above its own.
#   tools/check-layers.sh [SRC_DIR]      (default: the src/ beside this script)
# The layers, from the bottom; a folder may include its own headers and those of
# every folder listed before it.
set -euo pipefail
src=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../src" && pwd)}
layers=(common platform core resource script image files render media window app)
declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done

status=0
while IFS= read -r -d '' file; do
  rel=${file#"$src"/}
  folder=${rel%%/*}
  if [[ -z "${rank[$folder]+x}" ]]; then
    echo "$rel: folder '$folder' is not a known layer" >&2
    status=1
    continue
  fi
  while IFS=: read -r line target; do
    [[ -z "$target" ]] && continue
    if [[ -z "${rank[$target]+x}" ]]; then
      echo "$rel:$line: includes from unknown folder '$target'" >&2
      status=1
    elif (( rank[$target] > rank[$folder] )); then
      echo "$rel:$line: $folder includes $target, a layer above it" >&2
      status=1
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]+/' "$file" |
           sed -E 's/^([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*"([a-z_]+)\/.*/\1:\2/')
done < <(find "$src" -mindepth 2 -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
exit $status
