#!/usr/bin/env bash
# The floor check passes on the source tree, and on small trees made for
# the purpose it names exactly the includes the architecture page's table
# does not allow: upward ones, and sideways or downward ones to a floor
# left out of the "may use" column.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
check="$here/../scripts/check_floors.sh"
doc="$here/../docs/ARCHITECTURE.md"
"$check" "$here/../src" "$doc"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail=0
# file | line it holds | the check's report ("" when allowed)
while IFS='|' read -r file text want; do
  [ -n "$file" ] || continue
  rm -rf "$tmp/src"
  mkdir -p "$tmp/src/$(dirname "$file")"
  printf '%s\n#include <vector>\n' "$text" >"$tmp/src/$file"
  if out=$("$check" "$tmp/src" "$doc"); then
    got=""
  else
    got=$out
  fi
  if [ "$got" != "$want" ]; then
    echo "$file with '$text': expected '${want}', got '${got}'"
    fail=1
  fi
done <<'CASES'
draw/ok.cpp|#include "core/a.h"|
draw/ok.cpp|#include "prepare/binning.h"|
draw/ok.cpp|#include "draw/hits.h"|
driver/ok.cpp|#include "draw/ok.h"|
driver/ok.cpp|#include "output/labels.h"|
output/ok.cpp|#include "input/scene_input.h"|
prepare/ok.cpp|#include "input/header.h"|
core/up.cpp|#include "driver/run.h"|core/up.cpp includes driver/run.h: core may use only core
draw/side.cpp|#include "input/header.h"|draw/side.cpp includes input/header.h: draw may use only draw, core, scene, prepare
output/side.cpp|#include "draw/strip.h"|output/side.cpp includes draw/strip.h: output may use only output, core, scene, input
output/side.cpp|#include "prepare/fog.h"|output/side.cpp includes prepare/fog.h: output may use only output, core, scene, input
input/up.cpp|#include "prepare/fog.h"|input/up.cpp includes prepare/fog.h: input may use only input, core, scene
scene/up.cpp|#include "nowhere/x.h"|scene/up.cpp includes nowhere/x.h: scene may use only scene, core
elsewhere/x.cpp|#include "core/a.h"|elsewhere/x.cpp: not in a floor (core scene input prepare draw output driver libqvdraw command)
CASES

# Without its table the check refuses to pass.
printf '# nothing here\n' >"$tmp/empty.md"
if "$check" "$here/../src" "$tmp/empty.md" >/dev/null; then
  echo "a page without the floors table passed"
  fail=1
fi
[ "$fail" -eq 0 ] && echo ok
exit "$fail"
