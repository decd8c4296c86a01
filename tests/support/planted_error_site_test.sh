#!/usr/bin/env bash
# Report sites are checked against their codes' texts while compiling: the
# fitting sites of planted/error_sites.cpp compile, and each planted misfit
# (too many or too few arguments, a wrong kind, a code without a text, a code
# known only while running) stops the compiler.
#   planted_error_site_test.sh COMPILER SOURCE_DIR GENERATED_DIR
set -euo pipefail
cxx=$1 src=$2 gen=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
compile() { "$cxx" -std=c++20 -fsyntax-only -I"$src" -I"$gen" -DPLANT="$1" "$here/planted/error_sites.cpp" 2>&1; }
if ! out=$(compile 0); then
  echo "the fitting report sites do not compile:" >&2
  echo "$out" >&2
  exit 1
fi
for plant in 1 2 3 4 5 6 7 8 9; do
  if compile "$plant" >/dev/null; then
    echo "planted misfit $plant compiled" >&2
    exit 1
  fi
done
# The first misfits fail on the check itself, with its message.
for plant in 1 2 3 4 5; do
  out=$(compile "$plant" || true)
  if ! grep -q "other arguments than its code's text takes" <<<"$out"; then
    echo "planted misfit $plant failed for another reason:" >&2
    echo "$out" >&2
    exit 1
  fi
done
echo "every planted misfit is refused"
