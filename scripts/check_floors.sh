#!/usr/bin/env bash
# Fails when a source file includes from a floor above its own.  The
# floors, lowest first: core, scene, input, prepare, draw, output, driver;
# a file may include from its own floor and the ones below it.
# Usage: scripts/check_floors.sh [SRC_DIR]
set -euo pipefail
src=${1:-"$(dirname "$0")/../src"}
floors=(core scene input prepare draw output driver)
rank() {
  local i
  for i in "${!floors[@]}"; do [ "${floors[$i]}" = "$1" ] && { echo "$i"; return; }; done
  echo -1
}
bad=0
while IFS= read -r -d '' file; do
  rel=${file#"$src"/}
  own=$(rank "${rel%%/*}")
  if [ "$own" -lt 0 ]; then
    echo "$rel: not in a floor (${floors[*]})"
    bad=1
    continue
  fi
  while IFS= read -r line; do
    inc=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/' <<<"$line")
    [[ "$inc" == */* ]] || continue
    other=$(rank "${inc%%/*}")
    if [ "$other" -lt 0 ] || [ "$other" -gt "$own" ]; then
      echo "$rel includes $inc: ${inc%%/*} is not below ${rel%%/*}"
      bad=1
    fi
  done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
[ "$bad" -eq 0 ] && echo "every include runs to the same floor or one below"
exit "$bad"
