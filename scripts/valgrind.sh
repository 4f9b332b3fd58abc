#!/usr/bin/env bash
# Runs the tests with every qvdraw process of the end-to-end tests under
# valgrind's memcheck (build-vg/, RelWithDebInfo): an invalid access, a use
# of an undefined value or a definite or indirect leak fails that test and
# leaves valgrind's report in build-vg/valgrind/.  Also runs the demo scene.
# Usage: scripts/valgrind.sh [CTEST_REGEX]
set -uo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
command -v valgrind >/dev/null || { echo "valgrind is needed" >&2; exit 1; }
cmake -S . -B build-vg -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" >/dev/null || exit 1
cmake --build build-vg -j "$(nproc)" >/dev/null || exit 1
logs="$top/build-vg/valgrind"
rm -rf "$logs"
mkdir -p "$logs"
# The end-to-end tests run build-vg/qvdraw: put valgrind in front of it.
if [ "$(head -c 4 build-vg/qvdraw)" = $'\x7fELF' ]; then
  mv build-vg/qvdraw build-vg/qvdraw.real
  cat > build-vg/qvdraw <<WRAP
#!/bin/sh
exec valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \\
  --show-leak-kinds=definite,indirect --log-file="$logs/qvdraw.%p" "$top/build-vg/qvdraw.real" "\$@"
WRAP
  chmod +x build-vg/qvdraw
fi
failed=0
build-vg/qvdraw < examples/demo.qvn > "$logs/demo.jpg" 2> "$logs/demo.err" || { echo "demo scene failed" >&2; failed=1; }
(cd build-vg && ctest -j "$(nproc)" --timeout 1800 ${1:+-R "$1"}) || failed=1
runs=$(ls "$logs" | grep -c '^qvdraw\.')
reports=$(find "$logs" -name 'qvdraw.*' -size +0)
echo "qvdraw runs under valgrind: $runs"
if [ -n "$reports" ]; then
  echo "valgrind reports:" $reports >&2
  failed=1
fi
exit $failed
