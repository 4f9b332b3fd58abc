#!/usr/bin/env bash
# Fails when a source file includes from a floor its own may not use.  What
# each floor may use is read from the floors table of docs/ARCHITECTURE.md
# (its first column names the floor, its last the floors it may use, or
# "every floor"); a file may always include from its own floor.
# Usage: scripts/check_floors.sh [SRC_DIR [ARCHITECTURE_MD]]
set -euo pipefail
here=$(dirname "$0")
src=${1:-"$here/../src"}
doc=${2:-"$here/../docs/ARCHITECTURE.md"}

# Rows of the table look like: | `draw/` | what it holds | core, scene, prepare |
declare -A may
floors=()
while IFS= read -r row; do
  name=$(sed -E 's/^\|[[:space:]]*`([a-z_]+)\/`.*/\1/' <<<"$row")
  uses=$(sed -E 's/.*\|[[:space:]]*([^|]*[^|[:space:]])[[:space:]]*\|[[:space:]]*$/\1/' <<<"$row")
  floors+=("$name")
  may[$name]=$uses
done < <(awk '/^## The floors/ { on = 1; next } /^## / { on = 0 } on && /^\| `[a-z_]+\/` \|/' "$doc")
if [ ${#floors[@]} -eq 0 ]; then
  echo "$doc: no floors table under \"## The floors\""
  exit 2
fi
for f in "${floors[@]}"; do
  if [ "${may[$f]}" = "every floor" ]; then
    may[$f]="${floors[*]}"
  else
    # Keep only the words that name floors ("the C++ library and POSIX" names none).
    words=$(tr ',' ' ' <<<"${may[$f]}")
    kept=""
    for w in $words; do
      for g in "${floors[@]}"; do [ "$w" = "$g" ] && kept="$kept $w"; done
    done
    may[$f]="$f$kept"
  fi
done

allowed() {  # allowed FROM TO
  local w
  for w in ${may[$1]}; do [ "$w" = "$2" ] && return 0; done
  return 1
}

bad=0
while IFS= read -r -d '' file; do
  rel=${file#"$src"/}
  own=${rel%%/*}
  if [ -z "${may[$own]+set}" ]; then
    echo "$rel: not in a floor (${floors[*]})"
    bad=1
    continue
  fi
  while IFS= read -r line; do
    inc=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/' <<<"$line")
    [[ "$inc" == */* ]] || continue
    other=${inc%%/*}
    if [ -z "${may[$other]+set}" ] || ! allowed "$own" "$other"; then
      echo "$rel includes $inc: $own may use only ${may[$own]// /, }"
      bad=1
    fi
  done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)
[ "$bad" -eq 0 ] && echo "every include is one its floor may use"
exit "$bad"
