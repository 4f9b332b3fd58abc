#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what arrives: the
# program (run on a small scene and on the guide's example), the manual
# page (formatted by man or groff where present), the documents, and the
# library with its header, pkg-config file and CMake package.
#   tests/install_test.sh BUILD_DIR [CFLAGS]
# CFLAGS: the sanitizer flags of that build, which a program linking its
# library needs too.
set -euo pipefail
build=$1
san=${2:-}
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/qvdraw-install.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log" >&2; fail "cmake --install"; }

doc=$prefix/share/doc/qvdraw
expected=(bin/qvdraw bin/qvdraw-frames bin/qvdraw-overlay share/man/man1/qvdraw.1 share/doc/qvdraw/README.md share/doc/qvdraw/scene-format.md
          share/doc/qvdraw/examples/guide.qvn include/qvdraw.h lib/libqvdraw.a lib/pkgconfig/qvdraw.pc
          lib/cmake/qvdraw/qvdrawConfig.cmake lib/cmake/qvdraw/qvdrawConfigVersion.cmake)
[ -f "$src/CITATION.cff" ] && expected+=(share/doc/qvdraw/CITATION.cff)
for f in "${expected[@]}"; do
  [ -f "$prefix/$f" ] || fail "$f not installed"
done
for p in qvdraw qvdraw-frames qvdraw-overlay; do
  [ -x "$prefix/bin/$p" ] || fail "bin/$p is not executable"
