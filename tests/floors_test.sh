#!/usr/bin/env bash
# The floor check passes on the source tree and names an upward include
# in a small tree made for the purpose.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
check="$here/../scripts/check_floors.sh"
"$check" "$here/../src"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/core" "$tmp/draw" "$tmp/driver"
printf '#include "core/a.h"\n#include <vector>\n' >"$tmp/draw/ok.cpp"
printf '#include "draw/ok.h"\n' >"$tmp/driver/ok.cpp"
printf '#include "driver/run.h"\n' >"$tmp/core/up.cpp"
if out=$("$check" "$tmp"); then
  echo "an upward include was not found"
  exit 1
fi
grep -qx 'core/up.cpp includes driver/run.h: driver is not below core' <<<"$out" || { echo "$out"; exit 1; }
[ "$(wc -l <<<"$out")" -eq 1 ] || { echo "$out"; exit 1; }
echo ok