done
# The documents whole, naming the scripts as installed, and every link in
# them leading to a file that was installed.
for f in "$src"/README.md "$src"/docs/*.md; do
  [ "$(wc -l <"$f")" = "$(wc -l <"$doc/$(basename "$f")")" ] || fail "$(basename "$f") not installed whole"
done
for f in "$doc"/*.md "$prefix/share/man/man1/qvdraw.1"; do
  if grep -q 'scripts/\(frames\|overlay\)\.sh' "$f"; then fail "$(basename "$f") names a script of the source tree"; fi
done
for f in "$doc"/*.md; do
  while read -r target; do
    path=${target%%#*}
    [ -z "$path" ] || [ -e "$doc/$path" ] || fail "$(basename "$f") links to $target, which is not installed"
  done < <(grep -o '\]([^)]*)' "$f" | sed 's/^](//; s/)$//' | grep -v '^[a-z]*:' || true)
done

# The installed program draws: a 64 x 64 scene with one sphere.
cat >"$work/scene.qvn" <<'EOF'
installed
4 4
16 16
1
0 0 0
F
25
0.25
0.25
0.25
0
1 1 1
1 0 0 0
0 1 0 0
0 0 1 0
0 0 0 1
3
*
*
*
2
0 0 0 0.25 1 0.5 0
EOF
"$prefix/bin/qvdraw" <"$work/scene.qvn" >"$work/picture.jpg" 2>"$work/err" || { cat "$work/err" >&2; fail "installed qvdraw failed"; }
[ "$(od -An -tx1 -N3 "$work/picture.jpg" | tr -d ' ')" = ffd8ff ] || fail "no JPEG on standard output"
grep -qx '  Output raster size =    64 x    64' "$work/err" || fail "unexpected raster size"
grep -qx '  spheres           =       1' "$work/err" || fail "the sphere was not counted"
(cd "$work" && "$prefix/bin/qvdraw" <"$doc/examples/guide.qvn" >guide.jpg 2>guide.err) ||
  { cat "$work/guide.err" >&2; fail "the installed guide example does not draw"; }
# The installed frame script finds the program beside it, with none on the PATH.
if ! PATH=/usr/bin:/bin command -v qvdraw >/dev/null; then
  PATH=/usr/bin:/bin "$prefix/bin/qvdraw-frames" --serial "$work/frames" "$work/scene.qvn" 2>"$work/frames.err" ||
    { cat "$work/frames.err" >&2; fail "the installed qvdraw-frames does not draw"; }
  cmp -s "$work/picture.jpg" "$work/frames/scene.jpg" || fail "qvdraw-frames drew another picture"
fi

# The library: a C program compiled against it with pkg-config draws the
# scene on four threads to the command's pixels, and gets a bad scene back;
# the same with the static library and through the CMake package.
[ -e "$prefix/lib/libqvdraw.so" ] || fail "lib/libqvdraw.so not installed"
"$prefix/bin/qvdraw" -png <"$work/scene.qvn" >"$work/picture.png" 2>/dev/null || fail "installed qvdraw -png failed"
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
[ "$(pkg-config --modversion qvdraw)" = "$("$prefix/bin/qvdraw" -version | head -1 | cut -d' ' -f2)" ] ||
  fail "pkg-config gives another version than the program"
client() {
  "$@" "$work/scene.qvn" "$work/picture.png" >"$work/client.out" 2>&1 || { cat "$work/client.out" >&2; return 1; }
}
# shellcheck disable=SC2046
cc -std=c99 -Wall -Werror $san -o "$work/client" "$src/tests/library/client.c" $(pkg-config --cflags --libs qvdraw libpng) \
  -lpthread || fail "a C program does not build with pkg-config --cflags --libs qvdraw"
LD_LIBRARY_PATH=$prefix/lib client "$work/client" || fail "the C program against the shared library"
# shellcheck disable=SC2046
# The archive by its file name: -lqvdraw would take the shared library.
cc -std=c99 -Wall -Werror $san -o "$work/client-static" "$src/tests/library/client.c" $(pkg-config --cflags qvdraw) \
  $(pkg-config --static --libs qvdraw libpng | sed 's/-lqvdraw\b/-l:libqvdraw.a/') -lpthread 2>"$work/cc.err" ||
  { cat "$work/cc.err" >&2; fail "a C program does not build with pkg-config --static"; }
client "$work/client-static" || fail "the C program against the static library"
if ldd "$work/client-static" | grep -q libqvdraw; then fail "the static build uses the shared library"; fi
mkdir "$work/cmake-client"
cat >"$work/cmake-client/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.16)
project(client C)
find_package(qvdraw 1 REQUIRED)
find_package(PNG REQUIRED)
find_package(Threads REQUIRED)
add_executable(shared "$src/tests/library/client.c")
target_link_libraries(shared PRIVATE qvdraw::qvdraw PNG::PNG Threads::Threads)
add_executable(static "$src/tests/library/client.c")
target_link_libraries(static PRIVATE qvdraw::static PNG::PNG Threads::Threads)
EOF
{ cmake -S "$work/cmake-client" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS="$san" \
    -DCMAKE_EXE_LINKER_FLAGS="$san" &&
  cmake --build "$work/cmake-build"; } >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log" >&2; fail "find_package(qvdraw)"; }
client "$work/cmake-build/shared" || fail "the CMake package's qvdraw::qvdraw"
client "$work/cmake-build/static" || fail "the CMake package's qvdraw::static"

# The manual page: formatted without warnings, with its sections, and a
# line for every switch of the README's table.
page=$prefix/share/man/man1/qvdraw.1
if command -v groff >/dev/null; then
  warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1) || fail "groff failed on the manual page"
  [ -z "$warnings" ] || fail "groff warns: $warnings"
fi
if command -v man >/dev/null; then
  text=$(MANWIDTH=80 man -l "$page" 2>"$work/man.err") || { cat "$work/man.err" >&2; fail "man -l failed"; }
elif command -v groff >/dev/null; then
  text=$(groff -man -Tutf8 "$page" 2>/dev/null)
else
  text=$(cat "$page")  # at least the macros' structure
  grep -q '^\.TH QVDRAW 1' "$page" || fail "no .TH line"
fi
text=$(sed 's/.\x08//g' <<<"$text")
# grep -q reads a here-string, not a pipe: under pipefail, a writer that
# grep leaves early (it stops at the first match) would fail the check.
for s in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT FILES 'EXIT STATUS' EXAMPLES 'SEE ALSO'; do
  grep -Eq "^(\.SH \"?)?$s\"?\$" <<<"$text" || fail "no section $s in the manual page"
done
while read -r sw; do
  grep -q -- "$sw" <<<"$text" || fail "switch $sw of the README is not in the manual page"
done < <(grep -E '^\| `-' "$src/README.md" | cut -d'|' -f2 | grep -o -- '`-[a-z0-9-]*' | tr -d '`')
echo "installed into a scratch prefix: ${#expected[@]} files checked, the program draws, C programs build against the library, the manual page formats"
